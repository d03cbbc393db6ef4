#pragma once

// PNG files made byte by byte, for pictures no encoder would write: a header claiming a size
// the file does not hold.

#include <cstdint>
#include <string>

namespace testsupport {

inline std::uint32_t pngCrc(const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

inline std::string pngBe32(std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

inline std::string pngChunk(const std::string& type, const std::string& data) {
    return pngBe32(std::uint32_t(data.size())) + type + data + pngBe32(pngCrc(type + data));
}

/// A well-formed PNG header claiming width x height RGBA pixels, followed by a few bytes of
/// image data and the end: every chunk's checksum right, so that a decoder believes the size.
inline std::string pngClaiming(std::uint32_t width, std::uint32_t height) {
    const std::string header = pngBe32(width) + pngBe32(height) + std::string{8, 6, 0, 0, 0};
    // An empty stored zlib block: data, but far from width x height pixels of it.
    const std::string data{'\x78', '\x01', '\x01', '\x00', '\x00', '\xff',
                           '\xff', '\x00', '\x00', '\x00', '\x01'};
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", data) +
           pngChunk("IEND", "");
}

} // namespace testsupport
