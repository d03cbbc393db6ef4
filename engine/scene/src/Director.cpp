/*
 * Runs the frame loop: each frame advances a fixed-step clock, steps the actions, draws the
 * running scene and then drains the autorelease pool. Director owns the action manager and the
 * event dispatcher, and keeps counted references to the view and scene it was given. ActionManager
 * keeps one list of entries that may change while it is being stepped, so removals are marked
 * first and swept out later by compact().
 */
#include "engine/scene/Director.h"

#include "engine/core/GLView.h"
#include "engine/core/Trace.h"
#include "engine/scene/Action.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Node.h"
#include "engine/servers/Renderer.h"
#include "engine/servers/Texture.h"

#include <algorithm>
#include <cmath>

namespace engine {

Director* Director::getInstance() {
    // Never destroyed: nodes may still be released during static destruction.
    static Director* director = new Director();
    return director;
}

Director::Director()
    : actions_(std::make_unique<ActionManager>()), dispatcher_(std::make_unique<EventDispatcher>()) {
    // Trace times follow the frame clock rather than real time, so they stand still between
    // frames.
    Trace::setClock([this] { return time_; });
}

void Director::setOpenGLView(GLView* view) {
    if (view == view_) return;
    if (view) view->retain();
    if (view_) view_->release();
    view_ = view;
}

void Director::runWithScene(Scene* scene) {
    if (scene == scene_) return;
    // The new scene is retained and stored before the old one leaves, so code run by the old
    // scene's onExit already finds the new one in scene_. The old scene is cleaned up and released
    // before the new one enters.
    if (scene) scene->retain();
    Scene* old = scene_;
    scene_ = scene;
    if (old) {
        if (old->isRunning()) old->onExit();
        old->cleanup();
        old->release();
    }
    if (scene_) scene_->onEnter();
}

Size Director::getVisibleSize() const {
    return view_ ? view_->getVisibleSize() : Size{};
}
Vec2 Director::getVisibleOrigin() const {
    return view_ ? view_->getVisibleOrigin() : Vec2{};
}
Size Director::getWinSize() const {
    return view_ ? view_->getDesignResolutionSize() : Size{};
}

bool Director::drawFrame() {
    if (!animating_) return false;
    ++frames_;
    // The step is always interval_, however long the frame really took: at 1/60, sixty frames
    // advance the clock by about one second. The clock moves before the actions, so what they
    // trace carries the new time.
    time_ += double(interval_);
    actions_->update(interval_);
    renderOnly();
    // Draining comes last, so objects autoreleased by actions or drawing live until the frame is
    // done.
    AutoreleasePool::instance().drain();
    return true;
}

void Director::renderOnly() {
    if (Renderer* renderer = Renderer::current(); renderer && scene_) renderScene(*renderer, *scene_);
}

void Director::setRenderer(Renderer* renderer) {
    Renderer::setCurrent(renderer);
}

Renderer* Director::getRenderer() const {
    return Renderer::current();
}

AffineTransform beginCanvasFrame(Renderer& renderer, Color4B clear) {
    auto* director = Director::getInstance();
    const AffineTransform canvas = renderer.canvasToPixels(director->getOpenGLView());
    // The ratio needs a size, so abs drops the minus sign that a flipped y axis gives. It is set
    // before beginFrame, ahead of any drawing.
    renderer.setArtRatio(artToScreenRatio(std::abs(canvas.d), director->getContentScaleFactor()));
    renderer.beginFrame(clear);
    return canvas;
}

void renderScene(Renderer& renderer, Scene& scene) {
    // beginCanvasFrame runs while the arguments are evaluated, so the frame is open and cleared to
    // opaque black before the scene draws into it.
    scene.visit(renderer, beginCanvasFrame(renderer, {0, 0, 0, 255}), 255);
    renderer.endFrame();
}

void Director::runFrames(int n) {
    for (int i = 0; i < n; ++i)
        drawFrame();
}

void Director::reset() {
    Scene* old = scene_;
    // Cleared first, so that code run by the old scene's exit finds no running scene.
    scene_ = nullptr;
    if (old) {
        if (old->isRunning()) old->onExit();
        old->cleanup();
        old->release();
    }
    dispatcher_->removeAllEventListeners();
    actions_->clear();
    // Pooled objects are released while the view and renderer are still set.
    AutoreleasePool::instance().drain();
    setOpenGLView(nullptr);
    setRenderer(nullptr);
    interval_ = 1.f / 60.f;
    contentScale_ = 1.f;
    animating_ = true;
    displayStats_ = false;
    time_ = 0.0;
    frames_ = 0;
    Device::setAccelerometerEnabled(false);
}

// --- ActionManager -------------------------------------------------------------------------------

ActionManager::~ActionManager() {
    clear();
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    // This reference belongs to the entry, and compact() gives it back. An entry added during
    // update() is marked fresh, so its first step comes in the next frame.
    action->retain();
    action->startWithTarget(target);
    entries_.push_back({action, target, paused, false, updating_});
}

// Marks entries instead of erasing them, which keeps the indices used by update() valid. The mark
// is set before stop(), so a nested removal cannot stop the same action twice.
template <class Matches> void ActionManager::stopWhere(Matches matches) {
    for (auto& e : entries_) {
        if (!e.removed && matches(e)) {
            e.removed = true;
            e.action->stop();
        }
    }
}

void ActionManager::removeAction(Action* action) {
    stopWhere([action](const Entry& e) { return e.action == action; });
    // During update() the sweep is left to its end.
    if (!updating_) compact();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    stopWhere([target](const Entry& e) { return e.target == target; });
    if (!updating_) compact();
}

void ActionManager::pauseTarget(Node* target) {
    for (auto& e : entries_)
        if (e.target == target) e.paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    for (auto& e : entries_)
        if (e.target == target) e.paused = false;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    // Paused actions count; those marked removed but not yet swept do not.
    return std::size_t(std::count_if(entries_.begin(), entries_.end(),
                                     [&](const Entry& e) { return e.target == target && !e.removed; }));
}

void ActionManager::update(float dt) {
    updating_ = true;
    for (auto& e : entries_)
        e.fresh = false;
    // Index loop: steps may append entries (they wait for the next frame) or mark others removed.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].removed || entries_[i].paused || entries_[i].fresh) continue;
        // Copied out because step() may append entries and move the vector's storage.
        Action* action = entries_[i].action;
        // Released after the step: a call that removed the node still finds it alive meanwhile.
        RefPtr<Node> keepTarget(entries_[i].target);
        action->step(dt);
        // The step may have removed its own action, which stopWhere has then already stopped.
        if (!entries_[i].removed && action->isDone()) {
            entries_[i].removed = true;
            action->stop();
        }
    }
    updating_ = false;
    compact();
}

void ActionManager::compact() {
    std::vector<Entry> dead;
    // The stable form keeps the remaining actions in the order they were added, which is the order
    // they are stepped.
    auto keepEnd =
        std::stable_partition(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.removed; });
    dead.assign(keepEnd, entries_.end());
    entries_.erase(keepEnd, entries_.end());
    // Released after the list is consistent: an action's release may free a node (a call that
    // held it), whose destructor stops further actions.
    for (auto& e : dead)
        e.action->release();
}

void ActionManager::clear() {
    stopWhere([](const Entry&) { return true; });
    compact();
}

} // namespace engine
