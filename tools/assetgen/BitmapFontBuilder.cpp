/*
 * Turns a font's characters into one texture page and the text that locates them on it. The glyphs
 * are rendered once, then laid out repeatedly on growing pages until they fit; the final positions
 * drive both the pixel copy and the char lines, so picture and text agree. Kerning comes last,
 * from the same scale as the glyphs.
 */
#include "BitmapFontBuilder.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace assetgen {

namespace {

struct PlacedGlyph {
    int id = 0;
    GlyphBitmap bitmap;
    int x = 0;
    int y = 0;
};

constexpr int kSpacing = 2;

} // namespace

BitmapFontBuilder::Result BitmapFontBuilder::build(const Font& font, const std::string& faceName,
                                                   int lineHeight, const std::string& pageFile) {
    float scale = font.scaleForLineHeight(static_cast<float>(lineHeight));
    int base = static_cast<int>(std::lround(font.ascent(scale)));

    std::vector<PlacedGlyph> glyphs;
    for (int c = kFirstChar; c <= kLastChar; ++c) {
        PlacedGlyph g;
        g.id = c;
        // A character the font lacks borrows the picture of '?' but keeps its own id, so every
        // code in the range gets a char line.
        g.bitmap = font.glyph(font.hasGlyph(c) ? c : '?', scale);
        glyphs.push_back(std::move(g));
    }

    // Rows in code order on the smallest page (512 x 512, then 1024 x 512, ...) that holds them.
    int pageWidth = 512, pageHeight = 512;
    // Each try lays out all glyphs afresh, overwriting the positions of the last one. Width and
    // height double in turn, and a failed 4096 x 4096 page leads to the throw.
    for (;;) {
        int x = kSpacing, y = kSpacing, rowHeight = 0;
        bool fits = true;
        for (PlacedGlyph& g : glyphs) {
            int w = g.bitmap.coverage.width();
            int h = g.bitmap.coverage.height();
            // The gap to the right edge counts too: on a 512 page a glyph 30 wide still fits at x
            // = 480 but wraps at 481.
            if (x + w + kSpacing > pageWidth) {
                x = kSpacing;
                y += rowHeight + kSpacing;
                rowHeight = 0;
            }
            g.x = x;
            g.y = y;
            x += w + kSpacing;
            rowHeight = std::max(rowHeight, h);
            if (y + h + kSpacing > pageHeight) fits = false;
        }
        if (fits) break;
        if (pageWidth == pageHeight) {
            pageWidth *= 2;
        } else {
            pageHeight *= 2;
        }
        if (pageWidth > 4096) throw std::runtime_error("bitmap font glyphs do not fit in a 4096 page");
    }

    Result result;
    result.page = Image(pageWidth, pageHeight);
    // Colour is white everywhere in a glyph's rectangle and the shape lives in alpha, which is
    // what the channel values in the common line declare.
    for (const PlacedGlyph& g : glyphs) {
        const Mask& m = g.bitmap.coverage;
        for (int y = 0; y < m.height(); ++y)
            for (int x = 0; x < m.width(); ++x)
                result.page.set(g.x + x, g.y + y, Rgba{1, 1, 1, m.at(x, y)});
    }

    std::ostringstream fnt;
    fnt << "info face=\"" << faceName << "\" size=" << lineHeight
        << " bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing="
        << kSpacing << ',' << kSpacing << " outline=0\n";
    fnt << "common lineHeight=" << lineHeight << " base=" << base << " scaleW=" << pageWidth
        << " scaleH=" << pageHeight << " pages=1 packed=0 alphaChnl=0 redChnl=4 greenChnl=4 blueChnl=4\n";
    fnt << "page id=0 file=\"" << pageFile << "\"\n";
    fnt << "chars count=" << glyphs.size() << '\n';
    for (const PlacedGlyph& g : glyphs) {
        // The glyph's vertical offset is relative to the baseline, while the format counts from
        // the top of the line: base 40 and offset -30 give 10.
        fnt << "char id=" << g.id << " x=" << g.x << " y=" << g.y << " width=" << g.bitmap.coverage.width()
            << " height=" << g.bitmap.coverage.height() << " xoffset=" << g.bitmap.offsetX
            << " yoffset=" << base + g.bitmap.offsetY << " xadvance=" << std::lround(g.bitmap.advance)
            << " page=0 chnl=15\n";
    }

    // Collected first because the count has to be written ahead of the lines. Pairs that round to
    // zero pixels are left out.
    std::vector<std::string> kerningLines;
    for (int first = kFirstChar; first <= kLastChar; ++first) {
        for (int second = kFirstChar; second <= kLastChar; ++second) {
            long amount = std::lround(font.kerning(first, second, scale));
            if (amount == 0) continue;
            std::ostringstream line;
            line << "kerning first=" << first << " second=" << second << " amount=" << amount << '\n';
            kerningLines.push_back(line.str());
        }
    }
    fnt << "kernings count=" << kerningLines.size() << '\n';
    for (const std::string& line : kerningLines)
        fnt << line;
    result.description = fnt.str();
    return result;
}

} // namespace assetgen
