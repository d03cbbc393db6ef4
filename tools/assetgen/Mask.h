#pragma once

#include <functional>
#include <vector>

namespace assetgen {

/// A grid of coverage values (0 = empty, 1 = full), the stencil through which shapes, text and
/// glows are painted.
class Mask {
public:
    /// Signed distance in pixels from a point to a shape's edge, negative inside.
    using Distance = std::function<float(float x, float y)>;

    Mask() = default;
    Mask(int width, int height, float value = 0.0f);

    /// Anti-aliased coverage of a shape given by its distance function, sampled at pixel centres.
    static Mask fromDistance(int width, int height, const Distance& distance);

    int width() const { return width_; }
    int height() const { return height_; }

    float at(int x, int y) const { return values_[static_cast<std::size_t>(y) * width_ + x]; }
    float& at(int x, int y) { return values_[static_cast<std::size_t>(y) * width_ + x]; }

    /// Coverage at (x, y), or 0 outside the grid.
    float sample(int x, int y) const;

    /// Bilinear coverage at a fractional position, 0 outside.
    float sampleLinear(float x, float y) const;

    /// A soft copy: three box blurs in a row approximate a Gaussian with this radius.
    Mask blurred(float radius) const;

    /// Grows the covered area by the given number of pixels (a round dilation).
    Mask dilated(float radius) const;

    /// Keeps the larger coverage of the two grids, cell by cell (shape union).
    void unite(const Mask& other, int offsetX = 0, int offsetY = 0);

    /// Removes another shape from this one (coverage times one minus the other's).
    void subtract(const Mask& other, int offsetX = 0, int offsetY = 0);

    /// Multiplies every cell by k, clamped to 0..1.
    void scale(float k);

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<float> values_;
};

} // namespace assetgen
