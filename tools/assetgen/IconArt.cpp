/*
 * Composes the picture from back to front: the disc is blended pixel by pixel, the blade is drawn
 * over it, and the hilt goes last so that it hides the blade's lower end. The hilt's scaled height
 * fixes where the blade ends, and that in turn fixes the blade's scale, so the calculations must
 * keep their order. Disc and margins grow with the requested size.
 */
#include "IconArt.h"

#include "BladeArt.h"
#include "HiltArt.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

Image IconArt::windowIcon(int size) {
    const int n = size;
    // The margins, drawn for 128 px, in this size's pixels.
    const auto px = [n](float at128) { return int(std::lround(at128 * n / float(kSize))); };
    Image icon(n, n);
    // The badge: a night-blue disc with a soft edge, lighter towards the blade's glow.
    const float centre = (n - 1) / 2.0f, radius = n / 2.0f - 2.0f * n / float(kSize);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float d = std::hypot(x - centre, y - centre);
            const float coverage = std::clamp(radius - d + 0.5f, 0.0f, 1.0f);
            if (coverage <= 0.0f) continue;
            const float lift = 1.0f - std::min(1.0f, std::fabs(x - centre) / radius);
            icon.blend(x, y, Rgba::mix(Rgba::bytes(8, 12, 28), Rgba::bytes(22, 40, 78), lift * 0.6f),
                       coverage);
        }

    const Image hilt = HiltArt::hilt(HiltArt::keys().front());
    const float hiltScale = 0.4f * n / float(hilt.height());
    const Image smallHilt = hilt.scaled(hiltScale);
    const Image blade = BladeArt::blade(Rgba::bytes(50, 140, 255));
    // The blade ends 12 unscaled hilt pixels below the top of the hilt's picture, so the two
    // overlap and no gap shows.
    const int bladeBottom = n - px(8) - smallHilt.height() + int(std::lround(12 * hiltScale));
    const float bladeScale = float(bladeBottom - px(6)) / float(blade.height());
    const Image smallBlade = blade.scaled(bladeScale);
    icon.draw(smallBlade, (n - smallBlade.width()) / 2, bladeBottom - smallBlade.height());
    icon.draw(smallHilt, (n - smallHilt.width()) / 2, n - px(8) - smallHilt.height());
    return icon;
}

} // namespace assetgen
