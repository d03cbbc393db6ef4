// The three button classes: frames, pressed looks with their timing, slide-off, leaving the scene.

#include "MainSceneSupport.h"
#include "TestEngine.h"
#include "ui/ButtonCheckBox.h"
#include "ui/ButtonCustom.h"
#include "ui/ButtonScale.h"

#include <engine/scene/Director.h>
#include <engine/scene/Menu.h>
#include <engine/scene/Node.h>

#include <ostream>
#include <vector>

namespace {

using testsupport::showsFrame;

// Puts an empty menu in a running scene without launching the app, so touches and frames reach a
// button placed in it. Tests set up a button, place it, then drive it with down, move, up and
// frames.
class ButtonTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        setScreen(1080, 1920);
        // The same factor of 4 that the launch sets, given here by hand because no launch takes
        // place.
        engine::Director::getInstance()->setContentScaleFactor(4.f);
        testsupport::loadAppSpriteSheet();
        scene = engine::Scene::create();
        menu = engine::Menu::create();
        // With the menu at the origin, an item's position is also the world point to touch.
        menu->setPosition(0.f, 0.f);
        scene->addChild(menu);
        engine::Director::getInstance()->runWithScene(scene);
    }

    /// Adds the item to the running menu with its centre at (100, 200).
    void place(engine::MenuItem* item) {
        item->setPosition(100.f, 200.f);
        // The menu is already running, so the item enters the scene inside this call. ButtonScale
        // takes its base scale at that moment, so a test must set the scale before calling place.
        menu->addChild(item);
    }

    // Records the sender of each tap, so a test can check both how many taps arrived and from
    // which button. The callback captures the fixture and must not outlive it.
    engine::MenuItem::Callback counting() {
        return [this](engine::Ref* sender) { senders.push_back(sender); };
    }

    // Plain pointers: the director keeps the scene alive and the scene keeps the menu. A test that
    // detaches the menu must hold its own reference.
    engine::Scene* scene = nullptr;
    engine::Menu* menu = nullptr;
    std::vector<engine::Ref*> senders;
};

TEST_F(ButtonTest, CheckBoxShowsItsOffFrameUntilTurnedOn) {
    ButtonCheckBox* box = ButtonCheckBox::create("button-switch-on", "button-switch-off", counting());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->onFrame, "button-switch-on");
    EXPECT_EQ(box->offFrame, "button-switch-off");
    EXPECT_EQ(box->getNormalImage(), box->image);
    EXPECT_TRUE(showsFrame(box->image, "button-switch-off"));
    EXPECT_EQ(box->getContentSize(), box->image->getContentSize());

    box->setScale(0.7f);
    box->turnOn(true);
    EXPECT_TRUE(showsFrame(box->image, "button-switch-on"));
    // Repeating the same value must change nothing, which shows that turnOn sets the state and
    // does not toggle it.
    box->turnOn(true);
    EXPECT_TRUE(showsFrame(box->image, "button-switch-on"));
    EXPECT_EQ(box->getScale(), 0.7f) << "turnOn leaves the scale alone";
    box->turnOn(false);
    EXPECT_TRUE(showsFrame(box->image, "button-switch-off"));
}

class CheckBoxPressTest : public ButtonTest, public ::testing::WithParamInterface<float> {};

TEST_P(CheckBoxPressTest, GrowsTo1Point1AtOnceAndReturnsToExactlyOne) {
    ButtonCheckBox* box = ButtonCheckBox::create("button-duel-on", "button-duel-off", counting());
    box->setScale(GetParam());
    place(box);

    down(100.f, 200.f);
    // The pressed scale is absolute, not relative to the start: from 0.7 the box goes to 1.1, not
    // 0.77, and on release to 1.0, not back to 0.7.
    EXPECT_EQ(box->getScaleX(), 1.1f);
    EXPECT_EQ(box->getScaleY(), 1.1f);
    EXPECT_EQ(box->getNumberOfRunningActions(), 0u) << "no animation";
    frames(10);
    EXPECT_EQ(box->getScaleX(), 1.1f);
    EXPECT_TRUE(senders.empty());

    up();
    EXPECT_EQ(box->getScaleX(), 1.0f);
    EXPECT_EQ(box->getScaleY(), 1.0f);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], box);
}

// From 1.5 the press makes the box smaller, which a relative growth could not do.
INSTANTIATE_TEST_SUITE_P(StartScales, CheckBoxPressTest, ::testing::Values(1.0f, 0.7f, 1.5f));

