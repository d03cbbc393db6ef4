/*
 * Turns rows of RGBA pixels into what the bars need: a row smoothed by a sliding median, or one
 * mean colour. It also picks the few frames after an input in which such rows are read.
 */
#include "BarRow.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace {
// Zero is not listed, so the frame in which an input is first seen is not a read frame.
constexpr uint64_t kReadFrames[] = {1, 8, 16, 30, 45, 70, 120};
} // namespace

std::vector<uint8_t> barRow(const uint8_t* rgba, int width, int radius) {
    std::vector<uint8_t> out(std::size_t(std::max(0, width)) * 4);
    if (width <= 0) return out;
    // The limit of 64 keeps the window within the 129 entries of near: 64 on each side and the
    // pixel itself.
    radius = std::clamp(radius, 0, 64);
    std::array<uint8_t, 129> near{};
    for (int x = 0; x < width; ++x) {
        // With radius 6, pixel 0 has the window 0 to 6: seven values, the median at index 3.
        const int from = std::max(0, x - radius), to = std::min(width - 1, x + radius);
        const int n = to - from + 1;
        for (int c = 0; c < 4; ++c) {
            for (int i = 0; i < n; ++i)
                near[std::size_t(i)] = rgba[std::size_t(from + i) * 4 + std::size_t(c)];
            // The upper median where the window is even (cut by the row's end), as a sort picks it.
            const auto mid = near.begin() + n / 2;
            std::nth_element(near.begin(), mid, near.begin() + n);
            out[std::size_t(x) * 4 + std::size_t(c)] = *mid;
        }
    }
    return out;
}

uint32_t meanColour(const std::vector<uint8_t>& rgba) {
    const uint64_t n = rgba.size() / 4;
    if (n == 0) return 0;
    uint64_t sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
            sum[c] += rgba[i + c];
    // Adding n / 2 rounds to the nearest: a sum of 5 over 2 pixels gives 3. Alpha is left out.
    const auto mean = [&](int c) { return uint32_t((sum[c] + n / 2) / n); };
    return mean(0) << 16 | mean(1) << 8 | mean(2);
}

bool edgesReadAt(uint64_t framesSinceInput) {
    return std::find(std::begin(kReadFrames), std::end(kReadFrames), framesSinceInput) !=
           std::end(kReadFrames);
}
