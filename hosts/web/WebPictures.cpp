#include "WebPictures.h"

#include <engine/platform/PngDecoder.h>

#include <emscripten.h>

#include <cstdint>
#include <string>

// The page's side: copies the pixels the browser decoded from the file whose bytes these are
// into `out` (width x height RGBA, row 0 at the top); 0 when the page has none for them, -1 when
// the browser could not decode the file.
EM_JS(int, glowpike_picture_pixels, (const char* bytes, int size, uint8_t* out, int width, int height), {
    var pictures = Module["glowpikePictures"];
    return pictures ? pictures.pixels(HEAPU8, bytes, size, out, width, height) : 0;
});

namespace {

bool isPng(const std::string& head) {
    return head.size() >= 8 && head.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0;
}

class WebPictureDecoder : public engine::ImageDecoder {
public:
    bool readSize(const std::string& head, int& width, int& height, std::string& why) const override {
        if (isPng(head)) return engine::pngDecoder().readSize(head, width, height, why);
        return webpSize(head, width, height, why);
    }

    bool decode(const std::string& bytes, Pixels& out, std::string& why) const override {
        if (isPng(bytes)) return engine::pngDecoder().decode(bytes, out, why);
        // The header first: a picture too large is refused before anything is allocated for it.
        int width = 0, height = 0;
        if (!webpSize(bytes.substr(0, kHeadBytes), width, height, why)) return false;
        out.rgba.assign(std::size_t(width) * std::size_t(height) * 4, 0);
        const int got =
            glowpike_picture_pixels(bytes.data(), int(bytes.size()), out.rgba.data(), width, height);
        if (got != 1) {
            out = {};
            why = got < 0 ? "the browser could not decode it" : "the page did not decode it";
            return false;
        }
        out.width = width;
        out.height = height;
        return true;
    }
};

} // namespace

const engine::ImageDecoder& webPictureDecoder() {
    static const WebPictureDecoder decoder;
    return decoder;
}
