// The application shell: the app-init hook, the launch sequence with its constants, and the
// background and foreground notifications.

#include "MainSceneSupport.h"
#include "TestEngine.h"
#include "app/AppInit.h"
#include "app/GameApp.h"
#include "data/DataProfile.h"
#include "play/SceneMain.h"

#include <engine/core/Application.h>
#include <engine/core/FileUtils.h>
#include <engine/core/GLView.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/Texture2D.h>
#include <engine/servers/AudioEngine.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using testsupport::runningMainScene;

// Adds nothing to EngineTest. It names the suite and is the common base of the parameterised
// suites below.
class AppTest : public testsupport::EngineTest {};

TEST_F(AppTest, TheInitHookLogsUnderMainAndCreatesTheOneGameApp) {
    // The instance must be null first, or the later check could pass on an app that the hook did
    // not create.
    ASSERT_EQ(engine::Application::getInstance(), nullptr);
    ::testing::internal::CaptureStderr();
    glowpikeAppInit(nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_NE(err.find("D/main: "), std::string::npos) << err;
    EXPECT_NE(err.find("glowpikeAppInit"), std::string::npos) << err;
    EXPECT_NE(dynamic_cast<GameApp*>(engine::Application::getInstance()), nullptr);
    // The hook's line goes to stderr. The trace records the engine's own log, so an entry there
    // would mean the hook had used the wrong channel.
    EXPECT_TRUE(trace.untimed("log").empty()) << "the Android log is not the engine's log";
}

TEST_F(AppTest, GlContextAttributes) {
    // Sets values that differ from the expected ones, so the comparison passes only if
    // initGLContextAttrs really overwrites them.
    engine::GLView::setGLContextAttrs({1, 1, 1, 1, 1, 1});
    GameApp app;
    app.initGLContextAttrs();
    EXPECT_EQ(engine::GLView::getGLContextAttrs(), (engine::GLContextAttrs{8, 8, 8, 8, 24, 8}));
}

TEST_F(AppTest, LaunchConfiguresTheEngineAndRunsTheMainScene) {
    auto* director = engine::Director::getInstance();
    // Stats on and a half-second interval are the opposite of what the launch sets, so the checks
    // below cannot pass on values left from before.
    director->setDisplayStats(true);
    director->setAnimationInterval(0.5f);
    launchApp();

    engine::GLView* view = director->getOpenGLView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getViewName(), "test") << "the host's view is kept";
    EXPECT_EQ(view->getDesignResolutionSize(), (engine::Size{270, 480}));
    EXPECT_EQ(view->getResolutionPolicy(), engine::ResolutionPolicy::FixedHeight);
    // The art is 1920 pixels high and the design 480 units, so one unit is 1920 / 480 = 4 pixels;
    // the width follows as 1080 / 4 = 270.
    EXPECT_EQ(director->getContentScaleFactor(), 4.0f);
    EXPECT_FALSE(director->isDisplayStats());
    // EXPECT_EQ on floats is exact. This line and the next hold together because the literal and
    // 1.0f / 60 round to the same float.
    EXPECT_EQ(director->getAnimationInterval(), 0.016666668f);
    EXPECT_EQ(director->getAnimationInterval(), 1.0f / 60);
    // The comparison covers the order as well as the entries.
    EXPECT_EQ(engine::FileUtils::getInstance()->getSearchPaths(), (Lines{"res", "res/png", "res/audio"}));

    ASSERT_NE(director->getRunningScene(), nullptr);
    SceneMain* layer = runningMainScene();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->profile, DataProfile::Instance());
    // The 1080 x 1920 background picture: 1920 pixels span the design height at scale 1.
    EXPECT_EQ(layer->background->getContentSize(), (engine::Size{270, 480}));
    EXPECT_EQ(layer->background->getScaleX(), 1.0f);
}

TEST_F(AppTest, TheProfileIsLoadedBeforeTheSceneIsBuilt) {
    launchApp();
    const Lines lines = trace.untimed();
    auto flush = std::find(lines.begin(), lines.end(), "store flush");
    auto sceneStart =
        std::find(lines.begin(), lines.end(), "log init : ------------------------------------Alert - 1");
    // Both lines must be found before the positions are compared; a missing one would give end(),
    // and the comparison would then say nothing about the order.
    ASSERT_NE(flush, lines.end());
    ASSERT_NE(sceneStart, lines.end());
    EXPECT_LT(flush - lines.begin(), sceneStart - lines.begin());
}

