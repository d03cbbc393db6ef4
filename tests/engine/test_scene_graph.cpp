// Node tree, ownership, transforms and opacity.
#include "TestEngine.h"

#include <engine/core/GLView.h>
#include <engine/scene/Action.h>
#include <engine/scene/Director.h>
#include <engine/scene/MenuItem.h>
#include <engine/scene/Node.h>

using namespace engine;

namespace {

class SceneGraph : public testsupport::EngineTest {};

// A node that notes its entering, leaving and destruction in a list it does not own. The list must
// outlive the probe, so the tests let their probes die, by a frame or a release, before the vector
// goes out of scope.
struct Probe : Node {
    // The new probe belongs to the autorelease pool alone. A caller has to retain it or give it a
    // parent before the frame ends, or it is destroyed then.
    static Probe* make(std::vector<std::string>* log, std::string name) {
        auto* p = new Probe();
        p->log = log;
        p->setName(std::move(name));
        return autoreleased(p);
    }
    void onEnter() override {
        Node::onEnter();
        log->push_back("enter " + getName());
    }
    void onExit() override {
        log->push_back("exit " + getName());
        Node::onExit();
    }
    ~Probe() override {
        // The name can still be read here, as the Node part is destroyed after this body. A probe
        // made without a list stays silent.
        if (log) log->push_back("gone " + getName());
    }
    std::vector<std::string>* log = nullptr;
};

// Returns the children in the order the node stores them. No frame is run before the checks, so
// the order must already be right when addChild or setLocalZOrder returns.
std::vector<std::string> names(const Node* parent) {
    std::vector<std::string> out;
    for (const Node* c : parent->getChildren())
        out.push_back(c->getName());
    return out;
}

TEST_F(SceneGraph, ChildrenOrderByZThenArrival) {
    Node* root = Node::create();
    auto add = [&](const char* n, int z) {
        Node* c = Node::create();
        c->setName(n);
        root->addChild(c, z);
        return c;
    };
    add("a1", 1);
    add("b0", 0);
    Node* c1 = add("c1", 1);
    add("d5", 5);
    add("e1", 1);
    EXPECT_EQ(names(root), (std::vector<std::string>{"b0", "a1", "c1", "e1", "d5"}));
    // With z 3 the node moves behind e1, the last of the z 1 group, and stays in front of d5.
    c1->setLocalZOrder(3);
    EXPECT_EQ(names(root), (std::vector<std::string>{"b0", "a1", "e1", "c1", "d5"}));
    c1->setLocalZOrder(1); // back among equals at its original arrival place
    EXPECT_EQ(names(root), (std::vector<std::string>{"b0", "a1", "c1", "e1", "d5"}));
}

TEST_F(SceneGraph, EnterAndExitFollowTheRunningScene) {
    std::vector<std::string> log;
    Scene* scene = Scene::create();
    Probe* parent = Probe::make(&log, "parent");
    parent->addChild(Probe::make(&log, "child"));
    scene->addChild(parent);
    // The scene is not running yet, so joining the tree alone must not call onEnter.
    EXPECT_TRUE(log.empty());
    Director::getInstance()->runWithScene(scene);
    // Overrides call the base first on enter and last on exit, so children are inside.
    EXPECT_EQ(log, (std::vector<std::string>{"enter child", "enter parent"}));
    log.clear();
    parent->removeFromParent();
    EXPECT_EQ(log, (std::vector<std::string>{"exit parent", "exit child"}));
    frames(1); // the pool's drain releases what nothing holds any more
    // Two exits and two destructions. The parent goes first, because its child is held by it until
    // then.
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "gone parent");
}

TEST_F(SceneGraph, AutoreleasedNodeDiesAtTheEndOfTheFrameUnlessHeld) {
    std::vector<std::string> log;
    Probe::make(&log, "loose");
    Node* held = Probe::make(&log, "held");
    held->retain();
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"gone loose"}));
    // The pool gave up its reference in the frame above, so this release is the last one and
    // destroys the node at once, with no further frame.
    held->release();
    EXPECT_EQ(log.back(), "gone held");
}

TEST_F(SceneGraph, TransformRotationMinus90WithLeftMiddleAnchor) {
    Node* n = Node::create();
    n->setContentSize({100, 20});
    n->setAnchorPoint({0.f, 0.5f});
    n->setPosition(216, 185);
    // The anchor is the local point (0, 10). The end (100, 10) lies (100, 0) from it and turns to
    // (0, 100), giving (216, 285); the top edge (0, 20) lies (0, 10) from it and turns to (-10,
    // 0), giving (206, 185).
    n->setRotation(-90);
    // The text's baseline runs upward from the anchor.
    Vec2 end = n->getNodeToParentTransform().apply({100, 10});
    EXPECT_NEAR(end.x, 216, 1e-3);
    EXPECT_NEAR(end.y, 285, 1e-3);
    Vec2 top = n->getNodeToParentTransform().apply({0, 20});
    EXPECT_NEAR(top.x, 206, 1e-3);
    EXPECT_NEAR(top.y, 185, 1e-3);
}

