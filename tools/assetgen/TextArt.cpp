/*
 * Sets text as a mask and paints it back to front: glow, outline, then gradient letters. The
 * banner path only makes the image and works out the width left for the text.
 */
#include "TextArt.h"

#include <algorithm>

namespace assetgen {

void TextArt::draw(Image& into, const Font& font, std::string_view text, float cx, float cy, float emPixels,
                   float maxWidth, const TextStyle& style) {
    float scale = font.scaleForEm(emPixels);
    float tracking = style.tracking;
    float width = font.measure(text, scale, tracking);
    if (width > maxWidth && width > 0.0f) {
        // Tracking shrinks with the scale to keep the spacing in proportion: 200 wide against a
        // limit of 150 gives k = 0.75.
        float k = maxWidth / width;
        scale *= k;
        tracking *= k;
    }
    Mask letters(into.width(), into.height());
    font.drawCentred(letters, text, cx, cy, scale, tracking);

    float cap = font.capHeight(scale);
    float top = cy - cap * 0.5f;
    auto fill = [&](float, float y) {
        // The gradient spans the cap height around cy: with cy 50 and cap 20, y 55 gives t = 0.75.
        float t = std::clamp((y - top) / std::max(cap, 1.0f), 0.0f, 1.0f);
        return Rgba::mix(style.top, style.bottom, t);
    };
    if (style.glowRadius > 0.0f && style.glow.a > 0.0f) {
        Mask halo = letters.dilated(std::max(1.0f, style.outlineWidth)).blurred(style.glowRadius);
        into.fillLight(halo, style.glow);
    }
    if (style.outlineWidth > 0.0f && style.outline.a > 0.0f)
        into.fill(letters.dilated(style.outlineWidth), style.outline);
    into.fill(letters, fill);
}

Image TextArt::banner(int width, int height, const Font& font, std::string_view text, float emPixels,
                      const TextStyle& style) {
    Image image(width, height);
    // Glow radius 8 and outline 2 give a margin of 20 on each side.
    float margin = style.glowRadius * 1.5f + style.outlineWidth + 6.0f;
    draw(image, font, text, width * 0.5f, height * 0.5f, emPixels, width - 2.0f * margin, style);
    return image;
}

} // namespace assetgen
