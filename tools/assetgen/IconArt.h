#pragma once

#include "Image.h"

namespace assetgen {

/// The desktop window's icon, made from the app's own art: the first light-side hilt with its
/// blue blade lit, on a dark round badge. The home-screen icons are the same picture at their sizes.
class IconArt {
public:
    static constexpr int kSize = 128;
    static Image windowIcon(int size = kSize);
};

} // namespace assetgen
