/*
 * Collects filled rectangles and, at each draw, sends them to the renderer in the order they were
 * added, coloured by the node's tint and faded by its displayed opacity.
 */
#include "engine/scene/DrawNode.h"

#include "engine/servers/Renderer.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
uint8_t toByte(float channel) {
    // Out-of-range channels are clamped and the rest rounded: 0.5 becomes 127.5 and then 128.
    return uint8_t(std::lround(std::clamp(channel, 0.f, 1.f) * 255.f));
}
} // namespace

DrawNode* DrawNode::create() {
    return autoreleased(new DrawNode());
}

void DrawNode::drawSolidRect(Vec2 origin, Vec2 destination, Color4F color) {
    // The corners may come in any order: (10, 5) and (2, 9) give x 2, y 5, width 8, height 4.
    const float x0 = std::min(origin.x, destination.x), x1 = std::max(origin.x, destination.x);
    const float y0 = std::min(origin.y, destination.y), y1 = std::max(origin.y, destination.y);
    rects_.push_back({{x0, y0, x1 - x0, y1 - y0}, color});
}

void DrawNode::draw(Renderer& renderer, const AffineTransform& toWorld, uint8_t displayedOpacity) {
    const Color3B tint = getColor();
    for (const SolidRect& r : rects_) {
        // Integer maths that rounds down: channel 128 with tint 128 gives 16384 / 255 = 64, and a
        // tint of 255 changes nothing.
        const Color4B color{
            uint8_t(toByte(r.color.r) * tint.r / 255), uint8_t(toByte(r.color.g) * tint.g / 255),
            uint8_t(toByte(r.color.b) * tint.b / 255), uint8_t(toByte(r.color.a) * displayedOpacity / 255)};
        renderer.drawSolidRect(r.rect, toWorld, color);
    }
}

} // namespace engine
