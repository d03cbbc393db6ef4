/*
 * Fits the app's canvas into a frame.
 */
#include "PlayArea.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

PixelRect playArea(int frameW, int frameH) {
    const int w = std::max(1, frameW), h = std::max(1, frameH);
    // Taller than 9:16 exactly, in integers: 16 w < 9 h.
    if (int64_t(16) * w >= int64_t(9) * h) return {0, 0, w, h};
    // For 1080 x 2400, areaH is 1920 and y is 240.
    const int areaH = std::min(h, int(std::lround(double(w) / kTallestPlayArea)));
    return {0, (h - areaH) / 2, w, areaH};
}
