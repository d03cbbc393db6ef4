/*
 * Composites float pixels stored premultiplied and turns them into straight 8-bit colour at the
 * end. Masks pass through fill and fillLight, which hand each covered pixel to blend or addLight,
 * while draw, multiplyAlpha and scaled work on the stored values directly, since premultiplied
 * channels can all be weighted alike. The painting methods clip at the borders, but get, set and
 * crop do no bounds check, so their callers must stay inside the picture.
 */
#include "Image.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

// Rounds to the nearest step after clamping: 0.5 becomes 127.5 and then 128, and 1.2 becomes 255.
std::uint8_t toByte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

} // namespace

Image::Image(int width, int height)
    : width_(width), height_(height), data_(static_cast<std::size_t>(width) * height * 4, 0.0f) {}

Rgba Image::get(int x, int y) const {
    const float* p = pixel(x, y);
    // An empty pixel has no colour to recover, and dividing by its zero alpha must be avoided.
    if (p[3] <= 0.0f) return {0, 0, 0, 0};
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}

void Image::set(int x, int y, const Rgba& colour) {
    float* p = pixel(x, y);
    p[0] = colour.r * colour.a;
    p[1] = colour.g * colour.a;
    p[2] = colour.b * colour.a;
    p[3] = colour.a;
}

// Half-covered white over opaque black gives a = 0.5, so each colour channel becomes 0.5 and alpha
// stays 0.5 + 1 * 0.5 = 1.
void Image::blend(int x, int y, const Rgba& colour, float coverage) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    float a = std::clamp(colour.a * coverage, 0.0f, 1.0f);
    if (a <= 0.0f) return;
    float* p = pixel(x, y);
    float keep = 1.0f - a;
    p[0] = colour.r * a + p[0] * keep;
    p[1] = colour.g * a + p[1] * keep;
    p[2] = colour.b * a + p[2] * keep;
    p[3] = a + p[3] * keep;
}

void Image::addLight(int x, int y, const Rgba& colour, float coverage) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    float a = std::clamp(colour.a * coverage, 0.0f, 1.0f);
    if (a <= 0.0f) return;
    float* p = pixel(x, y);
    // Unlike blend, the colour underneath is not dimmed first. Adding red at a = 0.5 to an opaque
    // pixel with red 0.7 gives 1.2, which the limit below cuts back to the alpha of 1.
    p[0] += colour.r * a;
    p[1] += colour.g * a;
    p[2] += colour.b * a;
    p[3] = a + p[3] * (1.0f - a);
    // Light cannot be brighter than its own coverage allows once stored premultiplied.
    p[0] = std::min(p[0], p[3]);
    p[1] = std::min(p[1], p[3]);
    p[2] = std::min(p[2], p[3]);
}

void Image::fill(const Mask& mask, const Shader& shader, int offsetX, int offsetY) {
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            float c = mask.at(x, y);
            if (c <= 0.0f) continue;
            int tx = x + offsetX;
            int ty = y + offsetY;
            if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_) continue;
            // The shader receives the pixel centre in this image's coordinates, not the mask's, so
            // moving the mask slides it across the paint instead of carrying the paint along.
            blend(tx, ty, shader(tx + 0.5f, ty + 0.5f), c);
        }
    }
}

void Image::fill(const Mask& mask, const Rgba& colour, int offsetX, int offsetY) {
    fill(
        mask, [&colour](float, float) { return colour; }, offsetX, offsetY);
}

void Image::fillLight(const Mask& mask, const Shader& shader, int offsetX, int offsetY) {
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            float c = mask.at(x, y);
            if (c <= 0.0f) continue;
            int tx = x + offsetX;
            int ty = y + offsetY;
            if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_) continue;
            addLight(tx, ty, shader(tx + 0.5f, ty + 0.5f), c);
        }
    }
}

void Image::fillLight(const Mask& mask, const Rgba& colour, int offsetX, int offsetY) {
    fillLight(
        mask, [&colour](float, float) { return colour; }, offsetX, offsetY);
}

// The source's colours already contain its alpha, so they are scaled by opacity alone; multiplying
// by a would apply alpha twice. Opacity belongs in 0..1, because keep is not clamped here.
void Image::draw(const Image& source, int x, int y, float opacity) {
    for (int sy = 0; sy < source.height_; ++sy) {
        int ty = sy + y;
        if (ty < 0 || ty >= height_) continue;
        for (int sx = 0; sx < source.width_; ++sx) {
            int tx = sx + x;
            if (tx < 0 || tx >= width_) continue;
            const float* s = source.pixel(sx, sy);
            float a = s[3] * opacity;
            if (a <= 0.0f) continue;
            float* p = pixel(tx, ty);
            float keep = 1.0f - a;
            p[0] = s[0] * opacity + p[0] * keep;
            p[1] = s[1] * opacity + p[1] * keep;
            p[2] = s[2] * opacity + p[2] * keep;
            p[3] = a + p[3] * keep;
        }
    }
}

