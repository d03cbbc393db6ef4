// glowpike-web: the browser host. The page (glowpike.js) mounts the data folder and calls main,
// which launches the app as a phone's host would; from then on the page forwards its touches,
// motion samples and visibility changes, and every animation frame runs the frames the real
// clock owes and draws the scene once.
#include "FramePresenter.h"
#include "HostLaunch.h"
#include "HostSession.h"
#include "WebPictures.h"
#include "data/DataProduct.h"
#include "data/DataProfile.h"

#include <engine/core/GLView.h>
#include <engine/core/Log.h>
#include <engine/core/Trace.h>
#include <engine/platform/DeviceAudio.h>
#include <engine/platform/TexturesToDraw.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/Texture2D.h>
#include <engine/servers/AudioEngine.h>

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The page's side (glowpike.js).
EM_JS(void, glowpike_console, (const char* line), { console.log(UTF8ToString(line)); });
// A log line to the page's error output, whole: through stderr each character was a call out of
// the wasm, a twentieth of the launch. The page sees the same one message a line.
EM_JS(void, glowpike_log_line, (const char* line, size_t size), { err(UTF8ToString(line, size)); });
EM_JS(void, glowpike_page_call, (const char* what, int value), {
    var page = Module["glowpikePage"];
    if (page) page.call(UTF8ToString(what), value);
});
// A mark in the page's performance timeline, for profiles of the start-up.
EM_JS(void, glowpike_mark, (const char* name), {
    if (globalThis.performance && performance.mark) performance.mark(UTF8ToString(name));
});
// The picture's top and bottom rows (RGBA, `width` pixels, their specks taken out) and their mean
// colours (0xRRGGBB), for the bars beside it.
EM_JS(void, glowpike_page_edges,
      (const uint8_t* top, const uint8_t* bottom, int width, int topMean, int bottomMean), {
          var page = Module["glowpikePage"];
          if (!page) return;
          page.call("edges", {
              width : width,
              top : new Uint8ClampedArray(HEAPU8.slice(top, top + width * 4).buffer),
              bottom : new Uint8ClampedArray(HEAPU8.slice(bottom, bottom + width * 4).buffer),
              topMean : topMean,
              bottomMean : bottomMean
          });
      });
