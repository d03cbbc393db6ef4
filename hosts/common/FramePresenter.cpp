#include "FramePresenter.h"

#include <engine/core/GLView.h>
#include <engine/platform/DrawSignature.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/Node.h>

#include <SDL.h>

#include <cmath>
#include <vector>

namespace {
/// How long one vibration shakes the picture, how fast (radians a second) and how far (pixels).
constexpr double kShakeSeconds = 0.15;
constexpr double kShakeSpeed = 90.0;
constexpr double kShakePixels = 6.0;
} // namespace

engine::AffineTransform canvasToFrame(const engine::GLView* view, int frameHeight) {
    const float scale = view ? view->getScaleX() : 1.f;
    const engine::Vec2 origin = view ? view->getVisibleOrigin() : engine::Vec2{};
    return {scale, 0.f, 0.f, -scale, -origin.x * scale, float(frameHeight) + origin.y * scale};
}

FramePresenter::FramePresenter(engine::SdlRenderer& screen, const engine::AffineTransform& toFrame,
                               bool skipUnchanged)
    : screen_(screen), toFrame_(toFrame), skipUnchanged_(skipUnchanged) {}

bool FramePresenter::present(const Device& device, bool force, uint64_t overlays,
                             const DrawOverlays& drawOverlays) {
    // A vibration from before the first frame (during the launch) is over by now.
    if (!seenAny_) seenVibrations_ = device.vibrations;
    seenAny_ = true;
    if (device.vibrations != seenVibrations_) {
        seenVibrations_ = device.vibrations;
        shakeUntil_ = device.now + kShakeSeconds;
    }
    engine::AffineTransform canvas = toFrame_;
    if (device.now < shakeUntil_) canvas.tx += float(std::sin(device.now * kShakeSpeed) * kShakePixels);

    engine::Director* director = engine::Director::getInstance();
    if (skipUnchanged_) {
        engine::DrawSignature signature(screen_.getPixelsWide(), screen_.getPixelsHigh());
        if (engine::Scene* scene = director->getRunningScene()) scene->visit(signature, canvas, 255);
        signature.add(device.torchOn ? 1u : 0u);
        signature.add(overlays);
        if (!force && signature.value() == presented_) return false;
        presented_ = signature.value();
    }

    engine::beginCanvasFrame(screen_, {0, 0, 0, 255}); // the art-to-screen ratio for this frame
    if (engine::Scene* scene = director->getRunningScene()) scene->visit(screen_, canvas, 255);
    if (readEdges_) {
        readEdges_ = false;
        edges_ = readEdges(screen_);
    }
    if (device.torchOn) drawTorchLamp(screen_);
    if (overlays && drawOverlays) drawOverlays(screen_);
    screen_.endFrame();
    return true;
}

FramePresenter::Edges FramePresenter::readEdges(engine::SdlRenderer& screen) {
    Edges edges;
    const int w = screen.getPixelsWide(), h = screen.getPixelsHigh();
    if (w <= 0 || h <= 0) return edges;
    const auto read = [&](int y, std::vector<uint8_t>& row) -> uint32_t {
        row.assign(std::size_t(w) * 4, 0);
        SDL_Rect line{0, y, w, 1};
        if (SDL_RenderReadPixels(screen.getSdlRenderer(), &line, SDL_PIXELFORMAT_RGBA32, row.data(), w * 4) !=
            0)
            return 0;
        uint64_t sum[3] = {0, 0, 0};
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += row[std::size_t(x) * 4 + std::size_t(c)];
        const auto mean = [&](int c) { return uint32_t((sum[c] + uint64_t(w) / 2) / uint64_t(w)); };
        return mean(0) << 16 | mean(1) << 8 | mean(2);
    };
    edges.top = read(0, edges.topRow);
    edges.bottom = read(h - 1, edges.bottomRow);
    return edges;
}

void FramePresenter::drawTorchLamp(engine::SdlRenderer& screen) {
    SDL_Renderer* sdl = screen.getSdlRenderer();
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
    for (int r = 18; r > 0; r -= 3) {
        SDL_SetRenderDrawColor(sdl, 255, 244, 200, Uint8(255 - r * 10));
        SDL_Rect lamp{14 + (18 - r), 14 + (18 - r), r * 2, r * 2};
        SDL_RenderFillRect(sdl, &lamp);
    }
}
