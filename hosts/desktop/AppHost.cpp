#include "AppHost.h"

#include "HostLaunch.h"
#include "JavaHost.h"
#include "PlayArea.h"
#include "app/AppInit.h"
#include "app/GameApp.h"
#include "data/DataProfile.h"
#include "play/SceneMain.h"

#include <engine/core/Application.h>
#include <engine/core/FileUtils.h>
#include <engine/core/GLView.h>
#include <engine/core/KeyValueStore.h>
#include <engine/core/Log.h>
#include <engine/core/TaskPool.h>
#include <engine/platform/DeviceAudio.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/EventDispatcher.h>
#include <engine/scene/Node.h>
#include <engine/scene/SpriteFrameCache.h>
#include <engine/scene/Texture2D.h>
#include <engine/servers/AudioEngine.h>
#include <engine/servers/Renderer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <system_error>
#include <thread>
#include <vector>

namespace {

/// Set by startAudio(), taken by the next launch().
bool audioStarted = false;

} // namespace

void AppHost::startAudio() {
    if (audioStarted) return;
    engine::startDeviceAudio(*engine::AudioEngine::getInstance());
    audioStarted = true;
}

void AppHost::Config::setScreen(int screenW, int screenH) {
    const PixelRect area = playArea(screenW, screenH);
    width = area.w;
    height = area.h;
}

void AppHost::prefetchPictures(const std::string& resRoot, int height) {
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    for (const char* folder : {"res/png", "res/fonts"}) {
        std::error_code ec;
        for (fs::directory_iterator it(fs::path(resRoot) / folder, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->path().extension() == ".png" && it->is_regular_file(ec))
                paths.push_back(it->path().string());
    }
    // The largest first, so that the longest decode starts at once.
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        std::error_code ec;
        return fs::file_size(a, ec) > fs::file_size(b, ec);
    });
    engine::Texture2D::prefetch(paths, GameApp::artRatioForFrame(height));
}

AppHost::AppHost(Config config) : config_(std::move(config)) {}

AppHost::~AppHost() {
    if (renderer_ && engine::Director::getInstance()->getRenderer() == renderer_.get())
        engine::Director::getInstance()->setRenderer(nullptr);
}

void AppHost::setRenderer(std::unique_ptr<engine::Renderer> renderer) {
    renderer_ = std::move(renderer);
}

void AppHost::launch() {
    if (isLaunched()) return;
#if defined(__GLIBC__)
    // While the launch decodes pictures on several threads, their megabyte buffers are mapped on
    // their own and go back to the system when freed, instead of piling up in each thread's heap.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    // Before any thread of ours: the audio start-up may fork.
    startAudio();
    audioStarted = false;
    // The prefetches below decode through the image decoder.
    chooseDecoders();
    prefetchPictures(config_.resRoot, config_.height);
    // The Java VM starts alongside the store and the decodes (where threads are to be had);
    // what it has to say is logged where it was before, after them.
    JavaHost::Options options;
    if (config_.keepInMemory.empty()) options.dataDir = config_.dataDir;
    std::vector<std::string> vmLog;
    std::thread vm;
    if (config_.javaHost && engine::TaskPool::defaultWorkers() > 0)
        vm = std::thread([&options, &vmLog] { JavaHost::startDetached(options, vmLog); });
    LaunchHooks hooks;
    hooks.audioStarted = true;
    hooks.appWhole = config_.launchWhole;
    hooks.storeOpened = [this] {
        if (!config_.keepInMemory.empty())
            engine::KeyValueStore::getInstance()->keepInMemory(config_.keepInMemory);
        // The saber shown first is the one picture the scene build would otherwise decode itself.
        if (const std::string saber = DataProfile::storedSaberImageKey(); !saber.empty()) {
            const std::filesystem::path picture =
                std::filesystem::path(config_.resRoot) / "res/png/sabers" / (saber + ".png");
            engine::Texture2D::prefetch({picture.string()}, GameApp::artRatioForFrame(config_.height));
        }
        // The game's sounds decode beside the pictures; its preloads then take them up, and the
        // first ignition its hum (the dark one is a preloaded effect as well).
        std::vector<std::string> sounds = SceneMain::preloadedEffects();
        sounds.push_back("background.mp3");
        for (const std::string& sound : sounds)
            engine::AudioEngine::getInstance()->getBackend()->prefetch(config_.resRoot + "/res/audio/" +
                                                                       sound);
    };
    hooks.bridge = [&]() -> JNIEnv* {
        if (vm.joinable()) {
            vm.join();
            for (const std::string& line : vmLog)
                engine::log("%s", line.c_str());
            return JavaHost::start(options); // this thread's environment of the running VM, or null
        }
        return config_.javaHost ? JavaHost::start(options) : nullptr;
    };
    hooks.makeRenderer = [this] {
        if (!renderer_) setRenderer(engine::SdlRenderer::createOffscreen(config_.width, config_.height));
        if (renderer_ && config_.drawEveryFrame) renderer_->makeCurrent();
    };
    launchApp(*this, config_.resRoot, config_.dataDir, config_.width, config_.height, hooks);
#if defined(__GLIBC__)
    // Then back to the heap for everything up to glibc's own largest threshold, so that the frames'
    // short-lived surfaces are not mapped and faulted in anew each time.
    malloc_trim(0);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

bool AppHost::tap(float x, float y) {
    return down(x, y) && up();
}

bool AppHost::tapCentre(const engine::Node& node) {
    const engine::Size size = node.getContentSize();
    const engine::Vec2 centre = node.convertToWorldSpace({size.width / 2.f, size.height / 2.f});
    return tap(centre.x, centre.y);
}

void AppHost::wait(double seconds) {
    const long n = std::lround(seconds * 60.0);
    for (long i = 0; i < n; ++i)
        frame();
}

bool AppHost::shot(const std::string& path) {
    if (!renderer_) return false;
    auto* director = engine::Director::getInstance();
    if (engine::Scene* scene = director->getRunningScene()) engine::renderScene(*renderer_, *scene);
    auto* sdl = dynamic_cast<engine::SdlRenderer*>(renderer_.get());
    if (!sdl || !sdl->saveScreenshot(path)) {
        engine::log("shot : cannot write %s", path.c_str());
        return false;
    }
    return true;
}

SceneMain* AppHost::mainScene() const {
    if (!isLaunched()) return nullptr;
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene) return nullptr;
    for (engine::Node* child : scene->getChildren())
        if (auto* layer = dynamic_cast<SceneMain*>(child)) return layer;
    return nullptr;
}

std::string AppHost::unloadedResources() const {
    std::string what;
    // The app loads one sheet: no frames at all means it was not loaded.
    if (engine::SpriteFrameCache::getInstance()->size() == 0) what = "the sprite sheet textures.plist";
    const SceneMain* scene = mainScene();
    if (!scene || !scene->background || scene->background->isPlaceholder())
        what += std::string(what.empty() ? "" : " and ") + "the background background.png";
    return what;
}

std::vector<std::string> AppHost::missingAppFiles(const std::string& resRoot) {
    static const char* const files[] = {"res/png/textures.plist", "res/png/textures.png",
                                        "res/png/background.png", "res/fonts/MyriadPro-Regular.otf",
                                        "res/fonts/Starjedi.ttf", "res/fonts/font1.fnt"};
    std::vector<std::string> missing;
    for (const char* file : files) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(std::filesystem::path(resRoot) / file, ec))
            missing.push_back(file);
    }
    return missing;
}
