/*
 * Folds the clear colour and the draws of a frame into one running 64-bit hash, so two runs of the
 * same calls on the same picture size end on the same value. Each call packs its arguments into
 * plain arrays and feeds them byte by byte to the hash, which makes the order of calls count. The
 * edge-rows variant passes on only draws that may touch the first or last pixel row, and also
 * hashes the texture's drawn version.
 */
#include "engine/platform/DrawSignature.h"

#include "engine/servers/Texture.h"

#include <algorithm>

namespace engine {

namespace {
constexpr uint64_t kFnvOffset = 1469598103934665603ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
} // namespace

DrawSignature::DrawSignature(int width, int height) : width_(width), height_(height), hash_(kFnvOffset) {
    mix(&width_, sizeof width_);
    mix(&height_, sizeof height_);
}

// Xors in one byte, then multiplies, so each byte's effect depends on all before it. Values go in
// as they lie in memory: floats count by bit pattern, and 0.0 and -0.0 hash differently.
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
    // The leading letter tells the kinds of call apart: 't' here, 's' for a solid rect, 'c' for
    // the clear.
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

// Tests the bounding box of the transformed corners, so a rotated quad may count although it
// misses the rows, but not the reverse. On a picture 50 high, y from 2 to 10 grows to 1 to 11 and
// misses the top row, since 1 < 1 fails; y from 1.5 grows to 0.5 and counts.
bool EdgeRowsSignature::reachesEdgeRows(const Rect& local, const AffineTransform& t) const {
    const Vec2 corners[4] = {
        t.apply({local.getMinX(), local.getMinY()}), t.apply({local.getMaxX(), local.getMinY()}),
        t.apply({local.getMinX(), local.getMaxY()}), t.apply({local.getMaxX(), local.getMaxY()})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Vec2& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // A pixel more each way: a filtered quad bleeds into the pixel beside it.
    x0 -= 1.f, y0 -= 1.f, x1 += 1.f, y1 += 1.f;
    const auto w = float(getPixelsWide()), h = float(getPixelsHigh());
    if (x1 <= 0.f || x0 >= w) return false;
    const bool top = y0 < 1.f && y1 > 0.f, bottom = y0 < h && y1 > h - 1.f;
    return top || bottom;
}

void EdgeRowsSignature::drawTexturedQuad(Texture& texture, const Rect& r, bool rotated, const Rect& local,
                                         const AffineTransform& t, Color4B color) {
    // The alpha test is repeated here because the base class returns silently, and the version of
    // an unseen texture would still be hashed below.
    if (color.a == 0 || !reachesEdgeRows(local, t)) return;
    DrawSignature::drawTexturedQuad(texture, r, rotated, local, t, color);
    add(texture.drawnVersion);
}

void EdgeRowsSignature::drawSolidRect(const Rect& local, const AffineTransform& t, Color4B color) {
    if (reachesEdgeRows(local, t)) DrawSignature::drawSolidRect(local, t, color);
}

} // namespace engine
