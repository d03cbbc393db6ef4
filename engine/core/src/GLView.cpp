/*
 * Tracks a window's frame size and derives from it the design size and scale. Both setFrameSize
 * and setDesignResolutionSize lead to updateDesignResolution, so either may change later; until a
 * design size has been requested, the visible size is the frame itself. The context attributes are
 * shared by the whole process, not held per view.
 */
#include "engine/core/GLView.h"

#include <cmath>

namespace engine {

namespace {
GLContextAttrs contextAttrs;
}

GLView* GLView::createWithRect(const std::string& name, Rect rect, float frameZoomFactor) {
    auto* view = new GLView();
    view->name_ = name;
    view->zoom_ = frameZoomFactor;
    view->setFrameSize(rect.size.width * frameZoomFactor, rect.size.height * frameZoomFactor);
    return autoreleased(view);
}

void GLView::setGLContextAttrs(GLContextAttrs attrs) {
    contextAttrs = attrs;
}
GLContextAttrs GLView::getGLContextAttrs() {
    return contextAttrs;
}

void GLView::setFrameSize(float width, float height) {
    frame_ = {width, height};
    if (hasDesign_) updateDesignResolution();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    requestedDesign_ = {width, height};
    policy_ = policy;
    hasDesign_ = true;
    updateDesignResolution();
}

void GLView::updateDesignResolution() {
    // A zero or negative size here would make the divisions below meaningless, so the requested
    // size is used as it stands and the scales keep their previous values.
    if (frame_.width <= 0 || frame_.height <= 0 || requestedDesign_.height <= 0) {
        design_ = requestedDesign_;
        return;
    }
    // Fixed height: one uniform scale from the height; the width follows the screen. Computed in
    // double so that 1536 x 2048 gives exactly 360, not 360.00003 rounded up to 361.
    const double scale = double(frame_.height) / double(requestedDesign_.height);
    const double width = double(frame_.width) * double(requestedDesign_.height) / double(frame_.height);
    // A requested height of 480 gives 1536 * 480 / 2048 = 360; the small margin keeps a rounding
    // error just above a whole number from adding a unit.
    design_ = {float(std::ceil(width - 1e-9)), requestedDesign_.height};
    scaleX_ = scaleY_ = float(scale);
}

Size GLView::getVisibleSize() const {
    if (!hasDesign_) return frame_;
    return design_;
}

Vec2 GLView::getVisibleOrigin() const {
    return {0.f, 0.f};
}

} // namespace engine
