/*
 * Trims pictures to their visible pixels, lays them out on shelves in one RGBA texture and
 * describes the result as a plist. add stores the trimmed pixels and their place in the source,
 * pack assigns positions and draws the texture, and plist prints what pack left behind, so they
 * are called in that order. pack rebuilds its results from the stored entries, so it can run again
 * after more pictures are added.
 */
#include "AtlasBuilder.h"

#include <algorithm>
#include <numeric>
#include <sstream>
#include <stdexcept>

namespace assetgen {

namespace {

// Grows a trimmed span by one pixel when needed so that source size minus trimmed size is even:
// the plist offset (half that difference) is then a whole number of pixels.
void evenMargins(int& start, int& length, int full) {
    // With full 10, start 2 and length 5 the margin is 5, so the length grows to 6. A span that
    // touches the far edge grows backwards instead: start 5, length 5 becomes start 4, length 6.
    // An odd margin there means start is at least 1, so it cannot go negative.
    if ((full - length) % 2 == 0) return;
    if (start + length < full) {
        ++length;
    } else {
        --start;
        ++length;
    }
}

std::string rectText(const PixelRect& r) {
    std::ostringstream s;
    s << "{{" << r.x << ',' << r.y << "},{" << r.width << ',' << r.height << "}}";
    return s.str();
}

std::string escapeXml(const std::string& text) {
    std::string out;
    // Works character by character, so the ampersands it adds are not escaped again. Quotes stay
    // as they are because the text is only used between tags, not in attributes.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

void AtlasBuilder::add(std::string name, const Image& picture) {
    for (const Entry& e : entries_)
        if (e.frame.name == name) throw std::runtime_error("duplicate sprite frame " + name);
    PixelRect trim = picture.visibleBounds();
    // A picture with nothing visible still gets one pixel at its centre. pack relies on this,
    // since its clamp to height - 1 needs a size of at least 1.
    if (trim.width == 0 || trim.height == 0) trim = {picture.width() / 2, picture.height() / 2, 1, 1};
    evenMargins(trim.x, trim.width, picture.width());
    evenMargins(trim.y, trim.height, picture.height());

    Entry entry;
    entry.frame.name = std::move(name);
    entry.frame.sourceColorRect = trim;
    entry.frame.sourceWidth = picture.width();
    entry.frame.sourceHeight = picture.height();
    // Width 10 with a trim at 4 of width 6 gives 4 + 3 - 5 = 2. The two widths are both even or
    // both odd after evenMargins, so the halves lost in integer division cancel out. Vertically
    // the terms are swapped because rows count downwards and the offset upwards.
    entry.frame.offsetX = trim.x + trim.width / 2 - picture.width() / 2;
    entry.frame.offsetY = picture.height() / 2 - (trim.y + trim.height / 2);
    std::vector<std::uint8_t> all = picture.toRgba8();
    entry.pixels.resize(static_cast<std::size_t>(trim.width) * trim.height * 4);
    // Copied row by row: the source rows are as wide as the whole picture, while the stored ones
    // hold only the trimmed width with no padding.
    for (int y = 0; y < trim.height; ++y) {
        auto from = all.begin() + ((static_cast<std::ptrdiff_t>(trim.y) + y) * picture.width() + trim.x) * 4;
        std::copy_n(from, static_cast<std::size_t>(trim.width) * 4,
                    entry.pixels.begin() + static_cast<std::ptrdiff_t>(y) * trim.width * 4);
    }
    entries_.push_back(std::move(entry));
}

void AtlasBuilder::pack() {
    // Tallest first on shelves; ties broken by name so the layout never depends on insertion.
    std::vector<std::size_t> order(entries_.size());
    // Indices are sorted rather than the entries, which stay where add put them. Names are unique,
    // so the comparison never leaves two frames tied.
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        const AtlasFrame& fa = entries_[a].frame;
        const AtlasFrame& fb = entries_[b].frame;
        if (fa.sourceColorRect.height != fb.sourceColorRect.height)
            return fa.sourceColorRect.height > fb.sourceColorRect.height;
        return fa.name < fb.name;
    });
    // The border is 4 texels on each side, so a 100 x 50 frame takes a 108 x 58 cell and two
    // neighbours' own pixels lie at least 8 apart.
    const int border = kExtrude + kGap;
    int widest = 0;
    for (const Entry& e : entries_)
        widest = std::max(widest, e.frame.sourceColorRect.width + 2 * border);

