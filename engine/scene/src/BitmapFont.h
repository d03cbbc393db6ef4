#pragma once

#include "engine/core/Ref.h"
#include "engine/core/Types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine {

class Texture2D;

/// An AngelCode bitmap font read from its text `.fnt` description and its page images (found in
/// the folder of the `.fnt`). Everything is in the font's pixels, y down from the top of a line.
class BitmapFont {
public:
    struct Glyph {
        int x = 0, y = 0, width = 0, height = 0;
        int xoffset = 0, yoffset = 0, xadvance = 0;
        int page = 0;
    };

    /// The font for `fntFile` (through the search paths), read once and shared; null, with one log
    /// line naming the file and what is wrong, when it is missing or malformed.
    static std::shared_ptr<const BitmapFont> load(const std::string& fntFile);
    /// Reads a description; on failure returns null and sets `error` to what is wrong (with the
    /// line number). Pages are loaded from `folder`.
    static std::shared_ptr<BitmapFont> parse(const std::string& text, const std::string& folder,
                                             std::string& error);
    /// Forgets every loaded font (their pages go with them).
    static void clearCache();

    int getLineHeight() const { return lineHeight_; }
    int getBase() const { return base_; }
    const Glyph* findGlyph(uint32_t codepoint) const;
    int kerning(uint32_t first, uint32_t second) const;
    /// The page texture, null when the glyph names a page the font does not have.
    Texture2D* getPage(int id) const;
    const std::string& getPath() const { return path_; }

    /// Logs, once per font and character, that the font cannot show a character.
    void reportMissingGlyph(uint32_t codepoint) const;

private:
    int lineHeight_ = 0;
    int base_ = 0;
    std::map<uint32_t, Glyph> glyphs_;
    std::map<uint64_t, int> kernings_;
    std::map<int, RefPtr<Texture2D>> pages_;
    std::string path_;
    mutable std::set<uint32_t> reportedMissing_;
};

} // namespace engine
