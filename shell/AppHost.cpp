/*
 * Runs the app from a host program by driving the engine's singletons directly. launch() prepares
 * storage, audio, view and renderer, then starts the app. After that, touches and tilt enter
 * through the event dispatcher, wait() steps frames, and stateLine(), shot() and
 * unloadedResources() read back the outcome. Input calls draw no frame themselves, so a caller has
 * to use wait() or frame() to move the director on. launched_ guards the state and scene queries,
 * while background_ makes every input call return false.
 */
#include "AppHost.h"

#include "JavaHost.h"
#include "app/AppInit.h"
#include "data/DataProfile.h"
#include "play/SceneMain.h"

#include <engine/core/Application.h>
#include <engine/core/Director.h>
#include <engine/core/EventDispatcher.h>
#include <engine/core/FileUtils.h>
#include <engine/core/GLView.h>
#include <engine/core/KeyValueStore.h>
#include <engine/core/Log.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/SpriteFrameCache.h>
#include <engine/servers/AudioEngine.h>
#include <engine/servers/Renderer.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

AppHost::AppHost(Config config) : config_(std::move(config)) {}

AppHost::~AppHost() {
    // renderer_ is destroyed right after this body, so the director must not keep pointing at it.
    // A different renderer set on the director is left in place.
    if (renderer_ && engine::Director::getInstance()->getRenderer() == renderer_.get())
        engine::Director::getInstance()->setRenderer(nullptr);
}

// Takes ownership. A renderer handed over before launch() stops launch() from creating its own
// offscreen one.
void AppHost::setRenderer(std::unique_ptr<engine::Renderer> renderer) {
    renderer_ = std::move(renderer);
}

void AppHost::launch() {
    // A repeated launch does nothing, so the store, view and Java host are set up once.
    if (launched_) return;
    auto* files = engine::FileUtils::getInstance();
    files->setResourceRoot(config_.resRoot);
    files->setWritablePath(config_.dataDir);
    engine::KeyValueStore::getInstance()->open(config_.dataDir + "/profile.xml");
    engine::AudioEngine::getInstance()->startDefaultBackend();

    // As on the phone, the host owns the view before the app launches.
    auto* view =
        engine::GLView::createWithRect("Glowpike", {0, 0, float(config_.width), float(config_.height)});
    engine::Director::getInstance()->setOpenGLView(view);

    JNIEnv* env = nullptr;
    // Without a Java host env stays null, and the app's init receives that null.
    if (config_.javaHost) {
        JavaHost::Options options;
        options.dataDir = config_.dataDir;
        env = JavaHost::start(options);
    }

    glowpikeAppInit(env);
    auto* app = engine::Application::getInstance();
    app->initGLContextAttrs();
    // Comes after the context attributes and before the app finishes launching, so the app's
    // startup code already has a renderer.
    if (!renderer_) setRenderer(engine::SdlRenderer::createOffscreen(config_.width, config_.height));
    app->applicationDidFinishLaunching();
    launched_ = true;
}

bool AppHost::down(float x, float y) {
    if (background_) return false;
    // A press while another is held first ends the old one at its last position, which keeps began
    // and ended events paired.
    if (touching_) up();
    touching_ = true;
    touchX_ = x;
    touchY_ = y;
    // Each press gets a new id here; move() and up() reuse it until the next press.
    engine::Touch t{++touchId_, {x, y}, {x, y}};
    engine::Director::getInstance()->getEventDispatcher()->dispatchTouchBegan(t);
    return true;
}

bool AppHost::move(float x, float y) {
    if (background_) return false;
    // With no press held there is nothing to send, yet the result is true: false means only that
    // the app is in the background.
    if (!touching_) return true;
    touchX_ = x;
    touchY_ = y;
    engine::Touch t{touchId_, {x, y}, {x, y}};
    engine::Director::getInstance()->getEventDispatcher()->dispatchTouchMoved(t);
    return true;
}

bool AppHost::up() {
    if (background_) return false;
    if (!touching_) return true;
    // Cleared before the dispatch, so a handler that calls up() again does not end the same touch
    // twice.
    touching_ = false;
    engine::Touch t{touchId_, {touchX_, touchY_}, {touchX_, touchY_}};
    engine::Director::getInstance()->getEventDispatcher()->dispatchTouchEnded(t);
    return true;
}

