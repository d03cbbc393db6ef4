#pragma once

#include "engine/servers/Renderer.h"

#include <cstdint>

namespace engine {

/// A renderer that draws nothing and sums up what would be drawn: every quad's texture, region,
/// placement and colour go into one 64-bit value. Two visits with equal values would have drawn
/// the same picture, so a window can skip presenting a frame in which nothing on screen changed
/// (the visit itself costs a walk of the tree, no pixels).
///
///     DrawSignature sig(renderer.getPixelsWide(), renderer.getPixelsHigh());
///     scene.visit(sig, canvas, 255);
///     if (sig.value() != last) { draw(); last = sig.value(); }
class DrawSignature : public Renderer {
public:
    DrawSignature(int width, int height);

    int getPixelsWide() const override { return width_; }
    int getPixelsHigh() const override { return height_; }
    void beginFrame(Color4B clear) override;
    void endFrame() override {}
    void drawTexturedQuad(Texture& texture, const Rect& texRectInPixels, bool rotated, const Rect& localRect,
                          const AffineTransform& toWorld, Color4B color) override;
    void drawSolidRect(const Rect& localRect, const AffineTransform& toWorld, Color4B color) override;

    /// Mixes in anything else that shows (e.g. what a window draws beside the scene).
    void add(uint64_t value);
    uint64_t value() const { return hash_; }

private:
    void mix(const void* bytes, std::size_t n);
    int width_, height_;
    uint64_t hash_;
};

/// A DrawSignature of only what is drawn over the target's top and bottom rows (each quad's bounds
/// widened by a pixel, for filtering), with the pixels each texture is drawn from
/// (Texture::drawnVersion): two visits with equal values would have drawn the same edge rows, so
/// a host that reads them back can skip a read that would find nothing new.
///
///     EdgeRowsSignature sig(renderer.getPixelsWide(), renderer.getPixelsHigh());
///     scene.visit(sig, canvas, 255);
///     if (sig.value() != lastRead) { readEdgeRows(); lastRead = sig.value(); }
class EdgeRowsSignature : public DrawSignature {
public:
    using DrawSignature::DrawSignature;

    void drawTexturedQuad(Texture& texture, const Rect& texRectInPixels, bool rotated, const Rect& localRect,
                          const AffineTransform& toWorld, Color4B color) override;
    void drawSolidRect(const Rect& localRect, const AffineTransform& toWorld, Color4B color) override;

private:
    bool reachesEdgeRows(const Rect& localRect, const AffineTransform& toWorld) const;
};

} // namespace engine