TEST_F(SceneGraph, NegativeScaleFlipsBothAxesAroundTheAnchor) {
    Node* n = Node::create();
    n->setContentSize({60, 14});
    n->setAnchorPoint({1.f, 0.5f});
    // The anchor is at local (60, 7). The left edge lies 60 to its left and is flipped to 60 on
    // its right, 75 + 60 = 135, while the right edge stays at 75. The box must still report the
    // smaller value as its minimum.
    n->setScale(-1);
    n->setPosition(75, 0);
    Rect box = n->getBoundingBox();
    EXPECT_FLOAT_EQ(box.getMinX(), 75);
    EXPECT_FLOAT_EQ(box.getMaxX(), 135);
    EXPECT_FLOAT_EQ(box.getMinY(), -7);
    EXPECT_FLOAT_EQ(box.getMaxY(), 7);
}

TEST_F(SceneGraph, NestedParentsCompose) {
    Node* outer = Node::create();
    outer->setPosition(100, 50);
    outer->setScale(2);
    Node* inner = Node::create();
    inner->setPosition(10, 5);
    inner->setRotation(90);
    outer->addChild(inner);
    // The clockwise turn takes (1, 0) to (0, -1), the inner position makes it (10, 4), the outer
    // scale (20, 8) and the outer position (120, 58). Converting back must undo these steps in
    // reverse.
    Vec2 p = inner->convertToWorldSpace({1, 0});
    EXPECT_NEAR(p.x, 120, 1e-4);
    EXPECT_NEAR(p.y, 58, 1e-4);
    Vec2 back = inner->convertToNodeSpace(p);
    EXPECT_NEAR(back.x, 1, 1e-4);
    EXPECT_NEAR(back.y, 0, 1e-4);
}

TEST_F(SceneGraph, OpacityCascadesOnlyFromCascadingParents) {
    Node* item = Node::create();
    Node* image = Node::create();
    image->setOpacity(150);
    item->addChild(image);
    item->setOpacity(0);
    EXPECT_EQ(image->getDisplayedOpacity(), 150);
    // Switching the cascade on takes effect at once, without another call to setOpacity.
    item->setCascadeOpacityEnabled(true);
    EXPECT_EQ(image->getDisplayedOpacity(), 0);
    // The child's own 150 was kept while it was displayed as 0, so it comes back in full. At 128
    // it is shown as 128 * 150 / 255, about 75.
    item->setOpacity(255);
    EXPECT_EQ(image->getDisplayedOpacity(), 150);
    item->setOpacity(128);
    EXPECT_EQ(image->getDisplayedOpacity(), 75);
}

