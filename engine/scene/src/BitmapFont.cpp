/*
 * Loads text `.fnt` descriptions into glyph, kerning and page tables that are shared through a
 * cache keyed by full path. load() resolves the file name, returns the cached entry if there is
 * one, and otherwise hands the text and its folder to parse(). parse() reads the lines first, then
 * loads the page images, then checks each drawable glyph against its page, so a font that comes
 * back can be drawn without further bounds checks. Failures travel as a message in `error`, which
 * load() logs once before remembering the path as broken.
 */
#include "BitmapFont.h"

#include "ArtSets.h"

#include "engine/core/FileUtils.h"
#include "engine/core/Log.h"
#include "engine/core/Numbers.h"
#include "engine/scene/Texture2D.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace engine {

namespace {

/// One line of a description: its tag and its key=value pairs (values unquoted).
struct Line {
    std::string tag;
    std::map<std::string, std::string> values;
};

/// Splits `tag key=value key="quoted value" ...`; false when a quote is left open.
bool splitLine(const std::string& text, Line& line) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto skipSpace = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r'))
            ++i;
    };
    skipSpace();
    while (i < n && text[i] != ' ' && text[i] != '\t' && text[i] != '\r')
        line.tag += text[i++];
    // Each pass takes one pair, so `char id=65 x=10` yields id "65" and x "10". A key without '='
    // is stored with an empty value, and a repeated key keeps its last value.
    for (skipSpace(); i < n; skipSpace()) {
        std::string key, value;
        while (i < n && text[i] != '=' && text[i] != ' ' && text[i] != '\t' && text[i] != '\r')
            key += text[i++];
        if (i < n && text[i] == '=') {
            ++i;
            if (i < n && text[i] == '"') {
                // A quoted value runs to the next quote, spaces included, and there are no
                // escapes: `file="my font.png"` gives "my font.png".
                const std::size_t close = text.find('"', i + 1);
                if (close == std::string::npos) return false;
                value = text.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                while (i < n && text[i] != ' ' && text[i] != '\t' && text[i] != '\r')
                    value += text[i++];
            }
        }
        line.values[key] = value;
    }
    return true;
}

/// Reads the integer `key` of a line into `out`; the message says what is wrong otherwise.
bool integer(const Line& line, const char* key, int& out, std::string& error, bool required = true) {
    // A missing optional key succeeds and leaves `out` as it was, so the caller's default stands.
    auto it = line.values.find(key);
    if (it == line.values.end()) {
        if (required) error = line.tag + " has no " + key;
        return !required;
    }
    const auto value = Numbers::parseAll<int>(it->second);
    // The limit of a million either way keeps later sums such as x + width well inside an int.
    if (!value || *value < -1000000 || *value > 1000000) {
        error = line.tag + " " + key + "='" + it->second + "' is not an integer";
        return false;
    }
    out = *value;
    return true;
}

// Keyed by the resolved path, not the name asked for. A null entry means the font was tried and
// found broken.
std::map<std::string, std::shared_ptr<const BitmapFont>>& cache() {
    static std::map<std::string, std::shared_ptr<const BitmapFont>> fonts;
    return fonts;
}

// The first character fills the high 32 bits and the second the low 32, so the order of a pair
// counts: (1, 2) becomes 0x0000000100000002 and (2, 1) becomes 0x0000000200000001.
uint64_t pairKey(uint32_t first, uint32_t second) {
    return (uint64_t(first) << 32) | second;
}

} // namespace

std::shared_ptr<const BitmapFont> BitmapFont::load(const std::string& fntFile) {
    const std::string path = FileUtils::getInstance()->fullPathForFilename(fntFile);
    if (path.empty()) {
        log("Label: no bitmap font file '%s' in the search paths", fntFile.c_str());
        return nullptr;
    }
    auto& fonts = cache();
    if (auto it = fonts.find(path); it != fonts.end()) return it->second;

    // A file that cannot be opened reads as empty text, which parse() rejects with "no common
    // line".
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto slash = path.rfind('/');
    // The trailing slash stays, so "/fonts/a.fnt" gives "/fonts/" and a page name can simply be
    // appended.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string error;
    std::shared_ptr<BitmapFont> font = parse(text, folder, error);
    if (!font) {
        // An empty message means an unreadable page image, which its decoder has reported.
        if (!error.empty()) log("Label: bitmap font '%s': %s", path.c_str(), error.c_str());
        // Remembered as broken, so that every setString does not report it again.
        fonts[path] = nullptr;
        return nullptr;
    }
    // parse() does not know the file, so the path used in missing-glyph messages is filled in
    // here, before the font becomes const.
    font->path_ = path;
    fonts[path] = font;
    return font;
}

