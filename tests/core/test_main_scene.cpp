// The main scene on a return visit: creation, the five controls and their layout, and what each
// press does to the profile and the saber view.

#include "MainSceneSupport.h"
#include "TestEngine.h"
#include "data/DataProfile.h"
#include "intro/SceneQuestions.h"
#include "play/SceneGame.h"
#include "play/SceneMain.h"
#include "settings/SceneSettings.h"
#include "ui/ButtonCheckBox.h"
#include "ui/ButtonScale.h"

#include <engine/scene/Director.h>
#include <engine/scene/EventDispatcher.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using testsupport::showsFrame;

/// Where the controls sit: measures divided by 4.6, computed in double and stored as float.
struct Layout {
    // The vertical measures run from the top, so they are subtracted from the height. For 270 x
    // 480, left is 249 / 4.6 = 54.13, right 270 - 54.13 = 215.87, powerY 480 - 289.78 = 190.22,
    // middleY 480 - 356.30 = 123.70 and bottomY 480 - 414.13 = 65.87. Each value is narrowed to
    // float once, at the end. Narrowing earlier could change the last bit and break the exact
    // position comparisons.
    float left, right, powerY, middleY, bottomY;
    explicit Layout(double width, double height = 480)
        : left(float(249 / 4.6)), right(float(width - 249 / 4.6)), powerY(float(height - 1333 / 4.6)),
          middleY(float(height - 1639 / 4.6)), bottomY(float(height - 1905 / 4.6)) {}
};

// Presses are made as real taps at calculated positions, so a test passes only if the button sits
// there, takes the touch and reaches the handler. Results are read from the profile, the frame
// shown by each button, the saber view and the trace.
class MainSceneTest : public testsupport::MainSceneFixture {
protected:
    /// A return visit on the side and index given, past the saber view's first activation.
    void launchReturnVisit(int side = 0, int index = 0) {
        // The qualified name is needed: this method hides the one in the base class and would
        // otherwise call itself without end.
        ASSERT_NO_FATAL_FAILURE(MainSceneFixture::launchReturnVisit(side, index));
        // The scene drops presses during a transition, so a test that tapped before the first
        // activation had ended would see nothing happen.
        ASSERT_FALSE(profile->inTransition);
    }

    void tapPower() { tap(layout.left, layout.powerY); }
    void tapLightSide() { tap(layout.left, layout.middleY); }
    void tapDarkSide() { tap(layout.left, layout.bottomY); }
    void tapDuel() { tap(layout.right, layout.middleY); }
    void tapSettings() { tap(layout.right, layout.bottomY); }

    // Fixed to the 270 x 480 canvas. A test that changes the screen size cannot use the tap
    // helpers above and has to build its own Layout.
    Layout layout{270};
};

