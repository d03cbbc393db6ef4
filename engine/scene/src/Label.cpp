/*
 * Turns a string into something the renderer can draw, by one of two routes fixed at creation: a
 * TrueType label becomes one texture rendered by the text decoder, a bitmap-font label a list of
 * glyph quads. Both factories fill in Impl and then call relayout, which works in font pixels,
 * divides by the content scale and sets the node's content size. setString runs relayout again
 * when the text changes. draw only reads what relayout left behind and mixes in colour and
 * opacity.
 */
#include "engine/scene/Label.h"

#include "BitmapFont.h"

#include "engine/core/FileUtils.h"
#include "engine/core/Log.h"
#include "engine/core/Utf8.h"
#include "engine/scene/Director.h"
#include "engine/scene/Texture2D.h"
#include "engine/servers/Renderer.h"
#include "engine/servers/TextDecoder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace engine {

namespace {

/// Open TrueType faces by decoder, file and pixel size, shared by every label; every fault is said
/// once.
struct FontCache {
    std::map<std::tuple<const TextDecoder*, std::string, int>, int> faces;
    std::set<std::string> reported;
};

/// The face of `fontFile` at `pixelSize`, or -1 (said once) when there is none.
int openFont(TextDecoder* decoder, const std::string& fontFile, int pixelSize) {
    static FontCache cache;
    // Stands as the reason when the decoder is null, since ready is then not called to give a
    // better one.
    std::string why = "no text decoder";
    if (!decoder || !decoder->ready(why)) {
        if (cache.reported.insert("").second) log("Label: TrueType fonts are unavailable: %s", why.c_str());
        return -1;
    }
    // The key uses the resolved path, so two spellings that lead to one file share a face.
    const std::string path = FileUtils::getInstance()->fullPathForFilename(fontFile);
    if (path.empty()) {
        if (cache.reported.insert(fontFile).second)
            log("Label: no font file '%s' in the search paths", fontFile.c_str());
        return -1;
    }
    auto key = std::make_tuple(decoder, path, pixelSize);
    if (auto it = cache.faces.find(key); it != cache.faces.end()) return it->second;
    const int face = decoder->openFace(path, pixelSize, why);
    if (face < 0 && cache.reported.insert(path).second)
        log("Label: cannot open font '%s': %s", path.c_str(), why.c_str());
    // A font that failed stays in the table, so that it is reported once.
    cache.faces[key] = face;
    return face;
}

// Font pixels per design unit. relayout divides by it, so a factor of zero or less is replaced by
// 1.
float contentScale() {
    const float scale = Director::getInstance()->getContentScaleFactor();
    return scale > 0.f ? scale : 1.f;
}

/// The width in font pixels of one line: the pen's advance, or the last glyph's right edge when
/// that reaches further.
int lineWidth(const BitmapFont& font, const std::vector<uint32_t>& line) {
    int penX = 0, right = 0;
    uint32_t previous = 0;
    for (uint32_t cp : line) {
        const BitmapFont::Glyph* g = font.findGlyph(cp);
        // A code point without a glyph takes no room and leaves `previous` alone, so kerning
        // applies between its two neighbours. relayout skips it the same way.
        if (!g) continue;
        if (previous) penX += font.kerning(previous, cp);
        // With the pen at 10, an x offset of 2 and a width of 9, the glyph's edge is at 21; an
        // advance of 8 moves the pen only to 18, so the line counts as 21 wide.
        if (g->width > 0 && g->height > 0) right = std::max(right, penX + g->xoffset + g->width);
        penX += g->xadvance;
        previous = cp;
    }
    return std::max(penX, right);
}

/// Splits at newlines and, when `maxWidth` is positive, wraps at spaces so that no line is wider
/// (a single word wider than that keeps a line of its own).
std::vector<std::vector<uint32_t>> breakLines(const BitmapFont& font, const std::vector<uint32_t>& text,
                                              int maxWidth) {
    // Starts with one line, so even empty text gives a line; relayout needs that when it takes the
    // widest.
    std::vector<std::vector<uint32_t>> lines(1);
    for (uint32_t cp : text) {
        if (cp == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(cp);
    }
    if (maxWidth <= 0) return lines;
    std::vector<std::vector<uint32_t>> wrapped;
    for (const auto& line : lines) {
        std::vector<uint32_t> current;
        std::size_t start = 0;
        // The bound is inclusive so that an empty line makes one pass and stays as a blank line,
        // and a trailing space is kept as an empty last word.
        while (start <= line.size()) {
            std::size_t end = start;
            while (end < line.size() && line[end] != ' ')
                ++end;
            std::vector<uint32_t> candidate = current;
            if (start > 0) candidate.push_back(' ');
            candidate.insert(candidate.end(), line.begin() + std::ptrdiff_t(start),
                             line.begin() + std::ptrdiff_t(end));
            // The whole candidate is measured again, as kerning and overhang depend on the
            // neighbours. With words 40 and 30 wide, a space of 10 and a limit of 70, the
            // candidate is 80 wide: the first word is pushed and the second starts a new line
            // without the space.
            if (start > 0 && !current.empty() && lineWidth(font, candidate) > maxWidth) {
                wrapped.push_back(std::move(current));
                current.assign(line.begin() + std::ptrdiff_t(start), line.begin() + std::ptrdiff_t(end));
            } else {
                current = std::move(candidate);
            }
            start = end + 1;
        }
        wrapped.push_back(std::move(current));
    }
    return wrapped;
}

} // namespace

struct Label::Impl {
    enum class Kind { TrueType, Bitmap };
    Kind kind = Kind::TrueType;
    TextHAlignment align = TextHAlignment::Left;
    Color3B textColor;

