/*
 * Draws the quiz pictures from code alone. Lettering is a filled-in TextStyle handed to
 * TextArt::banner, while the bar and emblems describe their shapes as signed distances, sample
 * those into masks and paint the masks in layers. Later layers cover earlier ones, so the order of
 * the fill calls is part of the design: glow under bodies, bright lines last. The result backdrop
 * skips masks and computes each pixel directly.
 */
#include "QuizArt.h"

#include "Noise.h"
#include "Sdf.h"
#include "TextArt.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265f;

const Rgba kGold = Rgba::bytes(255, 216, 0);
const Rgba kCyan = Rgba::bytes(90, 200, 255);
// The side colours are shared by the emblem and the lettered name, so a change here moves both
// together.
const Rgba kLightSide = Rgba::bytes(120, 200, 255);
const Rgba kDarkSide = Rgba::bytes(255, 50, 60);

/// A star outline with alternating outer and inner points.
std::vector<Point> star(float cx, float cy, int points, float outer, float inner, float turn) {
    std::vector<Point> out;
    for (int i = 0; i < points * 2; ++i) {
        // Angle 0 points straight up and grows clockwise, as y runs downwards. Steps are half a
        // point wide: 8 points give 16 vertices, 22.5 degrees apart.
        float a = turn + static_cast<float>(i) * kPi / static_cast<float>(points);
        float r = i % 2 == 0 ? outer : inner;
        out.push_back({cx + r * std::sin(a), cy - r * std::cos(a)});
    }
    return out;
}

} // namespace

Image QuizArt::title(const Font& font, const std::string& text, int width, int height) {
    TextStyle style;
    style.top = Rgba::mix(kGold, Rgba{1, 1, 1, 1}, 0.45f);
    style.bottom = Rgba::mix(kGold, Rgba{0.9f, 0.45f, 0.0f, 1}, 0.35f);
    style.outline = Rgba{0.16f, 0.08f, 0.0f, 0.95f};
    style.outlineWidth = 3.0f;
    style.glow = Rgba{1.0f, 0.7f, 0.1f, 0.55f};
    style.glowRadius = 10.0f;
    style.tracking = 6.0f;
    return TextArt::banner(width, height, font, text, height * 0.5f, style);
}

