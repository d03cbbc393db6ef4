#include "DesktopWindow.h"

#include "AppHost.h"
#include "FramePacer.h"
#include "FramePresenter.h"
#include "JavaHost.h"
#include "NoticeBar.h"
#include "PlayArea.h"
#include "WindowInput.h"
#include "WindowOverlays.h"
#include "play/SceneMain.h"
#include "settings/SceneSettings.h"

#include <engine/core/GLView.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/Node.h>
#include <engine/scene/Texture2D.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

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

/// The room a window manager's frame may take; a window closer than this to the usable area's
/// size waits for its real borders to be placed.
constexpr int kBorderAllowance = 64;
/// How long a window waits for the window manager to say how large its frame is.
constexpr Uint32 kBordersWaitMs = 500;

/// The window's input as the app hears it: a key is a finger on its control, B and minimising
/// the background, F11 the window's full screen.
class HostActions : public WindowActions {
public:
    HostActions(AppHost& host, SDL_Window* window, int frameH, int frameTop)
        : host_(host), window_(window), frameH_(frameH), frameTop_(frameTop) {
        view_ = engine::Director::getInstance()->getOpenGLView();
    }

    bool touchDown(int x, int y) override {
        const engine::Vec2 p = toCanvas(x, y);
        return host_.down(p.x, p.y);
    }
    void touchMove(int x, int y) override {
        const engine::Vec2 p = toCanvas(x, y);
        host_.move(p.x, p.y);
    }
    void touchUp() override { host_.up(); }
    void control(WindowControl which) override;
    void toggleBackground() override { setBackground(!host_.inBackground()); }
    void setBackground(bool background) override {
        if (background)
            host_.background();
        else
            host_.foreground();
    }
    void toggleFullscreen() override {
        const Uint32 flags = SDL_GetWindowFlags(window_);
        if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            SDL_SetWindowFullscreen(window_, 0);
            // Leaving full screen restores the window's size from before it, not its maximised state.
            if (maximisedBeforeFullscreen_) SDL_MaximizeWindow(window_);
        } else {
            maximisedBeforeFullscreen_ = (flags & SDL_WINDOW_MAXIMIZED) != 0;
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    }

private:
    engine::Vec2 toCanvas(int px, int py) const {
        const float scale = view_ ? view_->getScaleX() : 1.f;
        const engine::Vec2 o = view_ ? view_->getVisibleOrigin() : engine::Vec2{};
        return {float(px) / scale + o.x, (float(frameH_) - float(py - frameTop_)) / scale + o.y};
    }

    AppHost& host_;
    SDL_Window* window_;
    int frameH_;
    int frameTop_; // the bar above the frame, on a screen taller than it
    const engine::GLView* view_ = nullptr;
    bool maximisedBeforeFullscreen_ = false;
};

/// A key is a finger on the control: a tap at its centre, wherever the layout put it. Nothing
/// happens while the control is not on screen (during the quiz).
void HostActions::control(WindowControl which) {
    SceneMain* layer = host_.mainScene();
    if (!layer) return;
    engine::Node* target = nullptr;
    switch (which) {
    case WindowControl::Power:
        target = layer->powerButton;
        break;
    case WindowControl::LightSide:
        target = layer->lightSideButton;
        break;
    case WindowControl::DarkSide:
        target = layer->darkSideButton;
        break;
    case WindowControl::Duel:
        target = layer->duelButton;
        break;
    case WindowControl::Settings:
        // The same key closes the panel it opened, as the finger would with the panel's button.
        if (layer->settingsPanel && layer->settingsPanel->isVisibleInTree())
            target = layer->settingsPanel->closeButton;
        else
            target = layer->settingsButton;
        break;
    }
    if (target && target->isVisibleInTree()) host_.tapCentre(*target);
}

void setIcon(SDL_Window* window, const std::string& resRoot) {
    const std::string path = resRoot + "/icon.png";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return;
    engine::Texture2D* image = engine::Texture2D::createWithFile(path);
    if (!image) return;
    image->retain();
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

/// The window manager's frame around `window` once it has said (X11 says it some time after the
/// window is mapped); none when it does not say within a moment.
WindowBorders awaitBorders(SDL_Window* window) {
    WindowBorders b;
    const Uint32 until = SDL_GetTicks() + kBordersWaitMs;
    do {
        SDL_PumpEvents();
        if (SDL_GetWindowBordersSize(window, &b.top, &b.left, &b.bottom, &b.right) != 0) return {};
        if (b.top > 0 || b.left > 0 || b.bottom > 0 || b.right > 0) return b;
        SDL_Delay(10);
    } while (!SDL_TICKS_PASSED(SDL_GetTicks(), until));
    return {};
}

} // namespace

const char* windowKeysText() {
    return kWindowKeys;
}

void fitWindow(int w, int h, int maxW, int maxH, int& outW, int& outH) {
    outW = w;
    outH = h;
    if (maxW <= 0 || maxH <= 0 || (w <= maxW && h <= maxH)) return;
    const double scale = std::min(double(maxW) / w, double(maxH) / h);
    outW = std::max(1, int(std::floor(w * scale)));
    outH = std::max(1, int(std::floor(h * scale)));
}

