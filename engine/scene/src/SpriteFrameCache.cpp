/*
 * Loads property-list atlases and serves their frames by name. addSpriteFramesWithFile reads the
 * file, has parseAtlas turn it into plain entries, finds the texture and checks each entry against
 * it before any frame is stored. Parsing reports a fault by throwing AtlasError, which is caught
 * and logged there, so a rejected atlas leaves the stored frames as they were. The cache retains
 * each frame once for every name it is stored under.
 */
#include "engine/scene/SpriteFrameCache.h"

#include "ArtSets.h"

#include "engine/core/FileUtils.h"
#include "engine/core/Log.h"
#include "engine/core/Numbers.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/Texture2D.h"

#include <pugixml.hpp>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace engine {

namespace {

/// What one frame entry of an atlas says, in pixels, before the texture is known.
struct FrameEntry {
    std::string name;
    // Width and height are those of the upright image; when `rotated` is set, the region on the
    // sheet has them swapped.
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size originalSize;
};

/// The first problem found in an atlas; parsing stops there and nothing of the atlas is kept.
struct AtlasError {
    std::string what;
};

/// The value element that follows `<key>name</key>` in a plist dictionary.
pugi::xml_node dictValue(pugi::xml_node dict, const char* name) {
    // Keys and values are siblings in a property list, so the value is the node right after its
    // key. The first match wins, and a missing key gives a null node that tests as false.
    for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key"))
        if (std::strcmp(key.child_value(), name) == 0) return key.next_sibling();
    return {};
}

/// The text without the white space a hand-edited property list may put around a value.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of white space alone becomes empty, which the number parsers' callers then report as
    // not a number.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

/// Reads every number of a packer's brace text ("{{1,2},{3,4}}" or "{5,6}"); nullopt unless the
/// text is braces, commas and exactly `count` numbers.
std::optional<std::vector<float>> braceNumbers(const char* text, std::size_t count) {
    std::vector<float> numbers;
    // Only balance and count are checked, not the nesting: "{1,2,3,4}" passes for a rectangle as
    // "{{1,2},{3,4}}" does.
    int depth = 0;
    const char* p = text;
    while (*p) {
        const char c = *p;
        if (c == '{') {
            ++depth;
            ++p;
        } else if (c == '}') {
            // Catches a closing brace that comes before its opening one, which the final depth
            // alone would miss in "}{".
            if (--depth < 0) return std::nullopt;
            ++p;
        } else if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++p;
        } else {
            float value = 0.f;
            const char* end = Numbers::parse(p, p + std::strlen(p), value);
            // Refuses anything that is not a number, and a number outside the braces.
            if (end == nullptr || depth == 0) return std::nullopt;
            numbers.push_back(value);
            p = end;
        }
    }
    if (depth != 0 || numbers.size() != count) return std::nullopt;
    return numbers;
}

// Reads typed values from one frame's dictionary. A missing or malformed value throws an
// AtlasError naming the frame and the key, so the callers need no checks of their own.
class FrameReader {
public:
    FrameReader(const std::string& frameName, pugi::xml_node dict) : name_(frameName), dict_(dict) {}

    Rect rect(const char* key) const {
        const auto n = braceNumbers(stringValue(key).c_str(), 4);
        // fail does not return, so the values below are read only when they exist.
        if (!n) fail(key, "is not a rectangle {{x,y},{w,h}}");
        return {(*n)[0], (*n)[1], (*n)[2], (*n)[3]};
    }

    Vec2 point(const char* key) const {
        const auto n = braceNumbers(stringValue(key).c_str(), 2);
        if (!n) fail(key, "is not a pair {x,y}");
        return {(*n)[0], (*n)[1]};
    }

    Size size(const char* key) const {
        const Vec2 p = point(key);
        return {p.x, p.y};
    }

    float number(const char* key) const {
        const pugi::xml_node v = required(key);
        const std::string tag = v.name();
        if (tag != "integer" && tag != "real") fail(key, "is not a number");
        const auto value = Numbers::parseAll<float>(trimmed(v.child_value()));
        if (!value) fail(key, "is not a number");
        return *value;
    }

    /// A boolean that may be left out (false).
    bool flag(const char* key) const {
        // Leaving the key out means false, but a value of another kind is an error rather than a
        // silent false.
        const pugi::xml_node v = dictValue(dict_, key);
        if (!v) return false;
        const std::string tag = v.name();
        if (tag == "true") return true;
        if (tag == "false") return false;
        fail(key, "is not <true/> or <false/>");
    }

    [[noreturn]] void fail(const char* key, const char* what) const {
        throw AtlasError{"frame '" + name_ + "': " + key + " " + what};
    }

private:
    pugi::xml_node required(const char* key) const {
        const pugi::xml_node v = dictValue(dict_, key);
        if (!v) fail(key, "is missing");
        return v;
    }

