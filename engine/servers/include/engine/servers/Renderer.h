#pragma once

#include "engine/core/Types.h"

namespace engine {

class GLView;
class Texture;

/// Where nodes draw. A frame is begun, the scene visits the renderer with the transform from the
/// design canvas to the target's pixels, and the frame is ended. Every `toWorld` a node receives
/// therefore maps its content space straight to pixels (x right, y down), so nested parents,
/// rotations and negative scales all reach the quad as one affine transform. The interface knows
/// nothing of nodes: the scene layer walks its tree into it (see `renderScene`).
///
///     SdlRenderer renderer = ...;
///     renderer.makeCurrent();               // the director's frames now draw here
///     Director::getInstance()->runFrames(1);
///     renderer.saveScreenshot("frame.png");
class Renderer {
public:
    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    /// Stops being the current renderer when it is.
    virtual ~Renderer();

    /// The target's size in pixels.
    virtual int getPixelsWide() const = 0;
    virtual int getPixelsHigh() const = 0;

    /// Starts a frame by filling the target with `clear`.
    virtual void beginFrame(Color4B clear) = 0;
    /// Finishes the frame: everything drawn since beginFrame is in the target (and on screen).
    virtual void endFrame() = 0;

    /// Draws the part `texRectInPixels` of `texture` over `localRect` of a node's content space.
    /// `texRectInPixels` has the image's upright size; when `rotated` the pixels are stored turned
    /// 90 degrees clockwise, so the texture region is that size with width and height swapped.
    /// The texels are multiplied by `color` (tint and alpha), straight alpha blending.
    virtual void drawTexturedQuad(Texture& texture, const Rect& texRectInPixels, bool rotated,
                                  const Rect& localRect, const AffineTransform& toWorld, Color4B color) = 0;
    /// Fills `localRect` of a node's content space with `color` (straight alpha blending).
    virtual void drawSolidRect(const Rect& localRect, const AffineTransform& toWorld, Color4B color) = 0;

    /// Maps design-canvas coordinates (y up) to this target's pixels (y down): pixels = (design -
    /// visible origin) x view scale, flipped. Without a view the canvas is the target, 1:1.
    AffineTransform canvasToPixels(const GLView* view) const;

    /// Screen pixels per art pixel in the frames to come (see artToScreenRatio): pictures are
    /// stored at this ratio. Whoever starts a frame of the canvas sets it (the scene's
    /// beginCanvasFrame); the renderer itself knows nothing of the art.
    void setArtRatio(float ratio) { artRatio_ = ratio; }
    float getArtRatio() const { return artRatio_; }

    /// Makes this the renderer the director's frames draw into.
    void makeCurrent() { setCurrent(this); }
    /// The renderer frames draw into; null draws nothing (the core's tests need no pictures).
    static Renderer* current();
    static void setCurrent(Renderer* renderer);

private:
    float artRatio_ = 1.f;
};

} // namespace engine