Image QuizArt::answerBar(bool selected) {
    const int w = 880, h = 180;
    Image image(w, h);
    // The 24-pixel margin leaves room for the glow to spread outside the frame; the panel itself
    // is 832 x 132.
    const float left = 24, right = w - 24.0f, top = 24, bottom = h - 24.0f, cut = 34;
    // Chamfered top-left and bottom-right corners: the techno panel shape.
    const std::vector<Point> outline = {{left + cut, top},     {right, top},   {right, bottom - cut},
                                        {right - cut, bottom}, {left, bottom}, {left, top + cut}};
    Mask panel = Mask::fromDistance(w, h, [&](float x, float y) { return Sdf::polygon(x, y, outline); });
    // Taking the absolute distance turns the solid shape into a band along its outline, 2.2 pixels
    // to either side.
    Mask edge = Mask::fromDistance(
        w, h, [&](float x, float y) { return std::fabs(Sdf::polygon(x, y, outline)) - 2.2f; });
    Mask innerEdge = Mask::fromDistance(
        w, h, [&](float x, float y) { return std::fabs(Sdf::polygon(x, y, outline) + 10.0f) - 0.8f; });

    // Glow, both frame lines and the ticks' light all derive from this one colour.
    Rgba line = selected ? Rgba::mix(kGold, Rgba{1, 1, 1, 1}, 0.3f) : kCyan;
    image.fillLight(edge.blurred(selected ? 10.0f : 7.0f), line.withAlpha(selected ? 0.9f : 0.6f));
    image.fill(panel, [&](float x, float y) {
        float t = (y - top) / (bottom - top);
        Rgba a = selected ? Rgba{0.32f, 0.24f, 0.02f, 0.92f} : Rgba{0.06f, 0.12f, 0.2f, 0.88f};
        Rgba b = selected ? Rgba{0.16f, 0.1f, 0.0f, 0.92f} : Rgba{0.02f, 0.04f, 0.08f, 0.88f};
        Rgba c = Rgba::mix(a, b, t);
        // Fine scan lines across the glass.
        float scan = std::fmod(y, 6.0f) < 1.0f ? 0.04f : 0.0f;
        // A soft highlight centred at x = 264 that fades sideways. It stops at t = 0.45, about y =
        // 83, which gives the glass a hard reflection edge.
        float sheen = std::exp(-std::pow((x - w * 0.3f) / 260.0f, 2.0f)) * (t < 0.45f ? 0.08f : 0.0f);
        return Rgba{c.r + scan + sheen, c.g + scan + sheen, c.b + scan + sheen, c.a};
    });
    image.fill(innerEdge, line.withAlpha(0.35f));
    image.fill(edge, Rgba::mix(line, Rgba{1, 1, 1, 1}, 0.45f));
    // Bright ticks at the two square corners.
    Mask ticks = Mask::fromDistance(w, h, [&](float x, float y) {
        float a = Sdf::roundedBox(x, y, right - 40, top + 2, 40, 3.5f, 3);
        float b = Sdf::roundedBox(x, y, right - 2, top + 30, 3.5f, 30, 3);
        float c = Sdf::roundedBox(x, y, left + 40, bottom - 2, 40, 3.5f, 3);
        float d = Sdf::roundedBox(x, y, left + 2, bottom - 30, 3.5f, 30, 3);
        // The smallest distance is the union of the four bars, so the pairs that overlap at a
        // corner are painted once as a single shape.
        return std::min({a, b, c, d});
    });
    image.fillLight(ticks.blurred(5.0f), line.withAlpha(0.8f));
    image.fill(ticks, Rgba{1, 1, 1, 1});
    return image;
}

Image QuizArt::emblem(Side side) {
    const int size = 120;
    const float c = size * 0.5f;
    Image image(size, size);
    // A dark medallion with a metal rim keeps the emblem clear on the brightly tinted backdrop.
    Mask disc =
        Mask::fromDistance(size, size, [&](float x, float y) { return Sdf::circle(x, y, c, c, 56.0f); });
    Mask rim =
        Mask::fromDistance(size, size, [&](float x, float y) { return Sdf::ring(x, y, c, c, 54.5f, 2.2f); });
    // The disc is more transparent in the middle: alpha runs from 0.55 at the centre to 0.85 at
    // radius 56.
    image.fill(disc, [&](float x, float y) {
        float d = std::hypot(x - c, y - c) / 56.0f;
        return Rgba{0.02f, 0.03f, 0.05f, 0.55f + 0.3f * d};
    });
    image.fill(rim, [&](float, float y) {
        // Grey falls from 0.85 at the top to 0.35 at the bottom, as if lit from above; the slight
        // blue boost still stays below 1.
        float v = 0.85f - 0.5f * (y / size);
        return Rgba{v, v, v * 1.05f, 1};
    });
    if (side == Side::Light) {
        std::vector<Point> shape = star(c, c, 8, 44.0f, 17.0f, 0.0f);
        Mask body = Mask::fromDistance(size, size, [&](float x, float y) {
            float s = Sdf::polygon(x, y, shape);
            float ring = Sdf::ring(x, y, c, c, 30.0f, 3.0f);
            // The ring at radius 30 lies beyond the star's inner points at 17, so it bridges the
            // gaps between the rays.
            return Sdf::unite(Sdf::subtract(s, Sdf::circle(x, y, c, c, 10.0f)), ring);
        });
        // Widening the body before blurring keeps the light strong just outside its edge, where
        // the body painted next does not cover it.
        image.fillLight(body.dilated(2.0f).blurred(7.0f), kLightSide.withAlpha(0.9f));
        image.fill(body, [&](float x, float y) {
            float d = std::hypot(x - c, y - c) / 44.0f;
            return Rgba::mix(Rgba{1, 1, 1, 1}, kLightSide, std::clamp(d, 0.0f, 1.0f) * 0.8f);
        });
    } else {
        // The turn of 30 degrees puts an inner point, not a spike, straight up; spikes point
        // exactly left and right.
        std::vector<Point> spikes = star(c, c, 6, 48.0f, 20.0f, kPi / 6.0f);
        std::vector<Point> hexagon;
        for (int i = 0; i < 6; ++i) {
            // Hexagon corners fall at the same angles as the inner points of the crest, leaving 5
            // pixels of body there (20 - 15).
            float a = static_cast<float>(i) * kPi / 3.0f;
            hexagon.push_back({c + 15.0f * std::sin(a), c - 15.0f * std::cos(a)});
        }
        Mask body = Mask::fromDistance(size, size, [&](float x, float y) {
            float s = Sdf::polygon(x, y, spikes);
            float hole = Sdf::polygon(x, y, hexagon);
            float core = Sdf::circle(x, y, c, c, 7.0f);
            // The core must be joined after the cut: it lies wholly within the hexagon, so
            // subtracting last would erase it.
            return Sdf::unite(Sdf::subtract(s, hole), core);
        });
        image.fillLight(body.dilated(2.0f).blurred(7.0f), kDarkSide.withAlpha(0.9f));
        image.fill(body, [&](float x, float y) {
            float d = std::hypot(x - c, y - c) / 48.0f;
            // The factor 1.2 completes the blend at radius 40, so the outer 8 pixels of the spikes
            // are evenly dark red.
            return Rgba::mix(Rgba{1.0f, 0.75f, 0.7f, 1}, kDarkSide.scaled(0.8f),
                             std::clamp(d * 1.2f, 0.0f, 1.0f));
        });
    }
    return image;
}