WindowRect placeWindow(int w, int h, const WindowRect& usable, const WindowBorders& borders) {
    WindowRect r{usable.x, usable.y, w, h};
    if (usable.w <= 0 || usable.h <= 0) return r;
    const int roomW = std::max(1, usable.w - borders.left - borders.right);
    const int roomH = std::max(1, usable.h - borders.top - borders.bottom);
    fitWindow(w, h, roomW, roomH, r.w, r.h);
    r.x = usable.x + borders.left + std::max(0, (roomW - r.w) / 2);
    r.y = usable.y + borders.top + std::max(0, (roomH - r.h) / 2);
    return r;
}

void minimumWindowSize(int w, int h, int openW, int openH, int& minW, int& minH) {
    constexpr double kShorterSide = 180;
    const double scale = std::min(1.0, kShorterSide / std::max(1, std::min(w, h)));
    minW = std::min(openW, std::max(1, int(std::lround(w * scale))));
    minH = std::min(openH, std::max(1, int(std::lround(h * scale))));
}

bool displayAvailable(std::string& reason) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reason = SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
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
    SDL_Rect bounds{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) bounds = {0, 0, 0, 0};
    const WindowRect usable{bounds.x, bounds.y, bounds.w, bounds.h};
    const WindowRect place = placeWindow(settings.width, settings.height, usable, {});
    const bool known = usable.w > 0 && usable.h > 0;
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const int x = known ? place.x : int(SDL_WINDOWPOS_CENTERED);
    const int y = known ? place.y : int(SDL_WINDOWPOS_CENTERED);
    SDL_Window* window = SDL_CreateWindow("Glowpike", x, y, place.w, place.h, flags);
    if (!window) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    settings_ = settings;
    usable_ = usable;
    window_ = window;
    return true;
}

void DesktopWindow::fitFrame() {
    auto* window = static_cast<SDL_Window*>(window_);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    // Only a window near the area's size needs its frame measured: the usual one opens at once.
    if (usable_.w > 0 && usable_.h > 0 && !settings_.fullscreen &&
        (w + kBorderAllowance > usable_.w || h + kBorderAllowance > usable_.h)) {
        const WindowRect inside =
            placeWindow(settings_.width, settings_.height, usable_, awaitBorders(window));
        if (inside.w != w || inside.h != h) SDL_SetWindowSize(window, inside.w, inside.h);
        SDL_SetWindowPosition(window, inside.x, inside.y);
        w = inside.w;
        h = inside.h;
    }
    int minW = 0, minH = 0;
    minimumWindowSize(settings_.width, settings_.height, w, h, minW, minH);
    SDL_SetWindowMinimumSize(window, minW, minH);
}

DesktopWindow::~DesktopWindow() {
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
}

void DesktopWindow::run(AppHost& host) {
    auto* window = static_cast<SDL_Window*>(window_);
    setIcon(window, host.config().resRoot);
    auto renderer = engine::SdlRenderer::createForWindow(window, true);
    if (!renderer) return;
    // Making the renderer may make the X window anew, without the place and hints of the old one.
    fitFrame();
    engine::SdlRenderer* screen = renderer.get();
    // The renderer draws the phone's screen at whatever size the window has, keeping its aspect,
    // at the drawable's full pixel density, and maps the mouse back into it. The app's frame is
    // the screen's play area, between bars on a screen taller than that (as on the web).
    const int frameW = host.config().width, frameH = host.config().height;
    const PixelRect area = playArea(settings_.width, settings_.height);
    const bool framed = area.w == frameW && area.h == frameH;
    const int screenW = framed ? settings_.width : frameW, screenH = framed ? settings_.height : frameH;
    const int frameTop = framed ? area.y : 0;
    SDL_RenderSetLogicalSize(screen->getSdlRenderer(), screenW, screenH);
    host.setRenderer(std::move(renderer));
    host.launch();

    auto* director = engine::Director::getInstance();
    const engine::GLView* view = director->getOpenGLView();
    engine::AffineTransform toFrame = canvasToFrame(view, frameH);
    toFrame.ty += float(frameTop);
    FramePresenter presenter(*screen, toFrame);
    presenter.setBars({0, frameTop, frameW, frameH}, screenW, screenH);
    HostActions actions(host, window, frameH, frameTop);
    WindowInput input(actions, frameH);
    FramePacer pacer(double(director->getAnimationInterval()));

    TextOverlay help(view, 200, &layOutHelp);
    TextOverlay backgroundSign(view, 215, &layOutBackgroundSign);
    NoticeBar notice(view); // when changes are not being kept
    enum : uint64_t { kNone, kHelp, kBackground };
    uint64_t shown = kNone;
    const std::function<void(engine::SdlRenderer&)> drawOverlays = [&](engine::SdlRenderer& r) {
        notice.draw(r, toFrame, frameW);
        if (shown == kHelp) help.draw(r, toFrame, frameW, frameH);
        if (shown == kBackground) backgroundSign.draw(r, toFrame, frameW, frameH);
    };

    while (true) {
        for (SDL_Event e; !input.quit() && SDL_PollEvent(&e);)
            input.handle(e);
        if (input.quit()) break;

        // The phone's samples go on in the background too; the app just does not hear them.
        const Shaker::Sample a = input.nextSample();
        if (!host.inBackground()) {
            host.accel(a.x, a.y, a.z);
            host.frame();
        }
        // The help asked for shows over the sign.
        shown = input.helpShown() ? kHelp : host.inBackground() ? kBackground : kNone;
        const uint64_t overlays = uint64_t(notice.update()) << 2 | shown;
        const auto device = JavaHost::deviceState();
        presenter.present({pacer.now(), device.torchOn, device.vibrations, host.inputs()}, input.takeRedraw(),
                          overlays, drawOverlays);
        pacer.wait();
    }
}