TEST_F(MainSceneTest, AReturnVisitBuildsTheGameAtOnceWithTheSaberOff) {
    // The recorder has to exist before the launch, because the analytics calls are made while the
    // app starts.
    testsupport::DeviceCalls device;
    writeProfile(testsupport::returnVisitProfile(1, 2));
    ASSERT_NO_FATAL_FAILURE(launchMainScene());

    // Just the first two calls are pinned. Later device calls during the launch are left open.
    ASSERT_GE(device.calls().size(), 2u);
    EXPECT_EQ(device.calls()[0], "AnalyticsInit Glowpike <redacted> <redacted>");
    // Side 1, index 2 is darth vader, so the event names the saber stored in the profile and not a
    // default.
    EXPECT_EQ(device.calls()[1], "AnalyticsAddDesignEvent Gamestart:(darth vader)");

    const Lines logs = trace.untimed("log init");
    EXPECT_EQ(logs,
              (Lines{"log init : ------------------------------------Alert - 1", "log init : Alert - 1"}));
    // The order is compared as well as the set, and each sound may be loaded once only.
    EXPECT_EQ(
        trace.untimed("preload"),
        (Lines{"preload start.mp3", "preload end.mp3", "preload impact1.mp3", "preload impact2.mp3",
               "preload impact3.mp3", "preload impact4.mp3", "preload impact5.mp3", "preload random1.mp3",
               "preload random2.mp3", "preload random3.mp3", "preload random4.mp3", "preload random5.mp3",
               "preload opengame.wav", "preload start_kyle.mp3", "preload background_kyle.mp3",
               "preload end_kyle.mp3", "preload switch.mp3"}));

    const auto& children = scene->getChildren();
    // The child order matches the z-orders checked below: background 0, saber view 1, menu 2. The
    // controls are therefore drawn over the saber.
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], scene->background);
    EXPECT_EQ(children[1], scene->saberView);
    EXPECT_EQ(children[2], scene->menu);
    EXPECT_EQ(scene->background->getLocalZOrder(), 0);
    EXPECT_EQ(scene->background->getAnchorPoint(), (engine::Vec2{0, 0}));
    EXPECT_EQ(scene->background->getPosition(), (engine::Vec2{0, 0}));
    EXPECT_EQ(scene->saberView->getLocalZOrder(), 1);
    EXPECT_EQ(scene->menu->getLocalZOrder(), 2);
    EXPECT_EQ(scene->menu->getPosition(), (engine::Vec2{0, 0}));

    const auto& items = scene->menu->getChildren();
    // The menu keeps the order in which the buttons were added, with settings before duel.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0], scene->powerButton);
    EXPECT_EQ(items[1], scene->lightSideButton);
    EXPECT_EQ(items[2], scene->darkSideButton);
    EXPECT_EQ(items[3], scene->settingsButton);
    EXPECT_EQ(items[4], scene->duelButton);
    EXPECT_EQ(scene->powerButton->onFrame, "button-switch-on");
    EXPECT_EQ(scene->powerButton->offFrame, "button-switch-off");
    EXPECT_EQ(scene->lightSideButton->onFrame, "button-lightside-on");
    EXPECT_EQ(scene->lightSideButton->offFrame, "button-lightside-off");
    EXPECT_EQ(scene->darkSideButton->onFrame, "button-darkside-on");
    EXPECT_EQ(scene->darkSideButton->offFrame, "button-darkside-off");
    EXPECT_EQ(scene->duelButton->onFrame, "button-duel-on");
    EXPECT_EQ(scene->duelButton->offFrame, "button-duel-off");
    // The frames shown must agree with the state of a return visit: saber off, duel off, and
    // neither side button pressed.
    EXPECT_TRUE(showsFrame(scene->powerButton->image, "button-switch-off"));
    EXPECT_TRUE(showsFrame(scene->lightSideButton->image, "button-lightside-off"));
    EXPECT_TRUE(showsFrame(scene->darkSideButton->image, "button-darkside-off"));
    EXPECT_TRUE(showsFrame(scene->duelButton->image, "button-duel-off"));
    EXPECT_TRUE(showsFrame(scene->settingsButton->image, "button-settings"));

    EXPECT_EQ(scene->questionsPanel, nullptr);
    EXPECT_EQ(scene->resultPanel, nullptr);
    EXPECT_EQ(scene->settingsPanel, nullptr);
    EXPECT_EQ(scene->profile, profile);
    EXPECT_TRUE(scene->impactArmed);
    EXPECT_FALSE(scene->hasLastSample);
    EXPECT_FALSE(scene->swingActive);
    // Exact comparison works because both sides are float. The double 0.1 would not be equal to
    // the stored value.
    EXPECT_EQ(scene->swingResetThreshold, 0.1f);
    EXPECT_TRUE(engine::Device::isAccelerometerEnabled());

    EXPECT_EQ(scene->saberView->product, profile->getCurrentProduct());
    // launchMainScene returns while the first activation still runs, unlike launchReturnVisit in
    // this fixture, which asserts that it has ended.
    EXPECT_TRUE(profile->inTransition) << "the first activation is running";
    EXPECT_FALSE(profile->swordOpened);
    // Slightly longer than the 0.2 s of the first activation.
    wait(0.25);
    EXPECT_FALSE(profile->inTransition);
    EXPECT_FALSE(profile->swordOpened) << "a return visit opens with the saber off";
    // Opening with the saber off must be silent: neither an ignition nor a switch click.
    EXPECT_TRUE(trace.untimed("effect ").empty());
}

