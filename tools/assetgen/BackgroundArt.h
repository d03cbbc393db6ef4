#pragma once

#include "Image.h"

namespace assetgen {

/// The full-screen backdrop (1080 x 1920): deep space with faint nebulae and stars, darkest at
/// the edges so the lit blade stands out.
class BackgroundArt {
public:
    static constexpr int kWidth = 1080;
    static constexpr int kHeight = 1920;

    static Image background();
};

} // namespace assetgen