TEST_F(ButtonTest, CheckBoxSlidOffOrCancelledIsNotTapped) {
    ButtonCheckBox* box = ButtonCheckBox::create("button-duel-on", "button-duel-off", counting());
    place(box);

    down(100.f, 200.f);
    // Far from the centre at (100, 200), so the finger has left the box. The look must return at
    // the move itself, before the finger lifts.
    move(5.f, 5.f);
    EXPECT_EQ(box->getScaleX(), 1.0f);
    up();
    EXPECT_TRUE(senders.empty());

    down(100.f, 200.f);
    EXPECT_EQ(box->getScaleX(), 1.1f);
    // A cancel gives back the normal look as a release does, but sends no tap.
    cancel();
    EXPECT_EQ(box->getScaleX(), 1.0f);
    EXPECT_TRUE(senders.empty());
}

class CustomPressTest : public ButtonTest, public ::testing::WithParamInterface<float> {};

TEST_P(CustomPressTest, GrowsBy12PercentOverATenthOfASecondAndBack) {
    const float base = GetParam();
    ButtonCustom* button = ButtonCustom::createButton("test/button-answer", counting(), base);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getScaleX(), base);
    EXPECT_EQ(button->getScaleY(), base);
    EXPECT_EQ(button->baseScale, base);
    place(button);
    // Multiplied in double and then narrowed to float. For a base of 0.5 the pressed scale is
    // 0.56.
    const auto pressed = static_cast<float>(base * 1.12);

    down(100.f, 200.f);
    EXPECT_EQ(button->getScaleX(), base) << "the growth is animated";
    // Five frames of 1/60 s are about 0.083 s, short of the tenth of a second, so the scale must
    // still lie between the two ends.
    frames(5);
    EXPECT_GT(button->getScaleX(), base);
    EXPECT_LT(button->getScaleX(), pressed);
    frames(1); // 0.1 s
    EXPECT_FLOAT_EQ(button->getScaleX(), pressed);
    EXPECT_FLOAT_EQ(button->getScaleY(), pressed);
    frames(6);
    EXPECT_FLOAT_EQ(button->getScaleX(), pressed) << "held while the finger is down";

    up();
    // The tap arrives on release, before the shrinking has run a single frame.
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], button);
    frames(5);
    EXPECT_GT(button->getScaleX(), base);
    frames(1);
    EXPECT_FLOAT_EQ(button->getScaleX(), base);
    EXPECT_FLOAT_EQ(button->getScaleY(), base);
}

INSTANTIATE_TEST_SUITE_P(Scales, CustomPressTest, ::testing::Values(1.0f, 0.5f));

TEST_F(ButtonTest, CustomContentSitsAtTheImageCentreAndScalesWithTheButton) {
    ButtonCustom* button = ButtonCustom::createButton("test/button-answer", counting(), 1.0f);
    const engine::Rect box = button->image->getBoundingBox();
    ASSERT_GT(box.size.width, 0.f);
    EXPECT_EQ(button->content->getParent(), button);
    EXPECT_EQ(button->content->getLocalZOrder(), 2);
    EXPECT_EQ(button->content->getPosition(), (engine::Vec2{box.size.width / 2, box.size.height / 2}));

    auto* caption = engine::Node::create();
    button->content->addChild(caption);
    place(button);
    auto centreOfCaption = [&] { return caption->convertToWorldSpace({0.f, 0.f}); };
    // A tolerance, since the point passes through the float transforms of several nodes.
    EXPECT_NEAR(centreOfCaption().x, 100.f, 1e-4);
    EXPECT_NEAR(centreOfCaption().y, 200.f, 1e-4);
    // The world-space length of one caption unit before the press. Comparing it with the grown one
    // measures the scale the caption inherits.
    const engine::Vec2 unit = caption->convertToWorldSpace({1.f, 0.f}) - centreOfCaption();

    down(100.f, 200.f);
    frames(6);
    EXPECT_NEAR(centreOfCaption().x, 100.f, 1e-4) << "still centred while grown";
    EXPECT_NEAR(centreOfCaption().y, 200.f, 1e-4);
    const engine::Vec2 grown = caption->convertToWorldSpace({1.f, 0.f}) - centreOfCaption();
    EXPECT_NEAR(grown.x, unit.x * 1.12f, 1e-4) << "the caption grows with the button";
    up();
}

// Unlike ButtonScale, the base stays the one given to createButton. The 0.7 set before entry is
// lost after one press, and the button ends at 1.0.
TEST_F(ButtonTest, CustomTakesNoBaseFromItsScaleOnEntry) {
    ButtonCustom* button = ButtonCustom::createButton("test/button-answer", counting(), 1.0f);
    button->setScale(0.7f);
    place(button);
    EXPECT_EQ(button->baseScale, 1.0f);
    down(100.f, 200.f);
    up();
    frames(6);
    EXPECT_FLOAT_EQ(button->getScaleX(), 1.0f);
}

TEST_F(ButtonTest, ScaleButtonStartsAtOne) {
    ButtonScale* button = ButtonScale::createButton("button-settings", counting());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getScaleX(), 1.0f);
    EXPECT_EQ(button->getNormalImage(), button->image);
    EXPECT_TRUE(showsFrame(button->image, "button-settings"));
}

