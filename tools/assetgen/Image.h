#pragma once

#include "Mask.h"
#include "Rgba.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace assetgen {

/// An integer rectangle in pixels, origin at the top left.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// An RGBA picture in floating point with premultiplied alpha, so that layers of glow and metal
/// composite without dark fringes; converted to 8-bit straight alpha only when written.
class Image {
public:
    /// Colour of a paint at a pixel centre (x, y).
    using Shader = std::function<Rgba(float x, float y)>;

    Image() = default;
    Image(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    /// The straight-alpha colour at a pixel.
    Rgba get(int x, int y) const;

    /// Replaces a pixel with a straight-alpha colour.
    void set(int x, int y, const Rgba& colour);

    /// Paints colour over the pixel with the given coverage (source over).
    void blend(int x, int y, const Rgba& colour, float coverage);

    /// Adds light: colour times coverage is added, alpha grows as for source over. Glows use it.
    void addLight(int x, int y, const Rgba& colour, float coverage);

    /// Paints a shader through a mask placed at (offsetX, offsetY).
    void fill(const Mask& mask, const Shader& shader, int offsetX = 0, int offsetY = 0);
    void fill(const Mask& mask, const Rgba& colour, int offsetX = 0, int offsetY = 0);

    /// Adds a shader's light through a mask placed at (offsetX, offsetY).
    void fillLight(const Mask& mask, const Shader& shader, int offsetX = 0, int offsetY = 0);
    void fillLight(const Mask& mask, const Rgba& colour, int offsetX = 0, int offsetY = 0);

    /// Draws another image over this one with its top-left corner at (x, y).
    void draw(const Image& source, int x, int y, float opacity = 1.0f);

    /// Multiplies every pixel's alpha (and premultiplied colour) by a mask: cuts shapes out.
    void multiplyAlpha(const Mask& mask, int offsetX = 0, int offsetY = 0);

    /// The alpha channel as a mask.
    Mask alphaMask() const;

    /// A copy scaled by the given factor (area-averaged, for shrinking art drawn large).
    Image scaled(float factor) const;

    /// The same picture mirrored top to bottom.
    Image flippedVertically() const;

    /// The smallest rectangle that holds every pixel whose 8-bit alpha would be non-zero.
    PixelRect visibleBounds() const;

    /// A copy of a rectangle of this image.
    Image crop(const PixelRect& rect) const;

    /// 8-bit straight-alpha RGBA, row by row. Fully transparent pixels take the colour of their
    /// visible neighbours so that filtered scaling shows no dark seams along soft edges.
    std::vector<std::uint8_t> toRgba8() const;

private:
    float* pixel(int x, int y) { return &data_[(static_cast<std::size_t>(y) * width_ + x) * 4]; }
    const float* pixel(int x, int y) const { return &data_[(static_cast<std::size_t>(y) * width_ + x) * 4]; }

    int width_ = 0;
    int height_ = 0;
    std::vector<float> data_;
};

} // namespace assetgen
