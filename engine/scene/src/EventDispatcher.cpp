/*
 * Keeps one list of registered listeners and delivers custom events, touches and acceleration
 * samples to those of the matching kind. The list holds a reference to each listener from add()
 * until removeEventListener(). Callbacks may add or remove listeners, so the dispatch methods hold
 * references to the listeners they call and check registration where several are called in turn. A
 * touch is offered in priority order until one listener claims it; that one becomes touchOwner_
 * and alone receives the moves and the end or cancel.
 */
#include "engine/scene/EventDispatcher.h"

#include "engine/core/Trace.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"

#include <algorithm>
#include <unordered_map>

namespace engine {

namespace {
// Shared by Device, which switches it, and dispatchAcceleration, which drops samples while it is
// false.
bool accelerometerOn = false;

/// Visit order of the running scene: later means drawn later, so on top.
void numberInDrawOrder(Node* node, std::unordered_map<const Node*, std::size_t>& order) {
    if (!node->isVisible()) return; // an invisible branch takes no input
    const auto& children = node->getChildren();
    std::size_t i = 0;
    // Relies on the children being sorted by z order, as the scan stops at the first one that is
    // not negative. Children at z -1 and 0 number as: the -1 child 0, the node itself 1, the 0
    // child 2.
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        numberInDrawOrder(children[i], order);
    order[node] = order.size();
    for (; i < children.size(); ++i)
        numberInDrawOrder(children[i], order);
}
} // namespace

EventListenerCustom* EventListenerCustom::create(std::string eventName,
                                                 std::function<void(EventCustom*)> callback) {
    auto* l = new EventListenerCustom();
    l->eventName_ = std::move(eventName);
    l->callback_ = std::move(callback);
    return autoreleased(l);
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return autoreleased(new EventListenerTouchOneByOne());
}

EventListenerAcceleration*
EventListenerAcceleration::create(std::function<void(const Acceleration&)> callback) {
    auto* l = new EventListenerAcceleration();
    l->callback_ = std::move(callback);
    return autoreleased(l);
}

EventDispatcher::~EventDispatcher() {
    removeAllEventListeners();
}

void EventDispatcher::add(EventListener* listener) {
    // Refusing a registered listener keeps it in the list once, so one removal undoes one
    // registration.
    if (!listener || listener->registered_) return;
    listener->retain();
    listener->registered_ = true;
    listeners_.push_back(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             std::function<void(EventCustom*)> callback) {
    return addCustomEventListener(eventName, nullptr, std::move(callback));
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName, Node* owner,
                                                             std::function<void(EventCustom*)> callback) {
    auto* listener = EventListenerCustom::create(eventName, std::move(callback));
    addEventListenerWithFixedPriority(listener, 1);
    // The owner only ties the listener's removal to the node. Unlike node_, it does not silence
    // the listener while the node is not running.
    listener->owner_ = owner;
    return listener;
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    if (!listener) return;
    // A null node_ is what marks a fixed-priority listener. For one already registered, these
    // lines change its place in the touch order and add() then does nothing.
    listener->node_ = nullptr;
    listener->fixedPriority_ = priority;
    add(listener);
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node) return;
    listener->node_ = node;
    listener->fixedPriority_ = 0;
    add(listener);
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    // A listener that is not in the list is left alone, so removing it twice does no harm.
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return;
    listeners_.erase(it);
    listener->registered_ = false;
    listener->owner_ = nullptr;
    // Without this, the next move or end of the touch would go through a pointer to a listener
    // that may be gone.
    if (touchOwner_ == listener) touchOwner_ = nullptr;
    // Comes last because it may free the listener.
    listener->release();
}

void EventDispatcher::removeEventListenersForNode(Node* node) {
    if (!node) return;
    // Gathered first, because removeEventListener erases from the list being walked.
    std::vector<EventListener*> doomed;
    for (EventListener* l : listeners_)
        if (l->node_ == node || l->owner_ == node) doomed.push_back(l);
    for (EventListener* l : doomed)
        removeEventListener(l);
}

void EventDispatcher::removeCustomEventListeners(const std::string& eventName) {
    std::vector<EventListener*> doomed;
    for (EventListener* l : listeners_)
        if (l->kind_ == EventListener::Kind::Custom &&
            static_cast<EventListenerCustom*>(l)->getEventName() == eventName)
            doomed.push_back(l);
    for (EventListener* l : doomed)
        removeEventListener(l);
}

void EventDispatcher::removeAllEventListeners() {
    // Walks a copy, as each removal shrinks the original.
    auto all = listeners_;
    for (EventListener* l : all)
        removeEventListener(l);
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData) {
    EventCustom event(eventName, userData);
    dispatchEvent(&event);
}

void EventDispatcher::dispatchEvent(EventCustom* event) {
    if (Trace::isEnabled()) Trace::emit("event", event->getEventName());
    // Listeners are held for the whole dispatch; one removed meanwhile is skipped, one added waits.
    std::vector<RefPtr<EventListener>> hearing;
    // Custom listeners are called in the order they were registered; their priority is not
    // consulted.
    for (EventListener* l : listeners_)
        if (l->kind_ == EventListener::Kind::Custom &&
            static_cast<EventListenerCustom*>(l)->getEventName() == event->getEventName())
            hearing.emplace_back(l);
    for (auto& l : hearing) {
        // Checked just before each call, so a listener disabled by an earlier callback in the same
        // dispatch is skipped too.
        if (!l->registered_ || !l->enabled_) continue;
        if (l->node_ && !l->node_->isRunning()) continue;
        static_cast<EventListenerCustom*>(l.get())->invoke(event);
    }
}

// Builds the order in which a touch is offered: fixed priorities below 0, then scene nodes from
// the topmost down, then fixed priorities from 0 up. With fixed listeners at -1 and 1 and nodes
// numbered 3 and 7, the order is -1, node 7, node 3, 1.
std::vector<EventListener*> EventDispatcher::orderedTouchListeners() const {
    std::unordered_map<const Node*, std::size_t> order;
    if (Scene* scene = Director::getInstance()->getRunningScene()) numberInDrawOrder(scene, order);
    std::vector<std::pair<std::size_t, EventListener*>> graph;
    std::vector<EventListener*> fixed;
    for (EventListener* l : listeners_) {
        if (l->kind_ != EventListener::Kind::Touch || !l->enabled_) continue;
        if (!l->node_) {
            fixed.push_back(l);
            continue;
        }
        // Nodes in an invisible branch or outside the running scene have no number, so their
        // listeners are left out.
        auto it = order.find(l->node_);
        if (it != order.end() && l->node_->isRunning()) graph.emplace_back(it->second, l);
    }
    // Higher numbers were drawn later and come first. Being stable, the sort leaves two listeners
    // on one node in the order they were registered.
    std::stable_sort(graph.begin(), graph.end(), [](auto& a, auto& b) { return a.first > b.first; });
    std::stable_sort(fixed.begin(), fixed.end(), [](EventListener* a, EventListener* b) {
        return a->fixedPriority_ < b->fixedPriority_;
    });
    std::vector<EventListener*> out;
    for (EventListener* l : fixed)
        if (l->fixedPriority_ < 0) out.push_back(l);
    for (auto& [_, l] : graph)
        out.push_back(l);
    for (EventListener* l : fixed)
        if (l->fixedPriority_ >= 0) out.push_back(l);
    return out;
}

void EventDispatcher::dispatchTouchBegan(Touch& touch) {
    // A new touch starts without an owner, so if nobody claims it, its moves and end are ignored.
    touchOwner_ = nullptr;
    touch.startLocation = touch.location;
    std::vector<RefPtr<EventListener>> candidates;
    for (EventListener* l : orderedTouchListeners())
        candidates.emplace_back(l);
    for (auto& l : candidates) {
        // An earlier candidate's callback may have removed this one.
        if (!l->registered_) continue;
        auto* t = static_cast<EventListenerTouchOneByOne*>(l.get());
        if (t->onTouchBegan && t->onTouchBegan(&touch)) {
            // A listener that claims the touch but removes itself in the callback does not become
            // the owner. The touch still counts as taken and is offered to no one else.
            if (t->registered_) touchOwner_ = t;
            return;
        }
    }
}

void EventDispatcher::dispatchTouchMoved(Touch& touch) {
    if (!touchOwner_) return;
    // The callback may remove its own listener; this reference keeps the object, and the function
    // being run, alive until it returns.
    RefPtr<EventListener> keep(touchOwner_);
    auto* t = static_cast<EventListenerTouchOneByOne*>(touchOwner_);
    if (t->onTouchMoved) t->onTouchMoved(&touch);
}

void EventDispatcher::dispatchTouchEnded(Touch& touch) {
    if (!touchOwner_) return;
    RefPtr<EventListener> keep(touchOwner_);
    auto* t = static_cast<EventListenerTouchOneByOne*>(touchOwner_);
    // Cleared before the callback, so that a touch begun from inside it keeps the owner it sets.
    touchOwner_ = nullptr;
    if (t->onTouchEnded) t->onTouchEnded(&touch);
}

void EventDispatcher::dispatchTouchCancelled(Touch& touch) {
    if (!touchOwner_) return;
    RefPtr<EventListener> keep(touchOwner_);
    auto* t = static_cast<EventListenerTouchOneByOne*>(touchOwner_);
    touchOwner_ = nullptr;
    if (t->onTouchCancelled) t->onTouchCancelled(&touch);
}

void EventDispatcher::dispatchAcceleration(const Acceleration& sample) {
    if (!accelerometerOn) return;
    std::vector<RefPtr<EventListener>> hearing;
    for (EventListener* l : listeners_)
        if (l->kind_ == EventListener::Kind::Acceleration) hearing.emplace_back(l);
    // Listeners tied to a node hear samples only while that node is running; those without a node
    // hear them whenever enabled.
    for (auto& l : hearing) {
        if (!l->registered_ || !l->enabled_) continue;
        if (l->node_ && !l->node_->isRunning()) continue;
        static_cast<EventListenerAcceleration*>(l.get())->invoke(sample);
    }
}

void Device::setAccelerometerEnabled(bool on) {
    // Changes just the flag; listeners stay registered while it is off and hear samples again once
    // it is back on.
    accelerometerOn = on;
}
bool Device::isAccelerometerEnabled() {
    return accelerometerOn;
}

} // namespace engine
