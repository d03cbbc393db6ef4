/*
 * Works out picture ratios and the stored sizes that follow from them.
 */
#include "engine/servers/Texture.h"

#include <algorithm>
#include <cmath>

namespace engine {

int Texture::scaledSize(int size, float ratio) {
    if (ratio == 1.f) return size;
    return std::max(1, int(std::lround(double(size) * double(ratio))));
}

float snapRatio(float ratio) {
    // Zero, negative and NaN ratios also give 1; 1.00005 snaps to 1, 1.001 stays.
    return ratio > 0.f && std::abs(ratio - 1.f) > 1e-4f ? ratio : 1.f;
}

float artToScreenRatio(float pixelsPerUnit, float contentScale) {
    if (contentScale <= 0.f || pixelsPerUnit <= 0.f) return 1.f;
    return snapRatio(pixelsPerUnit / contentScale);
}

} // namespace engine
