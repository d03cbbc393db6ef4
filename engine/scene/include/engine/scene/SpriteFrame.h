#pragma once

#include "engine/core/Ref.h"
#include "engine/core/Types.h"

namespace engine {

class Texture2D;

/// A rectangle of a texture, as a texture packer describes it: where it is in the texture (pixels),
/// whether it is stored rotated 90 degrees clockwise, how its trimmed part sits in the original
/// image, and the original size. Sizes in design units divide pixels by the content scale.
class SpriteFrame : public Ref {
public:
    /// rect: in the texture, in pixels, unrotated size; offset: centre of the trimmed part relative
    /// to the centre of the original, in pixels, y up; originalSize: the untrimmed size in pixels.
    static SpriteFrame* create(Texture2D* texture, Rect rectInPixels, bool rotated, Vec2 offsetInPixels,
                               Size originalSizeInPixels);
    /// The whole texture as one frame.
    static SpriteFrame* createWithTexture(Texture2D* texture);
    ~SpriteFrame() override;

    Texture2D* getTexture() const { return texture_; }
    Rect getRectInPixels() const { return rect_; }
    bool isRotated() const { return rotated_; }
    Vec2 getOffsetInPixels() const { return offset_; }
    Size getOriginalSizeInPixels() const { return originalSize_; }
    /// The untrimmed size in design units.
    Size getOriginalSize() const;
    /// Where the trimmed part lies inside the untrimmed box, in design units, origin bottom left.
    Rect getTrimmedRect() const;

private:
    SpriteFrame() = default;
    Texture2D* texture_ = nullptr;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
    float contentScale_ = 1.f; // the director's content scale when the frame was made
};

} // namespace engine
