/*
 * Draws the running scene once per call, or skips the drawing when a signature of what would be
 * drawn equals the last one. Each call first updates the shake and the count of frames since the
 * last input, since both affect what is drawn or read. The bars' rows are read after the scene is
 * drawn but before the lamp and the overlays, so neither of these gets into the bars. Hosts that
 * show the bars themselves learn from edgesDue, set after the frame has ended, whether to read the
 * edges.
 */
#include "FramePresenter.h"

#include "BarRow.h"

#include <engine/core/GLView.h>
#include <engine/platform/DrawSignature.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/Node.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
/// How long one vibration shakes the picture, how fast (radians a second) and how far (pixels).
constexpr double kShakeSeconds = 0.15;
// At 90 radians a second the picture swings about 14 times a second, so roughly twice in one
// shake.
constexpr double kShakeSpeed = 90.0;
constexpr double kShakePixels = 6.0;
} // namespace

engine::AffineTransform canvasToFrame(const engine::GLView* view, int frameHeight) {
    const float scale = view ? view->getScaleX() : 1.f;
    const engine::Vec2 origin = view ? view->getVisibleOrigin() : engine::Vec2{};
    // The canvas's y runs up and the frame's down, hence the negative scale. With scale 2, a
    // visible origin at y = 10 and a frame 800 high, canvas y = 10 lands on 800 and y = 410 on 0.
    return {scale, 0.f, 0.f, -scale, -origin.x * scale, float(frameHeight) + origin.y * scale};
}

FramePresenter::FramePresenter(engine::SdlRenderer& screen, const engine::AffineTransform& toFrame,
                               bool skipUnchanged)
    : screen_(screen), toFrame_(toFrame), skipUnchanged_(skipUnchanged) {}

FramePresenter::~FramePresenter() {
    // The texture belongs to the screen's renderer, so the presenter must be destroyed before the
    // screen.
    if (barRows_) SDL_DestroyTexture(barRows_);
}

void FramePresenter::setBars(const PixelRect& area, int screenW, int screenH) {
    screenW_ = screenW;
    screenH_ = screenH;
    // An empty area_ is what turns the bars off in present.
    if (area == PixelRect{0, 0, screenW, screenH})
        area_.reset();
    else
        area_ = area;
}

bool FramePresenter::present(const Device& device, bool force, uint64_t overlays,
                             const DrawOverlays& drawOverlays) {
    // A vibration from before the first frame (during the launch) is over by now.
    if (!seenAny_) seenVibrations_ = device.vibrations;
    seenAny_ = true;
    // Several vibrations since the last call make one shake; a new one during a shake extends it.
    if (device.vibrations != seenVibrations_) {
        seenVibrations_ = device.vibrations;
        shakeUntil_ = device.now + kShakeSeconds;
    }
    // Frames drawn since the last input, the launch's first frame being the 0th.
    if (!countingInputs_ || device.inputs != seenInputs_) {
        countingInputs_ = true;
        seenInputs_ = device.inputs;
        sinceInput_ = 0;
    }
    edgesDue_ = false;
    engine::AffineTransform canvas = toFrame_;
    // The shifted transform also enters the signature, so shaken frames count as changed, and so
    // does the first frame at rest after them.
    if (device.now < shakeUntil_) canvas.tx += float(std::sin(device.now * kShakeSpeed) * kShakePixels);

    engine::Director* director = engine::Director::getInstance();
    bool settledRead = false;
    if (skipUnchanged_) {
        engine::DrawSignature signature(screen_.getPixelsWide(), screen_.getPixelsHigh());
        if (engine::Scene* scene = director->getRunningScene()) scene->visit(signature, canvas, 255);
        // The torch and the overlays are not part of the scene, so the walk above misses them;
        // without these two a change in either could be skipped.
        signature.add(device.torchOn ? 1u : 0u);
        signature.add(overlays);
        // A picture that has stopped changing is drawn once more for the bars to take its edges.
        const bool settled = signature.value() == presented_;
        // True at most once per settled picture: the redraw reads the rows and clears barsBehind_,
        // so the next unchanged frame is skipped.
        settledRead = settled && area_ && barsBehind_;
        if (!force && settled && !settledRead) return false;
        presented_ = signature.value();
    }
    // The count moves on only for frames that are drawn while the bars or a watching host want
    // edges. It stands left of the || so that a settled read cannot keep it from advancing.
    const bool edgesWanted = (area_ || watchEdges_) && (edgesReadAt(sinceInput_++) || settledRead);

    engine::beginCanvasFrame(screen_, {0, 0, 0, 255}); // the art-to-screen ratio for this frame
    if (engine::Scene* scene = director->getRunningScene()) scene->visit(screen_, canvas, 255);
    if (area_) {
        // The read comes before drawBars so that the bars show this frame's rows, not those of an
        // earlier one.
        if (edgesWanted) takeBarRows();
        barsBehind_ = !edgesWanted;
        drawBars();
    }
    if (device.torchOn) drawTorchLamp(screen_);
    if (overlays && drawOverlays) drawOverlays(screen_);
    screen_.endFrame();
    // edgesChanged stands last because it stores the signature it compares: it must run only in
    // frames whose edges are wanted, or a change could be used up without a read.
    edgesDue_ = edgesWanted && watchEdges_ && edgesChanged(canvas, device.torchOn);
    return true;
}