// A screen in pixels, the visible width it must give, and the x of the right column. The visible
// height stays 480, so 1080 x 1920 gives 1080 * 480 / 1920 = 270 and 1536 x 2048 gives 360.
struct LayoutCase {
    int screenW, screenH;
    float visibleW;
    float rightColumn;
};

// Failures are reported with the screen size, such as "1080x1920", since these cases have no
// label.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.screenW << "x" << c.screenH;
}

class MainLayoutTest : public MainSceneTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(MainLayoutTest, ControlsSitInTwoColumnsMeasuredFromTheTop) {
    const LayoutCase& c = GetParam();
    // The screen must be set before the launch, because the scene places its controls while it is
    // created.
    setScreen(c.screenW, c.screenH);
    launchReturnVisit();
    // A fatal check, since every expected position is derived from this width and a wrong one
    // would make all later failures misleading.
    ASSERT_EQ(engine::Director::getInstance()->getVisibleSize().width, c.visibleW);
    const Layout expected(c.visibleW);

    // The positions are compared exactly with the formula in Layout. The literals further down
    // then check the formula itself, so an error shared by the scene and Layout would still be
    // found.
    EXPECT_EQ(scene->powerButton->getPosition(), (engine::Vec2{expected.left, expected.powerY}));
    EXPECT_EQ(scene->lightSideButton->getPosition(), (engine::Vec2{expected.left, expected.middleY}));
    EXPECT_EQ(scene->darkSideButton->getPosition(), (engine::Vec2{expected.left, expected.bottomY}));
    EXPECT_EQ(scene->duelButton->getPosition(), (engine::Vec2{expected.right, expected.middleY}));
    EXPECT_EQ(scene->settingsButton->getPosition(), (engine::Vec2{expected.right, expected.bottomY}));

