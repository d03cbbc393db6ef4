#include "DesktopWindow.h"

#include "AppHost.h"
#include "JavaHost.h"

#include <engine/core/Director.h>
#include <engine/core/EventDispatcher.h>
#include <engine/core/GLView.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Node.h>
#include <engine/servers/DrawSignature.h>

#include <SDL.h>

#include <cmath>
#include <cstring>

namespace {

constexpr double kShakeSeconds = 0.15;

/// A steady phone lying still: gravity on z, plus the jolt the keys or the mouse ask for.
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

} // namespace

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

bool DesktopWindow::open(int width, int height, std::string& error) {
    if (!displayAvailable(error)) return false;
    SDL_Window* w = SDL_CreateWindow("Glowpike", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                     height, SDL_WINDOW_SHOWN);
    if (!w) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    window_ = w;
    return true;
}

DesktopWindow::~DesktopWindow() {
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
}

void DesktopWindow::run(AppHost& host) {
    auto* window = static_cast<SDL_Window*>(window_);
    auto renderer = engine::SdlRenderer::createForWindow(window, true);
    if (!renderer) return;
    engine::SdlRenderer* screen = renderer.get();
    host.setRenderer(std::move(renderer));
    host.launch();

    auto* director = engine::Director::getInstance();
    auto* view = director->getOpenGLView();
    const float scale = view ? view->getScaleX() : 1.f;
    const float frameH = view ? view->getFrameSize().height : 720.f;
    auto toCanvas = [&](int px, int py) {
        const engine::Vec2 o = view ? view->getVisibleOrigin() : engine::Vec2{};
        return engine::Vec2{float(px) / scale + o.x, (frameH - float(py)) / scale + o.y};
    };

    Shaker shaker;
    bool leftDown = false;
    bool rightDown = false;
    int lastMx = 0, lastMy = 0;
    uint64_t seenVibrations = JavaHost::deviceState().vibrations;
    double shakeUntil = -1;
    const double interval = double(director->getAnimationInterval());
    Uint64 next = SDL_GetPerformanceCounter();
    const double ticksPerSecond = double(SDL_GetPerformanceFrequency());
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
    bool redraw = true;

    for (bool quit = false; !quit;) {
        for (SDL_Event e; SDL_PollEvent(&e);) {
            switch (e.type) {
            case SDL_QUIT:
                quit = true;
                break;
            case SDL_KEYDOWN:
                if (e.key.repeat) break;
                switch (e.key.keysym.sym) {
                case SDLK_ESCAPE:
                    quit = true;
                    break;
                case SDLK_SPACE:
                    shaker.jolt(0.6, 0.1);
                    break;
                case SDLK_RETURN:
                    shaker.jolt(1.6, 0.4);
                    break;
                case SDLK_b:
                    if (host.inBackground())
                        host.foreground();
                    else
                        host.background();
                    break;
                default:
                    break;
                }
                break;
            case SDL_WINDOWEVENT:
                redraw = true; // exposed, resized, shown again: the window needs its picture
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) host.background();
                if (e.window.event == SDL_WINDOWEVENT_RESTORED) host.foreground();
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    leftDown = true;
                    const auto p = toCanvas(e.button.x, e.button.y);
                    host.down(p.x, p.y);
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
                    // The mouse's speed in window heights per frame, as the phone's jolt in g.
                    const double dx = double(e.motion.x - lastMx) / double(frameH) * 20.0;
                    const double dy = double(lastMy - e.motion.y) / double(frameH) * 20.0;
                    lastMx = e.motion.x;
                    lastMy = e.motion.y;
                    shaker.jolt(dx, dy);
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

        if (!host.inBackground()) {
            const engine::Acceleration a = shaker.next();
            host.accel(a.x, a.y, a.z);
            host.frame();
        }

        const auto device = JavaHost::deviceState();
        const double now = double(SDL_GetPerformanceCounter()) / ticksPerSecond;
        if (device.vibrations != seenVibrations) {
            seenVibrations = device.vibrations;
            shakeUntil = now + kShakeSeconds;
        }
        engine::AffineTransform canvas = screen->canvasToPixels(view);
        if (now < shakeUntil) canvas.tx += float(std::sin(now * 90.0) * 6.0);
        engine::DrawSignature signature(screen->getPixelsWide(), screen->getPixelsHigh());
        if (engine::Scene* scene = director->getRunningScene()) scene->visit(signature, canvas, 255);
        signature.add(device.torchOn ? 1u : 0u);
        if (!redraw && signature.value() == presented) {
            pace();
            continue;
        }
        redraw = false;
        presented = signature.value();
        screen->beginFrame({0, 0, 0, 255});
        if (engine::Scene* scene = director->getRunningScene()) scene->visit(*screen, canvas, 255);
        SDL_Renderer* sdl = screen->getSdlRenderer();
        if (device.torchOn) {
            // The torch: a warm lamp in the top-left corner.
            SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
            for (int r = 18; r > 0; r -= 3) {
                SDL_SetRenderDrawColor(sdl, 255, 244, 200, Uint8(255 - r * 10));
                SDL_Rect lamp{14 + (18 - r), 14 + (18 - r), r * 2, r * 2};
                SDL_RenderFillRect(sdl, &lamp);
            }
        }
        screen->endFrame();

        pace();
    }
}
