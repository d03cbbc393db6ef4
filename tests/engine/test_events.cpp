// Custom events, touches routed to menus, accelerometer samples.
#include "TestEngine.h"

#include <engine/scene/Action.h>
#include <engine/scene/Director.h>
#include <engine/scene/EventDispatcher.h>
#include <engine/scene/Menu.h>
#include <engine/scene/MenuItem.h>
#include <engine/scene/Node.h>

using namespace engine;

namespace {

// These tests drive the event dispatcher directly with custom events, touches and acceleration
// samples, without real input. Each one starts from a fresh running scene, registers callbacks
// that write to local lists or counters, dispatches, then compares the exact entries and often
// their order. Where object lifetime matters, a frame is run so that temporary holds on new or
// removed nodes are dropped before the next step.
class Events : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
    }
    EventDispatcher* dispatcher() { return Director::getInstance()->getEventDispatcher(); }
    // Not owned here: the director keeps the running scene alive, so the pointer must not be used
    // once a test has replaced the scene.
    Scene* scene = nullptr;
};

/// A panel that counts its own destruction.
struct Panel : Node {
    static Panel* make(int* destroyed) {
        auto* p = new Panel();
        p->destroyed = destroyed;
        return autoreleased(p);
    }
    // The counter is written without a null check, so a panel has to come from make(), and the int
    // it points to must still exist when the panel dies.
    ~Panel() override { ++*destroyed; }
    int* destroyed = nullptr;
    // Read through a panel pointer to show the object is still alive; it differs from the 0 that
    // the ownerless listener records.
    int value = 42;
};

TEST_F(Events, DispatchIsSynchronousAndTraced) {
    std::vector<std::string> heard;
    dispatcher()->addCustomEventListener("EnterGame",
                                         [&](EventCustom* e) { heard.push_back(e->getEventName()); });
    dispatcher()->dispatchCustomEvent("EnterGame");
    EXPECT_EQ(heard, (std::vector<std::string>{"EnterGame"}));
    // Names are matched by case, so the listener stays silent, yet the trace still gets an entry:
    // an event is traced even when nobody hears it.
    dispatcher()->dispatchCustomEvent("entergame");
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(trace.untimed("event"), (std::vector<std::string>{"event EnterGame", "event entergame"}));
}

