#pragma once

#include "engine/servers/Renderer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;

namespace engine {

class HeldPicture;

/// The renderer over one SDL_Renderer, drawing either into a window or into an offscreen surface
/// with SDL's software renderer (which needs no video driver, so headless runs and tests use it).
/// Textures are uploaded the first time they are drawn and freed with the texture or the renderer.
///
///     auto renderer = SdlRenderer::createOffscreen(1080, 1920);
///     renderer->makeCurrent();
///     Director::getInstance()->runFrames(1);
///     renderer->saveScreenshot("shot.png");
class SdlRenderer : public Renderer {
public:
    /// Draws into `window`, accelerated where possible, else in software; null with one log line
    /// when SDL cannot make a renderer for it.
    static std::unique_ptr<SdlRenderer> createForWindow(SDL_Window* window, bool vsync = true);
    /// Draws into a new width x height surface; null with one log line when it cannot be made.
    static std::unique_ptr<SdlRenderer> createOffscreen(int width, int height);
    ~SdlRenderer() override;

    int getPixelsWide() const override;
    int getPixelsHigh() const override;
    void beginFrame(Color4B clear) override;
    void endFrame() override;
    void drawTexturedQuad(Texture& texture, const Rect& texRectInPixels, bool rotated, const Rect& localRect,
                          const AffineTransform& toWorld, Color4B color) override;
    void drawSolidRect(const Rect& localRect, const AffineTransform& toWorld, Color4B color) override;

    /// What the target holds now, as RGBA8 rows, top row first.
    std::vector<uint8_t> readPixels() const;
    /// One pixel of the target (x right, y down from the top left); transparent black outside it.
    Color4B readPixel(int x, int y) const;
    /// Writes what the target holds as a PNG at its size in pixels; false, with one log line and
    /// no file left behind, when the frame cannot be read back or the file cannot be written.
    bool saveScreenshot(const std::string& path) const;

    bool isOffscreen() const;
    /// The SDL renderer itself, for code that draws beside the scene.
    SDL_Renderer* getSdlRenderer() const;

    /// Puts a held picture's pixels, exactly as decoded, into `texture` (SDL_PIXELFORMAT_RGBA32, of
    /// the picture's size); false when it cannot.
    using HeldUpload = bool (*)(SDL_Texture* texture, const HeldPicture& picture);
    /// How pictures whose host keeps their pixels reach this renderer's textures (the browser host
    /// gives one). Without one, or where it fails, their pixels are decoded again into memory and
    /// uploaded from there.
    void setHeldUpload(HeldUpload upload);
    /// What became of a band of a held picture: in the texture, not ready to go yet (asked again
    /// in the next frame), or never going (the picture is then uploaded whole).
    enum class Band { uploaded, notYet, failed };
    /// Puts rows [firstRow, firstRow + rows) of a held picture, exactly as decoded, into the same
    /// rows of `texture` (of the picture's size).
    using HeldBand = Band (*)(SDL_Texture* texture, const HeldPicture& picture, int firstRow, int rows);
    /// A held picture that replaces one being drawn (a late file over its early copy) goes up in
    /// bands of about `pixels` pixels (whole rows), as many a frame as `budgetMs` allows (one at
    /// least), into a texture of its own that is drawn once it is whole; the old upload is drawn
    /// until then. Without it, or where a band fails, the new picture is uploaded whole at its next
    /// draw.
    void setHeldBands(HeldBand band, int pixels, double budgetMs);

    /// Brings forward the upload a draw of `texture` would make in the frames to come (stored at
    /// the art ratio set here, see setArtRatio), spending about `budgetMs` on it: a held picture at
    /// that size goes up band by band (one band a call at least) into a texture of its own, drawn
    /// once it is whole; any other picture goes up whole, as a draw would upload it. True when
    /// nothing of it is left to upload (a failure included: the draw reports it); false while
    /// bands are left, which a draw before the last one finishes in its frame.
    ///
    ///     renderer->setArtRatio(ratio);
    ///     for (Texture* t : toDraw) done = renderer->prepare(*t, 2.0) && done;
    bool prepare(Texture& texture, double budgetMs);

    struct Impl;

private:
    explicit SdlRenderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace engine