// The frame just drawn: its top and bottom rows copied on the GPU into a pixel-pack buffer with a
// fence behind them, so that nothing waits for the frame to finish (a synchronous read waits a
// third of a second in a software renderer). The width read, or 0 where the context is WebGL 1.
// A newer read replaces one still on its way: the newer frame is the one the bars want.
EM_JS(int, glowpike_edges_start, (), {
    var gl = typeof GLctx != "undefined" ? GLctx : null;
    if (!gl || typeof gl.fenceSync != "function") return 0;
    var read = Module["glowpikeEdgeRead"];
    if (!read)
        read = Module["glowpikeEdgeRead"] = {buffer : gl.createBuffer(), sync : null, width : 0, reads : 0};
    if (read.sync) gl.deleteSync(read.sync);
    var w = gl.drawingBufferWidth, h = gl.drawingBufferHeight;
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, read.buffer);
    if (read.width != w) gl.bufferData(gl.PIXEL_PACK_BUFFER, w * 8, gl.STREAM_READ);
    read.width = w;
    gl.readPixels(0, h - 1, w, 1, gl.RGBA, gl.UNSIGNED_BYTE, 0);
    gl.readPixels(0, 0, w, 1, gl.RGBA, gl.UNSIGNED_BYTE, w * 4);
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
    read.sync = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl.flush();
    ++read.reads;
    return w;
});
// The rows of the last read into `out` (top row, then bottom) once its fence has passed: their
// width; 0 while it is on its way; -1 when none is (or it does not fit `capacity` bytes).
EM_JS(int, glowpike_edges_take, (uint8_t * out, int capacity), {
    var read = Module["glowpikeEdgeRead"];
    if (!read || !read.sync) return -1;
    var gl = GLctx;
    if (gl.getSyncParameter(read.sync, gl.SYNC_STATUS) != gl.SIGNALED) return 0;
    gl.deleteSync(read.sync);
    read.sync = null;
    if (read.width * 8 > capacity) return -1;
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, read.buffer);
    gl.getBufferSubData(gl.PIXEL_PACK_BUFFER, 0, HEAPU8, out, read.width * 8);
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
    return read.width;
});
// A step of the launch begins: counted by the entries into the app from the page's event loop it
// takes (a step run straight after another from the same entry counts no new one), for the tests;
// `uploads` counts those of its steps that upload the first frame's pictures.
EM_JS(void, glowpike_launch_step_begins, (int upload), {
    var launch = Module["glowpikeLaunchSteps"];
    if (!launch) launch = Module["glowpikeLaunchSteps"] = {steps : 0, tasks : 0, uploads : 0, inTask : false};
    ++launch.steps;
    if (upload) ++launch.uploads;
    if (launch.inTask) return;
    launch.inTask = true;
    ++launch.tasks;
    queueMicrotask(function() { launch.inTask = false; });
});
// The canvas's WebGL context, made in a task of its own before SDL's renderer: SDL's own request
// then gets this context back (a canvas has one context of a kind), so that the context's creation
// (40 ms in Chromium's software GL) and the renderer's shaders are two tasks. It has the attributes
// SDL asks for: those its window chose (EGL's), at the version its context asks (ES `major`, WebGL
// `major` - 1). Kept as Module.glowpikeContextAhead = {context, attributes} for the tests.
EM_JS(void, glowpike_context_ahead, (int major), {
    if (typeof EGL == "undefined" || !Module["canvas"] || major != 3) return;
    var attributes = Object.assign({}, EGL.contextAttributes, {majorVersion : major - 1, minorVersion : 0});
    var context = null;
    try {
        context = Module["canvas"].getContext("webgl2", attributes);
    } catch (e) {
        context = null;
    }
    Module["glowpikeContextAhead"] = {context : context, attributes : attributes};
});
// The pictures the next start's launch will wait for (comma-separated), for the page to fetch
// beside the wasm then.
EM_JS(void, glowpike_launch_pictures, (const char* names), {
    var loader = Module["glowpikeLoader"];
    if (loader && loader.launchFiles) loader.launchFiles(UTF8ToString(names));
});
// Whether a resource file is in place; if not, the page fetches it and calls glowpike_launch.
EM_JS(int, glowpike_page_has, (const char* file), {
    var loader = Module["glowpikeLoader"];
    return loader ? loader.has(UTF8ToString(file)) : 1;
});

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr const char* kDataDir = "/data";
constexpr const char* kResourceRoot = "/app";
/// The sprite sheet; the first visit's first frame draws an early copy holding the quiz's frames.
constexpr const char* kSheet = "png/textures.png";
/// Frames the clock may owe before the loop gives up catching up (a tab that stalled).
constexpr int kMaxCatchUp = 4;
/// A replacing picture's bands (see setHeldBands): 64 rows of the 2048-pixel sheet (about a
/// millisecond each in Chromium's software GPU), and what bands may take of a frame.
constexpr int kBandPixels = 2048 * 64;
constexpr double kBandBudgetMs = 2.0;
/// The first frame's pictures go up before it, each whole, in launch steps of their own: a step
/// takes on another picture while it has spent less than this, and the steps may number this many
/// before the launch finishes anyway (the first frame then uploads what is left).
constexpr double kFirstUploadBudgetMs = 4.0;
constexpr int kFirstUploadSteps = 60;
struct WebHost {
    SDL_Window* window = nullptr;
    std::unique_ptr<engine::SdlRenderer> renderer;
    std::unique_ptr<FramePresenter> presenter;
    HostSession session;
    std::unique_ptr<LaunchSequence> launch; // while the launch's steps run
    int uploadSteps = 0;                    // the launch's steps uploading the first frame's pictures
    bool lamp = false;                      // the torch wanted where the device has none
    int lit = 0;
    bool drewFirstFrame = false;
    bool prepared = false;     // the sound device and the renderer are ready for the launch
    bool launchWanted = false; // the launch was asked for before that
    double clockStart = 0;
    uint64_t framesRun = 0;
    double cppMs = 0;
    uint64_t cppFrames = 0;
    bool bars = false;             // the page shows bars beside the canvas
    bool edgesOnTheirWay = false;  // a read of the picture's edges waits for its fence
    std::vector<uint8_t> edgeRows; // where such a read lands: the top row, then the bottom
    FramePresenter::Edges edges;   // the last ones the page was given, for the bars
};

WebHost g;

engine::Vec2 toCanvas(double fx, double fy) {
    auto* director = engine::Director::getInstance();
    const engine::Vec2 o = director->getVisibleOrigin();
    const engine::Size s = director->getVisibleSize();
    return {o.x + float(fx * double(s.width)), o.y + float((1.0 - fy) * double(s.height))};
}

