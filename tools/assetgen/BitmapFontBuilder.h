#pragma once

#include "Font.h"
#include "Image.h"

#include <string>

namespace assetgen {

/// Renders printable ASCII of a font into one page and writes the AngelCode BMFont text
/// description of it (chars with their page rectangles, offsets and advances, plus kerning).
class BitmapFontBuilder {
public:
    static constexpr int kFirstChar = 32;
    static constexpr int kLastChar = 126;

    /// What the builder produced: the page picture and the .fnt text that describes it.
    struct Result {
        Image page;
        std::string description;
    };

    /// Renders the glyphs with the given line height in pixels. The page file name is written
    /// into the description; the face name is what the "info" line reports.
    static Result build(const Font& font, const std::string& faceName, int lineHeight,
                        const std::string& pageFile);
};

} // namespace assetgen
