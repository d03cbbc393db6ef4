/*
 * Small value types for 2D geometry and colour, compared field by field with exact float equality.
 * A Rect joins a Vec2 origin and a Size, and works out its far edges and centre on each call.
 * AffineTransform maps Vec2 points, and its products and inverses are new values that leave the
 * operands unchanged.
 */
#pragma once

#include <cmath>
#include <cstdint>

namespace engine {

/// A point or offset in design units.
struct Vec2 {
    float x = 0.f;
    float y = 0.f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vec2&) const = default;
};

struct Size {
    float width = 0.f;
    float height = 0.f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr bool operator==(const Size&) const = default;
};

struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}

    constexpr float getMinX() const { return origin.x; }
    constexpr float getMinY() const { return origin.y; }
    constexpr float getMaxX() const { return origin.x + size.width; }
    constexpr float getMaxY() const { return origin.y + size.height; }
    constexpr float getMidX() const { return origin.x + size.width / 2.f; }
    constexpr float getMidY() const { return origin.y + size.height / 2.f; }
    // All four edges count as inside, so a rect of zero size at (2, 3) still contains the point
    // (2, 3).
    constexpr bool containsPoint(Vec2 p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    constexpr bool operator==(const Rect&) const = default;
};

struct Color3B {
    uint8_t r = 255, g = 255, b = 255;
    constexpr bool operator==(const Color3B&) const = default;
    static const Color3B WHITE;
};
// Defined out here because a constexpr object needs its complete type, which Color3B is not inside
// its own body.
inline constexpr Color3B Color3B::WHITE{255, 255, 255};

struct Color4B {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr bool operator==(const Color4B&) const = default;
};

struct Color4F {
    float r = 1.f, g = 1.f, b = 1.f, a = 1.f;
    constexpr bool operator==(const Color4F&) const = default;
};

/// A 2D affine transform mapping (x, y) to (a x + c y + tx, b x + d y + ty).
struct AffineTransform {
    float a = 1.f, b = 0.f, c = 0.f, d = 1.f, tx = 0.f, ty = 0.f;

    static constexpr AffineTransform identity() { return {}; }

    constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

    /// The transform that applies `inner` first and then this one.
    constexpr AffineTransform operator*(const AffineTransform& inner) const {
        // The inner offset passes through this transform's linear part: with a = 2, tx = 10 and
        // inner.tx = 3 (c = 0), the new tx is 16.
        return {a * inner.a + c * inner.b,   b * inner.a + d * inner.b,
                a * inner.c + c * inner.d,   b * inner.c + d * inner.d,
                a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
    }

    AffineTransform inverse() const {
        const float det = a * d - b * c;
        // A scale of 0 on one axis has no inverse; identity is returned, which avoids dividing by
        // zero below.
        if (det == 0.f) return {};
        const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        // The offset is inverted too: scale 2 with tx = 10 gives ia = 0.5 and tx = -5, taking 16
        // back to 3.
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
};

} // namespace engine
