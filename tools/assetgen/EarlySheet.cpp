// earlysheet: the early copy of a sprite sheet for the web app's first frame. The regions a
// screen really drew (glowpike --script ... --drawn FILE, one or more runs) are kept with the
// cell around each frame (its extruded edge and gap, which filtering reads), everything else of the
// sheet is transparent; the size, and so the plist, stay the sheet's. It also says which frames
// those regions are.
//
//   earlysheet --sheet PNG --plist PLIST --name PATH --out PNG --frames TXT DRAWN...
//
// PATH is the sheet's path as the drawn lists name it (res/png/textures.png). PNG may be the sheet
// of an art set (sets/H/res/png/textures.png): the drawn lists and the plist give the master's
// pixels, so each region is scaled by the set's size over the master's (the plist's size).
#include "AtlasBuilder.h"
#include "OutputTree.h"
#include "PngEncoder.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

struct Region {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator<(const Region& o) const { return std::tie(x, y, w, h) < std::tie(o.x, o.y, o.w, o.h); }
};

bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

/// The sheet's size a generated plist names (its metadata's size); false when it names none.
bool sheetSizeOf(const std::string& plist, int& width, int& height) {
    const std::size_t meta = plist.find("<key>metadata</key>");
    const std::size_t key = meta == std::string::npos ? meta : plist.find("<key>size</key>", meta);
    const std::size_t value = key == std::string::npos ? key : plist.find("<string>", key);
    return value != std::string::npos &&
           std::sscanf(plist.c_str() + value + 8, "{%d,%d}", &width, &height) == 2 && width > 0 && height > 0;
}

/// The frames of a generated plist by their rectangle as stored (turned frames swapped).
std::map<Region, std::string> framesOf(const std::string& plist) {
    std::map<Region, std::string> frames;
    const std::string_view text = plist;
    std::size_t at = text.find("<key>frames</key>");
    while (at != std::string_view::npos) {
        // Each frame: <key>NAME</key> <dict> <key>frame</key> <string>{{x,y},{w,h}}</string> ...
        const std::size_t key = text.find("<key>", at + 1);
        if (key == std::string_view::npos) break;
        const std::size_t keyEnd = text.find("</key>", key);
        const std::string name(text.substr(key + 5, keyEnd - key - 5));
        if (name == "metadata") break;
        const std::size_t frame = text.find("<key>frame</key>", keyEnd);
        const std::size_t value = text.find("<string>", frame);
        const std::size_t end = text.find("</dict>", value);
        if (frame == std::string_view::npos || value == std::string_view::npos ||
            end == std::string_view::npos)
            break;
        Region r;
        if (std::sscanf(std::string(text.substr(value + 8, 40)).c_str(), "{{%d,%d},{%d,%d}}", &r.x, &r.y,
                        &r.w, &r.h) == 4) {
            if (text.substr(value, end - value).find("<true/>") != std::string_view::npos)
                std::swap(r.w, r.h);
            frames[r] = name;
        }
        at = end;
    }
    return frames;
}

int usage(const char* why) {
    if (why) std::fprintf(stderr, "earlysheet: %s\n", why);
    std::fprintf(stderr,
                 "usage: earlysheet --sheet PNG --plist PLIST --name PATH --out PNG --frames TXT DRAWN...\n"
                 "  keeps of the sheet only the frames the DRAWN lists (glowpike --drawn) name\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string sheet, plist, name, out, framesOut;
    std::vector<std::string> drawn;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string* into = arg == "--sheet"    ? &sheet
                            : arg == "--plist"  ? &plist
                            : arg == "--name"   ? &name
                            : arg == "--out"    ? &out
                            : arg == "--frames" ? &framesOut
                                                : nullptr;
        if (arg == "--help" || arg == "-h") return usage(nullptr), 0;
        if (into) {
            if (i + 1 >= argc) return usage("an option needs a value");
            *into = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            return usage("unknown option");
        } else {
            drawn.emplace_back(arg);
        }
    }
    if (sheet.empty() || plist.empty() || name.empty() || out.empty() || framesOut.empty() || drawn.empty())
        return usage("every option and at least one drawn list are needed");

    std::set<Region> regions;
    for (const std::string& file : drawn) {
        std::ifstream in(file);
        if (!in) return std::fprintf(stderr, "earlysheet: cannot read %s\n", file.c_str()), 1;
        std::string path;
        Region r;
        while (in >> path >> r.x >> r.y >> r.w >> r.h)
            if (path == name) regions.insert(r);
        if (!in.eof()) return std::fprintf(stderr, "earlysheet: %s is not a drawn list\n", file.c_str()), 1;
    }
    std::string plistText;
    if (!readText(plist, plistText))
        return std::fprintf(stderr, "earlysheet: cannot read %s\n", plist.c_str()), 1;
    const auto frames = framesOf(plistText);
    int masterW = 0, masterH = 0;
    if (!sheetSizeOf(plistText, masterW, masterH))
        return std::fprintf(stderr, "earlysheet: %s names no sheet size\n", plist.c_str()), 1;

    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load(sheet.c_str(), &w, &h, &n, 4);
    if (!pixels) return std::fprintf(stderr, "earlysheet: cannot decode %s\n", sheet.c_str()), 1;
    // A set's sheet is the master's resized: a region keeps every texel the resize let the frame reach.
    const double sx = double(w) / double(masterW), sy = double(h) / double(masterH);
    std::vector<std::uint8_t> early(std::size_t(w) * std::size_t(h) * 4, 0);
    std::string list;
    for (const Region& r : regions) {
        const auto frame = frames.find(r);
        list += (frame == frames.end() ? std::string("(no frame)") : frame->second) + ' ' +
                std::to_string(r.x) + ' ' + std::to_string(r.y) + ' ' + std::to_string(r.w) + ' ' +
                std::to_string(r.h) + '\n';
        // The frame's whole cell: the resize between scales reads a few texels beyond its edge.
        const int b = assetgen::AtlasBuilder::kCellBorder;
        const int x0 = std::max(0, int(std::floor(r.x * sx)) - b),
                  y0 = std::max(0, int(std::floor(r.y * sy)) - b);
        const int x1 = std::min(w, int(std::ceil((r.x + r.w) * sx)) + b);
        const int y1 = std::min(h, int(std::ceil((r.y + r.h) * sy)) + b);
        for (int y = y0; y < y1; ++y)
            std::copy_n(
                pixels + (std::size_t(y) * std::size_t(w) + std::size_t(x0)) * 4, std::size_t(x1 - x0) * 4,
                early.begin() + std::ptrdiff_t((std::size_t(y) * std::size_t(w) + std::size_t(x0)) * 4));
    }
    stbi_image_free(pixels);
    try {
        auto write = [](const std::string& path, const std::vector<std::uint8_t>& bytes) {
            const std::filesystem::path p = std::filesystem::absolute(path);
            assetgen::OutputTree(p.parent_path()).write(p.filename().string(), bytes);
        };
        write(out, assetgen::PngEncoder::encodeRgba(early, w, h));
        write(framesOut, std::vector<std::uint8_t>(list.begin(), list.end()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "earlysheet: %s\n", e.what());
        return 1;
    }
    return 0;
}
