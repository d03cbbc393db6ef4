#pragma once

#include "PlayArea.h"

#include <engine/core/Types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct SDL_Rect;
struct SDL_Texture;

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
        /// How many inputs the app has had so far (HostSession::inputs): the bars read the edges
        /// in the frames after each.
        uint64_t inputs = 0;
    };
    /// What a host draws over the picture (help, notices), after the torch's lamp.
    using DrawOverlays = std::function<void(engine::SdlRenderer&)>;

    /// With `skipUnchanged`, a frame that would show what the last one showed is not drawn (it
    /// costs a walk of the scene to know it).
    FramePresenter(engine::SdlRenderer& screen, const engine::AffineTransform& toFrame,
                   bool skipUnchanged = true);
    ~FramePresenter();
    FramePresenter(const FramePresenter&) = delete;
    FramePresenter& operator=(const FramePresenter&) = delete;

    /// The canvas's new place in the frame (the frame was resized).
    void setToFrame(const engine::AffineTransform& toFrame) { toFrame_ = toFrame; }

    /// Presents the frame unless it would be the same as the last one; `force` presents it anyway
    /// (the window lost its picture). `overlays` tells what `drawOverlays` draws: it differs
    /// whenever that picture does, and 0 draws nothing. True when a frame was presented.
    bool present(const Device& device, bool force, uint64_t overlays, const DrawOverlays& drawOverlays);

    /// A screen taller than the play area: the scene goes into `area` of a `screenW` x `screenH`
    /// screen (the renderer's logical pixels; the host gives the transform to the area), and every
    /// frame presented draws the bars above and below it, each the area's own edge row (barRow)
    /// stretched across it. The rows are read in the frames after the launch and each input
    /// (edgesReadAt), and once more when the picture stops changing (a presenter that skips
    /// unchanged frames draws that frame again); before the first read the bars are black. An
    /// area that is the whole screen has no bars and nothing is read.
    void setBars(const PixelRect& area, int screenW, int screenH);
    /// For a host that shows the bars itself (the web page): from here on, while `on`, edgesDue()
    /// says after each frame whether its edges are to be read now: in the frames edgesReadAt names
    /// (the first after the launch always), and then only where what is drawn over the top or
    /// bottom row differs from what was drawn at the last read (engine::EdgeRowsSignature).
    void watchEdges(bool on) { watchEdges_ = on; }
    /// The frame just presented is one whose edges the bars want (see watchEdges).
    bool edgesDue() const { return edgesDue_; }

    /// A picture's top and bottom rows as the bars show them (RGBA, left to right, their specks
    /// taken out: barRow) and the rows' mean colours as drawn (0xRRGGBB).
    struct Edges {
        std::vector<uint8_t> topRow;
        std::vector<uint8_t> bottomRow;
        uint32_t top = 0;
        uint32_t bottom = 0;
    };
    /// The edges of rows `top` and `bottom` as drawn (RGBA, `width` pixels each).
    static Edges edgesOf(const uint8_t* top, const uint8_t* bottom, int width);
    /// The edges of `within` (the renderer's output pixels, the whole output when null) as drawn
    /// so far. A read waits for the frame to be drawn: a host asks only now and then.
    static Edges readEdges(engine::SdlRenderer& screen, const SDL_Rect* within = nullptr);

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
    /// The bars this presenter draws, if any, and the texture of their rows (row 0 the top's).
    std::optional<PixelRect> area_;
    int screenW_ = 0, screenH_ = 0;
    SDL_Texture* barRows_ = nullptr;
    int barWidth_ = 0;
    bool barsBehind_ = false; // a frame was drawn since the bars' rows were read
    bool watchEdges_ = false;
    bool edgesDue_ = false;
    bool edgesRead_ = false;          // a frame's edges were due (see watchEdges)
    uint64_t edgesReadSignature_ = 0; // what was drawn over the edge rows in that frame
    bool countingInputs_ = false;
    uint64_t seenInputs_ = 0;
    uint64_t sinceInput_ = 0;

    /// Reads the area's edges into the bars' texture.
    void takeBarRows();
    /// The bars around the area, from the texture (black before the first read).
    void drawBars();
    /// What is drawn over the edge rows differs from the last frame whose edges were due; that
    /// frame becomes this one.
    bool edgesChanged(const engine::AffineTransform& canvas, bool torchOn);
};