/// Hands the page edges that differ from the last it was given.
void giveEdges(FramePresenter::Edges edges) {
    if (edges.topRow == g.edges.topRow && edges.bottomRow == g.edges.bottomRow) return;
    g.edges = std::move(edges);
    glowpike_page_edges(g.edges.topRow.data(), g.edges.bottomRow.data(), int(g.edges.topRow.size() / 4),
                        int(g.edges.top), int(g.edges.bottom));
}

/// The edges of a read on its way, once its fence has passed.
void takeEdgeRead() {
    const int width = glowpike_edges_take(g.edgeRows.data(), int(g.edgeRows.size()));
    if (width == 0) return;
    g.edgesOnTheirWay = false;
    if (width > 0)
        giveEdges(
            FramePresenter::edgesOf(g.edgeRows.data(), g.edgeRows.data() + std::size_t(width) * 4, width));
}

void tick() {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); // the page delivers input itself
    if (!g.session.isLaunched() || g.session.inBackground()) return;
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
        g.session.shakenFrame();
        ++g.framesRun;
        if (g.session.inBackground()) return; // a frame may not send the app away, but stay safe
    }
    if (g.presenter) {
        // The page vibrates the phone itself: no shake of the picture.
        g.presenter->setToFrame(g.renderer->canvasToPixels(director->getOpenGLView()));
        // Only while the page shows bars are the edges read, and only in the frames after an input.
        if (g.edgesOnTheirWay) takeEdgeRead();
        g.presenter->watchEdges(g.bars);
        g.presenter->present({0, g.lamp, 0, g.session.inputs()}, true, 0, {});
        if (g.presenter->edgesDue()) {
            if (const int width = glowpike_edges_start(); width > 0) {
                g.edgeRows.resize(std::size_t(width) * 8);
                g.edgesOnTheirWay = true;
            } else {
                giveEdges(FramePresenter::readEdges(*g.renderer)); // WebGL 1: waits for the frame
            }
        }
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

/// The pictures a launch waits for beyond the first files: when the store holds a saber, play
/// shows first, with that saber and the full sprite sheet (the early copy has the quiz's frames).
std::vector<std::string> launchPictures() {
    const std::string saber = DataProfile::storedSaberImageKey();
    if (saber.empty()) return {};
    return {"png/sabers/" + saber + ".png", kSheet};
}

/// Tells the page what the next start's launch will wait for (`files`, as launchPictures says),
/// when that changed, so that the next start fetches it beside the wasm.
void tellLaunchPictures(const std::vector<std::string>& files = launchPictures()) {
    std::string names;
    for (const std::string& file : files)
        names += (names.empty() ? "" : ",") + file;
    static std::string told = "-";
    if (names == told) return;
    told = names;
    glowpike_launch_pictures(names.c_str());
}

void traceLine(const std::string& line) {
    glowpike_console(line.c_str());
    // A store flush has just been asked for: once this call returns, the page copies the data
    // folder to IndexedDB.
    static const std::string flush = " store flush";
    if (line.size() >= flush.size() && line.compare(line.size() - flush.size(), flush.size(), flush) == 0) {
        glowpike_page_call("sync", 0);
        tellLaunchPictures();
    }
}

/// The frame heights the art is stored for as it is (the sets' and the master's).
constexpr int kArtHeights[] = {720, 1280, 1920};

/// The frame for a canvas of `width` x `height` device pixels: a height within half a percent of
/// one the art is stored for takes that height (the browser stretches the canvas by less than
/// that), so that the pictures are drawn as stored instead of each resized by a hair at start-up,
/// which on a 412 x 915 phone at 2.625 (1922 pixels) cost a second at a phone's speed.
std::pair<int, int> frameFor(int width, int height) {
    for (const int art : kArtHeights) {
        if (height != art && std::abs(height - art) * 200 <= art) {
            return {std::max(1, int(std::lround(double(width) * art / height))), art};
        }
    }
    return {width, height};
}

/// The canvas's frame in device pixels.
std::pair<int, int> canvasPixels() {
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
    const double ratio = emscripten_get_device_pixel_ratio();
    return frameFor(std::max(1, int(std::lround(cssW * ratio))), std::max(1, int(std::lround(cssH * ratio))));
}
} // namespace

