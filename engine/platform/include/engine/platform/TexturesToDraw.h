#pragma once

#include "engine/servers/Renderer.h"

#include <vector>

namespace engine {

/// A renderer that draws nothing and lists the textures a visit would draw, each once, in the
/// order first drawn: what a frame of the scene is about to upload, to bring forward (see
/// SdlRenderer::prepare). The list is the scene's, valid while the scene is as it was visited.
///
///     TexturesToDraw toDraw(screen.getPixelsWide(), screen.getPixelsHigh());
///     scene.visit(toDraw, beginCanvasFrame(toDraw, {0, 0, 0, 255}), 255);
///     screen.setArtRatio(toDraw.getArtRatio());
///     for (Texture* t : toDraw.textures()) screen.prepare(*t, 2.0);
class TexturesToDraw : public Renderer {
public:
    TexturesToDraw(int width, int height) : width_(width), height_(height) {}

    int getPixelsWide() const override { return width_; }
    int getPixelsHigh() const override { return height_; }
    void beginFrame(Color4B) override { textures_.clear(); }
    void endFrame() override {}
    void drawTexturedQuad(Texture& texture, const Rect& texRectInPixels, bool rotated, const Rect& localRect,
                          const AffineTransform& toWorld, Color4B color) override;
    void drawSolidRect(const Rect&, const AffineTransform&, Color4B) override {}

    const std::vector<Texture*>& textures() const { return textures_; }

private:
    int width_, height_;
    std::vector<Texture*> textures_;
};

} // namespace engine
