// Event routing of the main scene: the five custom events, the first-run quiz and result flow, and
// the lifecycle events during play.

#include "MainSceneSupport.h"
#include "TestEngine.h"
#include "data/DataProfile.h"
#include "intro/SceneQuestions.h"
#include "intro/SceneResult.h"
#include "play/SceneGame.h"
#include "play/SceneMain.h"
#include "ui/ButtonCheckBox.h"

#include <engine/core/Application.h>
#include <engine/scene/Director.h>
#include <engine/scene/EventDispatcher.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using testsupport::showsFrame;

// The event carries a name and no data. Dispatch is synchronous, so tests assert the outcome on
// the next line without running a frame.
void post(const char* name) {
    engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(name);
}

// The tests drive the scene in two ways: by taps through the quiz and result panel, or by posting
// the custom events directly. Most then read the trace, which records each post itself even when
// nobody listens. That makes a bare "event ..." line the sign that no handler reacted.
class EventsTest : public testsupport::MainSceneFixture {
protected:
    // No profile is written first, so the side must still be -1, the value that makes the scene
    // open the quiz. A failed ASSERT leaves just this helper, so a test that must stop as well has
    // to wrap the call in ASSERT_NO_FATAL_FAILURE.
    void launchFirstRun() {
        ASSERT_NO_FATAL_FAILURE(launchMainScene());
        ASSERT_EQ(profile->side, -1);
    }

    /// Answers the five questions with the answer at the same position (0 = top) each time.
    void answerQuiz(int position) {
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        const float x = visible.width / 2;
        // Y grows upwards, so a higher position lies lower on the screen. With a visible height of
        // 480, position 0 is tapped at y = 276 and position 1 at y = 220.
        const float y = visible.height - 204.f - 56.f * float(position);
        for (int question = 0; question < 5; ++question) {
            tap(x, y);
            // Each of the first four answers needs time for the next question to take its place
            // before the same spot is tapped again. After the fifth there is no next question, so
            // the quiz takes 4 * 0.9 + 0.5 = 4.1 s in all.
            wait(question < 4 ? 0.9 : 0.5);
        }
    }

    void tapTakeButton() { tap(engine::Director::getInstance()->getVisibleSize().width / 2, 70.f); }
};

TEST_F(EventsTest, TheFirstRunGoesFromQuizToResultToPlayWithTheSaberIgniting) {
    launchFirstRun();
    ASSERT_NE(scene->questionsPanel, nullptr);

    // Under AddressSanitizer this also proves that each panel survives its own removal: the quiz
    // is removed inside its post of "QuestionsDone", the result panel inside "EnterGame".
    answerQuiz(0); // values 0, 2, 3, 1, 2: 8, the dark side
    // Together with the light quiz below this pins the threshold loosely: a sum of 8 gives side 1,
    // a sum of 5 gives side 0.
    ASSERT_EQ(profile->side, 1);
    EXPECT_EQ(scene->questionsPanel, nullptr);
    ASSERT_NE(scene->resultPanel, nullptr);
    EXPECT_EQ(scene->resultPanel->getParent(), scene);
    EXPECT_EQ(scene->resultPanel->getLocalZOrder(), 3);
    EXPECT_EQ(scene->menu, nullptr) << "no controls before the result is dismissed";
    for (engine::Node* child : scene->getChildren())
        EXPECT_EQ(dynamic_cast<SceneQuestions*>(child), nullptr) << "the quiz left the scene";
    // Some frames are run after the removal, so that anything still scheduled on the quiz would
    // show itself before the next step.
    frames(5);

    // Cleared directly before the tap, so everything read below was caused by it.
    trace.clear();
    tapTakeButton();
    const Lines lines = trace.untimed();
    ASSERT_FALSE(lines.empty());
    // The dispatcher's own line comes before any output of the handler, so the rest of the trace
    // is the work of this event.
    EXPECT_EQ(lines.front(), "event EnterGame");
    EXPECT_EQ(scene->resultPanel, nullptr);
    for (engine::Node* child : scene->getChildren())
        EXPECT_EQ(dynamic_cast<SceneResult*>(child), nullptr) << "the result panel left the scene";
    ASSERT_NE(scene->menu, nullptr);
    ASSERT_NE(scene->saberView, nullptr);
    // All 17 sounds are loaded within this one tap. A return visit loads the same number when the
    // scene is created.
    EXPECT_EQ(trace.untimed("preload").size(), 17u);
    // EnterGame sets the flag itself instead of going through setOn, which would log
    // "swordOpened-setOn". No ButtonPowerUpdate is posted either, so the power button must take
    // its "on" frame from the profile when it is built.
    EXPECT_EQ(trace.untimed("log swordOpened"), (Lines{"log swordOpened-EnterGame"}));
    EXPECT_TRUE(profile->swordOpened);
    EXPECT_EQ(scene->saberView->product->name, "kylo ren");
    EXPECT_TRUE(showsFrame(scene->powerButton->image, "button-switch-on")) << "play opens with the power on";
    EXPECT_TRUE(trace.untimed("event ButtonPowerUpdate").empty());
    EXPECT_TRUE(trace.untimed("effect ").empty()) << "the blade ignites at the end of the first activation";

    // The first activation takes 0.2 s. Just one start sound may follow, or the blade would have
    // been ignited twice.
    wait(0.2);
    EXPECT_EQ(trace.untimed("effect "), (Lines{"effect start_kyle.mp3"}));
    EXPECT_FALSE(profile->inTransition);
    frames(30);
}

