/*
 * Paints the backdrop in two passes over one Image. The first sets every pixel once: a vertical
 * gradient plus two noise fields as coloured clouds, darkened towards the edges. The second adds
 * stars as light on top, so it has to come after the first, whose set would overwrite them. The
 * seeds are constants, and each star takes its values from one Random in sequence, so adding,
 * removing or reordering a draw rearranges the stars that follow.
 */
#include "BackgroundArt.h"

#include "Noise.h"
#include "Random.h"
#include "Sdf.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

Image BackgroundArt::background() {
    Image image(kWidth, kHeight);
    const Rgba top{0.012f, 0.016f, 0.035f, 1};
    const Rgba bottom{0.03f, 0.045f, 0.08f, 1};
    const Rgba nebulaBlue{0.08f, 0.16f, 0.32f, 1};
    const Rgba nebulaViolet{0.2f, 0.07f, 0.26f, 1};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            Rgba c = Rgba::mix(top, bottom, py / kHeight);
            float cloud = Noise::fractal(px / 420.0f, py / 420.0f, 11u, 6);
            float wisps = Noise::fractal(px / 160.0f + 3.0f, py / 260.0f, 12u, 5);
            // Noise below 0.48 leaves the sky clear and the cloud ramps up from there: 0.6 gives
            // 0.12 * 2.2 * 0.55, about 0.15 of the nebula colour.
            float blue = std::clamp((cloud - 0.48f) * 2.2f, 0.0f, 1.0f) * 0.55f;
            float violet = std::clamp((wisps - 0.55f) * 2.5f, 0.0f, 1.0f) * 0.35f * (py / kHeight);
            c = Rgba{c.r + nebulaBlue.r * blue + nebulaViolet.r * violet,
                     c.g + nebulaBlue.g * blue + nebulaViolet.g * violet,
                     c.b + nebulaBlue.b * blue + nebulaViolet.b * violet, 1};
            float dx = (px - kWidth * 0.5f) / kWidth, dy = (py - kHeight * 0.45f) / kHeight;
            // The left and right edges reach the clamp and keep 0.45 of their light; the middle of
            // the top edge keeps about 0.69.
            float vignette = 1.0f - 0.55f * std::clamp((dx * dx * 2.2f + dy * dy * 1.4f) * 2.0f, 0.0f, 1.0f);
            image.set(x, y, c.scaled(vignette));
        }
    }
    // Stars: many faint points, fewer bright ones, a handful with a soft halo and glints.
    Random random(0x57a25ULL);
    for (int i = 0; i < 1400; ++i) {
        float x = random.range(0.0f, kWidth), y = random.range(0.0f, kHeight);
        float size = random.uniform();
        // Cubing favours small stars: a size of 0.5 gives a radius of 0.7, a size of 1 gives 2.1.
        float radius = 0.5f + 1.6f * size * size * size;
        float brightness = 0.25f + 0.75f * random.uniform();
        float warmth = random.uniform();
        Rgba colour = warmth < 0.2f ? Rgba{1.0f, 0.85f, 0.7f, 1}
                                    : (warmth > 0.75f ? Rgba{0.7f, 0.82f, 1.0f, 1} : Rgba{1, 1, 1, 1});
        int reach = static_cast<int>(std::ceil(radius * 4.0f)) + 1;
        bool halo = size > 0.93f;
        for (int sy = -reach; sy <= reach; ++sy) {
            for (int sx = -reach; sx <= reach; ++sx) {
                int tx = static_cast<int>(x) + sx, ty = static_cast<int>(y) + sy;
                if (tx < 0 || ty < 0 || tx >= kWidth || ty >= kHeight) continue;
                float d = std::hypot(tx + 0.5f - x, ty + 0.5f - y);
                float core = std::clamp(radius + 0.5f - d, 0.0f, 1.0f);
                float glow = halo ? 0.35f * std::exp(-d / (radius * 1.6f)) : 0.0f;
                image.addLight(tx, ty, colour, (core + glow) * brightness);
            }
        }
        if (halo) {
            for (int k = -24; k <= 24; ++k) {
                float fade = std::exp(-std::fabs(static_cast<float>(k)) / 7.0f) * 0.5f * brightness;
                // Both arms pass through k = 0, so the centre pixel gets this light twice.
                image.addLight(static_cast<int>(x) + k, static_cast<int>(y), colour, fade);
                image.addLight(static_cast<int>(x), static_cast<int>(y) + k, colour, fade);
            }
        }
    }
    return image;
}

} // namespace assetgen