    std::string stringValue(const char* key) const {
        const pugi::xml_node v = required(key);
        if (std::strcmp(v.name(), "string") != 0) fail(key, "is not a string");
        return v.child_value();
    }

    // A reference, not a copy: the name must outlive the reader, as it does in readFrame.
    const std::string& name_;
    pugi::xml_node dict_;
};

FrameEntry readFrame(const std::string& name, pugi::xml_node dict, int format) {
    const FrameReader r(name, dict);
    FrameEntry e;
    e.name = name;
    // Each format has its own keys for the same four facts. parseAtlas has already limited
    // `format` to 0 to 3, so one of the cases matches.
    switch (format) {
    case 0:
        e.rect = {r.number("x"), r.number("y"), r.number("width"), r.number("height")};
        e.offset = {r.number("offsetX"), r.number("offsetY")};
        e.originalSize = {r.number("originalWidth"), r.number("originalHeight")};
        break;
    case 1:
    case 2:
        e.rect = r.rect("frame");
        e.offset = r.point("offset");
        // Format 1 has no rotation: the key is not even looked up, so a stray one is ignored.
        e.rotated = format == 2 && r.flag("rotated");
        e.originalSize = r.size("sourceSize");
        break;
    case 3:
        e.rect = r.rect("textureRect");
        e.offset = r.point("spriteOffset");
        e.rotated = r.flag("textureRotated");
        e.originalSize = r.size("spriteSourceSize");
        break;
    }
    // Runs for all formats, so later code can count on a rectangle with an area and a corner that
    // is not negative.
    if (e.rect.size.width <= 0 || e.rect.size.height <= 0 || e.rect.origin.x < 0 || e.rect.origin.y < 0)
        throw AtlasError{"frame '" + name + "' has an empty or negative rectangle"};
    // The rectangle is what trimming left of the source image, so it cannot be larger. Both sizes
    // are upright, which lets rotated frames pass the same test.
    if (e.originalSize.width < e.rect.size.width || e.originalSize.height < e.rect.size.height)
        throw AtlasError{"frame '" + name + "' is larger than its source size"};
    return e;
}

struct Atlas {
    std::vector<FrameEntry> frames;
    std::vector<std::pair<std::string, std::string>> aliases; // alias, frame
    // As written in the atlas, and used only when the caller names no texture.
    std::string textureFileName;
};

Atlas parseAtlas(const std::string& text) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed)
        throw AtlasError{std::string("not valid XML (") + parsed.description() + " at byte " +
                         std::to_string(parsed.offset) + ")"};
    const pugi::xml_node root = doc.child("plist").child("dict");
    if (!root) throw AtlasError{"not a property list with a top-level <dict>"};

    Atlas atlas;
    // Stays 0 when the atlas has no metadata or the metadata names no format.
    int format = 0;
    if (const pugi::xml_node metadata = dictValue(root, "metadata")) {
        if (std::strcmp(metadata.name(), "dict") != 0) throw AtlasError{"metadata is not a <dict>"};
        if (const pugi::xml_node f = dictValue(metadata, "format")) {
            if (std::strcmp(f.name(), "integer") != 0) throw AtlasError{"metadata format is not an integer"};
            const auto number = Numbers::parseAll<int>(trimmed(f.child_value()));
            if (!number)
                throw AtlasError{"metadata format '" + std::string(f.child_value()) + "' is not an integer"};
            format = *number;
        }
        if (const pugi::xml_node t = dictValue(metadata, "textureFileName"))
            atlas.textureFileName = t.child_value();
    }
    // Checked before any frame is read, because the format decides which keys readFrame asks for.
    if (format < 0 || format > 3)
        throw AtlasError{"format " + std::to_string(format) + " is not one of 0 to 3"};

    const pugi::xml_node frames = dictValue(root, "frames");
    if (!frames || std::strcmp(frames.name(), "dict") != 0) throw AtlasError{"no <dict> of frames"};
    // Entries are kept in file order. If a name occurs twice, both are kept here and the later one
    // replaces the earlier when they are stored.
    for (pugi::xml_node key = frames.child("key"); key; key = key.next_sibling("key")) {
        const std::string name = key.child_value();
        const pugi::xml_node dict = key.next_sibling();
        if (std::strcmp(dict.name(), "dict") != 0) throw AtlasError{"frame '" + name + "' is not a <dict>"};
        atlas.frames.push_back(readFrame(name, dict, format));
        // Aliases are read for format 3 alone. Each is kept with the name of its frame, as no
        // SpriteFrame exists yet.
        if (format == 3)
            if (const pugi::xml_node aliases = dictValue(dict, "aliases"))
                for (pugi::xml_node a = aliases.child("string"); a; a = a.next_sibling("string"))
                    atlas.aliases.emplace_back(a.child_value(), name);
    }
    if (atlas.frames.empty()) throw AtlasError{"has no frames"};
    return atlas;
}