bool FramePresenter::edgesChanged(const engine::AffineTransform& canvas, bool torchOn) {
    // Visited after the frame is drawn, so that a picture whose new upload went in place during
    // it counts as what it now shows.
    engine::EdgeRowsSignature signature(screen_.getPixelsWide(), screen_.getPixelsHigh());
    if (engine::Scene* scene = engine::Director::getInstance()->getRunningScene())
        scene->visit(signature, canvas, 255);
    signature.add(torchOn ? 1u : 0u);
    // The first call returns true whatever the signature, as there is nothing yet to compare with.
    if (edgesRead_ && signature.value() == edgesReadSignature_) return false;
    edgesRead_ = true;
    edgesReadSignature_ = signature.value();
    return true;
}

void FramePresenter::takeBarRows() {
    SDL_Renderer* sdl = screen_.getSdlRenderer();
    // The area in the output's pixels: the renderer may scale a logical screen onto a larger one.
    float sx = 1.f, sy = 1.f;
    SDL_RenderGetScale(sdl, &sx, &sy);
    SDL_Rect view{0, 0, 0, 0};
    SDL_RenderGetViewport(sdl, &view);
    const PixelRect& a = *area_;
    // Both ends are scaled and rounded, and the size is their difference, so the rectangle keeps
    // to the area's real edges. At scale 1.5 an area from y = 101 to 401 becomes 152 to 602, 450
    // pixels high.
    const int x0 = int(std::lround(float(view.x + a.x) * sx)),
              y0 = int(std::lround(float(view.y + a.y) * sy));
    const int x1 = int(std::lround(float(view.x + a.x + a.w) * sx));
    const int y1 = int(std::lround(float(view.y + a.y + a.h) * sy));
    const SDL_Rect within{x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
    const Edges edges = readEdges(screen_, &within);
    const int width = int(edges.topRow.size() / 4);
    if (width <= 0) return;
    // The texture is made anew only when the row's width changes. If that fails, barRows_ is null
    // and barWidth_ 0: the bars are drawn black and the next read tries again.
    if (!barRows_ || barWidth_ != width) {
        if (barRows_) SDL_DestroyTexture(barRows_);
        barRows_ = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width, 2);
        barWidth_ = barRows_ ? width : 0;
        if (!barRows_) return;
        // Each bar is one row drawn down it: no filtering across the two rows.
        SDL_SetTextureScaleMode(barRows_, SDL_ScaleModeNearest);
        // The bars replace what the scene drew outside the area instead of mixing with it.
        SDL_SetTextureBlendMode(barRows_, SDL_BLENDMODE_NONE);
    }
    const SDL_Rect topRow{0, 0, width, 1}, bottomRow{0, 1, width, 1};
    SDL_UpdateTexture(barRows_, &topRow, edges.topRow.data(), width * 4);
    SDL_UpdateTexture(barRows_, &bottomRow, edges.bottomRow.data(), width * 4);
}