    // TrueType: the whole text is one texture drawn over `textRect`.
    std::string fontFile;
    // In design units. relayout multiplies it by the content scale and rounds, with 1 as the
    // least: 20 at a scale of 1.5 asks for a 30 pixel face.
    float fontSize = 0.f;
    // Box in design units. A width or height of zero or less is taken from the rendered text
    // instead.
    Size dimensions;
    RefPtr<Texture2D> texture;
    Rect textRect;

    // Bitmap font: one quad per glyph.
    std::shared_ptr<const BitmapFont> font;
    // In design units; zero or less turns wrapping off.
    int maxLineWidth = 0;
    // Added to each glyph's position on its page, in page pixels, to read the glyphs from another
    // place on the image.
    Vec2 imageOffset;
    // One glyph ready to draw: `texRect` is in page pixels, `local` in design units with y up. The
    // page is a plain pointer obtained from `font`, not retained here.
    struct Quad {
        Texture2D* page;
        Rect texRect;
        Rect local;
    };
    std::vector<Quad> quads;
};

Label::Label() : impl_(std::make_unique<Impl>()) {
    setAnchorPoint({0.5f, 0.5f});
}

Label::~Label() = default;

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            Size dimensions, TextHAlignment align) {
    auto* label = new Label();
    label->impl_->kind = Impl::Kind::TrueType;
    label->impl_->fontFile = fontFile;
    label->impl_->fontSize = fontSize;
    label->impl_->dimensions = dimensions;
    label->impl_->align = align;
    label->text_ = text;
    // Runs last, because relayout reads the fields set above.
    label->relayout();
    return autoreleased(label);
}

Label* Label::createWithBMFont(const std::string& fntFile, const std::string& text, TextHAlignment align,
                               int maxLineWidth, Vec2 imageOffset) {
    auto* label = new Label();
    label->impl_->kind = Impl::Kind::Bitmap;
    label->impl_->font = BitmapFont::load(fntFile);
    label->impl_->align = align;
    label->impl_->maxLineWidth = maxLineWidth;
    label->impl_->imageOffset = imageOffset;
    label->text_ = text;
    label->relayout();
    return autoreleased(label);
}

void Label::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    relayout();
}

void Label::setTextColor(Color4B color) {
    // No relayout is needed: the colour is multiplied in by draw, not rendered into the texture.
    impl_->textColor = {color.r, color.g, color.b};
}