TEST_F(EventsTest, ALightQuizOpensTheLightSide) {
    launchFirstRun();
    answerQuiz(1); // values 2, 0, 2, 0, 1: 5, the light side
    ASSERT_EQ(profile->side, 0);
    tapTakeButton();
    ASSERT_NE(scene->saberView, nullptr);
    EXPECT_EQ(scene->saberView->product->name, "anakin skywalker");
    EXPECT_TRUE(profile->swordOpened);
}

// On a first run the three play events have no listener until EnterGame. The whole trace is
// compared, so one log line from a handler would already fail the test.
TEST_F(EventsTest, BeforePlayOnlyTheQuizEventsAreHeard) {
    launchFirstRun();
    trace.clear();
    for (const char* name : {"ButtonPowerUpdate", "CallBack-TurnOff", "CallBack-Active"})
        post(name);
    EXPECT_EQ(trace.untimed(),
              (Lines{"event ButtonPowerUpdate", "event CallBack-TurnOff", "event CallBack-Active"}));
    EXPECT_FALSE(profile->swordOpened);
}

TEST_F(EventsTest, TurnOffWithTheSaberOffOnlyLogs) {
    launchReturnVisit();
    trace.clear();
    post("CallBack-TurnOff");
    // The handler logs "-2" on entry and "-3" once it has found the saber on. With the saber off
    // it stops between the two.
    EXPECT_EQ(trace.untimed(), (Lines{"event CallBack-TurnOff", "log callBackTurnOff-2"}));
}

TEST_F(EventsTest, TurnOffWithTheSaberOnRetractsItAndThePowerButtonFollows) {
    launchReturnVisit();
    scene->setOn(true);
    ASSERT_TRUE(showsFrame(scene->powerButton->image, "button-switch-on"));
    trace.clear();

    post("CallBack-TurnOff");

    const Lines logs = trace.untimed("log");
    // Just the first three log lines are fixed, in this order. The retraction may log more after
    // them.
    ASSERT_GE(logs.size(), 3u);
    EXPECT_EQ(logs[0], "log callBackTurnOff-2");
    EXPECT_EQ(logs[1], "log callBackTurnOff-3");
    EXPECT_EQ(logs[2], "log swordOpened-setOn");
    EXPECT_FALSE(profile->swordOpened);
    EXPECT_EQ(trace.untimed("event ButtonPowerUpdate").size(), 1u);
    EXPECT_TRUE(showsFrame(scene->powerButton->image, "button-switch-off"));
    // The trailing space in the filter keeps "effects-stop" lines out of the result.
    EXPECT_EQ(trace.untimed("effect "), (Lines{"effect end.mp3"}));
}

// The request gets past the handler's check for a lit saber, hence the "-3" line, but setOn turns
// it away while a transition runs. The missing "swordOpened-setOn" line shows where it ended.
TEST_F(EventsTest, TurnOffDuringASaberChangeLeavesTheSaberOn) {
    launchReturnVisit();
    scene->setOn(true);
    scene->buttonHandler(scene->lightSideButton);
    ASSERT_TRUE(profile->inTransition);
    trace.clear();

    post("CallBack-TurnOff");
    EXPECT_EQ(trace.untimed("log"), (Lines{"log callBackTurnOff-2", "log callBackTurnOff-3"}));
    EXPECT_TRUE(profile->swordOpened);
}

// One state of saber and light setting, with the device calls expected when the app becomes active
// again.
struct ActiveCase {
    const char* label;
    bool lit;
    bool lightOn;
    Lines device;
};

// GoogleTest finds this overload through argument-dependent lookup and prints the label instead of
// the raw bytes of the struct.
void PrintTo(const ActiveCase& c, std::ostream* os) {
    *os << c.label;
}

class ActiveTest : public EventsTest, public ::testing::WithParamInterface<ActiveCase> {};

TEST_P(ActiveTest, ActiveRelightsTheTorchOfALitSaberOnly) {
    const ActiveCase& c = GetParam();
    launchReturnVisit();
    // Set before the saber is lit, so that ignition and the event work from the same setting.
    profile->lightOn = c.lightOn;
    if (c.lit) scene->setOn(true);
    trace.clear();
    // Created after setOn, because ignition switches the torch too and its call would otherwise be
    // counted with those of the event.
    testsupport::DeviceCalls device;

    post("CallBack-Active");

    EXPECT_EQ(trace.untimed("log"), (Lines{"log CallBack-Active"}));
    EXPECT_EQ(device.calls(), c.device);
    EXPECT_EQ(profile->swordOpened, c.lit);
}