TEST_F(AppTest, WithoutAHostViewTheShellMakesItsOwn) {
    // Calls the hook and the launch callback directly instead of launchApp, so no host view exists
    // when the app looks for one.
    glowpikeAppInit(nullptr);
    ASSERT_TRUE(engine::Application::getInstance()->applicationDidFinishLaunching());
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getViewName(), "Glowpike");
    EXPECT_EQ(view->getFrameSize(), (engine::Size{320, 480}));
    EXPECT_EQ(view->getFrameZoomFactor(), 1.0f);
    // The height is fixed at 480, so the width follows the frame: 480 * 320 / 480 = 320, not the
    // design width of 270.
    EXPECT_EQ(engine::Director::getInstance()->getVisibleSize(), (engine::Size{320, 480}));
}

// One screen in pixels and the canvas width expected on it, 480 * w / h. For 1536 x 2048 that is
// 480 * 0.75 = 360.
struct ScreenCase {
    int w, h;
    float visibleWidth;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ScreenCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.w << "x" << c.h;
}

class AppScreenTest : public AppTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(AppScreenTest, TheVisibleCanvasIsAlways480High) {
    setScreen(GetParam().w, GetParam().h);
    launchApp();
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    EXPECT_EQ(visible.width, GetParam().visibleWidth);
    EXPECT_EQ(visible.height, 480.f);

    // The background spans the visible width exactly, from the bottom-left corner.
    SceneMain* layer = runningMainScene();
    ASSERT_NE(layer, nullptr);
    const engine::Rect box = layer->background->getBoundingBox();
    EXPECT_FLOAT_EQ(box.size.width, GetParam().visibleWidth);
    EXPECT_EQ(box.origin, (engine::Vec2{0, 0}));
    // Equal scales keep the picture's proportions. A 270 x 480 picture stretched to 360 wide needs
    // 360 / 270, about 1.33, and so runs past the top of the canvas.
    EXPECT_EQ(layer->background->getScaleX(), layer->background->getScaleY());
}

// Three screens are 9:16 at different densities and must agree on 270; the 3:4 one shows that the
// width follows the shape and not the pixel count.
INSTANTIATE_TEST_SUITE_P(Screens, AppScreenTest,
                         ::testing::Values(ScreenCase{1080, 1920, 270}, ScreenCase{1536, 2048, 360},
                                           ScreenCase{1440, 2560, 270}, ScreenCase{720, 1280, 270}));

TEST_F(AppTest, BackgroundDuringTheFirstRunQuizOnlyLogsAndStopsTheLoop) {
    launchApp();
    ASSERT_EQ(DataProfile::Instance()->side, -1);
    // Lets the start-up output pass before the trace is cleared, because the next check compares
    // the whole trace.
    wait(0.5);
    trace.clear();
    const double before = engine::Director::getInstance()->getTime();

    engine::Application::getInstance()->applicationDidEnterBackground();

    // An exact match: with the quiz unfinished the switch-off stops after its first log line, so a
    // second step or a store flush here would fail.
    EXPECT_EQ(trace.untimed(), (Lines{"log callBackTurnOff-1", "event CallBack-TurnOff"}));
    EXPECT_FALSE(engine::Director::getInstance()->isAnimating());
    // The test clock moves on a second while the loop is stopped, so the director's time must stay
    // exactly equal, not merely close.
    wait(1.0);
    EXPECT_EQ(engine::Director::getInstance()->getTime(), before) << "no frames run in the background";
    DataProfile* profile = DataProfile::Instance();
    EXPECT_EQ(profile->side, -1);
    EXPECT_FALSE(profile->swordOpened);

    trace.clear();
    engine::Application::getInstance()->applicationWillEnterForeground();
    EXPECT_EQ(trace.untimed(), (Lines{"event CallBack-Active"}));
    EXPECT_TRUE(engine::Director::getInstance()->isAnimating());
    wait(0.5);
    EXPECT_GT(engine::Director::getInstance()->getTime(), before);
}

