#include "engine/servers/Renderer.h"

#include "engine/core/GLView.h"

namespace engine {

namespace {
Renderer* currentRenderer = nullptr;
} // namespace

Renderer::~Renderer() {
    if (currentRenderer == this) currentRenderer = nullptr;
}

Renderer* Renderer::current() {
    return currentRenderer;
}

void Renderer::setCurrent(Renderer* renderer) {
    currentRenderer = renderer;
}

AffineTransform Renderer::canvasToPixels(const GLView* view) const {
    const float targetW = float(getPixelsWide()), targetH = float(getPixelsHigh());
    float sx = 1.f, sy = 1.f;
    Vec2 origin;
    if (view) {
        origin = view->getVisibleOrigin();
        // The view's scale maps the canvas onto its frame; a target of another size shows the
        // whole frame stretched onto it.
        const Size frame = view->getFrameSize();
        sx = view->getScaleX() * (frame.width > 0.f ? targetW / frame.width : 1.f);
        sy = view->getScaleY() * (frame.height > 0.f ? targetH / frame.height : 1.f);
    }
    return {sx, 0.f, 0.f, -sy, -origin.x * sx, targetH + origin.y * sy};
}

} // namespace engine
