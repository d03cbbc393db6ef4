/*
 * Draws the running scene into the frame, but only when the picture would differ from the last
 * one. present() visits the scene twice with the same canvas transform: first into a signature,
 * then, if that changed or the caller forces it, onto the screen. The torch lamp and the overlays
 * lie outside the scene, so they are added to the signature by hand.
 */
#include "FramePresenter.h"

#include <engine/core/GLView.h>
#include <engine/platform/DrawSignature.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/Node.h>

#include <cmath>

namespace {
/// How long one vibration shakes the picture.
constexpr double kShakeSeconds = 0.15;
} // namespace

// Canvas y grows upward and frame y downward, hence the minus. With scale 1.5, origin 0 and a
// frame 720 pixels high, y 0 lands on 720 and y 480 on 0.
engine::AffineTransform canvasToFrame(const engine::GLView* view, int frameHeight) {
    const float scale = view ? view->getScaleX() : 1.f;
    const engine::Vec2 origin = view ? view->getVisibleOrigin() : engine::Vec2{};
    return {scale, 0.f, 0.f, -scale, -origin.x * scale, float(frameHeight) + origin.y * scale};
}

FramePresenter::FramePresenter(engine::SdlRenderer& screen, const engine::AffineTransform& toFrame)
    : screen_(screen), toFrame_(toFrame) {}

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
    // Added to tx after scaling, so the sway is at most 6 frame pixels either way, whatever the
    // canvas scale.
    if (device.now < shakeUntil_) canvas.tx += float(std::sin(device.now * 90.0) * 6.0);

    engine::Director* director = engine::Director::getInstance();
    engine::DrawSignature signature(screen_.getPixelsWide(), screen_.getPixelsHigh());
    if (engine::Scene* scene = director->getRunningScene()) scene->visit(signature, canvas, 255);
    signature.add(device.torchOn ? 1u : 0u);
    signature.add(overlays);
    if (!force && signature.value() == presented_) return false;
    presented_ = signature.value();

    engine::beginCanvasFrame(screen_, {0, 0, 0, 255});
    if (engine::Scene* scene = director->getRunningScene()) scene->visit(screen_, canvas, 255);
    if (device.torchOn) screen_.drawTorchLamp();
    if (overlays && drawOverlays) drawOverlays(screen_);
    screen_.endFrame();
    return true;
}