TEST_F(AppTest, BackgroundWithTheSaberOnSwitchesItOff) {
    // Must come before launchApp, because the profile is read during the launch.
    writeProfile(testsupport::returnVisitProfile(0, 0));
    launchApp();
    wait(0.5);
    SceneMain* layer = runningMainScene();
    ASSERT_NE(layer, nullptr);
    layer->setOn(true);
    // Proves the blade is lit, so that finding it off later is the work of the background call.
    ASSERT_TRUE(DataProfile::Instance()->swordOpened);
    trace.clear();

    engine::Application::getInstance()->applicationDidEnterBackground();

    const Lines logs = trace.untimed("log");
    // Guards the indexing below. More log lines may follow the three steps, so the count is a
    // minimum.
    ASSERT_GE(logs.size(), 3u);
    EXPECT_EQ(logs[0], "log callBackTurnOff-1");
    EXPECT_EQ(logs[1], "log callBackTurnOff-2");
    EXPECT_EQ(logs[2], "log callBackTurnOff-3");
    EXPECT_FALSE(DataProfile::Instance()->swordOpened);

    engine::Application::getInstance()->applicationWillEnterForeground();
    EXPECT_FALSE(DataProfile::Instance()->swordOpened) << "the saber stays off after the return";
}

TEST_F(AppTest, AStoredSoundOffMutesTheEffectsAtLaunch) {
    // A side of 1 instead of -1 marks the quiz as done, and the sound option is the one under
    // test.
    writeProfile(R"(<string name="name">name</string>
        <boolean name="soundOn" value="false" />
        <int name="yourSide" value="1" />
)");
    launchApp();
    EXPECT_EQ(engine::AudioEngine::getInstance()->getEffectsVolume(), 0.f);
    // One entry means the volume is set once, not repeatedly.
    EXPECT_EQ(trace.untimed("effects-volume"), (Lines{"effects-volume 0"}));
}

TEST_F(AppTest, SoundOnLeavesTheEffectsVolumeAlone) {
    writeProfile(testsupport::returnVisitProfile(0, 0));
    launchApp();
    EXPECT_EQ(engine::AudioEngine::getInstance()->getEffectsVolume(), 1.f);
    // The volume reads 1 whether it was left alone or set to 1; the empty trace tells these apart.
    EXPECT_TRUE(trace.untimed("effects-volume").empty());
}

TEST_F(AppTest, AFirstRunHasSoundOnAndChangesNoVolume) {
    launchApp();
    EXPECT_TRUE(DataProfile::Instance()->soundOn);
    EXPECT_TRUE(trace.untimed("effects-volume").empty());
}

// The host decodes pictures before the view exists; once the app has launched, its textures and
// the renderer must meet the art at that same ratio, or every early decode is wasted.
class AppArtRatioTest : public AppTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(AppArtRatioTest, TheHostTheTexturesAndTheRendererMeetTheArtAtOneRatio) {
    const auto [w, h] = GetParam();
    setScreen(w, h);
    launchApp();
    const float ratio = engine::Texture2D::preferredRatio();
    // The ratio depends on the frame's height alone: 720 gives 720 / 1920 = 0.375.
    EXPECT_FLOAT_EQ(ratio, float(h) / 1920.f);
    // Exact on purpose: the host calls this static function before a view exists, and a rounding
    // difference would already be a different ratio.
    EXPECT_EQ(GameApp::artRatioForFrame(h), ratio);
    auto renderer = engine::SdlRenderer::createOffscreen(w, h);
    ASSERT_NE(renderer, nullptr);
    // The renderer is asked for its ratio only after a whole canvas frame has been begun and
    // ended.
    engine::beginCanvasFrame(*renderer, {0, 0, 0, 255});
    renderer->endFrame();
    EXPECT_EQ(renderer->getArtRatio(), ratio);
}

// The square and landscape frames show that the width plays no part: 1920 x 1080 gives 1080 / 1920
// = 0.5625.
INSTANTIATE_TEST_SUITE_P(Frames, AppArtRatioTest,
                         ::testing::Values(std::pair{405, 720}, std::pair{720, 1280}, std::pair{1080, 1920},
                                           std::pair{1000, 1000}, std::pair{1920, 1080}));

} // namespace