extern "C" {

/// One finger: phase 0 down, 1 move, 2 up, 3 cancelled, at fractions of the canvas (y down).
EMSCRIPTEN_KEEPALIVE void glowpike_touch(int phase, double fx, double fy) {
    if (!g.session.isLaunched()) return;
    const engine::Vec2 at = toCanvas(fx, fy);
    if (phase == 0)
        g.session.down(at.x, at.y);
    else if (phase == 1)
        g.session.move(at.x, at.y);
    else if (phase == 3)
        g.session.cancel(); // a touch the browser took back presses nothing
    else
        g.session.up();
}

/// One accelerometer sample in g, with the phone engine's axes and signs.
EMSCRIPTEN_KEEPALIVE void glowpike_motion(double x, double y, double z) {
    if (g.session.isLaunched()) g.session.motion(x, y, z);
}

/// A key's swing (0) or clash (1) on a device without motion sensors.
EMSCRIPTEN_KEEPALIVE void glowpike_key(int clash) {
    g.session.shake(clash ? Shaker::kImpact : Shaker::kSwing);
}

/// A mouse drag's swing: its move since the last one in canvas heights (y up).
EMSCRIPTEN_KEEPALIVE void glowpike_drag(double dx, double dy) {
    g.session.shake(Shaker::forDrag(dx, dy));
}

/// The page was hidden (1) or shown (0): the app's background and foreground notifications.
EMSCRIPTEN_KEEPALIVE void glowpike_visibility(int hidden) {
    if (!g.session.isLaunched() || bool(hidden) == g.session.inBackground()) return;
    g.session.up(); // a hidden page's finger is gone
    if (hidden) {
        g.session.background();
    } else {
        g.session.foreground();
        // No catching up on the time spent hidden.
        g.clockStart =
            emscripten_get_now() -
            double(g.framesRun) * double(engine::Director::getInstance()->getAnimationInterval()) * 1000.0;
    }
}

/// The canvas's new size in device pixels.
EMSCRIPTEN_KEEPALIVE void glowpike_resize(int canvasWidth, int canvasHeight) {
    if (canvasWidth <= 0 || canvasHeight <= 0 || !g.window) return;
    const auto [width, height] = frameFor(canvasWidth, canvasHeight);
    SDL_SetWindowSize(g.window, width, height);
    if (auto* view = engine::Director::getInstance()->getOpenGLView())
        view->setFrameSize(float(width), float(height));
}

/// The page shows bars beside the canvas (1) or none (0): the bars continue the picture's edges.
EMSCRIPTEN_KEEPALIVE void glowpike_bars(int shown) {
    g.bars = shown != 0;
}

/// The torch could not be lit on this device: show the lamp (1) or hide it (0).
EMSCRIPTEN_KEEPALIVE void glowpike_lamp(int on) {
    g.lamp = on != 0;
}

/// The text of a "state" trace line: the profile's fields and the current saber.
EMSCRIPTEN_KEEPALIVE const char* glowpike_state() {
    static std::string line;
    line = g.session.stateLine();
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

/// How many pictures read from files the engine has resized since the start (none where every
/// picture comes from the art set for the frame).
EMSCRIPTEN_KEEPALIVE double glowpike_resizes() {
    return double(engine::Texture2D::picturesResized());
}

/// The sounds of the first seconds, as the page downloads them: a quiz answer's and the result's,
/// or the ignition and hum of play and those of the other side.
std::vector<const char*> firstSounds() {
    if (DataProfile::Instance()->side == -1) return {"audio/random3.mp3", "audio/opengame.wav"};
    return {"audio/start.mp3",           "audio/background.mp3", "audio/start_kyle.mp3",
            "audio/background_kyle.mp3", "audio/end.mp3",        "audio/end_kyle.mp3"};
}

/// The resources the page downloads after the first frame, in the order the screen needs them:
/// the sounds of the first seconds (a quiz answer's and the result's, or the ignition and hum of
/// play), the first saber of each side (what play shows after the first run's quiz), then the
/// other sabers; the page loads whatever this leaves out after them.
EMSCRIPTEN_KEEPALIVE const char* glowpike_late_order() {
    static std::string order;
    order.clear();
    auto* profile = DataProfile::Instance();
    for (const char* sound : firstSounds())
        order += std::string(sound) + ",";
    // The quiz's result shows frames the early sheet does not hold: the full one right after the
    // first answer's sounds (a return visit has it already).
    if (profile->side == -1) order += std::string(kSheet) + ",";
    for (const auto* list : {&profile->lightProducts, &profile->darkProducts})
        if (!list->empty()) order += "png/sabers/" + list->front()->imageKey + ".png,";
    for (const auto* list : {&profile->lightProducts, &profile->darkProducts})
        for (std::size_t i = 1; i < list->size(); ++i)
            order += "png/sabers/" + (*list)[i]->imageKey + ".png,";
    return order.c_str();
}

/// A late resource is in place: what the app asked for while it was missing loads now.
EMSCRIPTEN_KEEPALIVE void glowpike_file_arrived() {
    auto* audio = engine::AudioEngine::getInstance();
    audio->filesArrived();
    // The first seconds' sounds are decoded in idle time once they are in, so that the tap that
    // plays one (the first of them making the sound's context too) does not decode it.
    static std::vector<std::string> asked;
    for (const char* sound : firstSounds()) {
        const std::string path = std::string(kResourceRoot) + "/res/" + sound;
        if (std::find(asked.begin(), asked.end(), path) != asked.end() || !std::filesystem::exists(path))
            continue;
        asked.push_back(path);
        audio->getBackend()->prefetch(path);
    }
}

/// A late picture (`file` under res/) is in place: a texture drawn from its early copy shows its
/// full pixels from the next frame on, and one asked for while it was missing loads when next asked.
EMSCRIPTEN_KEEPALIVE void glowpike_picture_arrived(const char* file) {
    engine::TextureCache::getInstance()->reloadImage(std::string(kResourceRoot) + "/res/" + file);
}

void glowpike_launch();

} // extern "C"

namespace {
void makeWindow(void*);
void openData(void*);
void openSound(void*);
void makeContext(void*);
void makeRenderer(void*);
} // namespace

int main() {
    glowpike_mark("glowpike-main");
    // Every trace line from launch on goes to the console in the desktop's format.
    engine::Trace::setSink(traceLine);
    engine::setLogSink(glowpike_log_line);
    engine::Trace::setEnabled(true);

    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, kCanvas);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) engine::log("web : SDL video failed (%s)", SDL_GetError());
    // The start's first steps, each a task of its own (timers of the same delay run in the order
    // they were set), so that a slow phone's page paints and answers between them: the window,
    // the data folder, the sound device, then the WebGL context, the renderer, then the app.
    emscripten_async_call(makeWindow, nullptr, 0);
    emscripten_async_call(openData, nullptr, 0);
    emscripten_async_call(openSound, nullptr, 0);
    return 0;
}

