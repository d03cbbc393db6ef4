#pragma once

#include "Image.h"

#include <string>
#include <vector>

namespace assetgen {

/// The saber hilts, one picture per catalogue image key. Each stands on the bottom edge of its
/// picture with the emitter's top 1352 pixels above it, where the blade begins.
class HiltArt {
public:
    /// Pixels from the bottom edge to the top of the emitter (338 design units at content scale 4).
    static constexpr int kEmitterHeight = 1352;

    /// Every image key, in catalogue order (light side first).
    static const std::vector<std::string>& keys();

    /// The hilt for an image key; throws std::invalid_argument for a key that has no design.
    static Image hilt(const std::string& key);
};

} // namespace assetgen
