/*
 * Loads a font file into memory and turns its outlines into metrics and coverage masks through
 * stb_truetype. The constructor reads the bytes and sets up the parser state that the other
 * methods query, given a codepoint and a scale from scaleForLineHeight or scaleForEm. draw walks a
 * string byte by byte, renders each character with glyph and unites it into the mask while the pen
 * moves on by advance, kerning and tracking. measure sums the same steps without drawing, which
 * lets drawCentred find its starting pen.
 */
#include "Font.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace assetgen {

// stb_truetype keeps a pointer into the bytes instead of copying them, so data_ must stay
// unchanged for as long as info_ is used.
Font::Font(const std::string& path) : info_(std::make_unique<stbtt_fontinfo>()) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open font file " + path);
    data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    int offset = stbtt_GetFontOffsetForIndex(data_.data(), 0);
    if (data_.empty() || offset < 0 || !stbtt_InitFont(info_.get(), data_.data(), offset))
        throw std::runtime_error("not a usable TrueType/OpenType font: " + path);
    stbtt_GetFontVMetrics(info_.get(), &ascent_, &descent_, &lineGap_);
}

// Defined here, where stbtt_fontinfo is complete: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
Font::~Font() = default;

float Font::scaleForLineHeight(float pixels) const {
    return stbtt_ScaleForPixelHeight(info_.get(), pixels);
}

float Font::scaleForEm(float pixels) const {
    return stbtt_ScaleForMappingEmToPixels(info_.get(), pixels);
}

bool Font::hasGlyph(int codepoint) const {
    return stbtt_FindGlyphIndex(info_.get(), codepoint) != 0;
}

float Font::advance(int codepoint, float scale) const {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(info_.get(), codepoint, &advance, &bearing);
    return static_cast<float>(advance) * scale;
}

float Font::kerning(int first, int second, float scale) const {
    return static_cast<float>(stbtt_GetCodepointKernAdvance(info_.get(), first, second)) * scale;
}

float Font::capHeight(float scale) const {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // A font without a box for H gets 70% of its ascent instead.
    if (!stbtt_GetCodepointBox(info_.get(), 'H', &x0, &y0, &x1, &y1)) return ascent(scale) * 0.7f;
    return static_cast<float>(y1) * scale;
}

float Font::measure(std::string_view text, float scale, float tracking) const {
    float width = 0.0f;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // Tracking and kerning go between letters only, so three letters with a tracking of 2 gain
        // 4, not 6.
        width += advance(c, scale) + (i + 1 < text.size() ? tracking : 0.0f);
        if (i + 1 < text.size()) width += kerning(c, static_cast<unsigned char>(text[i + 1]), scale);
    }
    return width;
}

GlyphBitmap Font::glyph(int codepoint, float scale, float shiftX, float shiftY) const {
    GlyphBitmap result;
    result.advance = advance(codepoint, scale);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBoxSubpixel(info_.get(), codepoint, scale, scale, shiftX, shiftY, &x0, &y0, &x1,
                                        &y1);
    int w = x1 - x0, h = y1 - y0;
    result.offsetX = x0;
    result.offsetY = y0;
    // A space has an empty box: it returns no coverage, but its advance is already set, so the pen
    // still moves.
    if (w <= 0 || h <= 0) {
        result.coverage = Mask(0, 0);
        return result;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(w) * h, 0);
    stbtt_MakeCodepointBitmapSubpixel(info_.get(), bytes.data(), w, h, w, scale, scale, shiftX, shiftY,
                                      codepoint);
    result.coverage = Mask(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            result.coverage.at(x, y) = bytes[static_cast<std::size_t>(y) * w + x] / 255.0f;
    return result;
}

std::string Font::nameString(int nameId) const {
    int length = 0;
    // Windows Unicode (UTF-16 big endian) first, then the old Macintosh Roman table.
    const char* text = stbtt_GetFontNameString(info_.get(), &length, STBTT_PLATFORM_ID_MICROSOFT,
                                               STBTT_MS_EID_UNICODE_BMP, STBTT_MS_LANG_ENGLISH, nameId);
    std::string out;
    if (text) {
        // Two bytes make one character; an odd byte at the end is ignored.
        for (int i = 0; i + 1 < length; i += 2) {
            unsigned high = static_cast<unsigned char>(text[i]);
            unsigned low = static_cast<unsigned char>(text[i + 1]);
            unsigned code = high << 8 | low;
            if (code == 0xa9) {
                out += "(c)";
            } else {
                out += code >= 32 && code < 127 ? static_cast<char>(code) : (code == 10 ? '\n' : '?');
            }
        }
        return out;
    }
    text = stbtt_GetFontNameString(info_.get(), &length, STBTT_PLATFORM_ID_MAC, STBTT_MAC_EID_ROMAN,
                                   STBTT_MAC_LANG_ENGLISH, nameId);
    if (!text) return out;
    for (int i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        out += c >= 32 && c < 127 ? static_cast<char>(c) : (c == 10 ? '\n' : '?');
    }
    return out;
}

void Font::draw(Mask& into, std::string_view text, float x, float baseline, float scale,
                float tracking) const {
    float pen = x;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        float penFloor = std::floor(pen);
        float baseFloor = std::floor(baseline);
        // The whole pixels place the bitmap and the fraction goes into the rasteriser: a pen at
        // 10.25 gives column 10 and a shift of 0.25. Using floor keeps the shift from going
        // negative left of zero: -0.25 gives column -1 and 0.75.
        GlyphBitmap g = glyph(c, scale, pen - penFloor, baseline - baseFloor);
        into.unite(g.coverage, static_cast<int>(penFloor) + g.offsetX,
                   static_cast<int>(baseFloor) + g.offsetY);
        pen += g.advance + tracking;
        if (i + 1 < text.size()) pen += kerning(c, static_cast<unsigned char>(text[i + 1]), scale);
    }
}

void Font::drawCentred(Mask& into, std::string_view text, float cx, float cy, float scale,
                       float tracking) const {
    float width = measure(text, scale, tracking);
    // Rows grow downwards, so the baseline lies half a cap height below cy: with cy 100 and
    // capitals 40 high it is 120, and they span 80 to 120.
    draw(into, text, cx - width * 0.5f, cy + capHeight(scale) * 0.5f, scale, tracking);
}

} // namespace assetgen
