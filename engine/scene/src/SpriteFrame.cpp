/*
 * Describes a region of a texture and where it sits in the untrimmed image. Values come in as
 * pixels and the getters return sizes in design units; the frame retains its texture for as long
 * as it lives.
 */
#include "engine/scene/SpriteFrame.h"

#include "engine/scene/Director.h"
#include "engine/scene/Texture2D.h"

namespace engine {

SpriteFrame* SpriteFrame::create(Texture2D* texture, Rect rectInPixels, bool rotated, Vec2 offsetInPixels,
                                 Size originalSizeInPixels) {
    auto* frame = new SpriteFrame();
    frame->texture_ = texture;
    if (texture) texture->retain();
    frame->rect_ = rectInPixels;
    frame->rotated_ = rotated;
    frame->offset_ = offsetInPixels;
    frame->originalSize_ = originalSizeInPixels;
    // Kept from the moment of creation, so a later change of the director's factor does not resize
    // this frame.
    const float scale = Director::getInstance()->getContentScaleFactor();
    frame->contentScale_ = scale > 0.f ? scale : 1.f;
    return autoreleased(frame);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture) {
    const float w = texture ? float(texture->getPixelsWide()) : 0.f;
    const float h = texture ? float(texture->getPixelsHigh()) : 0.f;
    return create(texture, {0.f, 0.f, w, h}, false, {}, {w, h});
}

SpriteFrame::~SpriteFrame() {
    if (texture_) texture_->release();
}

Size SpriteFrame::getOriginalSize() const {
    return {originalSize_.width / contentScale_, originalSize_.height / contentScale_};
}

// For a 60 x 40 part of a 100 x 80 image with offset (5, -10) and a scale of 2, the corner is (25,
// 10) in pixels and the result is (12.5, 5, 30, 20).
Rect SpriteFrame::getTrimmedRect() const {
    // The offset moves the trimmed part's centre away from the original's centre, y up.
    const float x = (originalSize_.width - rect_.size.width) / 2.f + offset_.x;
    const float y = (originalSize_.height - rect_.size.height) / 2.f + offset_.y;
    return {x / contentScale_, y / contentScale_, rect_.size.width / contentScale_,
            rect_.size.height / contentScale_};
}

} // namespace engine
