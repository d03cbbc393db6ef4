#pragma once

#include "engine/core/Ref.h"
#include "engine/core/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Action;
class ActionManager;
class EventDispatcher;
class GLView;
class Node;
class Renderer;
class Scene;

/// Drives the one frame loop. A frame: advance the virtual clock by the animation interval, step
/// the actions, draw the running scene (when a renderer is attached), drain the autorelease pool.
/// Input and lifecycle notifications arrive between frames. Tests and scripts advance whole frames,
/// so every timeline is exact and repeatable.
///
///     auto* d = Director::getInstance();
///     d->runWithScene(scene);
///     d->runFrames(12);   // 0.2 s at 60 fps
class Director {
public:
    static Director* getInstance();

    void setOpenGLView(GLView* view);
    GLView* getOpenGLView() const { return view_; }

    /// Makes `scene` the running scene; it enters at once.
    void runWithScene(Scene* scene);
    Scene* getRunningScene() const { return scene_; }

    /// Seconds per frame.
    void setAnimationInterval(float seconds) { interval_ = seconds; }
    float getAnimationInterval() const { return interval_; }
    void stopAnimation() { animating_ = false; }
    void startAnimation() { animating_ = true; }
    bool isAnimating() const { return animating_; }

    void setDisplayStats(bool on) { displayStats_ = on; }
    bool isDisplayStats() const { return displayStats_; }

    void setContentScaleFactor(float f) { contentScale_ = f; }
    float getContentScaleFactor() const { return contentScale_; }

    /// The visible part of the design canvas, from the view (zero without a view).
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    Size getWinSize() const;

    EventDispatcher* getEventDispatcher() const { return dispatcher_.get(); }
    ActionManager* getActionManager() const { return actions_.get(); }

    /// Where frames are drawn (the current renderer); null draws nothing (the core's tests need no
    /// pictures).
    void setRenderer(Renderer* renderer);
    Renderer* getRenderer() const;

    /// Virtual time in seconds: frames run so far times the interval at which each ran.
    double getTime() const { return time_; }
    uint64_t getFrameCount() const { return frames_; }

    /// Runs one frame if the loop is animating; returns whether it ran.
    bool drawFrame();
    /// Runs n frames (none while the loop is stopped).
    void runFrames(int n);
    /// Draws the running scene into the renderer without advancing anything.
    void renderOnly();

    /// Forgets the scene, the view, every action, listener and pooled object, and resets the clock:
    /// a clean engine for the next test.
    void reset();

private:
    Director();

    GLView* view_ = nullptr;
    Scene* scene_ = nullptr;
    std::unique_ptr<ActionManager> actions_;
    std::unique_ptr<EventDispatcher> dispatcher_;
    float interval_ = 1.f / 60.f;
    float contentScale_ = 1.f;
    bool animating_ = true;
    bool displayStats_ = false;
    double time_ = 0.0;
    uint64_t frames_ = 0;
};

/// Starts a frame of the design canvas in `renderer`: gives it the art ratio of the director's
/// view and content scale at the renderer's size, begins with `clear`, and returns the transform
/// from the canvas to its pixels to visit the scene with.
AffineTransform beginCanvasFrame(Renderer& renderer, Color4B clear);

/// One frame of `scene` into `renderer`: begin (black), visit with the director's canvas
/// transform, end.
void renderScene(Renderer& renderer, Scene& scene);

/// Runs the actions of all nodes. Actions added during a frame get their first step in the next.
/// The manager retains the actions but not their targets: a node's actions end when the node is
/// destroyed, so a node that nothing else holds (one removed without clean-up, or the child of a
/// destroyed parent) is freed with its actions. A target is held for the length of its own step,
/// so an action may remove its node from the scene and go on.
class ActionManager {
public:
    ActionManager() = default;
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;
    ~ActionManager();

    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(Node* target);
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    void update(float dt);
    void clear();

private:
    struct Entry {
        Action* action;
        Node* target;
        bool paused;
        bool removed;
        bool fresh; // added during the current update
    };
    std::vector<Entry> entries_;
    bool updating_ = false;
    /// Marks every live entry that `matches` accepts removed and stops its action; compact() drops it.
    template <class Matches> void stopWhere(Matches matches);
    void compact();
};

} // namespace engine