bool AppHost::tap(float x, float y) {
    // Both events go out with no frame drawn between them.
    return down(x, y) && up();
}

bool AppHost::accel(double x, double y, double z) {
    if (background_) return false;
    engine::Director::getInstance()->getEventDispatcher()->dispatchAcceleration({x, y, z, 0.0});
    return true;
}

void AppHost::wait(double seconds) {
    // Time becomes whole frames at 60 a second, rounded to the nearest: 0.25 gives 15 frames,
    // 0.005 gives none.
    const long n = std::lround(seconds * 60.0);
    for (long i = 0; i < n; ++i)
        frame();
}

void AppHost::frame() {
    engine::Director::getInstance()->drawFrame();
}

void AppHost::background() {
    if (!launched_ || background_) return;
    // Set before the app is told, so input is already refused while it handles the change.
    background_ = true;
    engine::Application::getInstance()->applicationDidEnterBackground();
}

void AppHost::foreground() {
    if (!launched_ || !background_) return;
    background_ = false;
    engine::Application::getInstance()->applicationWillEnterForeground();
}

std::string AppHost::stateLine() const {
    if (!launched_) return "-";
    const DataProfile* p = DataProfile::Instance();
    // Side 0 picks the light list and 1 the dark one. Any other side has no list, and the saber is
    // then shown as a dash, as it is for an index outside the list.
    const std::vector<DataProduct*>* list = p->side == 0   ? &p->lightProducts
                                            : p->side == 1 ? &p->darkProducts
                                                           : nullptr;
    std::string saber = "-";
    if (list && p->indexSword >= 0 && std::size_t(p->indexSword) < list->size())
        saber = (*list)[std::size_t(p->indexSword)]->name;
    auto b = [](bool v) { return v ? "true" : "false"; };
    char head[256];
    std::snprintf(head, sizeof head,
                  "side=%d indexSword=%d soundOn=%s vibrationOn=%s lightOn=%s swordOpened=%s inTransition=%s "
                  "duelOn=%s saber=",
                  p->side, p->indexSword, b(p->soundOn), b(p->vibrationOn), b(p->lightOn), b(p->swordOpened),
                  b(p->inTransition), b(p->duelOn));
    // The name is joined as a string, outside the fixed buffer, so a long one is not cut.
    return head + saber;
}

bool AppHost::shot(const std::string& path) {
    if (!renderer_) return false;
    auto* director = engine::Director::getInstance();
    // Renders the scene directly instead of calling frame(), so the picture is current without
    // stepping the director.
    if (engine::Scene* scene = director->getRunningScene()) renderer_->renderScene(*scene);
    // Saving needs the SDL renderer; with any other kind the cast gives null and the shot fails.
    auto* sdl = dynamic_cast<engine::SdlRenderer*>(renderer_.get());
    if (!sdl || !sdl->saveScreenshot(path)) {
        engine::log("shot : cannot write %s", path.c_str());
        return false;
    }
    return true;
}

SceneMain* AppHost::mainScene() const {
    if (!launched_) return nullptr;
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene) return nullptr;
    // Looks only at direct children of the running scene and returns the first match.
    for (engine::Node* child : scene->getChildren())
        if (auto* layer = dynamic_cast<SceneMain*>(child)) return layer;
    return nullptr;
}

std::string AppHost::unloadedResources() const {
    std::string what;
    // The app loads one sheet: no frames at all means it was not loaded.
    if (engine::SpriteFrameCache::getInstance()->size() == 0) what = "the sprite sheet textures.plist";
    const SceneMain* scene = mainScene();
    // No main scene, no background node and a placeholder all count as not loaded, so calling this
    // before launch() reports the background. An empty result means both resources are there.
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
        // The error code overload reports trouble without throwing, so a path that cannot be
        // examined is listed as missing.
        if (!std::filesystem::is_regular_file(std::filesystem::path(resRoot) / file, ec))
            missing.push_back(file);
    }
    return missing;
}
