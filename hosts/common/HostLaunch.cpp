/*
 * Runs the app's launch as a resumable sequence: step() does one piece of work per call, choosing
 * it from how many steps have run, and launchApp simply loops until it returns false. Three host
 * steps come first; the third creates the app and fills the list of app steps that later calls
 * work through. A closing step then marks the session launched, which is also the state done()
 * reads.
 */
#include "HostLaunch.h"

#include "HostSession.h"

#include <engine/core/Application.h>
#include <engine/core/FileUtils.h>
#include <engine/core/GLView.h>
#include <engine/core/KeyValueStore.h>
#include <engine/platform/DeviceAudio.h>
#include <engine/platform/PngDecoder.h>
#include <engine/platform/TrueType.h>
#include <engine/scene/Director.h>
#include <engine/servers/AudioEngine.h>

void openDataFolder(const std::string& resRoot, const std::string& dataDir) {
    auto* files = engine::FileUtils::getInstance();
    files->setResourceRoot(resRoot);
    files->setWritablePath(dataDir);
    engine::KeyValueStore::getInstance()->open(dataDir + "/profile.xml");
}

void chooseDecoders(const engine::ImageDecoder* imageDecoder) {
    engine::TextDecoder::setCurrent(&engine::trueTypeDecoder());
    engine::ImageDecoder::setCurrent(imageDecoder ? imageDecoder : &engine::pngDecoder());
}

namespace {
/// The host's steps before the app's, and the one after them.
constexpr int kStepsBeforeApp = 3;
} // namespace

LaunchSequence::LaunchSequence(HostSession& session, std::string resRoot, std::string dataDir, int width,
                               int height, LaunchHooks hooks)
    : session_(session), resRoot_(std::move(resRoot)), dataDir_(std::move(dataDir)), width_(width),
      height_(height), hooks_(std::move(hooks)) {}

LaunchSequence::~LaunchSequence() = default;

bool LaunchSequence::done() const {
    // The session holds the answer, so a sequence built on an already launched session runs
    // nothing.
    return session_.isLaunched();
}

bool LaunchSequence::step() {
    if (done()) return false;
    // With 5 app steps, runs 0 to 2 go to hostStep, 3 to 7 to the app, and the ninth call closes
    // the launch and returns false.
    if (run_ < kStepsBeforeApp) {
        hostStep(run_);
    } else if (nextAppStep_ < appSteps_.size()) {
        appSteps_[nextAppStep_++]();
    } else {
        appSteps_.clear();
        session_.markLaunched();
    }
    ++run_;
    return !done();
}

void LaunchSequence::hostStep(int index) {
    switch (index) {
    case 0:
        // A skipped open leaves the resource root, writable path and store as the host's earlier
        // openDataFolder call set them.
        if (!hooks_.dataOpened) openDataFolder(resRoot_, dataDir_);
        if (!hooks_.audioStarted) engine::startDeviceAudio(*engine::AudioEngine::getInstance());
        break;
    case 1:
        chooseDecoders(hooks_.imageDecoder);
        if (hooks_.storeOpened) hooks_.storeOpened();
        break;
    default: {
        // As on the phone, the host owns the view before the app launches.
        engine::Director::getInstance()->setOpenGLView(
            engine::GLView::createWithRect("Glowpike", {0, 0, float(width_), float(height_)}));
        JNIEnv* env = hooks_.bridge ? hooks_.bridge() : nullptr;

        // Must precede Application::getInstance() below, since this hook makes the app.
        glowpikeAppInit(env);
        auto* app = engine::Application::getInstance();
        app->initGLContextAttrs();
        if (hooks_.makeRenderer) hooks_.makeRenderer();
        if (hooks_.appWhole)
            appSteps_ = {[app] { app->applicationDidFinishLaunching(); }};
        else
            appSteps_ = app->launchSteps();
        break;
    }
    }
}

void launchApp(HostSession& session, const std::string& resRoot, const std::string& dataDir, int width,
               int height, const LaunchHooks& hooks) {
    LaunchSequence launch(session, resRoot, dataDir, width, height, hooks);
    while (launch.step()) {
    }
}
