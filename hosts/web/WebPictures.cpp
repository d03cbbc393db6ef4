#include "WebPictures.h"

#include <engine/platform/PngDecoder.h>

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
// RGBA32 texture is GL_RGBA bytes, drawn without a swizzle). With `rows` above 0, only the rows
// [first, first + rows) of the picture go into the same rows of the texture (WebGL 2 reads a
// sub-rectangle of a DOM source); the last band tells the page the picture is in. The unpack
// state is put back after.
EM_JS(int, glowpike_picture_upload, (int handle, int opaque, int first, int rows), {
    var pictures = Module["glowpikePictures"];
    var source = pictures ? pictures.source(handle) : null;
    if (!source || typeof GLctx == "undefined" || !GLctx || GLctx.isContextLost()) return 0;
    var gl = GLctx;
    var band = rows > 0;
    if (band && (typeof WebGL2RenderingContext == "undefined" || !(gl instanceof WebGL2RenderingContext) ||
                 first < 0 || first + rows > source.height))
        return 0;
    var started = performance.now();
    var flip = gl.getParameter(gl.UNPACK_FLIP_Y_WEBGL);
    var premultiply = gl.getParameter(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL);
    var conversion = gl.getParameter(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    // Errors of earlier calls are not this upload's (the GL bindings keep none of their own here).
    for (var i = 0; i < 8 && gl.getError() != gl.NO_ERROR; ++i) {
    }
    var ok = false;
    var rowLength = band ? gl.getParameter(gl.UNPACK_ROW_LENGTH) : 0;
    var skipPixels = band ? gl.getParameter(gl.UNPACK_SKIP_PIXELS) : 0;
    var skipRows = band ? gl.getParameter(gl.UNPACK_SKIP_ROWS) : 0;
    try {
        if (band) {
            gl.pixelStorei(gl.UNPACK_ROW_LENGTH, source.width);
            gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, 0);
            gl.pixelStorei(gl.UNPACK_SKIP_ROWS, first);
            gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, first, source.width, rows, gl.RGBA, gl.UNSIGNED_BYTE,
                             source);
        } else {
            gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE, source);
        }
        ok = gl.getError() == gl.NO_ERROR;
    } catch (e) {
        // A source the browser refuses (a bitmap closed under it): the pixels go the other way.
    }
    if (band) {
        gl.pixelStorei(gl.UNPACK_ROW_LENGTH, rowLength);
        gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, skipPixels);
        gl.pixelStorei(gl.UNPACK_SKIP_ROWS, skipRows);
    }
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, flip);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, premultiply);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, conversion);
    if (ok)
        pictures.uploaded(handle, gl, gl.getParameter(gl.TEXTURE_BINDING_2D), opaque != 0,
                          performance.now() - started, band ? first : 0, band ? rows : source.height);
    return ok ? 1 : 0;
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

bool upload(SDL_Texture* texture, const engine::HeldPicture& picture, int first, int rows) {
    const auto* web = dynamic_cast<const WebHeldPicture*>(&picture);
    // SDL binds its own GL texture (and forgets what it had bound); a renderer without GL says no.
    if (!web || SDL_GL_BindTexture(texture, nullptr, nullptr) != 0) return false;
    const bool ok = glowpike_picture_upload(web->handle, picture.opaque ? 1 : 0, first, rows) == 1;
    SDL_GL_UnbindTexture(texture);
    return ok;
}

} // namespace

bool uploadWebPicture(SDL_Texture* texture, const engine::HeldPicture& picture) {
    return upload(texture, picture, 0, 0);
}

bool uploadWebPictureBand(SDL_Texture* texture, const engine::HeldPicture& picture, int firstRow, int rows) {
    return rows > 0 && upload(texture, picture, firstRow, rows);
}
