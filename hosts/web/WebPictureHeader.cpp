#include "WebPictures.h"

#include <engine/platform/PngDecoder.h>

#include <cstdint>
#include <string>

namespace {
uint32_t le(const std::string& b, std::size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | uint8_t(b[at + std::size_t(i)]);
    return v;
}
} // namespace

bool webpSize(const std::string& head, int& width, int& height, std::string& why) {
    if (head.size() < 30 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WEBP") != 0) {
        why = "not a WebP file";
        return false;
    }
    uint32_t w = 0, h = 0;
    const std::string chunk = head.substr(12, 4);
    if (chunk == "VP8 ") {
        // A key frame's start code, then two 14-bit sizes (their top bits are a scale).
        if (head.compare(23, 3, "\x9d\x01\x2a", 3) != 0) {
            why = "a lossy WebP without a key frame";
            return false;
        }
        w = le(head, 26, 2) & 0x3fff;
        h = le(head, 28, 2) & 0x3fff;
    } else if (chunk == "VP8L") {
        if (uint8_t(head[20]) != 0x2f) {
            why = "a lossless WebP with a bad signature";
            return false;
        }
        const uint32_t bits = le(head, 21, 4);
        w = (bits & 0x3fff) + 1;
        h = ((bits >> 14) & 0x3fff) + 1;
    } else if (chunk == "VP8X") {
        w = le(head, 24, 3) + 1;
        h = le(head, 27, 3) + 1;
    } else {
        why = "a WebP with an unknown first chunk";
        return false;
    }
    if (w == 0 || h == 0) {
        why = "a WebP of no pixels";
        return false;
    }
    if (w > uint32_t(engine::kPngMaxSide) || h > uint32_t(engine::kPngMaxSide)) {
        why = std::to_string(w) + " x " + std::to_string(h) + " pixels, more than " +
              std::to_string(engine::kPngMaxSide) + " a side";
        return false;
    }
    width = int(w);
    height = int(h);
    return true;
}

bool webpOpaque(const std::string& head) {
    if (head.size() < 30 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WEBP") != 0) return false;
    const std::string chunk = head.substr(12, 4);
    // A simple lossy file has no alpha chunk; an extended one says in its flags whether it has one.
    if (chunk == "VP8 ") return true;
    if (chunk == "VP8X") return (uint8_t(head[20]) & 0x10) == 0;
    // A lossless file's alpha bit is only a hint, which decoders ignore: it may blend.
    return false;
}
