#pragma once

#include "Font.h"
#include "Image.h"

#include <string>

namespace assetgen {

/// The first-run quiz and its result: titles, the answer bar in its two looks, the emblems of
/// the two sides and the light background that the result panel tints.
class QuizArt {
public:
    enum class Side { Light, Dark };

    /// Golden title lettering centred in a picture of the given size.
    static Image title(const Font& font, const std::string& text, int width, int height);

    /// The answer bar (880 x 180): a framed panel without text; brighter when selected.
    static Image answerBar(bool selected);

    /// The side's emblem (120 x 120): a radiant star for the light, a spiked crest for the dark.
    static Image emblem(Side side);

    /// The side's name (800 x 120) lettered in its colour.
    static Image sideName(const Font& font, Side side);

    /// A light grey backdrop (270 x 480) for the result panel to tint.
    static Image resultBackground();
};

} // namespace assetgen
