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

void launchApp(HostSession& session, const std::string& resRoot, const std::string& dataDir, int width,
               int height, const LaunchHooks& hooks) {
    if (!hooks.dataOpened) openDataFolder(resRoot, dataDir);
    if (!hooks.audioStarted) engine::startDeviceAudio(*engine::AudioEngine::getInstance());
    chooseDecoders(hooks.imageDecoder);
    if (hooks.storeOpened) hooks.storeOpened();

    // As on the phone, the host owns the view before the app launches.
    engine::Director::getInstance()->setOpenGLView(
        engine::GLView::createWithRect("Glowpike", {0, 0, float(width), float(height)}));
    JNIEnv* env = hooks.bridge ? hooks.bridge() : nullptr;

    glowpikeAppInit(env);
    auto* app = engine::Application::getInstance();
    app->initGLContextAttrs();
    if (hooks.makeRenderer) hooks.makeRenderer();
    app->applicationDidFinishLaunching();
    session.markLaunched();
}
