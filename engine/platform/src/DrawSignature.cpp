#include "engine/platform/DrawSignature.h"

#include "engine/servers/Texture.h"

namespace engine {

namespace {
constexpr uint64_t kFnvOffset = 1469598103934665603ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
} // namespace

DrawSignature::DrawSignature(int width, int height) : width_(width), height_(height), hash_(kFnvOffset) {
    mix(&width_, sizeof width_);
    mix(&height_, sizeof height_);
}

void DrawSignature::mix(const void* bytes, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < n; ++i)
        hash_ = (hash_ ^ p[i]) * kFnvPrime;
}

void DrawSignature::add(uint64_t value) {
    mix(&value, sizeof value);
}

void DrawSignature::beginFrame(Color4B clear) {
    const uint8_t c[5] = {'c', clear.r, clear.g, clear.b, clear.a};
    mix(c, sizeof c);
}

void DrawSignature::drawTexturedQuad(Texture& texture, const Rect& r, bool rotated, const Rect& local,
                                     const AffineTransform& t, Color4B color) {
    // Nothing of a fully transparent quad shows.
    if (color.a == 0) return;
    const uint64_t id = texture.getId();
    const float f[14] = {r.origin.x,
                         r.origin.y,
                         r.size.width,
                         r.size.height,
                         local.origin.x,
                         local.origin.y,
                         local.size.width,
                         local.size.height,
                         t.a,
                         t.b,
                         t.c,
                         t.d,
                         t.tx,
                         t.ty};
    const uint8_t c[6] = {'t', uint8_t(rotated), color.r, color.g, color.b, color.a};
    mix(&id, sizeof id);
    mix(f, sizeof f);
    mix(c, sizeof c);
}

void DrawSignature::drawSolidRect(const Rect& local, const AffineTransform& t, Color4B color) {
    if (color.a == 0) return;
    const float f[10] = {
        local.origin.x, local.origin.y, local.size.width, local.size.height, t.a, t.b, t.c, t.d, t.tx, t.ty};
    const uint8_t c[5] = {'s', color.r, color.g, color.b, color.a};
    mix(f, sizeof f);
    mix(c, sizeof c);
}

} // namespace engine
