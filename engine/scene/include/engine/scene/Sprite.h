#pragma once

#include "engine/scene/Node.h"

#include <string>

namespace engine {

class SpriteFrame;
class Texture2D;

/// Draws one sprite frame, tinted by its colour and faded by its displayed opacity. Its content
/// size is the frame's untrimmed size; an empty sprite draws nothing and has zero size. A missing
/// image or frame gives one log line naming it and a visible placeholder.
///
///     auto* s = Sprite::createWithSpriteFrameName("laser-red");
///     s->setAnchorPoint({0.5f, 0.f});
class Sprite : public Node {
public:
    static Sprite* create();
    /// From an image file found through the search paths.
    static Sprite* create(const std::string& file);
    static Sprite* createWithSpriteFrameName(const std::string& name);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    ~Sprite() override;

    /// Shows the frame and takes its size.
    void setSpriteFrame(SpriteFrame* frame);
    void setSpriteFrame(const std::string& frameName);
    SpriteFrame* getSpriteFrame() const { return frame_; }
    /// True when a requested image or frame was missing and the placeholder shows instead.
    bool isPlaceholder() const { return placeholder_; }

    void draw(Renderer& renderer, const AffineTransform& toWorld, uint8_t displayedOpacity) override;

protected:
    Sprite();
    void showPlaceholder(const std::string& what);

private:
    SpriteFrame* frame_ = nullptr;
    bool placeholder_ = false;
};

} // namespace engine
