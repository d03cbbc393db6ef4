/*
 * Wraps stb's callback-style PNG writer so that the encoded bytes collect in a vector, which goes
 * back to the caller once stb reports success.
 */
#include "PngEncoder.h"

#include <stb/stb_image_write.h>

#include <stdexcept>

namespace assetgen {

namespace {

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

std::vector<std::uint8_t> PngEncoder::encodeRgba(const std::vector<std::uint8_t>& rgba, int width,
                                                 int height) {
    std::vector<std::uint8_t> out;
    // The last argument is the row stride: rows are tightly packed, so rgba must hold width *
    // height * 4 bytes.
    if (!stbi_write_png_to_func(appendBytes, &out, width, height, 4, rgba.data(), width * 4))
        throw std::runtime_error("PNG encoding failed");
    return out;
}

std::vector<std::uint8_t> PngEncoder::encode(const Image& image) {
    return encodeRgba(image.toRgba8(), image.width(), image.height());
}

} // namespace assetgen