std::shared_ptr<BitmapFont> BitmapFont::parse(const std::string& text, const std::string& folder,
                                              std::string& error) {
    auto font = std::make_shared<BitmapFont>();
    std::map<int, std::string> pageFiles;
    bool haveCommon = false;
    if (text.compare(0, 3, "BMF") == 0) {
        error = "a binary description; only the text format is read";
        return nullptr;
    }
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    // Returns a null pointer so that a caller can report and leave in one statement; `number` is
    // captured by reference and counts from 1.
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(number) + ": " + what;
        return nullptr;
    };
    while (std::getline(lines, raw)) {
        ++number;
        Line line;
        if (!splitLine(raw, line)) return fail("a quoted value is not closed");
        std::string what;
        if (line.tag.empty() || line.tag == "info" || line.tag == "chars" || line.tag == "kernings") {
            continue;
        } else if (line.tag == "common") {
            if (!integer(line, "lineHeight", font->lineHeight_, what) ||
                !integer(line, "base", font->base_, what))
                return fail(what);
            if (font->lineHeight_ <= 0) return fail("common lineHeight must be positive");
            haveCommon = true;
        } else if (line.tag == "page") {
            int id = 0;
            if (!integer(line, "id", id, what)) return fail(what);
            auto file = line.values.find("file");
            if (file == line.values.end() || file->second.empty()) return fail("page has no file");
            // Images are not loaded yet, so a mistake further down the text costs no image
            // decoding. A repeated id keeps the last file.
            pageFiles[id] = file->second;
        } else if (line.tag == "char") {
            // `page` is the one optional key; without it the glyph stays on page 0.
            Glyph g;
            int id = 0;
            if (!integer(line, "id", id, what) || !integer(line, "x", g.x, what) ||
                !integer(line, "y", g.y, what) || !integer(line, "width", g.width, what) ||
                !integer(line, "height", g.height, what) || !integer(line, "xoffset", g.xoffset, what) ||
                !integer(line, "yoffset", g.yoffset, what) || !integer(line, "xadvance", g.xadvance, what) ||
                !integer(line, "page", g.page, what, false))
                return fail(what);
            // Offsets and advance may be negative, as they only move the pen or the image. The id
            // must not be, because it becomes an unsigned key below.
            if (id < 0 || g.x < 0 || g.y < 0 || g.width < 0 || g.height < 0)
                return fail("char " + std::to_string(id) + " has a negative id, position or size");
            font->glyphs_[uint32_t(id)] = g;
        } else if (line.tag == "kerning") {
            int first = 0, second = 0, amount = 0;
            if (!integer(line, "first", first, what) || !integer(line, "second", second, what) ||
                !integer(line, "amount", amount, what))
                return fail(what);
            font->kernings_[pairKey(uint32_t(first), uint32_t(second))] = amount;
        }
        // Other lines are extensions of other tools; nothing here depends on them.
    }
    if (!haveCommon) {
        error = "no common line";
        return nullptr;
    }
    if (font->glyphs_.empty()) {
        error = "no char lines";
        return nullptr;
    }

    for (const auto& [id, file] : pageFiles) {
        const std::string pagePath = folder + file;
        std::error_code ec;
        // A package for one scale may hold the page in its set alone.
        if (!std::filesystem::is_regular_file(pagePath, ec) &&
            artsets::masterPathInSets({}, {}, pagePath).empty()) {
            error = "page " + std::to_string(id) + " image '" + file + "' not found beside the font";
            return nullptr;
        }
        Texture2D* page = Texture2D::createWithFile(pagePath);
        if (!page) {
            // The caller's string may hold older text, and load() takes an empty one as a sign not
            // to log.
            error.clear();
            return nullptr;
        }
        font->pages_[id] = page;
    }
    // This has to wait for the pages, since their pixel sizes set the bounds.
    for (const auto& [id, g] : font->glyphs_) {
        if (g.width == 0 || g.height == 0) continue; // nothing to draw, only an advance
        auto page = font->pages_.find(g.page);
        if (page == font->pages_.end()) {
            error = "char " + std::to_string(id) + " is on page " + std::to_string(g.page) +
                    ", which has no image";
            return nullptr;
        }
        const Texture2D& t = *page->second;
        // Touching the edge is allowed: on a page 256 wide, x 250 with width 6 ends at 256 and
        // passes, while width 7 is refused.
        if (g.x + g.width > t.getPixelsWide() || g.y + g.height > t.getPixelsHigh()) {
            error = "char " + std::to_string(id) + " lies outside its " + std::to_string(t.getPixelsWide()) +
                    " x " + std::to_string(t.getPixelsHigh()) + " page";
            return nullptr;
        }
    }
    return font;
}

void BitmapFont::clearCache() {
    // Broken entries go as well, so a font that failed is tried again on the next load(). A font
    // still held by someone else's shared_ptr lives on.
    cache().clear();
}

const BitmapFont::Glyph* BitmapFont::findGlyph(uint32_t codepoint) const {
    // The pointer leads into glyphs_, so it must not outlive the font.
    auto it = glyphs_.find(codepoint);
    return it == glyphs_.end() ? nullptr : &it->second;
}

int BitmapFont::kerning(uint32_t first, uint32_t second) const {
    auto it = kernings_.find(pairKey(first, second));
    // A pair without an entry needs no adjustment, hence 0.
    return it == kernings_.end() ? 0 : it->second;
}

Texture2D* BitmapFont::getPage(int id) const {
    auto it = pages_.find(id);
    return it == pages_.end() ? nullptr : it->second.get();
}

void BitmapFont::reportMissingGlyph(uint32_t codepoint) const {
    // insert() reports false for a character already in the set, which ends the call before the
    // log. The set is mutable because shared fonts are handed out as const.
    if (!reportedMissing_.insert(codepoint).second) return;
    log("Label: bitmap font '%s' has no character U+%04X", path_.c_str(), unsigned(codepoint));
}

} // namespace engine