    bool placed = false;
    // The wider sheet is tried only when a frame is too wide for 2048 or the shelves grow taller
    // than kMaxSide. A second try overwrites the positions set by the first.
    for (int shelfWidth : {2048, 4096}) {
        if (widest > shelfWidth) continue;
        int x = 0, y = 0, shelfHeight = 0;
        for (std::size_t index : order) {
            AtlasFrame& f = entries_[index].frame;
            int w = f.sourceColorRect.width + 2 * border;
            int h = f.sourceColorRect.height + 2 * border;
            // A cell that ends exactly at the shelf's width still fits. Cells 1000, 1000 and 100
            // wide reach 2100 on a 2048 shelf, so the third opens a new one, where it must fit
            // because the widest cell was checked above.
            if (x + w > shelfWidth) {
                y += shelfHeight;
                x = 0;
                shelfHeight = 0;
            }
            f.frame = {x + border, y + border, f.sourceColorRect.width, f.sourceColorRect.height};
            x += w;
            shelfHeight = std::max(shelfHeight, h);
        }
        int total = y + shelfHeight;
        // The height is just the rows used, not rounded up to a power of two. With no entries it
        // is 0 and the texture is empty.
        if (total <= kMaxSide) {
            width_ = shelfWidth;
            height_ = total;
            placed = true;
            break;
        }
    }
    if (!placed) throw std::runtime_error("sprite frames do not fit in a 4096 x 4096 texture");

    // Starts fully transparent, which is what the gap texels remain.
    texture_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
    auto put = [this](int x, int y, const std::uint8_t* rgba) {
        std::copy_n(rgba, 4, texture_.begin() + (static_cast<std::ptrdiff_t>(y) * width_ + x) * 4);
    };
    frames_.clear();
    for (const Entry& e : entries_) {
        const PixelRect& r = e.frame.frame;
        // Runs kExtrude texels past each side while the clamp keeps reading the nearest edge
        // pixel, so corners repeat the corner pixel. The writes stay inside the cell because the
        // border is wider than the extrusion.
        for (int y = -kExtrude; y < r.height + kExtrude; ++y) {
            int sy = std::clamp(y, 0, r.height - 1);
            for (int x = -kExtrude; x < r.width + kExtrude; ++x) {
                int sx = std::clamp(x, 0, r.width - 1);
                put(r.x + x, r.y + y, &e.pixels[(static_cast<std::size_t>(sy) * r.width + sx) * 4]);
            }
        }
        frames_.push_back(e.frame);
    }
    // Sorting by name gives the same plist whatever the order of the add calls.
    std::sort(frames_.begin(), frames_.end(),
              [](const AtlasFrame& a, const AtlasFrame& b) { return a.name < b.name; });
}

std::string AtlasBuilder::plist(const std::string& textureFileName) const {
    std::ostringstream s;
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      << "<plist version=\"1.0\">\n"
      << "    <dict>\n"
      << "        <key>frames</key>\n"
      << "        <dict>\n";
    for (const AtlasFrame& f : frames_) {
        s << "            <key>" << escapeXml(f.name) << "</key>\n"
          << "            <dict>\n"
          << "                <key>frame</key>\n"
          << "                <string>" << rectText(f.frame) << "</string>\n"
          << "                <key>offset</key>\n"
          << "                <string>{" << f.offsetX << ',' << f.offsetY << "}</string>\n"
          << "                <key>rotated</key>\n"
          << "                <false/>\n"
          << "                <key>sourceColorRect</key>\n"
          << "                <string>" << rectText(f.sourceColorRect) << "</string>\n"
          << "                <key>sourceSize</key>\n"
          << "                <string>{" << f.sourceWidth << ',' << f.sourceHeight << "}</string>\n"
          << "            </dict>\n";
    }
    s << "        </dict>\n"
      << "        <key>metadata</key>\n"
      << "        <dict>\n"
      << "            <key>format</key>\n"
      << "            <integer>2</integer>\n"
      << "            <key>realTextureFileName</key>\n"
      << "            <string>" << escapeXml(textureFileName) << "</string>\n"
      << "            <key>size</key>\n"
      << "            <string>{" << width_ << ',' << height_ << "}</string>\n"
      << "            <key>textureFileName</key>\n"
      << "            <string>" << escapeXml(textureFileName) << "</string>\n"
      << "        </dict>\n"
      << "    </dict>\n"
      << "</plist>\n";
    return s.str();
}

} // namespace assetgen
