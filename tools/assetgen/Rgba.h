#pragma once

#include <algorithm>
#include <cmath>

namespace assetgen {

/// A colour with straight (not premultiplied) alpha; every channel runs from 0 to 1.
struct Rgba {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    /// Builds a colour from 8-bit channel values.
    static constexpr Rgba bytes(int red, int green, int blue, int alpha = 255) {
        return {red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f};
    }

    /// Linear blend from x (t = 0) to y (t = 1), alpha included.
    static Rgba mix(const Rgba& x, const Rgba& y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }

    /// Hue in turns (0..1), full saturation and value: the rainbow blade walks through these.
    static Rgba hue(float turns) {
        float h = (turns - std::floor(turns)) * 6.0f;
        auto channel = [h](float offset) {
            float k = std::fmod(offset + h, 6.0f);
            return 1.0f - std::max(0.0f, std::min({k, 4.0f - k, 1.0f}));
        };
        return {channel(5.0f), channel(3.0f), channel(1.0f), 1.0f};
    }

    Rgba withAlpha(float alpha) const { return {r, g, b, alpha}; }

    /// Multiplies the colour channels (not alpha) by k: brightens or darkens a material.
    Rgba scaled(float k) const { return {r * k, g * k, b * k, a}; }
};

} // namespace assetgen