    EXPECT_NEAR(expected.left, 54.130435, 1e-5);
    // The right column moves with the width: 270 - 54.13 = 215.87 and 360 - 54.13 = 305.87. The
    // left column and the three rows are the same on both canvases.
    EXPECT_NEAR(expected.right, c.rightColumn, 1e-4);
    EXPECT_NEAR(expected.powerY, 190.21739, 1e-4);
    EXPECT_NEAR(expected.middleY, 123.69565, 1e-4);
    EXPECT_NEAR(expected.bottomY, 65.86957, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Canvases, MainLayoutTest,
                         ::testing::Values(LayoutCase{1080, 1920, 270, 215.86957f},
                                           LayoutCase{1536, 2048, 360, 305.86957f}));

// One pass over all five positions in a single session. The waits between taps matter, since a tap
// during a saber change would be dropped: a change of a lit saber takes 0.4 s, so 0.5 s is enough.
TEST_F(MainSceneTest, TheFiveControlsAnswerTapsAtTheirPositions) {
    launchReturnVisit(0, 0);

    tapPower();
    EXPECT_TRUE(profile->swordOpened);
    EXPECT_TRUE(showsFrame(scene->powerButton->image, "button-switch-on"));
    wait(0.25);

    tapLightSide();
    EXPECT_EQ(profile->indexSword, 1);
    wait(0.5);

    tapDarkSide();
    EXPECT_EQ(profile->side, 1);
    wait(0.5);

    tapDuel();
    EXPECT_TRUE(profile->duelOn);
    EXPECT_TRUE(showsFrame(scene->duelButton->image, "button-duel-on"));

    tapSettings();
    ASSERT_NE(scene->settingsPanel, nullptr);
    EXPECT_TRUE(scene->settingsPanel->isVisible());
}

TEST_F(MainSceneTest, PowerSwitchesTheSaberAndMirrorsItOnTheButton) {
    launchReturnVisit();
    trace.clear();

    tapPower();
    EXPECT_EQ(trace.untimed("log"), (Lines{"log swordOpened-setOn"}));
    EXPECT_TRUE(profile->swordOpened);
    // Switching the power is complete when the call returns. That is why the second tap below
    // needs no wait.
    EXPECT_FALSE(profile->inTransition);
    EXPECT_TRUE(showsFrame(scene->powerButton->image, "button-switch-on"));
    // Exactly one event per press. The button does not change its own frame on the tap but follows
    // this event.
    EXPECT_EQ(trace.untimed("event"), (Lines{"event ButtonPowerUpdate"}));

    trace.clear();
    tapPower();
    EXPECT_FALSE(profile->swordOpened);
    EXPECT_TRUE(showsFrame(scene->powerButton->image, "button-switch-off"));
    EXPECT_EQ(trace.untimed("event"), (Lines{"event ButtonPowerUpdate"}));
}

TEST_F(MainSceneTest, SetOnIgnoresTheCurrentStateAndTransitions) {
    launchReturnVisit();
    trace.clear();
    // The saber is already off, so the request must leave no line of any kind, not even a log
    // entry.
    scene->setOn(false);
    EXPECT_TRUE(trace.lines().empty());

    // Set by hand to test this one condition apart from a real saber change. It must be cleared
    // again, or the last call would be refused as well.
    profile->inTransition = true;
    scene->setOn(true);
    EXPECT_FALSE(profile->swordOpened);
    EXPECT_TRUE(trace.lines().empty());
    profile->inTransition = false;

    scene->setOn(true);
    EXPECT_TRUE(profile->swordOpened);
    EXPECT_EQ(trace.untimed("log"), (Lines{"log swordOpened-setOn"}));
    EXPECT_TRUE(showsFrame(scene->powerButton->image, "button-switch-on")) << "through ButtonPowerUpdate";
}

// The side and index at the start, the button pressed, the side and index afterwards, the saber
// then shown and the exact writes to the store.
struct SideCase {
    const char* label;
    int side, index;
    bool lightButton;
    int sideAfter, indexAfter;
    const char* saber;
    Lines store;
};

void PrintTo(const SideCase& c, std::ostream* os) {
    *os << c.label;
}

// The writes of a press on the side already chosen: side first, then index, each flushed on its
// own. The side is written although it has not changed.
Lines sameSide(int side, int index) {
    return {"store set yourSide int " + std::to_string(side), "store flush",
            "store set indexSword int " + std::to_string(index), "store flush"};
}

// A change of side stores the new side once more in front of the usual pair. switchTo(1) is
// therefore the side write and its flush followed by the four lines of sameSide(1, 0).
Lines switchTo(int side) {
    return {"store set yourSide int " + std::to_string(side),
            "store flush",
            "store set yourSide int " + std::to_string(side),
            "store flush",
            "store set indexSword int 0",
            "store flush"};
}

class SideButtonTest : public MainSceneTest, public ::testing::WithParamInterface<SideCase> {};

TEST_P(SideButtonTest, CyclesTheSideOrSwitchesToTheOtherSidesFirstSaber) {
    const SideCase& c = GetParam();
    launchReturnVisit(c.side, c.index);
    // Cleared after the launch, so that writes made while starting do not mix with those of the
    // press.
    trace.clear();

    if (c.lightButton)
        tapLightSide();
    else
        tapDarkSide();

    EXPECT_EQ(profile->side, c.sideAfter);
    EXPECT_EQ(profile->indexSword, c.indexAfter);
    EXPECT_EQ(trace.untimed("store"), c.store);
    // The view must show the very product the profile now names. The next check compares its name
    // with a literal, so that both being wrong together is noticed.
    EXPECT_EQ(scene->saberView->product, profile->getCurrentProduct());
    EXPECT_EQ(scene->saberView->product->name, c.saber);
    EXPECT_TRUE(profile->inTransition) << "the saber change is running";
    // The side buttons do not stay lit after a press, not even the one for the current side.
    EXPECT_TRUE(showsFrame(scene->lightSideButton->image, "button-lightside-off"));
    EXPECT_TRUE(showsFrame(scene->darkSideButton->image, "button-darkside-off"));
}

// The light side runs from index 0 to 8 and the dark side from 0 to 5, and the next press after
// the last goes back to 0. A change of side drops the old index: light 6 leads to dark 0, not to
// dark 6 or to the last dark saber used.
INSTANTIATE_TEST_SUITE_P(
    Presses, SideButtonTest,
    ::testing::Values(SideCase{"LightNext", 0, 3, true, 0, 4, "adi gallia", sameSide(0, 4)},
                      SideCase{"LightWraps", 0, 8, true, 0, 0, "anakin skywalker", sameSide(0, 0)},
                      SideCase{"DarkNext", 1, 0, false, 1, 1, "darth maul", sameSide(1, 1)},
                      SideCase{"DarkWraps", 1, 5, false, 1, 0, "kylo ren", sameSide(1, 0)},
                      SideCase{"LightToDark", 0, 6, false, 1, 0, "kylo ren", switchTo(1)},
                      SideCase{"DarkToLight", 1, 4, true, 0, 0, "anakin skywalker", switchTo(0)}),
    [](const auto& tested) { return std::string(tested.param.label); });

TEST_F(MainSceneTest, CyclingRunsThroughAWholeSideAndBackToTheFirst) {
    launchReturnVisit(1, 0);
    Lines seen;
    // Six presses for six dark sabers. Starting at index 0, the first press shows index 1, so kylo
    // ren comes last.
    for (int i = 0; i < 6; ++i) {
        tapDarkSide();
        seen.push_back(scene->saberView->product->name);
        // The next press would be dropped while the change still runs.
        wait(0.5);
    }
    EXPECT_EQ(seen, (Lines{"darth maul", "darth vader", "count dooku", "darth nihilus", "darth gayder",
                           "kylo ren"}));
}

// Duel with the saber off takes the normal power path, so the power button follows too. Switching
// the power off then ends the duel, which keeps duel from staying on with an unlit saber.
TEST_F(MainSceneTest, DuelIgnitesTheSaberAndPowerLeavesDuel) {
    launchReturnVisit();

    tapDuel();
    EXPECT_TRUE(profile->duelOn);
    EXPECT_TRUE(profile->swordOpened);
    EXPECT_TRUE(showsFrame(scene->duelButton->image, "button-duel-on"));
    EXPECT_TRUE(showsFrame(scene->powerButton->image, "button-switch-on"));

    tapPower();
    EXPECT_FALSE(profile->swordOpened);
    EXPECT_FALSE(profile->duelOn);
    EXPECT_TRUE(showsFrame(scene->duelButton->image, "button-duel-off"));
    EXPECT_TRUE(showsFrame(scene->powerButton->image, "button-switch-off"));
}

TEST_F(MainSceneTest, DuelOverALitSaberKeepsItOnAndLeavingDuelSwitchesItOff) {
    launchReturnVisit();
    tapPower();
    ASSERT_TRUE(profile->swordOpened);
    trace.clear();

    tapDuel();
    EXPECT_TRUE(profile->duelOn);
    EXPECT_TRUE(profile->swordOpened);
    // Entering duel with the saber already lit must not ignite it a second time. An event here
    // would betray a second power change.
    EXPECT_TRUE(trace.untimed("event").empty()) << "no power change";

    // Leaving duel switches the saber off even though it was lit before duel began. The earlier
    // state is not restored.
    tapDuel();
    EXPECT_FALSE(profile->duelOn);
    EXPECT_FALSE(profile->swordOpened);
    EXPECT_TRUE(showsFrame(scene->duelButton->image, "button-duel-off"));
    EXPECT_TRUE(showsFrame(scene->powerButton->image, "button-switch-off"));
}

TEST_F(MainSceneTest, PowerWithTheSaberOnAlsoClearsDuel) {
    launchReturnVisit();
    tapDuel();
    tapPower();
    // The first power press retracts the saber and ends the duel. The second lights it again, and
    // duel must not come back with it.
    tapPower();
    EXPECT_TRUE(profile->swordOpened);
    EXPECT_FALSE(profile->duelOn);
}

// The app is launched directly, because launchReturnVisit would insist that the first activation
// is over, and that transition is the first one tested.
TEST_F(MainSceneTest, PressesDuringATransitionAreDroppedNotQueued) {
    writeProfile(testsupport::returnVisitProfile(0, 0));
    launchApp();
    scene = testsupport::runningMainScene();
    profile = DataProfile::Instance();
    ASSERT_TRUE(profile->inTransition) << "the first activation";

    tapPower();
    tapLightSide();
    tapDarkSide();
    tapDuel();
    tapSettings();
    EXPECT_FALSE(profile->swordOpened);
    EXPECT_FALSE(profile->duelOn);
    EXPECT_EQ(profile->side, 0);
    EXPECT_EQ(profile->indexSword, 0);
    EXPECT_EQ(scene->settingsPanel, nullptr);

    // Waiting past the end of the activation tells a dropped press from a delayed one: a queued
    // tap would take effect now.
    wait(0.25);
    EXPECT_FALSE(profile->swordOpened) << "nothing was queued";
    tapPower();
    EXPECT_TRUE(profile->swordOpened);

    // A saber change while lit runs 0.4 s; presses inside it do nothing.
    wait(0.1);
    tapLightSide();
    ASSERT_TRUE(profile->inTransition);
    tapLightSide();
    tapPower();
    // The index is 1, not 2, so the second light side tap was lost. The power tap was lost too, as
    // the saber is still on.
    EXPECT_EQ(profile->indexSword, 1);
    EXPECT_TRUE(profile->swordOpened);
    // Just over the 0.4 s of a lit change, after which the same button works again.
    wait(0.45);
    ASSERT_FALSE(profile->inTransition);
    tapLightSide();
    EXPECT_EQ(profile->indexSword, 2);
}

TEST_F(MainSceneTest, TheSettingsPanelIsMadeOnceAndBlocksPressesWhileShown) {
    launchReturnVisit();

    tapSettings();
    SceneSettings* panel = scene->settingsPanel;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getParent(), scene);
    // Above the menu at 2, so the panel covers the controls.
    EXPECT_EQ(panel->getLocalZOrder(), 10);
    EXPECT_TRUE(panel->isVisible());
    // The presses below come well after the opening tap, so it is the visible panel that blocks
    // them and not a brief lock after the tap.
    wait(0.25);