Image QuizArt::sideName(const Font& font, Side side) {
    Rgba colour = side == Side::Light ? kLightSide : kDarkSide;
    TextStyle style;
    style.top = Rgba::mix(colour, Rgba{1, 1, 1, 1}, 0.8f);
    style.bottom = Rgba::mix(colour, Rgba{1, 1, 1, 1}, 0.3f);
    style.outline = Rgba{0.03f, 0.02f, 0.04f, 0.9f};
    style.outlineWidth = 3.5f;
    style.glow = colour.withAlpha(0.9f);
    style.glowRadius = 9.0f;
    style.tracking = 6.0f;
    return TextArt::banner(800, 120, font, side == Side::Light ? "LIGHT SIDE" : "DARK SIDE", 66.0f, style);
}

Image QuizArt::resultBackground() {
    const int w = 270, h = 480;
    Image image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            float t = py / h;
            // Distances from a point 38% down the picture, scaled separately per axis so that the
            // bright area is an ellipse.
            float dx = (px - w * 0.5f) / (w * 0.7f), dy = (py - h * 0.38f) / (h * 0.55f);
            float radial = std::exp(-(dx * dx + dy * dy) * 1.4f);
            // The three weights add up to 1, so the base brightness cannot exceed white. At the
            // glow's centre it is about 0.95, in the bottom corners about 0.58.
            float v = 0.55f + 0.12f * (1.0f - t) + 0.33f * radial;
            // Faint diagonal hatching and soft mottling keep the tinted colour alive.
            float hatch = std::fmod(px + py * 0.6f, 9.0f) < 1.0f ? -0.025f : 0.0f;
            float mottle = (Noise::fractal(px / 60.0f, py / 60.0f, 77u, 3) - 0.5f) * 0.06f;
            // Hatching and mottling can push the value past the limits, so it is clamped after
            // both are added.
            v = std::clamp(v + hatch + mottle, 0.0f, 1.0f);
            image.set(x, y, Rgba{v, v, v, 1});
        }
    }
    return image;
}

} // namespace assetgen