void FramePresenter::drawBars() {
    SDL_Renderer* sdl = screen_.getSdlRenderer();
    const PixelRect& a = *area_;
    // On a screen 2400 high with an area 1920 high at y = 240, the bars cover 0 to 240 and 2160 to
    // 2400.
    const SDL_Rect bars[2] = {{0, 0, screenW_, a.y}, {0, a.y + a.h, screenW_, screenH_ - a.y - a.h}};
    for (int i = 0; i < 2; ++i) {
        if (bars[i].h <= 0) continue;
        if (barRows_) {
            // Row i of the texture belongs to bar i: 0 above the area, 1 below it. The copy
            // stretches it to the screen's width and the bar's height.
            const SDL_Rect row{0, i, barWidth_, 1};
            SDL_RenderCopy(sdl, barRows_, &row, &bars[i]);
        } else {
            SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
            SDL_RenderFillRect(sdl, &bars[i]);
            // Blending is the mode SdlRenderer sets when it is created, so it is put back for
            // later drawing.
            SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
        }
    }
}

FramePresenter::Edges FramePresenter::edgesOf(const uint8_t* top, const uint8_t* bottom, int width) {
    Edges edges;
    if (width <= 0) return edges;
    const std::size_t bytes = std::size_t(width) * 4;
    // The means come from the raw rows, so a speck that the median removes from the bar still
    // counts in its colour.
    const std::vector<uint8_t> rawTop(top, top + bytes), rawBottom(bottom, bottom + bytes);
    edges.topRow = barRow(top, width);
    edges.bottomRow = barRow(bottom, width);
    edges.top = meanColour(rawTop);
    edges.bottom = meanColour(rawBottom);
    return edges;
}

FramePresenter::Edges FramePresenter::readEdges(engine::SdlRenderer& screen, const SDL_Rect* within) {
    const SDL_Rect whole{0, 0, screen.getPixelsWide(), screen.getPixelsHigh()};
    const SDL_Rect r = within ? *within : whole;
    if (r.w <= 0 || r.h <= 0) return {};
    std::vector<uint8_t> top(std::size_t(r.w) * 4, 0), bottom(top.size(), 0);
    SDL_Renderer* sdl = screen.getSdlRenderer();
    // In a rectangle one pixel high both lines are the same row.
    const SDL_Rect topLine{r.x, r.y, r.w, 1}, bottomLine{r.x, r.y + r.h - 1, r.w, 1};
    // A row that cannot be read stays black.
    SDL_RenderReadPixels(sdl, &topLine, SDL_PIXELFORMAT_RGBA32, top.data(), r.w * 4);
    SDL_RenderReadPixels(sdl, &bottomLine, SDL_PIXELFORMAT_RGBA32, bottom.data(), r.w * 4);
    return edgesOf(top.data(), bottom.data(), r.w);
}

void FramePresenter::drawTorchLamp(engine::SdlRenderer& screen) {
    SDL_Renderer* sdl = screen.getSdlRenderer();
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
    // Six squares shrink around the centre (32, 32), from 36 pixels wide at alpha 75 to 6 pixels
    // at alpha 225, so the lamp glows strongest in the middle.
    for (int r = 18; r > 0; r -= 3) {
        SDL_SetRenderDrawColor(sdl, 255, 244, 200, Uint8(255 - r * 10));
        SDL_Rect lamp{14 + (18 - r), 14 + (18 - r), r * 2, r * 2};
        SDL_RenderFillRect(sdl, &lamp);
    }
}