TEST_F(ButtonTest, ScaleButtonGrowsFromTheScaleItEnteredWith) {
    ButtonScale* button = ButtonScale::createButton("button-settings", counting());
    button->setScale(0.8f);
    place(button);
    // The base is taken on entry, so the press goes to 0.8 * 1.12 = 0.896 and the release returns
    // to 0.8.
    EXPECT_EQ(button->baseScale, 0.8f);

    down(100.f, 200.f);
    frames(6);
    EXPECT_FLOAT_EQ(button->getScaleX(), 0.896f);
    EXPECT_FLOAT_EQ(button->getScaleY(), 0.896f);
    up();
    frames(6);
    EXPECT_FLOAT_EQ(button->getScaleX(), 0.8f);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], button);
}

TEST_F(ButtonTest, ScaleButtonTakesANewBaseOnlyAtItsNextEntry) {
    ButtonScale* button = ButtonScale::createButton("button-settings", counting());
    place(button);
    // Set after entry, so the base stays 1.0: the press grows from 0.5 to 1.12, and the release
    // ends at 1.0.
    button->setScale(0.5f);
    EXPECT_EQ(button->baseScale, 1.0f);
    down(100.f, 200.f);
    frames(6);
    EXPECT_FLOAT_EQ(button->getScaleX(), 1.12f);
    up();
    frames(6);

    // The menu holds a reference to the button; without this one, removeFromParent could free it
    // before it is added again.
    engine::RefPtr<ButtonScale> keep(button);
    button->setScale(0.5f);
    button->removeFromParent();
    menu->addChild(button);
    EXPECT_EQ(button->baseScale, 0.5f);
}

TEST_F(ButtonTest, ScaleButtonSlidOffShrinksBackWithoutATap) {
    ButtonScale* button = ButtonScale::createButton("button-settings", counting());
    place(button);
    down(100.f, 200.f);
    // Half of the growth. The slide-off must shrink the button from wherever it has got to.
    frames(3);
    move(5.f, 5.f);
    frames(6);
    EXPECT_FLOAT_EQ(button->getScaleX(), 1.0f);
    up();
    EXPECT_TRUE(senders.empty());
}

TEST_F(ButtonTest, PressingAgainMidAnimationStartsAnotherActionWithoutStoppingTheFirst) {
    ButtonScale* button = ButtonScale::createButton("button-settings", counting());
    place(button);
    down(100.f, 200.f);
    frames(2);
    up();
    // Two of the six frames have run, so the growth is unfinished when the release adds the
    // shrinking beside it.
    EXPECT_EQ(button->getNumberOfRunningActions(), 2u);
    // Enough for both: the growth has four frames left and the shrinking needs six.
    frames(6);
    EXPECT_EQ(button->getNumberOfRunningActions(), 0u);
}

TEST_F(ButtonTest, LeavingTheSceneMidScaleStopsTheActionAndKeepsTheScale) {
    ButtonCustom* custom = ButtonCustom::createButton("test/button-answer", counting(), 1.0f);
    ButtonScale* scaled = ButtonScale::createButton("button-settings", counting());
    place(custom);
    scaled->setPosition(200.f, 100.f);
    menu->addChild(scaled);
    // Keeps the menu and its buttons alive while it is out of the scene.
    engine::RefPtr<engine::Menu> keepMenu(menu);

    for (engine::MenuItem* button : std::vector<engine::MenuItem*>{custom, scaled}) {
        SCOPED_TRACE(button == custom ? "ButtonCustom" : "ButtonScale");
        // The two buttons stand at different points, so the touch follows the one under test.
        const engine::Vec2 at = button->getPosition();
        down(at.x, at.y);
        // Three of six frames leave the scale between 1.0 and 1.12, so both a jump back and a jump
        // to the end would show.
        frames(3);
        const float reached = button->getScaleX();
        EXPECT_GT(reached, 1.0f);
        EXPECT_LT(reached, 1.12f);

        // The panel holding the button goes away mid-press, without clean-up, so that only the
        // button's own exit can stop its action (the menu's exit releases the press first).
        menu->removeFromParentAndCleanup(false);
        EXPECT_EQ(button->getNumberOfRunningActions(), 0u);
        // More than the whole animation takes, so an action still running would have moved the
        // scale.
        frames(10);
        EXPECT_EQ(button->getScaleX(), reached);
        // Ends the touch for the next round. The press was released when the menu left, so no tap
        // may follow.
        up();
        // The second button needs a running menu for its own press. It was not touched in the
        // first round, so it enters again at 1.0.
        scene->addChild(menu);
    }
    EXPECT_TRUE(senders.empty());
}

} // namespace
