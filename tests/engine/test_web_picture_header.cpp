// The browser host's WebP header reading: the size a picture claims, and the refusal of one too
// large before anything is allocated for it (the pixels themselves come from the browser).
#include "WebPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

/// A RIFF WebP file's first bytes: `chunk` with `payload` (the rest of its first 30 bytes zero).
std::string webp(const std::string& chunk, const std::string& payload) {
    std::string b = std::string("RIFF\x10\x00\x00\x00WEBP", 12) + chunk + std::string("\x10\x00\x00\x00", 4) + payload;
    b.resize(std::max<std::size_t>(b.size(), 30), '\0');
    return b;
}

std::string le(uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += char((v >> (8 * i)) & 0xff);
    return s;
}

/// A lossless header for width x height (each 1 to 16384).
std::string lossless(uint32_t w, uint32_t h) {
    return webp("VP8L", "\x2f" + le((w - 1) | (h - 1) << 14, 4));
}

/// An extended header for a canvas of width x height (each up to 2^24).
std::string extended(uint32_t w, uint32_t h) {
    return webp("VP8X", le(0x10, 4) + le(w - 1, 3) + le(h - 1, 3));
}

/// A lossy key frame's header for width x height (each below 16384).
std::string lossy(uint32_t w, uint32_t h) {
    return webp("VP8 ", std::string("\xd0\x38\x04\x9d\x01\x2a", 6) + le(w, 2) + le(h, 2));
}

} // namespace

TEST(WebPictureHeader, ReadsTheSizeOfEachKindAndRefusesWhatIsNoWebPOrTooLarge) {
    // The sheet's own first bytes, as cwebp writes them.
    const std::string sheet(
        "RIFFJB\x07\x00WEBPVP8L=B\x07\x00\x2f\xff\xc7\x16\x12\x8d\xf8\x96\x24\xc9\x92\x24", 32);
    struct Case {
        const char* what;
        std::string head;
        int width, height; // 0: refused
        const char* why;
    } cases[] = {
        {"the sheet", sheet, 2048, 2140, ""},
        {"lossless", lossless(1, 1), 1, 1, ""},
        {"lossless at the limit", lossless(16384, 16384), 16384, 16384, ""},
        {"lossy", lossy(1080, 1920), 1080, 1920, ""},
        {"lossy, the scale bits set", lossy(0xc000 | 1080, 0x4000 | 1920), 1080, 1920, ""},
        {"extended", extended(300, 200), 300, 200, ""},
        {"extended at the limit", extended(16384, 1), 16384, 1, ""},
        {"extended, too wide", extended(16385, 10), 0, 0, "16385 x 10 pixels, more than 16384 a side"},
        {"extended, too tall", extended(10, 1u << 24), 0, 0, "10 x 16777216 pixels, more than 16384 a side"},
        {"lossless, bad signature", webp("VP8L", "\x2e" + le(0, 4)), 0, 0,
         "a lossless WebP with a bad signature"},
        {"lossy without a key frame", webp("VP8 ", std::string("\xd1\x38\x04\x00\x00\x00", 6)), 0, 0,
         "a lossy WebP without a key frame"},
        {"lossy of no pixels", lossy(0, 10), 0, 0, "a WebP of no pixels"},
        {"another first chunk", webp("ALPH", ""), 0, 0, "a WebP with an unknown first chunk"},
        {"a PNG", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(22, '\0'), 0, 0, "not a WebP file"},
        {"cut short", lossless(4, 4).substr(0, 24), 0, 0, "not a WebP file"},
        {"empty", "", 0, 0, "not a WebP file"},
    };
    for (const Case& c : cases) {
        int w = -1, h = -1;
        std::string why;
        const bool ok = webpSize(c.head, w, h, why);
        EXPECT_EQ(ok, c.width != 0) << c.what;
        if (ok) {
            EXPECT_EQ(w, c.width) << c.what;
            EXPECT_EQ(h, c.height) << c.what;
        } else {
            EXPECT_EQ(why, c.why) << c.what;
        }
    }
}

TEST(WebPictureHeader, SaysOpaqueOnlyWhereTheHeaderPromisesIt) {
    struct Case {
        const char* what;
        std::string head;
        bool opaque;
    } cases[] = {
        {"simple lossy: no alpha chunk", lossy(1080, 1920), true},
        {"extended with the alpha flag", extended(300, 200), false},
        {"extended without it", webp("VP8X", le(0x00, 4) + le(299, 3) + le(199, 3)), true},
        {"lossless: its alpha bit is only a hint", lossless(4, 4), false},
        {"a PNG", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(22, '\0'), false},
        {"cut short", lossy(4, 4).substr(0, 20), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(webpOpaque(c.head), c.opaque) << c.what;
}
