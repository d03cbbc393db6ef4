#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Turns a picture file's bytes into pixels, for the scene's textures. The host picks the backend
/// (the platform's PNG one, see `pngDecoder`) and makes it current; with none, no picture can be
/// read from a file. A backend is called from the task pool's workers as well as the UI thread.
class ImageDecoder {
public:
    /// RGBA8, row 0 at the top.
    struct Pixels {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
    };
    /// How much of a file `readSize` needs: its signature and header.
    static constexpr std::size_t kHeadBytes = 64;

    virtual ~ImageDecoder() = default;
    /// The size a picture's first bytes (`head`, up to kHeadBytes of them) claim; false with the
    /// reason in `why` when they are no picture it decodes or one too large to try.
    virtual bool readSize(const std::string& head, int& width, int& height, std::string& why) const = 0;
    /// The whole file's `bytes` decoded; false with the reason in `why`. A picture too large is
    /// refused from its header, before anything is allocated for it.
    virtual bool decode(const std::string& bytes, Pixels& out, std::string& why) const = 0;

    /// The decoder textures use; null until the host sets one. Safe to read from any thread.
    static const ImageDecoder* current();
    static void setCurrent(const ImageDecoder* decoder);
};

} // namespace engine