TEST_F(Events, ListenerThatRemovesThePostingNodeKeepsItAliveUntilThePostReturns) {
    int destroyed = 0;
    Panel* panel = Panel::make(&destroyed);
    scene->addChild(panel);
    frames(1); // only the scene holds it now
    // Takes away the scene's hold on the panel while the panel's own action is still inside the
    // dispatch.
    dispatcher()->addCustomEventListener("QuestionsDone", [&](EventCustom*) { panel->removeFromParent(); });
    // The poster is a callback of the panel's own action, as the quiz's last answer is.
    int seen = 0;
    panel->runAction(CallFunc::create([&, panel] {
        dispatcher()->dispatchCustomEvent("QuestionsDone");
        seen = panel->value; // still valid: the running action holds its target
    }));
    frames(1);
    EXPECT_EQ(seen, 42);
    // The removed panel is counted as destroyed only after one more frame, once the action that
    // held it has finished.
    frames(1);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(Events, AListenerEndsWithTheNodeThatOwnsIt) {
    int destroyed = 0;
    Panel* panel = Panel::make(&destroyed);
    scene->addChild(panel);
    std::vector<int> heard;
    // Passing the panel as owner ties the listener's life to it, which is what makes capturing the
    // raw pointer acceptable.
    dispatcher()->addCustomEventListener("ButtonPowerUpdate", panel,
                                         [&heard, panel](EventCustom*) { heard.push_back(panel->value); });
    auto* kept =
        dispatcher()->addCustomEventListener("ButtonPowerUpdate", [&](EventCustom*) { heard.push_back(0); });
    dispatcher()->dispatchCustomEvent("ButtonPowerUpdate");
    EXPECT_EQ(heard, (std::vector<int>{42, 0}));

    // The scene goes, and the panel with it: its listener must not be called with the dead panel.
    Director::getInstance()->runWithScene(Scene::create());
    frames(1);
    // Stops the test here on failure, because the checks below mean nothing while the panel is
    // still alive.
    ASSERT_EQ(destroyed, 1);
    heard.clear();
    dispatcher()->dispatchCustomEvent("ButtonPowerUpdate");
    EXPECT_EQ(heard, (std::vector<int>{0})) << "only the listener without an owner is left";
    EXPECT_TRUE(kept->isRegistered());
    // The count shows that the owned listener was really removed from the dispatcher and not just
    // skipped.
    EXPECT_EQ(dispatcher()->getListenerCount(), 1u);
}

TEST_F(Events, ListenersAddedOrRemovedDuringADispatch) {
    std::vector<std::string> calls;
    // Declared ahead of the first listener, which captures it by reference and reads it only at
    // dispatch, after it has been assigned.
    EventListenerCustom* second = nullptr;
    dispatcher()->addCustomEventListener("X", [&](EventCustom*) {
        calls.push_back("first");
        dispatcher()->removeEventListener(second);
        dispatcher()->addCustomEventListener("X", [&](EventCustom*) { calls.push_back("late"); });
    });
    second = dispatcher()->addCustomEventListener("X", [&](EventCustom*) { calls.push_back("second"); });
    dispatcher()->dispatchCustomEvent("X");
    // A removal takes effect at once, so "second" never runs, while a listener added during a
    // dispatch waits for the next one.
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    calls.clear();
    dispatcher()->dispatchCustomEvent("X");
    // The first listener adds another "late" in this pass too, but only the one from the previous
    // pass is heard.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));
}

TEST_F(Events, ListenersRunInRegistrationOrder) {
    std::string order;
    // Each listener copies its own letter, since the loop variable is gone by the time of the
    // dispatch.
    for (char c : std::string("abc"))
        dispatcher()->addCustomEventListener("E", [&order, c](EventCustom*) { order += c; });
    dispatcher()->dispatchCustomEvent("E");
    EXPECT_EQ(order, "abc");
}

/// A menu item of a given size that records what the menu does to it.
struct Item : MenuItemSprite {
    static Item* make(std::vector<std::string>* log, std::string name, Size size) {
        // An empty node is enough as the image: its content size gives the item its touch area.
        auto* image = Node::create();
        image->setContentSize(size);
        auto* item = new Item();
        item->initWithNormalSprite(image, nullptr, nullptr,
                                   [log, name](Ref*) { log->push_back("tap " + name); });
        // The log is null until this line, so selected() and unselected() must not be reached
        // during the initialisation above.
        item->log = log;
        item->setName(name);
        return autoreleased(item);
    }
    void selected() override {
        MenuItemSprite::selected();
        log->push_back("selected " + getName());
    }
    void unselected() override {
        MenuItemSprite::unselected();
        log->push_back("unselected " + getName());
    }
    std::vector<std::string>* log = nullptr;
};

class MenuRouting : public Events {
protected:
    // Shared by all the helpers, so up() and cancel() act at the place of the last down() or
    // move().
    Touch touch;
    void down(float x, float y) {
        touch.location = {x, y};
        dispatcher()->dispatchTouchBegan(touch);
    }
    void move(float x, float y) {
        touch.location = {x, y};
        dispatcher()->dispatchTouchMoved(touch);
    }
    void up() { dispatcher()->dispatchTouchEnded(touch); }
    void cancel() { dispatcher()->dispatchTouchCancelled(touch); }
    std::vector<std::string> log;
};

TEST_F(MenuRouting, TapSlideOffAndCancel) {
    Item* a = Item::make(&log, "a", {40, 20});
    a->setPosition(100, 100); // covers 80..120 x 90..110
    scene->addChild(Menu::createWithArray({a}));
    down(100, 100);
    up();
    // The item is released before its callback runs.
    EXPECT_EQ(log, (std::vector<std::string>{"selected a", "unselected a", "tap a"}));
    log.clear();
    down(85, 95);
    move(200, 200);
    up();
    // The touch ends at 200,200, outside the item, so it is released exactly once and not tapped.
    EXPECT_EQ(log, (std::vector<std::string>{"selected a", "unselected a"}));
    log.clear();
    down(100, 100);
    cancel();
    EXPECT_EQ(log, (std::vector<std::string>{"selected a", "unselected a"}));
    log.clear();
    down(10, 10);
    up();
    EXPECT_TRUE(log.empty());
}

TEST_F(MenuRouting, TopmostMenuWinsAndInvisibleAncestorsTakeNoTouch) {
    Item* low = Item::make(&log, "low", {40, 40});
    low->setPosition(50, 50);
    Item* high = Item::make(&log, "high", {40, 40});
    high->setPosition(50, 50);
    scene->addChild(Menu::createWithArray({low}), 2);
    Node* panel = Node::create();
    // Order 10 puts the panel above the menu at order 2, so "high" takes the touch although both
    // items cover the same spot.
    scene->addChild(panel, 10);
    panel->addChild(Menu::createWithArray({high}));
    down(50, 50);
    up();
    EXPECT_EQ(log.back(), "tap high");
    log.clear();
    // Hides only the ancestor; the menu and item inside stay visible themselves but must let the
    // touch through to "low".
    panel->setVisible(false);
    down(50, 50);
    up();
    EXPECT_EQ(log.back(), "tap low");
    log.clear();
    low->setVisible(false);
    down(50, 50);
    up();
    EXPECT_TRUE(log.empty());
}

TEST_F(MenuRouting, TapCallbackMayRemoveItsOwnMenu) {
    int destroyed = 0;
    Panel* panel = Panel::make(&destroyed);
    scene->addChild(panel);
    auto* image = Node::create();
    image->setContentSize({40, 40});
    // The callback removes the panel that holds the menu and this item while the touch end is
    // still being dispatched.
    auto* item = MenuItemSprite::create(image, nullptr, nullptr, [&](Ref*) { panel->removeFromParent(); });
    item->setPosition(20, 20);
    panel->addChild(Menu::createWithArray({item}));
    frames(1);
    down(20, 20);
    up();
    frames(1);
    EXPECT_EQ(destroyed, 1);
    down(20, 20); // the menu is gone: nothing answers
    up();
}

TEST_F(MenuRouting, ItemRemovedWhilePressedIsReleasedButNotTapped) {
    Item* a = Item::make(&log, "a", {40, 40});
    a->setPosition(20, 20);
    Menu* menu = Menu::createWithArray({a});
    scene->addChild(menu);
    frames(1);
    down(20, 20);
    a->removeFromParent();
    frames(1); // nothing but the pressed touch holds the item now
    up();
    // The release is still logged, so the item outlived its removal, but having left the menu it
    // gets no tap.
    EXPECT_EQ(log, (std::vector<std::string>{"selected a", "unselected a"}));
}

TEST_F(Events, AccelerometerSamplesReachSceneGraphListenersWhileEnabled) {
    Node* layer = Node::create();
    scene->addChild(layer);
    std::vector<double> xs;
    dispatcher()->addEventListenerWithSceneGraphPriority(
        EventListenerAcceleration::create([&](const Acceleration& a) { xs.push_back(a.x); }), layer);
    // Sent before the accelerometer is enabled, so it must be dropped: the list ends as {2}, not
    // {1, 2}.
    dispatcher()->dispatchAcceleration({1, 0, 0, 0});
    Device::setAccelerometerEnabled(true);
    dispatcher()->dispatchAcceleration({2, 0, 0, 0});
    EXPECT_EQ(xs, (std::vector<double>{2}));
}

} // namespace
