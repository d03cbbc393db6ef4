/*
 * Computes how far a point lies from a shape's outline, using functions that keep no state, so
 * calls need no order. The shape results can be merged by the min and max combiners, and
 * smoothstep can turn a distance into a soft edge.
 */
#include "Sdf.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

float Sdf::circle(float x, float y, float cx, float cy, float radius) {
    return std::hypot(x - cx, y - cy) - radius;
}

float Sdf::roundedBox(float x, float y, float cx, float cy, float hw, float hh, float radius) {
    // Shrinking the box by the radius and subtracting it at the end rounds the corners. With hw =
    // hh = 10 and radius 2, a point 10 right of centre gives qx 2, qy -8 and distance 0.
    float qx = std::fabs(x - cx) - hw + radius;
    float qy = std::fabs(y - cy) - hh + radius;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    float inside = std::min(std::max(qx, qy), 0.0f);
    return outside + inside - radius;
}

float Sdf::capsule(float x, float y, Point a, Point b, float radius) {
    float px = x - a.x, py = y - a.y;
    float bx = b.x - a.x, by = b.y - a.y;
    float len2 = bx * bx + by * by;
    // Clamping the projection rounds the ends; a zero-length segment becomes a circle about a.
    float h = len2 > 0.0f ? std::clamp((px * bx + py * by) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - bx * h, py - by * h) - radius;
}

float Sdf::polygon(float x, float y, const std::vector<Point>& points) {
    if (points.size() < 3) return 1e9f;
    float best = 1e30f;
    bool inside = false;
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const Point& a = points[i];
        const Point& b = points[j];
        float ex = b.x - a.x, ey = b.y - a.y;
        float wx = x - a.x, wy = y - a.y;
        float len2 = ex * ex + ey * ey;
        float h = len2 > 0.0f ? std::clamp((wx * ex + wy * ey) / len2, 0.0f, 1.0f) : 0.0f;
        float dx = wx - ex * h, dy = wy - ey * h;
        best = std::min(best, dx * dx + dy * dy);
        // Each edge crossed to the right of the point flips the parity. The first test rejects
        // horizontal edges, so the division never sees a zero height.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    float d = std::sqrt(best);
    return inside ? -d : d;
}

float Sdf::ring(float x, float y, float cx, float cy, float radius, float halfThickness) {
    return std::fabs(std::hypot(x - cx, y - cy) - radius) - halfThickness;
}

float Sdf::unite(float a, float b) {
    return std::min(a, b);
}
float Sdf::intersect(float a, float b) {
    return std::max(a, b);
}
float Sdf::subtract(float a, float b) {
    return std::max(a, -b);
}

float Sdf::smoothstep(float edge0, float edge1, float x) {
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

} // namespace assetgen