TEST_F(SceneGraph, RemovalWithCleanupStopsActionsWithoutCleanupKeepsThem) {
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    Node* a = Node::create();
    Node* b = Node::create();
    scene->addChild(a);
    scene->addChild(b);
    a->runAction(RepeatForever::create(FadeOut::create(1)));
    b->runAction(RepeatForever::create(FadeOut::create(1)));
    // Both nodes are asked for their actions after they have left the scene, so the test holds its
    // own references to them.
    a->retain();
    b->retain();
    // Called without an argument, removal cleans up and stops the node's actions; the false in the
    // next call leaves them in place.
    a->removeFromParent();
    scene->removeChild(b, false);
    EXPECT_EQ(a->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(b->getNumberOfRunningActions(), 1u);
    // Nothing else would end this endless action, since the removal above kept it.
    b->stopAllActions();
    a->release();
    b->release();
}

TEST_F(SceneGraph, ADestroyedParentTakesItsChildrenAndTheirActionsWithIt) {
    // Removed without clean-up, the panel and its blinking child keep their actions; nothing else
    // holds either, so both must go, and their actions with them.
    std::vector<std::string> log;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    Probe* panel = Probe::make(&log, "panel");
    Probe* child = Probe::make(&log, "child");
    panel->addChild(child);
    scene->addChild(panel);
    child->runAction(RepeatForever::create(Sequence::create({FadeOut::create(0.1f), FadeIn::create(0.1f)})));
    panel->runAction(MoveTo::create(10.f, {100.f, 0.f}));
    // A few frames put both actions in mid-run. The move lasts 10 seconds and the blinking repeats
    // without end, so neither can have finished by the time the panel is removed.
    frames(3);
    log.clear();
    scene->removeChild(panel, false);
    frames(1);
    // The two last lines appear only if the running actions hold no reference to their nodes.
    EXPECT_EQ(log, (std::vector<std::string>{"exit panel", "exit child", "gone panel", "gone child"}));
}

TEST_F(SceneGraph, AMenuItemRefusesAnImageThatBelongsToAnotherNode) {
    Node* panel = Node::create();
    Node* placed = Node::create(); // already shown by the panel
    panel->addChild(placed);
    Node* normal = Node::create();
    normal->setContentSize({40, 20});

    // The panel and the item are used after the frame run below, which would destroy them if the
    // pool were their only holder.
    RefPtr<Node> keepPanel(panel);
    RefPtr<MenuItemSprite> item(MenuItemSprite::create(normal, placed, nullptr, nullptr));
    ASSERT_TRUE(item);
    EXPECT_EQ(trace.untimed("log"),
              (std::vector<std::string>{
                  "log MenuItemSprite : the selected image already has a parent; it is not used"}));
    // A selected image that is refused is simply left out and the item is still made. A refused
    // normal image, further down, makes create return null.
    EXPECT_EQ(item->getSelectedImage(), nullptr);
    EXPECT_EQ(placed->getParent(), panel);
    item->selected();
    EXPECT_TRUE(placed->isVisible()) << "the panel's image is not the item's to hide";
    EXPECT_TRUE(normal->isVisible());

    // The item holds the images it uses, also once they have left its children.
    item->removeAllChildren();
    frames(1);
    ASSERT_EQ(item->getNormalImage(), normal);
    EXPECT_EQ(normal->getContentSize(), Size(40, 20));

    trace.clear();
    EXPECT_EQ(MenuItemSprite::create(placed, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(trace.untimed("log"),
              (std::vector<std::string>{
                  "log MenuItemSprite : the normal image already has a parent; it is not used"}));
}

TEST_F(SceneGraph, AMenuItemShowsOneImageAtATimeTheDisabledOneWhileDisabled) {
    Node* normal = Node::create();
    Node* selected = Node::create();
    Node* disabled = Node::create();
    auto* item = MenuItemSprite::create(normal, selected, disabled, nullptr);
    ASSERT_NE(item, nullptr);
    // Lists every visible image, so two shown at once would read as "normal selected" and fail, as
    // would none.
    auto shown = [&] {
        std::string out;
        for (auto [name, image] :
             {std::pair{"normal", normal}, {"selected", selected}, {"disabled", disabled}})
            if (image->isVisible()) out += out.empty() ? name : std::string(" ") + name;
        return out;
    };
    EXPECT_EQ(shown(), "normal");
    item->selected();
    EXPECT_EQ(shown(), "selected");
    item->setEnabled(false);
    EXPECT_EQ(shown(), "disabled");
    // The selection ends while the item is disabled. Nothing changes on screen yet, but enabling
    // it afterwards brings back the normal image, not the selected one.
    item->unselected();
    EXPECT_EQ(shown(), "disabled");
    item->setEnabled(true);
    EXPECT_EQ(shown(), "normal");
}

// A screen in pixels and the width, in design units, that must be visible on it.
struct Canvas {
    int w, h;
    float visibleW;
};

class ViewCanvas : public testsupport::EngineTest, public ::testing::WithParamInterface<Canvas> {};

TEST_P(ViewCanvas, FixedHeightKeepsFullHeightAndRoundsTheWidthUp) {
    auto [w, h, visibleW] = GetParam();
    auto* view = GLView::createWithRect("t", {0, 0, float(w), float(h)});
    // With FixedHeight the width follows from the screen alone and the 320 plays no part: 480 * w
    // / h, rounded up. A screen of 1080 x 2400 gives 216.
    view->setDesignResolutionSize(320, 480, ResolutionPolicy::FixedHeight);
    EXPECT_EQ(view->getVisibleSize(), Size(visibleW, 480));
    EXPECT_EQ(view->getVisibleOrigin(), Vec2(0, 0));
}

// The pair 1000 and 1001 shows the rounding: 1000 * 480 / 1920 is exactly 250, while 1001 gives
// 250.25 and must become 251, so that no strip of the screen is left uncovered.
INSTANTIATE_TEST_SUITE_P(Screens, ViewCanvas,
                         ::testing::Values(Canvas{1080, 1920, 270}, Canvas{1536, 2048, 360},
                                           Canvas{720, 1280, 270}, Canvas{1080, 2400, 216},
                                           Canvas{1000, 1920, 250}, Canvas{1001, 1920, 251},
                                           Canvas{405, 720, 270}));

} // namespace
