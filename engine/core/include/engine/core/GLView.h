#pragma once

#include "engine/core/Ref.h"
#include "engine/core/Types.h"

#include <string>

namespace engine {

/// Bits of the GL surface the app asks for, in the engine's order.
struct GLContextAttrs {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8, depthBits = 24, stencilBits = 8;
    bool operator==(const GLContextAttrs&) const = default;
};

enum class ResolutionPolicy {
    /// The full design height is visible; the design width follows the screen's aspect ratio.
    FixedHeight,
};

/// The view: the frame in pixels and the design canvas mapped onto it.
class GLView : public Ref {
public:
    /// A view whose frame is `rect` in pixels scaled by the zoom factor (as a shell creates it).
    static GLView* createWithRect(const std::string& name, Rect rect, float frameZoomFactor = 1.f);

    static void setGLContextAttrs(GLContextAttrs attrs);
    static GLContextAttrs getGLContextAttrs();

    const std::string& getViewName() const { return name_; }
    float getFrameZoomFactor() const { return zoom_; }

    void setFrameSize(float width, float height);
    Size getFrameSize() const { return frame_; }

    /// Fixed height: scale = frame height / design height, and the design width becomes the frame
    /// width divided by that scale, rounded up.
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    Size getDesignResolutionSize() const { return design_; }
    ResolutionPolicy getResolutionPolicy() const { return policy_; }

    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    /// Pixels per design unit.
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }

private:
    GLView() = default;
    void updateDesignResolution();

    std::string name_;
    float zoom_ = 1.f;
    Size frame_;
    Size requestedDesign_;
    Size design_;
    ResolutionPolicy policy_ = ResolutionPolicy::FixedHeight;
    bool hasDesign_ = false;
    float scaleX_ = 1.f, scaleY_ = 1.f;
};

} // namespace engine
