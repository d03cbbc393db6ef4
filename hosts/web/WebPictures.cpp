#include "WebPictures.h"

#include <engine/platform/PngDecoder.h>
#include <engine/platform/sdl/SdlRenderer.h>

#include <SDL.h>
#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <string>

// The page's side (glowpikePictures in glowpike-loader.js), for the file whose bytes these are.
// Copies the pixels the browser decoded into `out` (width x height RGBA, row 0 at the top): 1, or
// 0 when the page has none for them, -1 when the browser could not decode the file, -2 when the
// page let them go and is decoding the file again (it says when it has, see glowpike_picture_arrived).
EM_JS(int, glowpike_picture_pixels, (const char* bytes, int size, uint8_t* out, int width, int height), {
    var pictures = Module["glowpikePictures"];
    return pictures ? pictures.pixels(HEAPU8, bytes, size, out, width, height) : 0;
});
// Keeps the browser's picture for the engine: a handle above 0, or the answers of the pixels above.
EM_JS(int, glowpike_picture_hold, (const char* bytes, int size, int width, int height), {
    var pictures = Module["glowpikePictures"];
    return pictures ? pictures.hold(HEAPU8, bytes, size, width, height) : 0;
});
EM_JS(void, glowpike_picture_release, (int handle), {
    var pictures = Module["glowpikePictures"];
    if (pictures) pictures.release(handle);
});
// The held picture into the texture bound to TEXTURE_2D of the renderer's WebGL context, its
// pixels as the file has them: not premultiplied, not flipped, no colour conversion (SDL's
// RGBA32 texture is GL_RGBA bytes, drawn without a swizzle), under glowpikePictures.asStored.
// No error is asked of GL, as for a band: the texture was made at the picture's size and format,
// so what is left to fail is the context, and asking would wait for the GPU to take in the whole
// picture (tens of milliseconds in a software GPU, in the first frame).
EM_JS(int, glowpike_picture_upload, (int handle, int opaque), {
    var pictures = Module["glowpikePictures"];
    var source = pictures ? pictures.source(handle) : null;
    if (!source || typeof GLctx == "undefined" || !GLctx || GLctx.isContextLost()) return 0;
    var gl = GLctx;
    var started = performance.now();
    var ok = pictures.asStored(gl, function() {
        try {
            gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE, source);
            return !gl.isContextLost();
        } catch (e) {
            // A source the browser refuses (a bitmap closed under it): the pixels go the other way.
            return false;
        }
    });
    if (ok)
        pictures.uploaded(handle, gl, gl.getParameter(gl.TEXTURE_BINDING_2D), opaque != 0,
                          performance.now() - started, 0, source.height);
    return ok ? 1 : 0;
});
// Rows [first, first + rows) of the held picture into the same rows of the texture bound to
// TEXTURE_2D, as above, from the page's bitmap of that band (see glowpikePictures.band): 1, 0 while
// the page is still making it, -1 when it cannot (then the picture goes up whole). No error is
// asked of GL: that would wait for the GPU to finish every draw queued before it.
EM_JS(int, glowpike_picture_band, (int handle, int opaque, int first, int rows), {
    var pictures = Module["glowpikePictures"];
    var band = pictures ? pictures.band(handle, first, rows) : undefined;
    if (typeof band == "undefined" || typeof GLctx == "undefined" || !GLctx || GLctx.isContextLost())
        return -1;
    if (!band) return 0;
    var gl = GLctx;
    var started = performance.now();
    var ok = pictures.asStored(gl, function() {
        try {
            gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, first, gl.RGBA, gl.UNSIGNED_BYTE, band);
            return !gl.isContextLost();
        } catch (e) {
            // A bitmap closed under it: the picture goes the other way.
            return false;
        }
    });
    if (ok)
        pictures.uploaded(handle, gl, gl.getParameter(gl.TEXTURE_BINDING_2D), opaque != 0,
                          performance.now() - started, first, rows);
    return ok ? 1 : -1;
});

namespace {

bool isPng(const std::string& head) {
    return head.size() >= 8 && head.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0;
}

/// Why the page gave no picture, by its answer.
const char* pageAnswer(int got) {
    return got == -1   ? "the browser could not decode it"
           : got == -2 ? engine::ImageDecoder::kLater
                       : "the page did not decode it";
}

/// The browser's decoded picture, kept by the page under `handle` until this goes.
class WebHeldPicture final : public engine::HeldPicture {
public:
    WebHeldPicture(int handle, int width, int height, bool opaque)
        : HeldPicture(width, height, opaque), handle(handle) {}
    ~WebHeldPicture() override { glowpike_picture_release(handle); }
    const int handle;
};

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
            why = pageAnswer(got);
            return false;
        }
        out.width = width;
        out.height = height;
        return true;
    }

    bool decodeHeld(const std::string& bytes, Pixels& out, std::string& why) const override {
        if (isPng(bytes)) return decode(bytes, out, why);
        const std::string head = bytes.substr(0, kHeadBytes);
        int width = 0, height = 0;
        if (!webpSize(head, width, height, why)) return false;
        const int handle = glowpike_picture_hold(bytes.data(), int(bytes.size()), width, height);
        if (handle <= 0) {
            why = pageAnswer(handle);
            return false;
        }
        out = {};
        out.width = width;
        out.height = height;
        out.held = std::make_shared<WebHeldPicture>(handle, width, height, webpOpaque(head));
        return true;
    }
};

} // namespace

const engine::ImageDecoder& webPictureDecoder() {
    static const WebPictureDecoder decoder;
    return decoder;
}

namespace {

/// Binds SDL's GL texture (SDL forgets what it had bound) around `upload`; false from a renderer
/// without GL.
template <typename Upload> bool withTextureBound(SDL_Texture* texture, Upload upload) {
    if (SDL_GL_BindTexture(texture, nullptr, nullptr) != 0) return false;
    upload();
    SDL_GL_UnbindTexture(texture);
    return true;
}

} // namespace

bool uploadWebPicture(SDL_Texture* texture, const engine::HeldPicture& picture) {
    const auto* web = dynamic_cast<const WebHeldPicture*>(&picture);
    bool ok = false;
    return web &&
           withTextureBound(
               texture, [&] { ok = glowpike_picture_upload(web->handle, picture.opaque ? 1 : 0) == 1; }) &&
           ok;
}

engine::SdlRenderer::Band uploadWebPictureBand(SDL_Texture* texture, const engine::HeldPicture& picture,
                                               int firstRow, int rows) {
    using Band = engine::SdlRenderer::Band;
    const auto* web = dynamic_cast<const WebHeldPicture*>(&picture);
    int got = -1;
    if (!web || rows <= 0 || !withTextureBound(texture, [&] {
            got = glowpike_picture_band(web->handle, picture.opaque ? 1 : 0, firstRow, rows);
        }))
        return Band::failed;
    return got == 1 ? Band::uploaded : got == 0 ? Band::notYet : Band::failed;
}
