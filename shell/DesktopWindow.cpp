/*
 * Drives the app on a desktop: it opens an SDL window, feeds the host touches, joltings and
 * background changes made from mouse, keyboard and window events, and draws the running scene. One
 * loop does it all in a fixed order: drain the events, step the app unless it is in the
 * background, work out what the picture would show, draw only if that differs from the last
 * presented frame, then wait for the next frame's time. Opening must succeed before the loop is
 * run, and the loop ends when the user quits. Pointer positions and drawing use opposite mappings
 * between frame pixels and canvas units, so the two must change together.
 */
#include "DesktopWindow.h"

#include "AppHost.h"
#include "JavaHost.h"
#include "Shaker.h"
#include "play/SceneMain.h"
#include "settings/SceneSettings.h"

#include <engine/core/GLView.h>
#include <engine/platform/DrawSignature.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/EventDispatcher.h>
#include <engine/scene/Label.h>
#include <engine/scene/Node.h>
#include <engine/scene/Texture2D.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// How long one vibration shakes the picture: at 60 frames a second, about nine frames.
constexpr double kShakeSeconds = 0.15;

// HelpOverlay parses this text, so its layout matters: one entry per line, and at least two spaces
// between key and meaning. Single spaces may stand inside a key, as in "H or ?".
constexpr const char* kWindowKeys = "left mouse button   touch (press, drag, release)\n"
                                    "P                   power\n"
                                    "L                   light side button\n"
                                    "D                   dark side button\n"
                                    "U                   duel\n"
                                    "S                   settings (open, close)\n"
                                    "space               a swing (a moderate jolt of the phone)\n"
                                    "return              a clash (a hard jolt)\n"
                                    "right mouse drag    shake the phone with the mouse's speed\n"
                                    "B                   background and back (as minimising does)\n"
                                    "F11                 full screen on and off\n"
                                    "H or ?              this help on screen, on and off\n"
                                    "Esc                 quit\n";

// The controls a key can press. A new one needs a case in tapControl, a key in the loop's onKey
// and a line in kWindowKeys.
enum class Control { Power, LightSide, DarkSide, Duel, Settings };

/// A key is a finger on the control: a tap at its centre, wherever the layout put it. Nothing
/// happens while the control is not on screen (during the quiz).
void tapControl(AppHost& host, Control which) {
    SceneMain* layer = host.mainScene();
    if (!layer) return;
    engine::Node* target = nullptr;
    switch (which) {
    case Control::Power:
        target = layer->powerButton;
        break;
    case Control::LightSide:
        target = layer->lightSideButton;
        break;
    case Control::DarkSide:
        target = layer->darkSideButton;
        break;
    case Control::Duel:
        target = layer->duelButton;
        break;
    case Control::Settings:
        // The same key closes the panel it opened, as the finger would with the panel's button.
        if (layer->settingsPanel && layer->settingsPanel->isVisibleInTree())
            target = layer->settingsPanel->closeButton;
        else
            target = layer->settingsButton;
        break;
    }
    // Null and hidden targets both end here without a tap, so a key cannot reach a control that a
    // finger could not.
    if (target && target->isVisibleInTree()) host.tapCentre(*target);
}

