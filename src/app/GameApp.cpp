#include "app/GameApp.h"

#include "data/DataProfile.h"
#include "play/SceneMain.h"

#include <engine/core/FileUtils.h>
#include <engine/core/GLView.h>
#include <engine/core/Log.h>
#include <engine/scene/Director.h>
#include <engine/servers/AudioEngine.h>
#include <engine/servers/Texture.h>

namespace {

constexpr float kDesignWidth = 320.f;
constexpr float kDesignHeight = 480.f;
/// The art is drawn for screens 1920 pixels high.
constexpr float kArtHeight = 1920.f;

} // namespace

float GameApp::artRatioForFrame(int frameHeight) {
    // The canvas keeps its height (FixedHeight), so the frame's pixels per design unit follow it.
    return engine::artToScreenRatio(float(frameHeight) / kDesignHeight, kArtHeight / kDesignHeight);
}

void GameApp::initGLContextAttrs() {
    engine::GLView::setGLContextAttrs({8, 8, 8, 8, 24, 8});
}

namespace {
/// The view and canvas set-up, the profile, the search paths: what the scene needs first.
void setUpCanvas() {
    auto* director = engine::Director::getInstance();
    engine::GLView* view = director->getOpenGLView();
    if (!view) {
        view = engine::GLView::createWithRect("Glowpike", {0.f, 0.f, kDesignWidth, kDesignHeight}, 1.0f);
        director->setOpenGLView(view);
    }
    view->setDesignResolutionSize(kDesignWidth, kDesignHeight, engine::ResolutionPolicy::FixedHeight);
    director->setContentScaleFactor(kArtHeight / kDesignHeight);
    director->setDisplayStats(false);

    DataProfile* profile = DataProfile::Instance();
    // Only the settings panel's toggle sets the effects volume, so a stored "sound off" must be
    // applied here or swings would be heard after a restart.
    if (!profile->soundOn) engine::AudioEngine::getInstance()->setEffectsVolume(0.f);

    director->setAnimationInterval(1.0f / 60);

    auto* files = engine::FileUtils::getInstance();
    files->addSearchPath("res");
    files->addSearchPath("res/png");
    files->addSearchPath("res/audio");
}

void runScene(engine::Scene* scene) {
    engine::Director::getInstance()->runWithScene(scene);
}
} // namespace

bool GameApp::applicationDidFinishLaunching() {
    setUpCanvas();
    runScene(SceneMain::createScene());
    return true;
}

std::vector<std::function<void()>> GameApp::launchSteps() {
    std::vector<std::function<void()>> steps{setUpCanvas};
    SceneMain::appendBuildSteps(steps, runScene);
    return steps;
}

void GameApp::applicationDidEnterBackground() {
    engine::Director::getInstance()->stopAnimation();
    engine::log("callBackTurnOff-1");
    DataProfile::Instance()->callBackTurnOff();
}

void GameApp::applicationWillEnterForeground() {
    engine::Director::getInstance()->startAnimation();
    DataProfile::Instance()->callBackActive();
}
