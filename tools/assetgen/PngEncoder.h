#pragma once

#include "Image.h"

#include <cstdint>
#include <vector>

namespace assetgen {

/// Turns pictures into PNG bytes (stb_image_write); the same pixels always give the same bytes.
class PngEncoder {
public:
    /// Encodes 8-bit RGBA rows (width * 4 bytes each).
    static std::vector<std::uint8_t> encodeRgba(const std::vector<std::uint8_t>& rgba, int width, int height);

    /// Encodes an image, converting it to straight alpha first.
    static std::vector<std::uint8_t> encode(const Image& image);
};

} // namespace assetgen
