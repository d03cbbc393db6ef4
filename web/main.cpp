// glowpike-web: the browser host. The page (glowpike.js) mounts the data folder and calls main,
// which launches the app as a phone's host would; from then on the page forwards its touches,
// motion samples and visibility changes, and every animation frame runs the frames the real
// clock owes and draws the scene once.
#include "app/AppInit.h"
#include "app/StateLine.h"
#include "data/DataProduct.h"
#include "data/DataProfile.h"

#include <engine/core/Application.h>
#include <engine/core/FileUtils.h>
#include <engine/core/GLView.h>
#include <engine/core/KeyValueStore.h>
#include <engine/core/Log.h>
#include <engine/core/Trace.h>
#include <engine/platform/DeviceAudio.h>
#include <engine/platform/TrueType.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/EventDispatcher.h>
#include <engine/scene/Node.h>
#include <engine/servers/AudioEngine.h>

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// The page's side (glowpike.js).
EM_JS(void, glowpike_console, (const char* line), { console.log(UTF8ToString(line)); });
EM_JS(void, glowpike_page_call, (const char* what, int value), {
    var page = Module["glowpikePage"];
    if (page) page.call(UTF8ToString(what), value);
});

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr const char* kDataDir = "/data";
constexpr const char* kResourceRoot = "/app";
/// Frames the clock may owe before the loop gives up catching up (a tab that stalled).
constexpr int kMaxCatchUp = 4;

/// A steady phone lying still, plus the jolt keys or a drag ask for: the samples of a device
/// without motion sensors, as the desktop window makes them.
struct Shaker {
    double jx = 0, jy = 0;
    int restFrames = 0;
    void jolt(double x, double y) {
        jx = x;
        jy = y;
        restFrames = 2;
    }
    engine::Acceleration next() {
        engine::Acceleration a{jx, jy, -1.0, 0};
        if (restFrames > 0 && --restFrames == 0) jx = jy = 0;
        return a;
    }
};

struct WebHost {
    SDL_Window* window = nullptr;
    std::unique_ptr<engine::SdlRenderer> renderer;
    bool launched = false;
    bool background = false;
    bool touching = false;
    int touchId = 0;
    engine::Vec2 touchAt;
    bool motionSeen = false;
    Shaker shaker;
    bool lamp = false;
    int lit = 0;
    bool drewFirstFrame = false;
    double clockStart = 0;
    uint64_t framesRun = 0;
    double cppMs = 0;
    uint64_t cppFrames = 0;
};

WebHost g;

engine::Vec2 toCanvas(double fx, double fy) {
    auto* director = engine::Director::getInstance();
    const engine::Vec2 o = director->getVisibleOrigin();
    const engine::Size s = director->getVisibleSize();
    return {o.x + float(fx * double(s.width)), o.y + float((1.0 - fy) * double(s.height))};
}

void touchEvent(int phase, engine::Vec2 at) {
    auto* events = engine::Director::getInstance()->getEventDispatcher();
    switch (phase) {
    case 0: {
        if (g.touching) touchEvent(2, g.touchAt);
        g.touching = true;
        g.touchAt = at;
        engine::Touch t{++g.touchId, at, at};
        events->dispatchTouchBegan(t);
        break;
    }
    case 1: {
        if (!g.touching) return;
        g.touchAt = at;
        engine::Touch t{g.touchId, at, at};
        events->dispatchTouchMoved(t);
        break;
    }
    default: {
        if (!g.touching) return;
        g.touching = false;
        engine::Touch t{g.touchId, g.touchAt, g.touchAt};
        // A touch the browser took back (a scroll, a system gesture) presses nothing.
        if (phase == 3)
            events->dispatchTouchCancelled(t);
        else
            events->dispatchTouchEnded(t);
        break;
    }
    }
}

void tick() {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); // the page delivers input itself
    if (!g.launched || g.background) return;
    auto* director = engine::Director::getInstance();
    const double start = emscripten_get_now();
    const double intervalMs = double(director->getAnimationInterval()) * 1000.0;
    const auto due = uint64_t(std::floor((start - g.clockStart) / intervalMs));
    uint64_t owed = due > g.framesRun ? due - g.framesRun : 0;
    if (owed > kMaxCatchUp) {
        // Stalled (a slow device or a paused tab): run one frame and take the clock from here.
        owed = 1;
        g.clockStart = start - double(g.framesRun + 1) * intervalMs;
    }
    for (uint64_t i = 0; i < owed; ++i) {
        if (!g.motionSeen) {
            const engine::Acceleration a = g.shaker.next();
            director->getEventDispatcher()->dispatchAcceleration(a);
        }
        director->drawFrame();
        ++g.framesRun;
        if (g.background) return; // a frame may not send the app away, but stay safe
    }
    if (g.renderer) {
        engine::SdlRenderer& screen = *g.renderer;
        const engine::AffineTransform canvas = engine::beginCanvasFrame(screen, {0, 0, 0, 255});
        if (engine::Scene* scene = director->getRunningScene()) scene->visit(screen, canvas, 255);
        if (g.lamp) screen.drawTorchLamp(); // no torch on this device
        screen.endFrame();
    }
    g.cppMs += emscripten_get_now() - start;
    ++g.cppFrames;
    if (!g.drewFirstFrame) {
        g.drewFirstFrame = true;
        glowpike_page_call("first-frame", 0);
    }
    // 0 off, 1 lit, 2 lit in a duel with the light on: each clash flashes the torch, so the
    // page keeps the camera open while this lasts.
    const DataProfile* profile = DataProfile::Instance();
    const int lit = !profile->swordOpened ? 0 : profile->duelOn && profile->lightOn ? 2 : 1;
    if (lit != g.lit) {
        g.lit = lit;
        glowpike_page_call("lit", lit);
    }
}

