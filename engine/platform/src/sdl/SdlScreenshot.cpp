/*
 * Reads the renderer's target back as RGBA bytes, whole or a pixel at a time, and encodes it as a
 * PNG. Both whole-frame paths share one read helper but treat failure differently: the caller
 * wanting pixels gets zeros, the one wanting a file gets false. The PNG encoder is built here
 * without its stdio, so its output reaches the disk through a callback.
 */
#include "SdlRendererImpl.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace engine {

namespace {

// The encoder's callback returns nothing, so a short write is remembered here; later writes never
// reset it.
struct PngSink {
    std::FILE* file;
    bool failed = false;
};

void writeToFile(void* context, void* data, int size) {
    auto* sink = static_cast<PngSink*>(context);
    if (std::fwrite(data, 1, std::size_t(size), sink->file) != std::size_t(size)) sink->failed = true;
}

/// The whole target as RGBA8 rows into rgba (sized to fit); false when SDL cannot read it back.
bool readFrame(SDL_Renderer* renderer, int w, int h, std::vector<uint8_t>& rgba) {
    rgba.assign(std::size_t(w) * std::size_t(h) * 4, uint8_t(0));
    // A zero width or height ends here; readPixels then returns the empty vector without logging.
    if (rgba.empty()) return false;
    return SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) == 0;
}
} // namespace

std::vector<uint8_t> SdlRenderer::readPixels() const {
    // The clear may still be held back if nothing has been drawn, and the read would miss it.
    impl_->settleClear();
    const int w = getPixelsWide(), h = getPixelsHigh();
    std::vector<uint8_t> rgba;
    if (!readFrame(impl_->renderer, w, h, rgba) && !rgba.empty()) {
        log("SdlRenderer: cannot read the frame back: %s", SDL_GetError());
        std::fill(rgba.begin(), rgba.end(), uint8_t(0));
    }
    return rgba;
}

Color4B SdlRenderer::readPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= getPixelsWide() || y >= getPixelsHigh()) return {0, 0, 0, 0};
    impl_->settleClear();
    uint8_t p[4] = {};
    const SDL_Rect one{x, y, 1, 1};
    if (SDL_RenderReadPixels(impl_->renderer, &one, SDL_PIXELFORMAT_RGBA32, p, 4) != 0) return {0, 0, 0, 0};
    return {p[0], p[1], p[2], p[3]};
}

bool SdlRenderer::saveScreenshot(const std::string& path) const {
    const int w = getPixelsWide(), h = getPixelsHigh();
    std::vector<uint8_t> rgba;
    // A frame that cannot be read back is not a black picture: nothing is written.
    if (!readFrame(impl_->renderer, w, h, rgba)) {
        log("SdlRenderer: cannot read the frame back (%s): the screenshot '%s' is not written",
            SDL_GetError(), path.c_str());
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        log("SdlRenderer: cannot write the screenshot '%s'", path.c_str());
        return false;
    }
    PngSink sink{file};
    const int encoded = stbi_write_png_to_func(writeToFile, &sink, w, h, 4, rgba.data(), w * 4);
    const bool ok = encoded != 0 && !sink.failed;
    // fclose comes first so that the file is closed even after a failed encode; flushing its
    // buffer can also fail after every fwrite succeeded.
    if (std::fclose(file) != 0 || !ok) {
        std::remove(path.c_str()); // a torn picture is no picture
        log("SdlRenderer: cannot write the screenshot '%s'", path.c_str());
        return false;
    }
    return true;
}

} // namespace engine