namespace {
void makeWindow(void*) {
    const auto [width, height] = canvasPixels();
    // WebGL 2 where the browser has it (OpenGL ES 3 to SDL): the bars' edge rows are read through a
    // pixel-pack buffer, without waiting for the frame. SDL's renderer takes ES 3 as the ES 2 it
    // asks for when the window is made for it.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    g.window = SDL_CreateWindow("Glowpike", 0, 0, width, height, SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
    if (!g.window) engine::log("web : no window (%s)", SDL_GetError());
}

void openData(void*) {
    openDataFolder(kResourceRoot, kDataDir);
    // The page downloads the sabers after the first frame; the one play shows first comes before.
    // Play draws the full sprite sheet at once (the early copy has the quiz's frames only): a return
    // visit, whose files the service worker holds, takes it before the first frame.
    const std::vector<std::string> files = launchPictures();
    bool ready = true;
    for (const std::string& file : files)
        ready = glowpike_page_has(file.c_str()) != 0 && ready; // each asked for before any arrives
    tellLaunchPictures(files);
    if (ready) glowpike_launch();
}

void openSound(void*) {
    engine::startDeviceAudio(*engine::AudioEngine::getInstance());
    glowpike_mark("glowpike-sound-open");
    emscripten_async_call(makeContext, nullptr, 0);
}

void makeContext(void*) {
    int major = 0;
    if (g.window && SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major) == 0)
        glowpike_context_ahead(major);
    // A message rather than a timer, which the browser holds back 4 ms at this depth.
    emscripten_set_immediate(makeRenderer, nullptr);
}

