#include "BladeArt.h"

#include "Random.h"
#include "Sdf.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace assetgen {

namespace {

Rgba solidColour(float, const Rgba& base) {
    return base;
}

Rgba rainbowColour(float along, const Rgba&) {
    // Red at the hilt, through orange, yellow, green and blue to violet at the tip.
    Rgba c = Rgba::hue(along * 0.8f);
    return Rgba::mix(c, Rgba{1, 1, 1, 1}, 0.08f);
}

// Light of the blade at a distance d (pixels) outside its core: a tight halo and a long soft tail.
float glowAt(float d) {
    float tight = std::exp(-(d * d) / (2.0f * 6.0f * 6.0f));
    float mid = std::exp(-(d * d) / (2.0f * 15.0f * 15.0f));
    float soft = std::exp(-d / 20.0f);
    return std::clamp(0.45f * tight + 0.4f * mid + 0.35f * soft, 0.0f, 1.0f);
}

} // namespace

Image BladeArt::blade(const Rgba& colour) {
    return bladeWith(solidColour, colour);
}

Image BladeArt::rainbowBlade() {
    return bladeWith(rainbowColour, Rgba{1, 1, 1, 1});
}

Image BladeArt::bladeWith(Rgba (*colourAt)(float along, const Rgba& base), const Rgba& base) {
    Image image(kBladeWidth, kBladeHeight);
    const float cx = kBladeWidth * 0.5f;
    const float coreRadius = 13.0f;
    const Point tip{cx, 34.0f};
    const Point root{cx, kBladeHeight + 40.0f};
    for (int y = 0; y < kBladeHeight; ++y) {
        float py = y + 0.5f;
        float along = std::clamp((kBladeHeight - py) / kBladeHeight, 0.0f, 1.0f);
        Rgba c = colourAt(along, base);
        for (int x = 0; x < kBladeWidth; ++x) {
            float px = x + 0.5f;
            float d = Sdf::capsule(px, py, tip, root, coreRadius);
            float core = std::clamp(0.5f - d, 0.0f, 1.0f);
            float outside = std::max(d, 0.0f);
            float light = glowAt(outside);
            // Near the core the colour burns towards white; farther out it is pure colour.
            float heat = std::exp(-outside / 2.5f);
            Rgba glow = Rgba::mix(c, Rgba{1, 1, 1, 1}, 0.45f * heat);
            // The window keeps the last pixels of the tail at zero, so the frame has no visible edge.
            float edge = std::min({px, kBladeWidth - px, py}) / 10.0f;
            float alpha = std::max(core, light * std::clamp(edge, 0.0f, 1.0f));
            Rgba out = Rgba::mix(glow, Rgba{1, 1, 1, 1}, core);
            image.set(x, y, out.withAlpha(alpha));
        }
    }
    return image;
}

Image BladeArt::lightBackground() {
    const int width = 1080;
    const int height = 800;
    // Where the blade leaves the hilt, measured from the top of this picture (it hangs from the
    // top of the screen and spans 200 of its 480 units; the blade starts at 338).
    const float bladeBase = height - (338.0f - 280.0f) * 4.0f;
    const float cx = width * 0.5f;
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        float py = y + 0.5f;
        // Full strength along the blade, fading out below its base.
        float below = std::max(0.0f, py - bladeBase);
        float along = std::exp(-(below * below) / (2.0f * 70.0f * 70.0f));
        float towardsBase = 0.75f + 0.25f * Sdf::smoothstep(0.0f, bladeBase, py);
        for (int x = 0; x < width; ++x) {
            float px = x + 0.5f;
            float dx = std::fabs(px - cx);
            float column =
                0.55f * std::exp(-(dx * dx) / (2.0f * 90.0f * 90.0f)) + 0.3f * std::exp(-dx / 230.0f);
            float bx = dx / 380.0f;
            float by = (py - bladeBase) / 150.0f;
            float bloom = 0.4f * std::exp(-(bx * bx + by * by) * 2.5f);
            float window = Sdf::smoothstep(0.0f, 120.0f, std::min(px, width - px)) *
                           Sdf::smoothstep(0.0f, 60.0f, height - py);
            float light = column * along * towardsBase + bloom;
            // A soft knee instead of a hard clip keeps the bloom round rather than a flat blob.
            float alpha = 0.9f * (1.0f - std::exp(-1.6f * light)) * window;
            image.set(x, y, Rgba{1, 1, 1, alpha});
        }
    }
    return image;
}

Image BladeArt::sideLaser() {
    const int width = 240;
    const int height = 56;
    const float cy = height * 0.5f;
    Image image(width, height);
    // A few fixed wobbles of the radius give the vented, unstable flare of the crossguard.
    Random random(0x6b796c6fULL);
    std::vector<float> wobble(static_cast<std::size_t>(width));
    float phaseA = random.range(0.0f, 6.28f), phaseB = random.range(0.0f, 6.28f);
    for (int x = 0; x < width; ++x)
        wobble[static_cast<std::size_t>(x)] =
            0.9f * std::sin(x * 0.21f + phaseA) + 0.6f * std::sin(x * 0.53f + phaseB);
    const Rgba red{1.0f, 0.16f, 0.12f, 1.0f};
    for (int y = 0; y < height; ++y) {
        float py = y + 0.5f;
        for (int x = 0; x < width; ++x) {
            float px = x + 0.5f;
            float t = px / width; // 0 at the tip, 1 where it leaves the hilt
            float radius = 2.0f + 6.5f * t + wobble[static_cast<std::size_t>(x)] * 0.8f * (1.0f - t * 0.5f);
            radius = std::max(radius, 1.0f);
            float tipFade = Sdf::smoothstep(4.0f, 40.0f, px);
            float d = std::fabs(py - cy) - radius;
            float core = std::clamp(0.5f - d, 0.0f, 1.0f) * tipFade;
            float outside = std::max(d, 0.0f);
            float light = (0.6f * std::exp(-(outside * outside) / (2.0f * 5.0f * 5.0f)) +
                           0.45f * std::exp(-outside / 6.0f)) *
                          (0.35f + 0.65f * t) * tipFade;
            float heat = std::exp(-outside / 2.5f);
            Rgba glow = Rgba::mix(red, Rgba{1, 1, 1, 1}, 0.5f * heat);
            float edge = std::clamp(std::min({px, py, height - py}) / 6.0f, 0.0f, 1.0f);
            float alpha = std::max(core, std::clamp(light, 0.0f, 1.0f) * edge);
            image.set(x, y, Rgba::mix(glow, Rgba{1, 1, 1, 1}, core).withAlpha(alpha));
        }
    }
    return image;
}

} // namespace assetgen
