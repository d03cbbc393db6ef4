#pragma once

#include "Font.h"
#include "Image.h"

#include <string_view>

namespace assetgen {

/// How a line of lettering is dressed: a vertical gradient fill, an outline and a glow.
struct TextStyle {
    Rgba top{1, 1, 1, 1};
    Rgba bottom{1, 1, 1, 1};
    Rgba outline{0, 0, 0, 0};
    float outlineWidth = 0.0f;
    Rgba glow{0, 0, 0, 0};
    float glowRadius = 0.0f;
    float tracking = 0.0f; // extra pixels after each letter
};

/// Lettering for the art: words set in a font, fitted into a box and dressed with a style.
class TextArt {
public:
    /// Draws text centred on (cx, cy) at the given em size, shrunk to fit maxWidth if needed.
    static void draw(Image& into, const Font& font, std::string_view text, float cx, float cy, float emPixels,
                     float maxWidth, const TextStyle& style);

    /// A picture of the given size holding only the text, centred.
    static Image banner(int width, int height, const Font& font, std::string_view text, float emPixels,
                        const TextStyle& style);
};

} // namespace assetgen
