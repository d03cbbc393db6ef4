/*
 * Draws one sprite frame, or a checkered square when the image asked for cannot be had. The create
 * functions pass through setSpriteFrame or showPlaceholder, which keep `frame_`, `placeholder_`
 * and the content size in step. draw then picks the texture by that state. A sprite holds a
 * reference to its frame until it is replaced or the sprite is destroyed.
 */
#include "engine/scene/Sprite.h"

#include "engine/core/Log.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/Texture2D.h"
#include "engine/servers/Renderer.h"

namespace engine {

namespace {

/// Side of the placeholder square, in design units: large enough to be noticed on any screen.
constexpr float kPlaceholderSide = 32.f;

/// A 2 x 2 magenta and black checker, shared by every placeholder and never freed.
Texture2D& placeholderTexture() {
    // Built on the first call, so no texture is made unless a placeholder is drawn.
    static Texture2D* texture = [] {
        constexpr int side = 8, cell = 4;
        std::vector<uint8_t> rgba(side * side * 4);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Cells whose column and row add up to an even number are magenta: pixel (5, 1)
                // lies in column 1, row 0 and is black.
                const bool magenta = ((x / cell) + (y / cell)) % 2 == 0;
                uint8_t* p = &rgba[std::size_t(y * side + x) * 4];
                p[0] = magenta ? 255 : 0;
                p[1] = 0;
                p[2] = magenta ? 255 : 0;
                p[3] = 255;
            }
        Texture2D* t = Texture2D::createWithPixels(side, side, std::move(rgba));
        // The static pointer owns nothing by itself; this reference keeps the texture alive
        // between draws.
        t->retain();
        return t;
    }();
    return *texture;
}

} // namespace

Sprite::Sprite() {
    setAnchorPoint({0.5f, 0.5f});
}

Sprite::~Sprite() {
    if (frame_) frame_->release();
}

Sprite* Sprite::create() {
    return autoreleased(new Sprite());
}

// Returns a sprite even when the image cannot be loaded, so callers see a placeholder rather than
// null.
Sprite* Sprite::create(const std::string& file) {
    Sprite* sprite = create();
    // The texture cache has already said why an image is missing or unreadable.
    if (Texture2D* texture = TextureCache::getInstance()->addImage(file))
        sprite->setSpriteFrame(SpriteFrame::createWithTexture(texture));
    else
        sprite->showPlaceholder({});
    return sprite;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    Sprite* sprite = create();
    sprite->setSpriteFrame(name);
    return sprite;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    Sprite* sprite = create();
    sprite->setSpriteFrame(frame);
    return sprite;
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        showPlaceholder("no sprite frame given");
        return;
    }
    // Retained before the old frame is released, so that setting the same frame again cannot free
    // it.
    frame->retain();
    if (frame_) frame_->release();
    frame_ = frame;
    placeholder_ = false;
    // The size before trimming, so frames of an animation cut to different rectangles keep the
    // same box.
    setContentSize(frame->getOriginalSize());
}

void Sprite::setSpriteFrame(const std::string& frameName) {
    // The frame cache logs a missing name itself, once.
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName))
        setSpriteFrame(frame);
    else
        showPlaceholder({});
}

void Sprite::showPlaceholder(const std::string& what) {
    if (!what.empty()) log("Sprite: %s, showing a placeholder", what.c_str());
    // The old frame is let go, so a failed change shows the placeholder and not the previous
    // image.
    if (frame_) frame_->release();
    frame_ = nullptr;
    placeholder_ = true;
    setContentSize({kPlaceholderSide, kPlaceholderSide});
}

void Sprite::draw(Renderer& renderer, const AffineTransform& toWorld, uint8_t displayedOpacity) {
    const Color3B tint = getColor();
    const Color4B color{tint.r, tint.g, tint.b, displayedOpacity};
    if (placeholder_) {
        Texture2D& texture = placeholderTexture();
        // The placeholder stretches to the content size, whereas a frame is drawn at its own
        // trimmed rectangle.
        const Size size = getContentSize();
        renderer.drawTexturedQuad(texture,
                                  {0.f, 0.f, float(texture.getPixelsWide()), float(texture.getPixelsHigh())},
                                  false, {0.f, 0.f, size.width, size.height}, toWorld, color);
        return;
    }
    if (!frame_ || !frame_->getTexture()) return;
    renderer.drawTexturedQuad(*frame_->getTexture(), frame_->getRectInPixels(), frame_->isRotated(),
                              frame_->getTrimmedRect(), toWorld, color);
}

} // namespace engine
