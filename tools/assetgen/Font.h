#pragma once

#include "Mask.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct stbtt_fontinfo;

namespace assetgen {

/// The shape of one rendered glyph: its coverage and where it sits relative to the pen.
struct GlyphBitmap {
    Mask coverage;
    int offsetX = 0; // left edge of the bitmap relative to the pen position
    int offsetY = 0; // top edge of the bitmap relative to the baseline (negative is above it)
    float advance = 0.0f;
};

/// A TrueType or OpenType (CFF) font read from a file, rasterised with stb_truetype. Used for
/// the words drawn into the art and for the bitmap font.
class Font {
public:
    /// Reads the font file; throws std::runtime_error naming the file when it cannot be used.
    explicit Font(const std::string& path);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    /// Scale that makes ascent minus descent span the given number of pixels.
    float scaleForLineHeight(float pixels) const;

    /// Scale that makes the em square span the given number of pixels (the usual "font size").
    float scaleForEm(float pixels) const;

    float ascent(float scale) const { return static_cast<float>(ascent_) * scale; }
    float descent(float scale) const { return static_cast<float>(descent_) * scale; }
    float lineGap(float scale) const { return static_cast<float>(lineGap_) * scale; }

    bool hasGlyph(int codepoint) const;
    float advance(int codepoint, float scale) const;
    float kerning(int first, int second, float scale) const;

    /// Height of a capital letter above the baseline, for centring words in a box.
    float capHeight(float scale) const;

    /// Width of a line of text with the font's kerning plus extra tracking after every letter.
    float measure(std::string_view text, float scale, float tracking = 0.0f) const;

    /// One glyph's coverage, rendered with the given sub-pixel shift.
    GlyphBitmap glyph(int codepoint, float scale, float shiftX = 0.0f, float shiftY = 0.0f) const;

    /// A string of the font's name table (0 copyright, 4 full name, 13 licence, 14 licence URL),
    /// reduced to ASCII; empty when the font does not carry it.
    std::string nameString(int nameId) const;

    /// Draws a line of text into a mask with its pen starting at x on the given baseline.
    void draw(Mask& into, std::string_view text, float x, float baseline, float scale,
              float tracking = 0.0f) const;

    /// Draws a line of text centred on (cx, cy), the vertical centre being half the cap height.
    void drawCentred(Mask& into, std::string_view text, float cx, float cy, float scale,
                     float tracking = 0.0f) const;

private:
    std::vector<unsigned char> data_;
    std::unique_ptr<stbtt_fontinfo> info_;
    int ascent_ = 0;
    int descent_ = 0;
    int lineGap_ = 0;
};

} // namespace assetgen