void Image::multiplyAlpha(const Mask& mask, int offsetX, int offsetY) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            // Outside the mask the sample is 0, so pixels the placed mask does not reach are
            // erased as well, not left as they were.
            float k = mask.sample(x - offsetX, y - offsetY);
            float* p = pixel(x, y);
            for (int c = 0; c < 4; ++c)
                p[c] *= k;
        }
    }
}

Mask Image::alphaMask() const {
    Mask mask(width_, height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            mask.at(x, y) = pixel(x, y)[3];
    return mask;
}

Image Image::scaled(float factor) const {
    int w = std::max(1, static_cast<int>(std::lround(width_ * factor)));
    int h = std::max(1, static_cast<int>(std::lround(height_ * factor)));
    Image result(w, h);
    const int taps = 4;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < taps; ++j) {
                for (int i = 0; i < taps; ++i) {
                    int sx = static_cast<int>((x + (i + 0.5f) / taps) / factor);
                    int sy = static_cast<int>((y + (j + 0.5f) / taps) / factor);
                    // Points past the border add nothing but still count in the division by 16, so
                    // they act as transparent. A width of 10 at factor 0.25 rounds up to 3, and
                    // the last column then loses half its points and fades.
                    if (sx < 0 || sy < 0 || sx >= width_ || sy >= height_) continue;
                    const float* p = pixel(sx, sy);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c];
                }
            }
            float* q = result.pixel(x, y);
            for (int c = 0; c < 4; ++c)
                q[c] = sum[c] / (taps * taps);
        }
    }
    return result;
}

Image Image::flippedVertically() const {
    Image result(width_, height_);
    for (int y = 0; y < height_; ++y)
        std::copy_n(pixel(0, y), static_cast<std::size_t>(width_) * 4, result.pixel(0, height_ - 1 - y));
    return result;
}

PixelRect Image::visibleBounds() const {
    // The limits start inverted, so the first visible pixel sets all four, and maxX staying at -1
    // marks a picture with nothing visible.
    int minX = width_, minY = height_, maxX = -1, maxY = -1;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            // Visibility uses the same rounding as toRgba8, so a faint alpha that would be written
            // as 0 does not widen the rectangle.
            if (toByte(pixel(x, y)[3]) == 0) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0) return {0, 0, 0, 0};
    // Both limits are inclusive, hence the added one: columns 3 to 7 give a width of 5.
    return {minX, minY, maxX - minX + 1, maxY - minY + 1};
}

Image Image::crop(const PixelRect& rect) const {
    Image result(rect.width, rect.height);
    for (int y = 0; y < rect.height; ++y)
        std::copy_n(pixel(rect.x, rect.y + y), static_cast<std::size_t>(rect.width) * 4, result.pixel(0, y));
    return result;
}

std::vector<std::uint8_t> Image::toRgba8() const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) * height_ * 4, 0);
    std::vector<std::uint8_t> known(static_cast<std::size_t>(width_) * height_, 0);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const float* p = pixel(x, y);
            std::size_t i = static_cast<std::size_t>(y) * width_ + x;
            std::uint8_t alpha = toByte(p[3]);
            out[i * 4 + 3] = alpha;
            // A non-zero byte also guarantees that p[3] is above zero for the divisions below.
            // Skipped pixels keep black until the bleed reaches them.
            if (alpha == 0) continue;
            out[i * 4 + 0] = toByte(p[0] / p[3]);
            out[i * 4 + 1] = toByte(p[1] / p[3]);
            out[i * 4 + 2] = toByte(p[2] / p[3]);
            known[i] = 1;
        }
    }
    // Two rings of colour bleed around visible pixels are what bilinear filtering can reach.
    for (int pass = 0; pass < 2; ++pass) {
        // New pixels are marked in a separate copy, so a pass reads only colours known before it
        // began. Marking them in known directly would let colour run on along the scan direction
        // within one pass.
        std::vector<std::uint8_t> next = known;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                std::size_t i = static_cast<std::size_t>(y) * width_ + x;
                if (known[i]) continue;
                int sum[3] = {0, 0, 0};
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_) continue;
                        std::size_t j = static_cast<std::size_t>(ny) * width_ + nx;
                        if (!known[j]) continue;
                        for (int c = 0; c < 3; ++c)
                            sum[c] += out[j * 4 + c];
                        ++count;
                    }
                }
                if (count == 0) continue;
                // Adding half the count rounds the average to nearest: a sum of 5 over 2
                // neighbours gives 3. Alpha stays 0, so the pixel remains invisible.
                for (int c = 0; c < 3; ++c)
                    out[i * 4 + c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
                next[i] = 1;
            }
        }
        known.swap(next);
    }
    return out;
}

} // namespace assetgen
