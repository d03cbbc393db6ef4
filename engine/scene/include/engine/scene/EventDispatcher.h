#pragma once

#include "engine/core/Ref.h"
#include "engine/core/Types.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Node;

/// A named event with optional user data, dispatched synchronously.
class EventCustom {
public:
    explicit EventCustom(std::string name, void* userData = nullptr)
        : name_(std::move(name)), userData_(userData) {}
    const std::string& getEventName() const { return name_; }
    void* getUserData() const { return userData_; }

private:
    std::string name_;
    void* userData_;
};

/// One accelerometer sample in multiples of standard gravity.
struct Acceleration {
    double x = 0, y = 0, z = 0;
    double timestamp = 0;
};

/// A touch in design units of the visible canvas.
struct Touch {
    int id = 0;
    Vec2 location;
    Vec2 startLocation;
};

/// Base of all listeners; the dispatcher retains the listeners it holds.
class EventListener : public Ref {
public:
    enum class Kind { Custom, Touch, Acceleration };
    Kind getKind() const { return kind_; }
    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    /// The node for scene-graph priority, or null for a fixed priority.
    Node* getSceneGraphNode() const { return node_; }
    /// The node whose destruction ends this listener, or null for one that lives until removed.
    Node* getOwner() const { return owner_; }
    bool isRegistered() const { return registered_; }

protected:
    explicit EventListener(Kind kind) : kind_(kind) {}

private:
    friend class EventDispatcher;
    Kind kind_;
    bool enabled_ = true;
    bool registered_ = false;
    Node* node_ = nullptr;
    Node* owner_ = nullptr;
    int fixedPriority_ = 0;
};

class EventListenerCustom : public EventListener {
public:
    static EventListenerCustom* create(std::string eventName, std::function<void(EventCustom*)> callback);
    const std::string& getEventName() const { return eventName_; }
    void invoke(EventCustom* event) {
        if (callback_) callback_(event);
    }

private:
    EventListenerCustom() : EventListener(Kind::Custom) {}
    std::string eventName_;
    std::function<void(EventCustom*)> callback_;
};

/// One touch at a time: the listener whose onTouchBegan returns true receives the rest of it.
class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();
    std::function<bool(Touch*)> onTouchBegan;
    std::function<void(Touch*)> onTouchMoved;
    std::function<void(Touch*)> onTouchEnded;
    std::function<void(Touch*)> onTouchCancelled;

private:
    EventListenerTouchOneByOne() : EventListener(Kind::Touch) {}
};

class EventListenerAcceleration : public EventListener {
public:
    static EventListenerAcceleration* create(std::function<void(const Acceleration&)> callback);
    void invoke(const Acceleration& a) {
        if (callback_) callback_(a);
    }

private:
    EventListenerAcceleration() : EventListener(Kind::Acceleration) {}
    std::function<void(const Acceleration&)> callback_;
};

/// The one global dispatcher. Dispatch is synchronous; adding or removing listeners or nodes while
/// a dispatch runs is safe: a listener removed during a dispatch is not called afterwards, one added
/// during it waits for the next dispatch. Scene-graph listeners are heard only while their node is
/// in the running scene; the topmost node (drawn last) hears touches first. A listener whose
/// callback captures a node is given that node as its owner, so that it ends when the node does.
///
///     dispatcher->addCustomEventListener("EnterGame", this, [this](EventCustom* e) { handle(e); });
///     dispatcher->dispatchCustomEvent("EnterGame");
class EventDispatcher {
public:
    EventDispatcher() = default;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;
    ~EventDispatcher();

    /// Creates, registers and returns a listener (retained by the dispatcher) that lives until removed.
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                std::function<void(EventCustom*)> callback);
    /// The same, ended by the dispatcher when `owner` is destroyed: a callback that uses the owner
    /// is never called after it is gone. A null owner is a listener that lives until removed.
    EventListenerCustom* addCustomEventListener(const std::string& eventName, Node* owner,
                                                std::function<void(EventCustom*)> callback);
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void removeEventListener(EventListener* listener);
    /// Removes the listeners heard through `node` (scene-graph priority) and those it owns; a node
    /// does this when it is destroyed.
    void removeEventListenersForNode(Node* node);
    void removeCustomEventListeners(const std::string& eventName);
    void removeAllEventListeners();

    /// Posts a custom event: traced as "event <name>", then every listener for the name runs.
    void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);
    void dispatchEvent(EventCustom* event);

    /// Touch input from the shell, in design units of the visible canvas.
    void dispatchTouchBegan(Touch& touch);
    void dispatchTouchMoved(Touch& touch);
    void dispatchTouchEnded(Touch& touch);
    void dispatchTouchCancelled(Touch& touch);

    /// An accelerometer sample; delivered only while the device accelerometer is enabled.
    void dispatchAcceleration(const Acceleration& sample);

    std::size_t getListenerCount() const { return listeners_.size(); }

private:
    void add(EventListener* listener);
    std::vector<EventListener*> orderedTouchListeners() const;
    std::vector<EventListener*> listeners_;
    EventListener* touchOwner_ = nullptr;
};

/// Device switches the app reaches through the engine.
class Device {
public:
    static void setAccelerometerEnabled(bool on);
    static bool isAccelerometerEnabled();
};

} // namespace engine