    tapPower();
    tapDuel();
    tapLightSide();
    EXPECT_FALSE(profile->swordOpened);
    EXPECT_FALSE(profile->duelOn);
    EXPECT_EQ(profile->indexSword, 0);

    panel->hide();
    // hide() is followed by a wait because the panel becomes invisible with a delay. The presses
    // count again after that.
    wait(0.25);
    ASSERT_FALSE(panel->isVisible());
    tapPower();
    EXPECT_TRUE(profile->swordOpened);

    tapSettings();
    // The same pointer proves that the second press did not build another panel.
    EXPECT_EQ(scene->settingsPanel, panel) << "the panel is kept and reused";
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->getPositionY(), -480.f) << "activated again: the slide restarts";
}

TEST_F(MainSceneTest, OtherSendersDoNothing) {
    launchReturnVisit();
    trace.clear();
    // The handler is called directly, as neither sender could be produced by a tap. It must
    // recognise its own buttons and ignore anything else without a trace.
    scene->buttonHandler(scene->background);
    scene->buttonHandler(nullptr);
    EXPECT_TRUE(trace.lines().empty());
    EXPECT_FALSE(profile->swordOpened);
}

TEST_F(MainSceneTest, AFirstStartShowsOnlyTheBackgroundAndTheQuiz) {
    // No profile is written, so the side is -1 and the scene stops after the quiz. The play
    // objects stay null until the result is dismissed.
    launchApp();
    scene = testsupport::runningMainScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(DataProfile::Instance()->side, -1);

    const auto& children = scene->getChildren();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], scene->background);
    EXPECT_EQ(children[1], scene->questionsPanel);
    EXPECT_EQ(children[1]->getLocalZOrder(), 1);
    EXPECT_EQ(scene->menu, nullptr);
    EXPECT_EQ(scene->saberView, nullptr);
    EXPECT_EQ(scene->powerButton, nullptr);
    // Loading the sounds is put off until play begins.
    EXPECT_TRUE(trace.untimed("preload").empty());
    EXPECT_TRUE(scene->impactArmed);

    // Two different samples are sent, so a listener would have had both a first value and a change
    // to store.
    accel(0, 0, 0);
    accel(3, 3, 3);
    EXPECT_FALSE(scene->hasLastSample) << "no accelerometer listener before play";
}

} // namespace