// Keeps the slash, so a file name can be appended directly: "ui/a.plist" gives "ui/", and a path
// without a folder gives an empty string.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
    // Never destroyed: sprites released during static destruction still reach it.
    static SpriteFrameCache* cache = new SpriteFrameCache();
    return cache;
}

SpriteFrameCache::~SpriteFrameCache() {
    removeAll();
}

// Returns true only when the whole atlas was stored. The steps go from cheap to costly, and each
// failure is logged before false is returned, here or by the texture cache.
bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile) {
    auto* files = FileUtils::getInstance();
    const std::string plistPath = files->fullPathForFilename(plist);
    if (plistPath.empty()) {
        log("SpriteFrameCache: no atlas file '%s' in the search paths", plist.c_str());
        return false;
    }
    std::ifstream in(plistPath, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that did not open has its fail bit set without reaching the end, so it is reported
    // here and not as bad XML.
    if (!in.good() && !in.eof()) {
        log("SpriteFrameCache: cannot read atlas file '%s'", plistPath.c_str());
        return false;
    }

    Atlas atlas;
    try {
        atlas = parseAtlas(text);
    } catch (const AtlasError& e) {
        log("SpriteFrameCache: atlas '%s': %s", plistPath.c_str(), e.what.c_str());
        return false;
    }

    // The texture named by the caller is found through the search paths; the one the atlas names
    // lies beside the atlas.
    std::string texturePath;
    if (!textureFile.empty()) {
        texturePath = files->fullPathForFilename(textureFile);
    } else if (!atlas.textureFileName.empty()) {
        texturePath = files->fullPathForFilename(folderOf(plistPath) + atlas.textureFileName);
    }
    // The name as it was asked for, used for the lookup below and for the log lines even when no
    // path was found.
    const std::string& textureName = textureFile.empty() ? atlas.textureFileName : textureFile;
    // A package for one scale may hold the sheet in its set alone.
    if (texturePath.empty() && !textureName.empty())
        texturePath =
            artsets::masterPathInSets(files->getResourceRoot(), files->getSearchPaths(),
                                      textureFile.empty() ? folderOf(plistPath) + textureName : textureName);
    if (texturePath.empty()) {
        log("SpriteFrameCache: atlas '%s': texture '%s' not found", plistPath.c_str(), textureName.c_str());
        return false;
    }
    Texture2D* texture = TextureCache::getInstance()->addImage(texturePath);
    if (!texture) return false; // the texture cache has said what is wrong with the image

    // A separate pass before anything is stored, so one bad frame cannot leave half an atlas
    // behind.
    for (const FrameEntry& e : atlas.frames) {
        // A rotated frame lies on its side: one of 30 x 10 covers 10 x 30 pixels of the sheet.
        const float regionW = e.rotated ? e.rect.size.height : e.rect.size.width;
        const float regionH = e.rotated ? e.rect.size.width : e.rect.size.height;
        if (e.rect.origin.x + regionW > float(texture->getPixelsWide()) ||
            e.rect.origin.y + regionH > float(texture->getPixelsHigh())) {
            log("SpriteFrameCache: atlas '%s': frame '%s' lies outside the %d x %d texture '%s'",
                plistPath.c_str(), e.name.c_str(), texture->getPixelsWide(), texture->getPixelsHigh(),
                textureName.c_str());
            return false;
        }
    }
    for (const FrameEntry& e : atlas.frames)
        addSpriteFrame(SpriteFrame::create(texture, e.rect, e.rotated, e.offset, e.originalSize), e.name);
    // Must follow the loop above, which puts the frames that the aliases point at into the map. An
    // alias shares the SpriteFrame and does not copy it.
    for (const auto& [alias, name] : atlas.aliases)
        addSpriteFrame(frames_[name], alias);
    return true;
}

// Returns null for an unknown name and logs it once, until the name is added or the cache is
// emptied. The cache keeps its own reference, so a caller that holds on to the frame must retain
// it.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) {
    auto it = frames_.find(name);
    if (it != frames_.end()) return it->second;
    if (!reportedMissing_[name]) {
        reportedMissing_[name] = true;
        log("SpriteFrameCache: no sprite frame named '%s'", name.c_str());
    }
    return nullptr;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    // Taken before the old frame is released, so storing the same frame again under its name does
    // not destroy it.
    frame->retain();
    auto [it, added] = frames_.emplace(name, frame);
    if (!added) {
        it->second->release();
        it->second = frame;
    }
    // Forgets an earlier complaint, so that the name is logged again if it goes missing later.
    reportedMissing_.erase(name);
}

void SpriteFrameCache::removeAll() {
    // The map is emptied before the releases, so code they set off finds no frame that is about to
    // go. A sprite that retained its frame keeps it.
    auto frames = std::move(frames_);
    frames_.clear();
    for (auto& [name, frame] : frames)
        frame->release();
    reportedMissing_.clear();
}

} // namespace engine