// Rebuilds all that depends on the text and sets the content size. It has to run after a change to
// the text, font, box or alignment.
void Label::relayout() {
    Impl& m = *impl_;
    const float scale = contentScale();
    if (m.kind == Impl::Kind::TrueType) {
        // Dropped first, so that a missing font, empty text or a failed render leaves no stale
        // picture; draw skips a null texture.
        m.texture = nullptr;
        m.textRect = {};
        // Glyphs are rendered at the screen's pixel size and drawn at 1/scale, so text stays crisp.
        const int pixelSize = std::max(1, int(std::lround(m.fontSize * scale)));
        TextDecoder* decoder = TextDecoder::current();
        // A null decoder gives -1 here, so the branches below use `decoder` only when it exists.
        const int face = openFont(decoder, m.fontFile, pixelSize);
        float width = 0.f, height = 0.f;
        if (face >= 0 && !text_.empty()) {
            const TextDecoder::Align align = m.align == TextHAlignment::Center  ? TextDecoder::Align::Center
                                             : m.align == TextHAlignment::Right ? TextDecoder::Align::Right
                                                                                : TextDecoder::Align::Left;
            // Clamped before the cast, as a negative width would turn into a huge unsigned one.
            const auto wrap = uint32_t(std::max(0L, std::lround(m.dimensions.width * scale)));
            // Ill-formed bytes read as U+FFFD here as in bitmap-font labels, whatever the decoder
            // would make of them.
            TextDecoder::Pixels rendered;
            std::string why;
            if (decoder->render(face, Utf8::sanitize(text_), align, wrap, rendered, why)) {
                m.texture =
                    Texture2D::createWithPixels(rendered.width, rendered.height, std::move(rendered.rgba));
                width = float(rendered.width) / scale;
                height = float(rendered.height) / scale;
            } else {
                log("Label: cannot render '%s' with font '%s': %s", text_.c_str(), m.fontFile.c_str(),
                    why.c_str());
            }
        } else if (face >= 0) {
            // Empty text has no width but keeps the height of a line, so a layout around it does
            // not collapse.
            height = float(decoder->lineHeight(face)) / scale;
        }
        // A box given in the dimensions holds the text at its top, aligned across its width.
        const float boxW = m.dimensions.width > 0.f ? m.dimensions.width : width;
        const float boxH = m.dimensions.height > 0.f ? m.dimensions.height : height;
        // In a box 200 wide, text 150 wide starts at 25 when centred and at 50 when right-aligned.
        const float x = m.align == TextHAlignment::Center  ? (boxW - width) / 2.f
                        : m.align == TextHAlignment::Right ? boxW - width
                                                           : 0.f;
        // y runs up from the bottom of the box, so text 20 high in a box 60 high sits at 40 to
        // touch the top.
        m.textRect = {x, boxH - height, width, height};
        setContentSize({boxW, boxH});
        return;
    }

    m.quads.clear();
    if (!m.font) {
        setContentSize({});
        return;
    }
    const BitmapFont& font = *m.font;
    // Missing glyphs are reported here, once the text is decoded, because the measuring and
    // placing loops pass over them silently. A newline needs no glyph.
    const std::vector<uint32_t> text = Utf8::decode(text_);
    for (uint32_t cp : text)
        if (cp != '\n' && !font.findGlyph(cp)) font.reportMissingGlyph(cp);
    const int maxWidthPx = m.maxLineWidth > 0 ? int(std::lround(float(m.maxLineWidth) * scale)) : 0;
    const auto lines = breakLines(font, text, maxWidthPx);
    std::vector<int> widths;
    for (const auto& line : lines)
        widths.push_back(lineWidth(font, line));
    const int widthPx = *std::max_element(widths.begin(), widths.end());
    const int heightPx = font.getLineHeight() * int(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Room left beside this line within the widest one. Alignment is relative to that line,
        // not to `maxLineWidth`.
        const int free = widthPx - widths[i];
        int penX = m.align == TextHAlignment::Center ? free / 2 : m.align == TextHAlignment::Right ? free : 0;
        uint32_t previous = 0;
        // Moves the pen exactly as lineWidth does; if one changes without the other, centred and
        // right-aligned lines shift.
        for (uint32_t cp : lines[i]) {
            const BitmapFont::Glyph* g = font.findGlyph(cp);
            if (!g) continue;
            if (previous) penX += font.kerning(previous, cp);
            previous = cp;
            Texture2D* page = font.getPage(g->page);
            // A glyph without an area, such as a space, or without a page adds no quad but still
            // advances the pen below.
            if (g->width > 0 && g->height > 0 && page) {
                const float left = float(penX + g->xoffset);
                const float top = float(int(i) * font.getLineHeight() + g->yoffset);
                // Font offsets run down from the top of the text, node coordinates up from its
                // bottom. In a block 40 high with lines of 20, a glyph 12 high with y offset 3 on
                // the second line has its top at 23, so its y is 40 - 23 - 12 = 5, before the
                // scale.
                m.quads.push_back({page,
                                   {float(g->x) + m.imageOffset.x, float(g->y) + m.imageOffset.y,
                                    float(g->width), float(g->height)},
                                   {left / scale, (float(heightPx) - top - float(g->height)) / scale,
                                    float(g->width) / scale, float(g->height) / scale}});
            }
            penX += g->xadvance;
        }
    }
    setContentSize({float(widthPx) / scale, float(heightPx) / scale});
}

void Label::draw(Renderer& renderer, const AffineTransform& toWorld, uint8_t displayedOpacity) {
    const Impl& m = *impl_;
    const Color3B tint = getColor();
    // Text colour and node tint are multiplied channel by channel: 200 with a tint of 128 gives
    // 100.
    const Color4B color{uint8_t(m.textColor.r * tint.r / 255), uint8_t(m.textColor.g * tint.g / 255),
                        uint8_t(m.textColor.b * tint.b / 255), displayedOpacity};
    if (m.kind == Impl::Kind::TrueType) {
        if (!m.texture) return;
        renderer.drawTexturedQuad(
            *m.texture, {0.f, 0.f, float(m.texture->getPixelsWide()), float(m.texture->getPixelsHigh())},
            false, m.textRect, toWorld, color);
        return;
    }
    for (const Impl::Quad& q : m.quads)
        renderer.drawTexturedQuad(*q.page, q.texRect, false, q.local, toWorld, color);
}

} // namespace engine
