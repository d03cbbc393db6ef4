#pragma once

#include "engine/scene/Node.h"

#include <vector>

namespace engine {

/// Solid shapes drawn in the node's space.
///
///     auto* backdrop = DrawNode::create();
///     backdrop->drawSolidRect(origin, origin + Vec2{w, h}, {0, 0, 0, 0.9f});
class DrawNode : public Node {
public:
    static DrawNode* create();
    /// A filled rectangle between two opposite corners.
    void drawSolidRect(Vec2 origin, Vec2 destination, Color4F color);
    void clear() { rects_.clear(); }

    struct SolidRect {
        Rect rect;
        Color4F color;
    };
    const std::vector<SolidRect>& getRects() const { return rects_; }

    void draw(Renderer& renderer, const AffineTransform& toWorld, uint8_t displayedOpacity) override;

private:
    DrawNode() = default;
    std::vector<SolidRect> rects_;
};

} // namespace engine