/// The keys on screen: a dimmed picture with the list over it, in the canvas's own units.
class HelpOverlay {
public:
    // Lays the list out once, from the view's visible area at this moment; nothing is laid out
    // again later. Without a view it falls back to a 270 by 480 area at the origin.
    explicit HelpOverlay(const engine::GLView* view) {
        root_ = engine::Node::create();
        // The tree never joins a scene, so this reference is what keeps it alive until the
        // destructor gives it back.
        root_->retain();
        const engine::Size visible = view ? view->getVisibleSize() : engine::Size{270, 480};
        const engine::Vec2 origin = view ? view->getVisibleOrigin() : engine::Vec2{};
        // The height is split into 26 lines. Entries start 2 lines down and take 1.75 each, so the
        // 13th key sits 2 + 12 * 1.75 = 23 lines down and its meaning at 23.8, still on screen. A
        // 15th entry would start at 26.5 and fall off the bottom.
        const float lineHeight = visible.height / 26.f;
        float y = origin.y + visible.height - lineHeight * 2.f;
        std::string text = kWindowKeys;
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            // Steps over the newline. The text ends with one, so after the last entry start equals
            // the size and the loop stops without an empty entry.
            start = end + 1;
            // "KEY   what it does": the key in yellow, its meaning below it, indented.
            const std::size_t gap = line.find("  ");
            // With no gap, npos makes the whole line the key and the meaning stays empty.
            const std::string key = line.substr(0, gap);
            std::string what = gap == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', gap));
            auto* k = engine::Label::createWithTTF(key, "fonts/MyriadPro-Regular.otf", lineHeight * 0.8f);
            auto* w = engine::Label::createWithTTF(what, "fonts/MyriadPro-Regular.otf", lineHeight * 0.7f);
            // An entry whose labels could not be made is left out and y stays put, so the next
            // entry takes its place.
            if (!k || !w) continue;
            k->setTextColor({255, 216, 0, 255});
            k->setAnchorPoint({0, 0.5f});
            w->setAnchorPoint({0, 0.5f});
            k->setPosition(origin.x + visible.width * 0.06f, y);
            w->setPosition(origin.x + visible.width * 0.12f, y - lineHeight * 0.8f);
            root_->addChild(k);
            root_->addChild(w);
            y -= lineHeight * 1.75f;
        }
    }
    ~HelpOverlay() { root_->release(); }
    HelpOverlay(const HelpOverlay&) = delete;
    HelpOverlay& operator=(const HelpOverlay&) = delete;

    // Fills w by h in the renderer's logical units with black at alpha 200 of 255, then visits the
    // tree directly. It must come after the scene has been drawn, since it dims whatever is
    // already there.
    void draw(engine::SdlRenderer& screen, const engine::AffineTransform& canvas, int w, int h) {
        SDL_Renderer* sdl = screen.getSdlRenderer();
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 200);
        SDL_Rect all{0, 0, w, h};
        SDL_RenderFillRect(sdl, &all);
        root_->visit(screen, canvas, 255);
    }

private:
    engine::Node* root_ = nullptr;
};

// The icon is optional: a missing or unreadable picture leaves the window with its default one.
void setIcon(SDL_Window* window, const std::string& resRoot) {
    const std::string path = resRoot + "/icon.png";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return;
    engine::Texture2D* image = engine::Texture2D::createWithFile(path);
    if (!image) return;
    image->retain();
    // SDL builds the surface on this buffer without copying it, so the vector has to outlive the
    // surface. The window takes its own copy of the icon, which is why the surface can be freed
    // straight afterwards.
    std::vector<uint8_t> pixels = image->getPixels();
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), image->getPixelsWide(), image->getPixelsHigh(), 32,
                                           image->getPixelsWide() * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    image->release();
}

} // namespace

const char* windowKeysText() {
    return kWindowKeys;
}

// Shrinks a size to fit the maximum and keeps its aspect; it never enlarges. A maximum of zero or
// less means the limit is unknown and leaves the size alone. For example 1000x2000 within
// 1920x1000 gives min(1.92, 0.5) = 0.5, so 500x1000. Rounding goes down to stay inside the limit,
// but not below 1.
void fitWindow(int w, int h, int maxW, int maxH, int& outW, int& outH) {
    outW = w;
    outH = h;
    if (maxW <= 0 || maxH <= 0 || (w <= maxW && h <= maxH)) return;
    const double scale = std::min(double(maxW) / w, double(maxH) / h);
    outW = std::max(1, int(std::floor(w * scale)));
    outH = std::max(1, int(std::floor(h * scale)));
}

