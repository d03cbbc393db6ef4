/*
 * Builds coverage grids from distance functions, then softens, grows or combines them. Reads that
 * may leave the grid go through sample, which treats the outside as empty, while at is unchecked
 * and needs valid coordinates. Blurring and dilating return new grids of the same size, so a shape
 * needs enough empty margin or its spread is cut off at the border. Combining and scaling change
 * the grid in place.
 */
#include "Mask.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

Mask::Mask(int width, int height, float value)
    : width_(width), height_(height), values_(static_cast<std::size_t>(width) * height, value) {}

Mask Mask::fromDistance(int width, int height, const Distance& distance) {
    Mask mask(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float d = distance(x + 0.5f, y + 0.5f);
            // The edge becomes a ramp one pixel wide: a centre on the outline gets 0.5, one half a
            // pixel inside gets 1 and one half a pixel outside gets 0.
            mask.at(x, y) = std::clamp(0.5f - d, 0.0f, 1.0f);
        }
    }
    return mask;
}

float Mask::sample(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0.0f;
    return at(x, y);
}

float Mask::sampleLinear(float x, float y) const {
    // Cell values sit at their centres, so position 2.0 becomes 1.5 and mixes cells 1 and 2
    // equally. Using floor rather than a plain cast keeps the weights in 0..1 for negative
    // positions too.
    float fx = x - 0.5f;
    float fy = y - 0.5f;
    int x0 = static_cast<int>(std::floor(fx));
    int y0 = static_cast<int>(std::floor(fy));
    float tx = fx - x0;
    float ty = fy - y0;
    float top = sample(x0, y0) * (1 - tx) + sample(x0 + 1, y0) * tx;
    float bottom = sample(x0, y0 + 1) * (1 - tx) + sample(x0 + 1, y0 + 1) * tx;
    return top * (1 - ty) + bottom * ty;
}

namespace {

// One running-sum box blur along rows or columns; values past the border count as empty.
void boxPass(const std::vector<float>& in, std::vector<float>& out, int width, int height, int radius,
             bool horizontal) {
    int length = horizontal ? width : height;
    int lines = horizontal ? height : width;
    float norm = 1.0f / static_cast<float>(2 * radius + 1);
    // There are radius empty cells on either side, plus one more because the last slide of the
    // window reads index length + 2 * radius.
    std::vector<float> line(static_cast<std::size_t>(length + 2 * radius + 1), 0.0f);
    for (int l = 0; l < lines; ++l) {
        auto index = [&](int i) {
            return horizontal ? static_cast<std::size_t>(l) * width + i
                              : static_cast<std::size_t>(i) * width + l;
        };
        std::fill(line.begin(), line.end(), 0.0f);
        for (int i = 0; i < length; ++i)
            line[static_cast<std::size_t>(i + radius)] = in[index(i)];
        double sum = 0.0;
        for (int i = 0; i < 2 * radius + 1; ++i)
            sum += line[static_cast<std::size_t>(i)];
        for (int i = 0; i < length; ++i) {
            out[index(i)] = static_cast<float>(sum) * norm;
            // Sliding the window adds the entering cell and drops the leaving one, so the cost per
            // cell does not depend on the radius. The sum is a double to keep rounding drift small
            // on long lines.
            sum += line[static_cast<std::size_t>(i + 2 * radius + 1)] - line[static_cast<std::size_t>(i)];
        }
    }
}

} // namespace

Mask Mask::blurred(float radius) const {
    Mask result = *this;
    if (radius < 0.5f || width_ == 0 || height_ == 0) return result;
    // Three passes of a box of width w give a Gaussian of sigma^2 = (w^2 - 1) / 4 overall.
    int box = std::max(1, static_cast<int>(std::lround(radius * 0.58f)));
    // The horizontal pass writes to scratch and the vertical one writes back, since boxPass must
    // not overwrite cells it still has to read. The value box is a half-width: radius 10 gives 6,
    // a window of 13 cells.
    std::vector<float> scratch(values_.size());
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(result.values_, scratch, width_, height_, box, true);
        boxPass(scratch, result.values_, width_, height_, box, false);
    }
    return result;
}

Mask Mask::dilated(float radius) const {
    Mask result(width_, height_);
    int r = static_cast<int>(std::ceil(radius));
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            float best = 0.0f;
            for (int dy = -r; dy <= r && best < 1.0f; ++dy) {
                for (int dx = -r; dx <= r; ++dx) {
                    float v = sample(x + dx, y + dy);
                    // Reach is at most 1, so a neighbour no stronger than the best so far cannot
                    // improve it.
                    if (v <= best) continue;
                    float reach = std::clamp(radius + 0.5f - std::sqrt(static_cast<float>(dx * dx + dy * dy)),
                                             0.0f, 1.0f);
                    best = std::max(best, v * reach);
                }
            }
            result.at(x, y) = best;
        }
    }
    return result;
}

void Mask::unite(const Mask& other, int offsetX, int offsetY) {
    for (int y = 0; y < other.height_; ++y) {
        int ty = y + offsetY;
        if (ty < 0 || ty >= height_) continue;
        for (int x = 0; x < other.width_; ++x) {
            int tx = x + offsetX;
            if (tx < 0 || tx >= width_) continue;
            // Taking the larger value, not the sum, keeps overlapping soft edges from growing
            // heavier. Cells that fall outside this grid are dropped.
            at(tx, ty) = std::max(at(tx, ty), other.at(x, y));
        }
    }
}

void Mask::subtract(const Mask& other, int offsetX, int offsetY) {
    for (int y = 0; y < other.height_; ++y) {
        int ty = y + offsetY;
        if (ty < 0 || ty >= height_) continue;
        for (int x = 0; x < other.width_; ++x) {
            int tx = x + offsetX;
            if (tx < 0 || tx >= width_) continue;
            // Partial coverage removes a share: 0.8 under a cutter of 0.5 leaves 0.4.
            at(tx, ty) *= 1.0f - other.at(x, y);
        }
    }
}

void Mask::scale(float k) {
    for (float& v : values_)
        v = std::clamp(v * k, 0.0f, 1.0f);
}

} // namespace assetgen