void makeRenderer(void*) {
    // No GL context attributes of the app's apply here: the window and its canvas exist already.
    if (g.window) g.renderer = engine::SdlRenderer::createForWindow(g.window, true);
    SDL_RendererInfo info{};
    if (g.window && (!g.renderer || (SDL_GetRendererInfo(g.renderer->getSdlRenderer(), &info) == 0 &&
                                     (info.flags & SDL_RENDERER_SOFTWARE) != 0))) {
        // No WebGL 2 here: WebGL 1 draws as well (the edges are then read as drawn).
        g.renderer.reset();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        g.renderer = engine::SdlRenderer::createForWindow(g.window, true);
    }
    if (g.renderer) {
        // The browser's decoded pictures go to WebGL as they are, never through the wasm heap.
        g.renderer->setHeldUpload(uploadWebPicture);
        g.presenter = std::make_unique<FramePresenter>(*g.renderer, engine::AffineTransform{}, false);
    } else {
        glowpike_page_call("no-renderer", 0);
    }
    // Told from the renderer made: a WebGL context made only to ask cost the start a fifth of a
    // second at a phone's speed.
    if (g.renderer && SDL_GetRendererInfo(g.renderer->getSdlRenderer(), &info) == 0 &&
        (info.flags & SDL_RENDERER_SOFTWARE) != 0)
        glowpike_page_call("software-renderer", 0);
    glowpike_mark("glowpike-renderer");
    g.prepared = true;
    if (g.launchWanted) emscripten_async_call([](void*) { glowpike_launch(); }, nullptr, 0);
}
} // namespace

namespace {
/// The first frame's pictures, brought forward by up to the budget of a step (each whole, as no
/// bands are set up yet): true when none is left to upload.
bool uploadFirstPictures() {
    auto* director = engine::Director::getInstance();
    engine::Scene* scene = director->getRunningScene();
    if (!g.renderer || !scene) return true;
    // What the first frame will draw, at its scale (as FramePresenter draws it).
    engine::TexturesToDraw toDraw(g.renderer->getPixelsWide(), g.renderer->getPixelsHigh());
    scene->visit(toDraw, engine::beginCanvasFrame(toDraw, {0, 0, 0, 255}), 255);
    g.renderer->setArtRatio(toDraw.getArtRatio());
    const double start = emscripten_get_now();
    bool done = true;
    for (engine::Texture* texture : toDraw.textures()) {
        const double left = kFirstUploadBudgetMs - (emscripten_get_now() - start);
        if (left <= 0) return false;
        done = g.renderer->prepare(*texture, left) && done;
    }
    return done;
}

void launched();

/// A step that brings the first frame's uploads forward, a task of its own.
void uploadStep(void*) {
    glowpike_launch_step_begins(1);
    if (uploadFirstPictures() || ++g.uploadSteps >= kFirstUploadSteps) {
        launched();
        return;
    }
    emscripten_set_immediate(uploadStep, nullptr);
}

/// The launch's next step, each in a task of its own (a message to the page rather than a timer,
/// which the browser holds back 4 ms at this depth), so that the page paints and answers between
/// them; after the last, the first frame's pictures go up (uploadStep), and then the main loop
/// starts.
void launchStep(void*) {
    glowpike_launch_step_begins(0);
    if (g.launch->step()) {
        emscripten_set_immediate(launchStep, nullptr);
        return;
    }
    g.launch.reset();
    // A first frame that uploaded its pictures whole was a task of a tenth of a second; in steps
    // of their own, before the page takes the loading screen away, none is long.
    emscripten_set_immediate(uploadStep, nullptr);
}

void launched() {
    glowpike_mark("glowpike-launched");
    // From here on a late picture over the one drawn until then (the full sprite sheet over its
    // early copy) goes up over several frames, none held up long by it: in Chromium's software GPU
    // the whole sheet took 130 to 280 ms in one frame. The first frame's pictures went up whole,
    // each in a launch step of its own: on a phone's CPU their bands (each cropped by the browser
    // first) took 0.3 to 0.4 s longer.
    if (g.renderer) g.renderer->setHeldBands(uploadWebPictureBand, kBandPixels, kBandBudgetMs);
    g.clockStart = emscripten_get_now();
    glowpike_page_call("launched", 0);
    glowpike_page_call("sync", 0); // a stored file set aside at open is a change too

    emscripten_set_main_loop(tick, 0, 0);
}
} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void glowpike_launch() {
    if (!g.prepared) {
        g.launchWanted = true; // once the renderer is made
        return;
    }
    if (g.session.isLaunched() || g.launch) return;
    const auto [width, height] = canvasPixels();
    glowpike_mark("glowpike-launch");
    LaunchHooks hooks;
    hooks.dataOpened = true;
    hooks.audioStarted = true;
    hooks.imageDecoder = &webPictureDecoder();
    g.launch = std::make_unique<LaunchSequence>(g.session, kResourceRoot, kDataDir, width, height, hooks);
    launchStep(nullptr);
}