// On success the video subsystem stays initialised, and open() relies on that to create its
// window. When the driver turns out to have no display, the subsystem is shut down again before
// returning false.
bool displayAvailable(std::string& reason) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reason = SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL's "dummy" and "offscreen" drivers initialise without error yet show nothing, so a
    // successful init alone does not prove there is a display.
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0 ||
        SDL_GetNumVideoDisplays() < 1) {
        reason = std::string("video driver '") + (driver ? driver : "none") + "' has no display";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

bool DesktopWindow::open(const Settings& settings, std::string& error) {
    if (!displayAvailable(error)) return false;
    SDL_Rect usable{0, 0, 0, 0};
    // If the usable area cannot be read, zeros make fitWindow keep the requested size.
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
    int w = 0, h = 0;
    fitWindow(settings.width, settings.height, usable.w, usable.h, w, h);
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window =
        SDL_CreateWindow("Glowpike", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window) {
        error = SDL_GetError();
        // Balances the initialisation that displayAvailable left in place.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    window_ = window;
    return true;
}

DesktopWindow::~DesktopWindow() {
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
}

// Needs a window from a successful open(). Without a renderer it returns before the app is
// launched.
void DesktopWindow::run(AppHost& host) {
    auto* window = static_cast<SDL_Window*>(window_);
    setIcon(window, host.config().resRoot);
    auto renderer = engine::SdlRenderer::createForWindow(window, true);
    if (!renderer) return;
    // Ownership moves to the host below, so the loop draws through this plain pointer and the host
    // must keep the renderer until the loop ends.
    engine::SdlRenderer* screen = renderer.get();
    // The renderer draws the phone's frame at whatever size the window has, keeping its aspect,
    // at the drawable's full pixel density, and maps the mouse back into the frame.
    const int frameW = host.config().width, frameH = host.config().height;
    SDL_RenderSetLogicalSize(screen->getSdlRenderer(), frameW, frameH);
    host.setRenderer(std::move(renderer));
    host.launch();

    auto* director = engine::Director::getInstance();
    auto* view = director->getOpenGLView();
    // Read after the launch, because GameApp's canvas set-up creates the view when there is none
    // and sets its design resolution.
    const float scale = view ? view->getScaleX() : 1.f;
    // Frame pixels, y down, to canvas units, y up. With scale 2, a zero origin and a frame 960
    // high, pixel (100, 200) becomes (50, 380).
    auto toCanvas = [&](int px, int py) {
        const engine::Vec2 o = view ? view->getVisibleOrigin() : engine::Vec2{};
        return engine::Vec2{float(px) / scale + o.x, (float(frameH) - float(py)) / scale + o.y};
    };

    // Design canvas to the frame's pixels; the renderer's logical size takes those to the window.
    const engine::Vec2 visibleOrigin = view ? view->getVisibleOrigin() : engine::Vec2{};
    // The inverse of toCanvas: with the same numbers (50, 380) goes back to (100, 960 - 760) =
    // (100, 200).
    const engine::AffineTransform toFrame{
        scale, 0.f, 0.f, -scale, -visibleOrigin.x * scale, float(frameH) + visibleOrigin.y * scale};

    HelpOverlay help(view);
    bool showHelp = false;
    Shaker shaker;
    bool leftDown = false;
    bool rightDown = false;
    int lastMx = 0, lastMy = 0;
    // Starting from the current count keeps vibrations made during the launch from shaking the
    // first frames.
    uint64_t seenVibrations = JavaHost::deviceState().vibrations;
    double shakeUntil = -1;
    const double interval = double(director->getAnimationInterval());
    Uint64 next = SDL_GetPerformanceCounter();
    const double ticksPerSecond = double(SDL_GetPerformanceFrequency());
    // Deadlines advance by a fixed step from the previous deadline, not from now, so time spent
    // working shortens the wait: 10 ms of work in a 16.7 ms frame leaves about 6 ms. SDL_Delay
    // takes whole milliseconds, and the lost fraction does not add up from frame to frame.
    auto pace = [&] {
        next += Uint64(interval * ticksPerSecond);
        const Uint64 nowTicks = SDL_GetPerformanceCounter();
        if (next > nowTicks)
            SDL_Delay(Uint32(double(next - nowTicks) * 1000.0 / ticksPerSecond));
        else
            next = nowTicks; // fell behind: do not try to catch up with a burst of frames
    };
    // What the last presented frame showed: a frame that would show the same is not drawn.
    uint64_t presented = 0;
    // True at first so that the opening frame is drawn whatever its signature is.
    bool redraw = true;

    auto onKey = [&](const SDL_Keysym& keysym, bool& quit) {
        // '?' arrives as shift and '/' on most layouts.
        const SDL_Keycode key =
            keysym.sym == SDLK_SLASH && (keysym.mod & KMOD_SHIFT) != 0 ? SDLK_QUESTION : keysym.sym;
        switch (key) {
        case SDLK_ESCAPE:
            quit = true;
            break;
        case SDLK_SPACE:
            shaker.jolt(Shaker::kSwing);
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            shaker.jolt(Shaker::kImpact);
            break;
        case SDLK_b:
            if (host.inBackground())
                host.foreground();
            else
                host.background();
            break;
        case SDLK_p:
            tapControl(host, Control::Power);
            break;
        case SDLK_l:
            tapControl(host, Control::LightSide);
            break;
        case SDLK_d:
            tapControl(host, Control::DarkSide);
            break;
        case SDLK_u:
            tapControl(host, Control::Duel);
            break;
        case SDLK_s:
            tapControl(host, Control::Settings);
            break;
        case SDLK_h:
        case SDLK_QUESTION:
            showHelp = !showHelp;
            break;
        case SDLK_F11: {
            // Asked of the window itself, so the toggle is also right when the window was opened
            // in full screen.
            const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
            SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            break;
        }
        default:
            break;
        }
    };

    for (bool quit = false; !quit;) {
        for (SDL_Event e; !quit && SDL_PollEvent(&e);) {
            switch (e.type) {
            case SDL_QUIT:
                quit = true;
                break;
            case SDL_KEYDOWN:
                // Key repeats are dropped: a held space is one swing, and a held H does not
                // flicker the help.
                if (!e.key.repeat) onKey(e.key.keysym, quit);
                break;
            case SDL_WINDOWEVENT:
                redraw = true; // exposed, resized, shown again: the window needs its picture
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) host.background();
                if (e.window.event == SDL_WINDOWEVENT_RESTORED) host.foreground();
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    const auto p = toCanvas(e.button.x, e.button.y);
                    // Moves and the release are passed on only if the host accepted this press.
                    leftDown = host.down(p.x, p.y);
                } else if (e.button.button == SDL_BUTTON_RIGHT) {
                    rightDown = true;
                    lastMx = e.button.x;
                    lastMy = e.button.y;
                }
                break;
            case SDL_MOUSEMOTION:
                if (leftDown) {
                    const auto p = toCanvas(e.motion.x, e.motion.y);
                    host.move(p.x, p.y);
                }
                if (rightDown) {
                    // The mouse's speed in frame heights per frame, as the phone's jolt in g.
                    const double dx = double(e.motion.x - lastMx) / double(frameH) * 20.0;
                    // SDL's y grows downwards, so the difference is reversed to make an upward
                    // drag positive. On a frame 960 high, a move of 48 pixels gives 48 / 960 * 20
                    // = 1.
                    const double dy = double(lastMy - e.motion.y) / double(frameH) * 20.0;
                    lastMx = e.motion.x;
                    lastMy = e.motion.y;
                    shaker.jolt({dx, dy});
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && leftDown) {
                    leftDown = false;
                    host.up();
                } else if (e.button.button == SDL_BUTTON_RIGHT) {
                    rightDown = false;
                }
                break;
            default:
                break;
            }
        }
        if (quit) break;

        // In the background the app gets no frames or accelerometer samples, but events are still
        // polled, which is how B or restoring the window brings it back.
        if (!host.inBackground()) {
            const Shaker::Sample a = shaker.next();
            host.accel(a.x, a.y, a.z);
            host.frame();
        }

        // Taken after the app's step, so a vibration or torch change made in this frame shows in
        // this frame.
        const auto device = JavaHost::deviceState();
        const double now = double(SDL_GetPerformanceCounter()) / ticksPerSecond;
        // Only a change in the count matters: several vibrations in one step make one shake, and a
        // new one during a shake starts its time again.
        if (device.vibrations != seenVibrations) {
            seenVibrations = device.vibrations;
            shakeUntil = now + kShakeSeconds;
        }
        engine::AffineTransform canvas = toFrame;
        // Shifts a copy of the transform sideways by up to 6 frame pixels, about two swings in
        // 0.15 s. Touch mapping is not affected.
        if (now < shakeUntil) canvas.tx += float(std::sin(now * 90.0) * 6.0);
        engine::DrawSignature signature(screen->getPixelsWide(), screen->getPixelsHigh());
        // Visits the scene as drawing would, with the same transform, so a shake changes the
        // signature too, as does the return to rest when it ends.
        if (engine::Scene* scene = director->getRunningScene()) scene->visit(signature, canvas, 255);
        // The lamp and the help are drawn outside the scene, so their states have to be added by
        // hand; otherwise switching them over a still scene would not be shown.
        signature.add(device.torchOn ? 1u : 0u);
        signature.add(showHelp ? 1u : 0u);
        if (!redraw && signature.value() == presented) {
            // A skipped frame must still wait, or the loop would spin at full speed while the
            // picture stands still.
            pace();
            continue;
        }
        redraw = false;
        presented = signature.value();
        screen->beginFrame({0, 0, 0, 255});
        if (engine::Scene* scene = director->getRunningScene()) scene->visit(*screen, canvas, 255);
        if (device.torchOn) screen->drawTorchLamp();
        // Uses the unshaken transform, so the help stays still and readable while the scene
        // shakes.
        if (showHelp) help.draw(*screen, toFrame, frameW, frameH);
        screen->endFrame();

        pace();
    }
}