void traceLine(const std::string& line) {
    glowpike_console(line.c_str());
    // A store flush has just been asked for: once this call returns, the page copies the data
    // folder to IndexedDB.
    static const std::string flush = " store flush";
    if (line.size() >= flush.size() && line.compare(line.size() - flush.size(), flush.size(), flush) == 0)
        glowpike_page_call("sync", 0);
}

} // namespace

extern "C" {

/// One finger: phase 0 down, 1 move, 2 up, 3 cancelled, at fractions of the canvas (y down).
EMSCRIPTEN_KEEPALIVE void glowpike_touch(int phase, double fx, double fy) {
    if (!g.launched) return;
    touchEvent(phase, toCanvas(fx, fy));
}

/// One accelerometer sample in g, with the phone engine's axes and signs.
EMSCRIPTEN_KEEPALIVE void glowpike_motion(double x, double y, double z) {
    if (!g.launched) return;
    g.motionSeen = true;
    engine::Director::getInstance()->getEventDispatcher()->dispatchAcceleration({x, y, z, 0.0});
}

/// A swing (keys or a drag) on a device without motion sensors.
EMSCRIPTEN_KEEPALIVE void glowpike_jolt(double x, double y) {
    g.shaker.jolt(x, y);
}

/// The page was hidden (1) or shown (0): the app's background and foreground notifications.
EMSCRIPTEN_KEEPALIVE void glowpike_visibility(int hidden) {
    if (!g.launched || bool(hidden) == g.background) return;
    g.background = hidden != 0;
    if (g.touching) touchEvent(2, g.touchAt);
    auto* app = engine::Application::getInstance();
    if (g.background) {
        app->applicationDidEnterBackground();
    } else {
        app->applicationWillEnterForeground();
        // No catching up on the time spent hidden.
        g.clockStart =
            emscripten_get_now() -
            double(g.framesRun) * double(engine::Director::getInstance()->getAnimationInterval()) * 1000.0;
    }
}

/// The canvas's new size in pixels.
EMSCRIPTEN_KEEPALIVE void glowpike_resize(int width, int height) {
    if (width <= 0 || height <= 0 || !g.window) return;
    SDL_SetWindowSize(g.window, width, height);
    if (auto* view = engine::Director::getInstance()->getOpenGLView())
        view->setFrameSize(float(width), float(height));
}

/// The torch could not be lit on this device: show the lamp (1) or hide it (0).
EMSCRIPTEN_KEEPALIVE void glowpike_lamp(int on) {
    g.lamp = on != 0;
}

/// The text of a "state" trace line: the profile's fields and the current saber.
EMSCRIPTEN_KEEPALIVE const char* glowpike_state() {
    static std::string line;
    line = g.launched ? stateLine() : "-";
    return line.c_str();
}

/// The app's virtual time in seconds.
EMSCRIPTEN_KEEPALIVE double glowpike_time() {
    return engine::Director::getInstance()->getTime();
}

/// The mean C++ time of a frame (input frames, drawing) in milliseconds since the last call.
EMSCRIPTEN_KEEPALIVE double glowpike_take_frame_ms() {
    const double mean = g.cppFrames ? g.cppMs / double(g.cppFrames) : 0.0;
    g.cppMs = 0;
    g.cppFrames = 0;
    return mean;
}

} // extern "C"

int main() {
    // Every trace line from launch on goes to the console in the desktop's format.
    engine::Trace::setSink(traceLine);
    engine::Trace::setEnabled(true);

    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
    const double ratio = emscripten_get_device_pixel_ratio();
    const int width = std::max(1, int(std::lround(cssW * ratio)));
    const int height = std::max(1, int(std::lround(cssH * ratio)));

    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, kCanvas);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) engine::log("web : SDL video failed (%s)", SDL_GetError());
    g.window = SDL_CreateWindow("Glowpike", 0, 0, width, height, SDL_WINDOW_SHOWN);
    if (!g.window) engine::log("web : no window (%s)", SDL_GetError());

    auto* files = engine::FileUtils::getInstance();
    files->setResourceRoot(kResourceRoot);
    files->setWritablePath(kDataDir);
    engine::KeyValueStore::getInstance()->open(std::string(kDataDir) + "/profile.xml");
    engine::startDeviceAudio(*engine::AudioEngine::getInstance());
    engine::TextDecoder::setCurrent(&engine::trueTypeDecoder());

    auto* director = engine::Director::getInstance();
    director->setOpenGLView(engine::GLView::createWithRect("Glowpike", {0, 0, float(width), float(height)}));
    glowpikeAppInit(nullptr);
    auto* app = engine::Application::getInstance();
    app->initGLContextAttrs();
    if (g.window) g.renderer = engine::SdlRenderer::createForWindow(g.window, true);
    if (!g.renderer) glowpike_page_call("no-renderer", 0);
    app->applicationDidFinishLaunching();
    g.launched = true;
    g.clockStart = emscripten_get_now();
    glowpike_page_call("launched", 0);
    glowpike_page_call("sync", 0); // a stored file set aside at open is a change too

    emscripten_set_main_loop(tick, 0, 0);
    return 0;
}
