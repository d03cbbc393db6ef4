#include "engine/platform/PngDecoder.h"

#include <cstdint>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#if defined(GLOWPIKE_HAVE_LIBPNG)
#include <png.h>

#include <csetjmp>
#include <cstring>
#endif

namespace engine {

namespace {

/// The size a PNG's header claims; false with the reason when it is no PNG or larger than
/// kPngMaxSide a side, a picture no decode should try.
bool pictureSize(const std::string& bytes, int& width, int& height, std::string& why) {
    // The header's own claim first: stb takes a picture too large for it for no PNG at all.
    if (bytes.size() >= 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0 &&
        bytes.compare(12, 4, "IHDR") == 0) {
        auto be32 = [&bytes](std::size_t at) {
            uint32_t v = 0;
            for (std::size_t i = at; i < at + 4; ++i)
                v = v << 8 | uint8_t(bytes[i]);
            return v;
        };
        const uint32_t w = be32(16), h = be32(20);
        if (w > uint32_t(kPngMaxSide) || h > uint32_t(kPngMaxSide)) {
            why = std::to_string(w) + " x " + std::to_string(h) + " pixels, more than " +
                  std::to_string(kPngMaxSide) + " a side";
            return false;
        }
    }
    int channels = 0;
    if (stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &width,
                              &height, &channels))
        return true;
    why = stbi_failure_reason();
    return false;
}

#if defined(GLOWPIKE_HAVE_LIBPNG)
/// Decodes with libpng straight into `rgba`, as stb would: palettes and grey expanded, 16-bit
/// samples cut to their high byte, no gamma applied. At the art's own size it inflates the sheet
/// about a third faster than stb and holds its pixels once, where stb holds them twice.
bool decodeWithLibpng(const std::string& bytes, std::vector<uint8_t>& rgba) {
    // Quiet: a picture libpng refuses goes on to stb, which names the fault.
    png_structp png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
        [](png_structp, png_const_charp) {});
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    struct Reader {
        const std::string* bytes;
        std::size_t at;
    } reader{&bytes, 0};
    std::vector<png_bytep> rows;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        if (r->at + n > r->bytes->size()) png_error(p, "truncated");
        std::memcpy(out, r->bytes->data() + r->at, n);
        r->at += n;
    });
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) png_error(png, "not RGBA after expansion");
    rgba.resize(std::size_t(width) * std::size_t(height) * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = rgba.data() + std::size_t(y) * std::size_t(width) * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}
#endif

/// `bytes` decoded to 8-bit RGBA; false with the reason in `why`. A picture too large is refused
/// from its header, before anything is allocated for it.
bool decodePng(const std::string& bytes, int& width, int& height, std::vector<uint8_t>& rgba,
               std::string& why) {
    if (!pictureSize(bytes, width, height, why)) return false;
#if defined(GLOWPIKE_HAVE_LIBPNG)
    if (decodeWithLibpng(bytes, rgba)) return true;
    rgba = {};
#endif
    int channels = 0;
    stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()),
                                          &width, &height, &channels, 4);
    if (!data) {
        why = stbi_failure_reason();
        return false;
    }
    rgba.assign(data, data + std::size_t(width) * std::size_t(height) * 4);
    stbi_image_free(data);
    return true;
}

class PngDecoder : public ImageDecoder {
public:
    bool readSize(const std::string& head, int& width, int& height, std::string& why) const override {
        return pictureSize(head, width, height, why);
    }

    bool decode(const std::string& bytes, Pixels& out, std::string& why) const override {
        return decodePng(bytes, out.width, out.height, out.rgba, why);
    }
};

} // namespace

const ImageDecoder& pngDecoder() {
    static const PngDecoder decoder;
    return decoder;
}

} // namespace engine