// A lit saber with the light setting off still gets an explicit "false" call, while an unlit saber
// gets no call at all. The labels become part of the test names, so they must be unique and hold
// just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ActiveTest,
                         ::testing::Values(ActiveCase{"Off", false, true, {}},
                                           ActiveCase{"OnWithLight", true, true, {"SetFlashLightOn true"}},
                                           ActiveCase{
                                               "OnWithoutLight", true, false, {"SetFlashLightOn false"}}),
                         [](const auto& tested) { return std::string(tested.param.label); });

// The flag is changed by hand without touching the saber view, which proves that the button reads
// the profile when the event arrives and does not simply toggle.
TEST_F(EventsTest, ButtonPowerUpdateShowsTheProfilesState) {
    launchReturnVisit();
    profile->swordOpened = true;
    post("ButtonPowerUpdate");
    EXPECT_TRUE(showsFrame(scene->powerButton->image, "button-switch-on"));
    profile->swordOpened = false;
    post("ButtonPowerUpdate");
    EXPECT_TRUE(showsFrame(scene->powerButton->image, "button-switch-off"));
}

TEST_F(EventsTest, NamesAreComparedExactly) {
    launchReturnVisit();
    scene->setOn(true);
    trace.clear();
    testsupport::DeviceCalls device;

    for (const char* name : {"entergame", "ENTERGAME", "EnterGame ", "questionsdone", "callback-turnoff",
                             "CallBack-turnOff", "callback-active", "buttonpowerupdate", ""}) {
        engine::EventCustom event(name);
        // The direct call skips the dispatcher and tests the handler's own comparison of names.
        // The post after it tests the dispatcher's matching.
        scene->notificationHandler(&event);
        post(name);
    }

    EXPECT_TRUE(trace.untimed("log").empty());
    EXPECT_TRUE(device.calls().empty());
    EXPECT_TRUE(profile->swordOpened);
    // Background, saber view and menu. A name wrongly taken for "QuestionsDone" could add a result
    // panel as a fourth child.
    EXPECT_EQ(scene->getChildrenCount(), 3u);
}

TEST_F(EventsTest, ReturnVisitsNeverListenForTheQuizEvents) {
    launchReturnVisit();
    trace.clear();
    post("QuestionsDone");
    post("EnterGame");
    EXPECT_EQ(trace.untimed(), (Lines{"event QuestionsDone", "event EnterGame"}));
    EXPECT_EQ(scene->resultPanel, nullptr);
}

TEST_F(EventsTest, BackgroundAndForegroundRoundTripOnALitSaber) {
    launchReturnVisit();
    scene->setOn(true);
    testsupport::DeviceCalls device;
    trace.clear();

    engine::Application::getInstance()->applicationDidEnterBackground();
    EXPECT_FALSE(profile->swordOpened);
    // One call is expected: going to the background retracts the saber, and the retraction
    // switches the torch off.
    EXPECT_EQ(device.calls(), (Lines{"SetFlashLightOn false"}));

    device.clear();
    engine::Application::getInstance()->applicationWillEnterForeground();
    EXPECT_TRUE(device.calls().empty()) << "the saber is off, the torch is left alone";
    // Returning to the foreground reaches the same handler as the custom event. The saber stays
    // off, since nothing remembers that it was lit before.
    EXPECT_EQ(trace.untimed("log").back(), "log CallBack-Active");
}

// The parameter chooses between a first run and a return visit, because the two register different
// listeners: the quiz events in one case, the play events in the other.
class ReplacedSceneTest : public EventsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReplacedSceneTest, AMainSceneThatIsGoneHearsNoMoreEvents) {
    const bool firstRun = GetParam();
    if (firstRun)
        ASSERT_NO_FATAL_FAILURE(launchFirstRun());
    else
        ASSERT_NO_FATAL_FAILURE(launchReturnVisit());
    auto* director = engine::Director::getInstance();
    director->runWithScene(engine::Scene::create());
    frames(1); // the old scene and its layer are freed now
    ASSERT_EQ(testsupport::runningMainScene(), nullptr);
    // The fixture's pointer refers to a freed layer from here on and must not be used again.
    scene = nullptr;
    trace.clear();

    // Under AddressSanitizer a listener left behind reads the freed layer here.
    for (const char* name :
         {"ButtonPowerUpdate", "CallBack-TurnOff", "CallBack-Active", "QuestionsDone", "EnterGame"})
        post(name);
    EXPECT_EQ(trace.untimed(), (Lines{"event ButtonPowerUpdate", "event CallBack-TurnOff",
                                      "event CallBack-Active", "event QuestionsDone", "event EnterGame"}));
    // The count covers listeners of every kind, so it also catches one that the five posted names
    // would not reach.
    EXPECT_EQ(director->getEventDispatcher()->getListenerCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Runs, ReplacedSceneTest, ::testing::Bool(), [](const auto& tested) {
    return std::string(tested.param ? "FirstRun" : "ReturnVisit");
});

} // namespace
