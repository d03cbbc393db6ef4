#pragma once

#include <engine/core/Types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace engine {
class GLView;
class SdlRenderer;
} // namespace engine

/// From the design canvas to the frame's pixels (y down), for a frame `frameHeight` pixels high.
engine::AffineTransform canvasToFrame(const engine::GLView* view, int frameHeight);

/// Draws the running scene into a host's renderer as the phone shows it: the torch as a lamp in
/// the corner, each vibration as a short shake of the picture, then what the host lays over it.
/// A host that asks for it is spared frames that would show what the last one showed.
///
///     FramePresenter presenter(*screen, canvasToFrame(view, frameHeight));
///     presenter.present({now, device.torchOn, device.vibrations}, redraw, 0, {});
class FramePresenter {
public:
    /// What the phone shows beside the scene, at `now` seconds on a steady clock.
    struct Device {
        double now = 0;
        /// The torch is lit where the host has none: the lamp shows it.
        bool torchOn = false;
        /// How many vibrations have started so far: each new one shakes the picture.
        uint64_t vibrations = 0;
    };
    /// What a host draws over the picture (help, notices), after the torch's lamp.
    using DrawOverlays = std::function<void(engine::SdlRenderer&)>;

    /// With `skipUnchanged`, a frame that would show what the last one showed is not drawn (it
    /// costs a walk of the scene to know it).
    FramePresenter(engine::SdlRenderer& screen, const engine::AffineTransform& toFrame,
                   bool skipUnchanged = true);

    /// The canvas's new place in the frame (the frame was resized).
    void setToFrame(const engine::AffineTransform& toFrame) { toFrame_ = toFrame; }

    /// Presents the frame unless it would be the same as the last one; `force` presents it anyway
    /// (the window lost its picture). `overlays` tells what `drawOverlays` draws: it differs
    /// whenever that picture does, and 0 draws nothing. True when a frame was presented.
    bool present(const Device& device, bool force, uint64_t overlays, const DrawOverlays& drawOverlays);

    /// A frame's top and bottom rows (RGBA, left to right) and their mean colours (0xRRGGBB):
    /// what bars above and below the play area show, so that the picture goes on into them.
    struct Edges {
        std::vector<uint8_t> topRow;
        std::vector<uint8_t> bottomRow;
        uint32_t top = 0;
        uint32_t bottom = 0;
    };
    /// Reads the edges of the next frame presented, before the host's overlays (a read waits for
    /// the frame to be drawn, so a host asks only now and then).
    void readEdgesNext() { readEdges_ = true; }
    /// The edges read since the last call, if any.
    std::optional<Edges> takeEdges() {
        std::optional<Edges> e = edges_;
        edges_.reset();
        return e;
    }
    /// The screen's top and bottom rows as drawn so far.
    static Edges readEdges(engine::SdlRenderer& screen);

    /// The hosts' stand-in for a camera torch they cannot light: a warm lamp in the frame's
    /// top-left corner, drawn over it.
    static void drawTorchLamp(engine::SdlRenderer& screen);

private:
    engine::SdlRenderer& screen_;
    engine::AffineTransform toFrame_;
    bool skipUnchanged_;
    uint64_t seenVibrations_ = 0;
    bool seenAny_ = false;
    double shakeUntil_ = -1;
    uint64_t presented_ = 0;
    bool readEdges_ = false;
    std::optional<Edges> edges_;
};
