/*
 * Gathers the drawn regions in one process-wide record, which start empties and take hands over;
 * the set keeps a region drawn in many frames once.
 */
#include "engine/servers/DrawnPictures.h"

#include "engine/servers/Texture.h"

#include <cmath>
#include <utility>

namespace engine {

namespace {
struct Record {
    bool on = false;
    std::set<DrawnPictures::Region> regions;
};
Record& record() {
    static Record r;
    return r;
}
} // namespace

void DrawnPictures::start() {
    record().regions.clear();
    record().on = true;
}

bool DrawnPictures::recording() {
    return record().on;
}

void DrawnPictures::note(const Texture& texture, const Rect& texRect, bool rotated) {
    if (!record().on || texture.getPath().empty()) return;
    Region r;
    r.path = texture.getPath();
    r.x = int(std::floor(texRect.origin.x));
    r.y = int(std::floor(texRect.origin.y));
    // Edges are rounded outwards so partly covered pixels count: x 10.5 with width 4 spans 10 to
    // 15, giving 5, where rounding the width alone would give 4.
    const int w = int(std::ceil(texRect.origin.x + texRect.size.width)) - r.x;
    const int h = int(std::ceil(texRect.origin.y + texRect.size.height)) - r.y;
    r.width = rotated ? h : w;
    r.height = rotated ? w : h;
    record().regions.insert(std::move(r));
}

std::set<DrawnPictures::Region> DrawnPictures::take() {
    Record& r = record();
    r.on = false;
    return std::exchange(r.regions, {});
}

} // namespace engine
