#pragma once

#include <vector>

namespace assetgen {

/// A point in pixel space.
struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

/// Signed distance functions of the basic shapes (negative inside, in pixels) and the smooth
/// helpers that shade them; every drawn outline in the generator is built from these.
class Sdf {
public:
    static float circle(float x, float y, float cx, float cy, float radius);

    /// A box centred at (cx, cy) with half sizes hw, hh and rounded corners of the given radius.
    static float roundedBox(float x, float y, float cx, float cy, float hw, float hh, float radius);

    /// A segment from a to b thickened by radius (a capsule).
    static float capsule(float x, float y, Point a, Point b, float radius);

    /// A closed polygon, even-odd filled.
    static float polygon(float x, float y, const std::vector<Point>& points);

    /// A ring of the given mid radius and half thickness.
    static float ring(float x, float y, float cx, float cy, float radius, float halfThickness);

    /// Union, intersection and difference of two distances.
    static float unite(float a, float b);
    static float intersect(float a, float b);
    static float subtract(float a, float b);

    /// Hermite step from edge0 to edge1.
    static float smoothstep(float edge0, float edge1, float x);
};

} // namespace assetgen
