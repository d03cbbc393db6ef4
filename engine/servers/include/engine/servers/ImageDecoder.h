#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

/// A decoded picture whose pixels stay with the host that decoded it (a browser keeps the images
/// it decodes): a renderer that can hand them to the GPU itself uploads them without the engine
/// ever holding a copy (see SdlRenderer::setHeldUpload). The host lets them go with the last
/// reference; where the engine needs the pixels after all (a picture stored resized, a renderer
/// that draws from memory), it decodes the file again with `ImageDecoder::decode`.
class HeldPicture {
public:
    HeldPicture(int width, int height, bool opaque) : width(width), height(height), opaque(opaque) {}
    HeldPicture(const HeldPicture&) = delete;
    HeldPicture& operator=(const HeldPicture&) = delete;
    virtual ~HeldPicture() = default;

    const int width, height;
    /// Every pixel fully opaque, as the file's header says.
    const bool opaque;
};

/// Turns a picture file's bytes into pixels, for the scene's textures. The host picks the backend
/// (the platform's PNG one, see `pngDecoder`) and makes it current; with none, no picture can be
/// read from a file. A backend is called from the task pool's workers as well as the UI thread.
class ImageDecoder {
public:
    /// RGBA8, row 0 at the top.
    struct Pixels {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        /// Set instead of `rgba` by `decodeHeld` when the host keeps the pixels itself.
        std::shared_ptr<const HeldPicture> held;
    };
    /// How much of a file `readSize` needs: its signature and header.
    static constexpr std::size_t kHeadBytes = 64;
    /// The reason a decoder gives when it can give the pixels only later: its host is decoding the
    /// file again and then reports it as arrived (see TextureCache::reloadImage). No fault to log.
    static constexpr const char* kLater = "it is being decoded again";

    virtual ~ImageDecoder() = default;
    /// The size a picture's first bytes (`head`, up to kHeadBytes of them) claim; false with the
    /// reason in `why` when they are no picture it decodes or one too large to try.
    virtual bool readSize(const std::string& head, int& width, int& height, std::string& why) const = 0;
    /// The whole file's `bytes` decoded; false with the reason in `why`. A picture too large is
    /// refused from its header, before anything is allocated for it.
    virtual bool decode(const std::string& bytes, Pixels& out, std::string& why) const = 0;
    /// As `decode`, for a picture drawn at its own size: a decoder whose host keeps what it decodes
    /// may answer with `held` and no `rgba`. By default it decodes.
    virtual bool decodeHeld(const std::string& bytes, Pixels& out, std::string& why) const {
        return decode(bytes, out, why);
    }

    /// The decoder textures use; null until the host sets one. Safe to read from any thread.
    static const ImageDecoder* current();
    static void setCurrent(const ImageDecoder* decoder);
};

} // namespace engine
