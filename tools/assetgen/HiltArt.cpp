/*
 * Paints lightsaber hilts as images, wholly from numbers in code. A recipe function stacks turned
 * parts from the emitter down with a Builder, fixes details to their front and hands back a
 * Design; HiltArt::hilt() finds the recipe by key and paints its Design in layers. The body comes
 * first, then the details in the order they were added, then the crossguard if there is one. That
 * order matters, because a detail is clipped to the alpha already in the image. Heights are pixels
 * counted from the top edge of the image, and radii are pixels from the hilt's axis.
 */
#include "HiltArt.h"

#include "Noise.h"
#include "Sdf.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265f;

// A new finish needs its own case in lookOf(), or it is shaded as the plain grey returned after
// the switch there.
enum class Finish {
    Chrome,
    Steel,
    Gunmetal,
    Black,
    Gold,
    Bronze,
    Electrum,
    Bone,
    Leather,
    Copper,
    Rainbow,
    Red
};

// How Section::count is read depends on the pattern: ribs along the length, grooves along the
// length, or slots around the whole circumference. Plain, Knurl and Wrap ignore it.
enum class Pattern { Plain, Ribs, Grooves, Slots, Knurl, Wrap };

/// One turned part of the hilt between two heights, its radius changing linearly along it.
struct Section {
    // Both heights are absolute image rows. The top row belongs to the section and the bottom row
    // to the next one, so touching sections neither overlap nor leave a gap.
    float top = 0;
    float bottom = 0;
    float radiusTop = 0;
    float radiusBottom = 0;
    Finish finish = Finish::Steel;
    Pattern pattern = Pattern::Plain;
    int count = 0;
    // Pixels taken off the radius at the very ends of the section, easing to nothing this many
    // pixels inside.
    float chamfer = 3.0f;
};

enum class DecoKind { Plate, Button, Window, Slot, Stripe };

/// A detail fixed to the front of the hilt: a control plate, a button, a lit window, a recess.
struct Deco {
    DecoKind kind = DecoKind::Plate;
    float dx = 0; // from the hilt's axis
    // Height of the centre in the image, not within a section, so lengthening a part above a
    // detail means that the detail has to move too.
    float cy = 0;
    float halfWidth = 0;
    float halfHeight = 0;
    float corner = 0;
    // Read for plates and stripes only; buttons and windows take colour instead, and a slot uses
    // neither.
    Finish finish = Finish::Black;
    Rgba colour{1, 0, 0, 1};
};

struct Design {
    int width = 240;
    int topMargin = 0; // pixels above the emitter line (only the crossguard needs them)
    std::vector<Section> sections;
    std::vector<Deco> decos;
    // The huge default lies below any image row in use, which keeps the axis straight unless a
    // recipe sets it.
    float bendStart = 1e9f; // below this height the axis curves (the duelist's hilt)
    float bend = 0.0f;      // sideways shift of the axis at the bottom edge, in pixels
    float grime = 0.0f;     // 0 clean, 1 battered
    // Picks the noise field for the grime, so it has no effect while grime is 0.
    std::uint32_t seed = 1;
    bool crossguard = false;
};

/// Stacks sections from the emitter down; the last one reaches the bottom edge.
class Builder {
public:
    // Stacking starts at the margin, so the rows above it belong to no section and paintBody()
    // leaves them untouched.
    explicit Builder(int topMargin = 0) : y_(static_cast<float>(topMargin)) { design_.topMargin = topMargin; }

    // Adds a part directly under the previous one and moves the running height on. After parts of
    // 26 and 70 pixels the sections span 0 to 26 and 26 to 96, and here() gives 96.
    Builder& part(float length, float radiusTop, float radiusBottom, Finish finish,
                  Pattern pattern = Pattern::Plain, int count = 0, float chamfer = 3.0f) {
        // The values fill Section in the order its fields are declared, so reordering those fields
        // would silently swap numbers here.
        design_.sections.push_back(
            {y_, y_ + length, radiusTop, radiusBottom, finish, pattern, count, chamfer});
        y_ += length;
        return *this;
    }
    Builder& part(float length, float radius, Finish finish, Pattern pattern = Pattern::Plain,
                  int count = 0) {
        return part(length, radius, radius, finish, pattern, count);
    }
    // Height at which the next part will start. Recipes read it just before adding the part that
    // carries the controls and place the details relative to it.
    float here() const { return y_; }

    // Details are painted in the order they are added, so a plate must be added before the buttons
    // that sit on it.
    Builder& plate(float dx, float cy, float hw, float hh, Finish finish, float corner = 8.0f) {
        design_.decos.push_back({DecoKind::Plate, dx, cy, hw, hh, corner, finish, {}});
        return *this;
    }
    Builder& button(float dx, float cy, float radius, Rgba colour) {
        design_.decos.push_back({DecoKind::Button, dx, cy, radius, radius, radius, Finish::Black, colour});
        return *this;
    }
    Builder& window(float dx, float cy, float hw, float hh, Rgba colour) {
        // Rounding by half the shorter half-size leaves a straight run on each side; a slot uses
        // the full shorter half-size and gets semicircular ends.
        design_.decos.push_back(
            {DecoKind::Window, dx, cy, hw, hh, std::min(hw, hh) * 0.5f, Finish::Black, colour});
        return *this;
    }
    Builder& slot(float dx, float cy, float hw, float hh) {
        design_.decos.push_back({DecoKind::Slot, dx, cy, hw, hh, std::min(hw, hh), Finish::Black, {}});
        return *this;
    }
    Builder& stripe(float dx, float cy, float hw, float hh, Finish finish) {
        design_.decos.push_back({DecoKind::Stripe, dx, cy, hw, hh, 3.0f, finish, {}});
        return *this;
    }

    // Moves the bottom of the last section to the image height, stretching or cutting it, so the
    // lengths in a recipe need not add up exactly. Everything before the last part must still fit
    // within height. The result is a copy, so recipes can set bend, grime or seed on it
    // afterwards.
    Design finish(int width, int height) {
        design_.width = width;
        if (!design_.sections.empty()) design_.sections.back().bottom = static_cast<float>(height);
        return design_;
    }

    Design& design() { return design_; }

private:
    Design design_;
    float y_ = 0;
};

float band(float u, float centre, float width) {
    float t = (u - centre) / width;
    return std::exp(-t * t);
}

// The two colours that shadeSurface() mixes between, with metal choosing which of its two lighting
// models applies.
struct Look {
    Rgba base;
    Rgba highlight;
    bool metal = true;
};

// The height y matters to Rainbow alone; the other finishes look the same all the way down.
Look lookOf(Finish finish, float y) {
    switch (finish) {
    case Finish::Chrome:
        return {{0.62f, 0.65f, 0.70f, 1}, {1.0f, 1.0f, 1.0f, 1}, true};
    case Finish::Steel:
        return {{0.50f, 0.52f, 0.55f, 1}, {0.92f, 0.94f, 0.97f, 1}, true};
    case Finish::Gunmetal:
        return {{0.22f, 0.23f, 0.25f, 1}, {0.62f, 0.64f, 0.68f, 1}, true};
    case Finish::Black:
        return {{0.055f, 0.055f, 0.06f, 1}, {0.40f, 0.40f, 0.43f, 1}, false};
    case Finish::Gold:
        return {{0.62f, 0.45f, 0.16f, 1}, {1.0f, 0.90f, 0.60f, 1}, true};
    case Finish::Bronze:
        return {{0.42f, 0.27f, 0.15f, 1}, {0.95f, 0.72f, 0.50f, 1}, true};
    case Finish::Electrum:
        return {{0.66f, 0.58f, 0.36f, 1}, {1.0f, 0.96f, 0.82f, 1}, true};
    case Finish::Bone:
        return {{0.74f, 0.69f, 0.58f, 1}, {0.95f, 0.92f, 0.85f, 1}, false};
    case Finish::Leather:
        return {{0.20f, 0.12f, 0.07f, 1}, {0.55f, 0.40f, 0.30f, 1}, false};
    case Finish::Copper:
        return {{0.55f, 0.30f, 0.18f, 1}, {1.0f, 0.75f, 0.60f, 1}, true};
    case Finish::Red:
        return {{0.45f, 0.03f, 0.04f, 1}, {1.0f, 0.45f, 0.45f, 1}, false};
    case Finish::Rainbow: {
        // The hue argument grows by 1 for every 260 pixels of height. The grey mixed in below
        // tones the colour down, and the highlight is the same hue pulled towards white.
        Rgba hue = Rgba::hue(y / 260.0f);
        return {Rgba::mix(hue, Rgba{0.3f, 0.3f, 0.3f, 1}, 0.25f).scaled(0.75f),
                Rgba::mix(hue, Rgba{1, 1, 1, 1}, 0.6f), true};
    }
    }
    return {{0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}, true};
}

/// Colour of a cylinder surface at horizontal position u (-1 left rim, 0 front, 1 right rim)
/// with slope the upward tilt of the surface (ridges catch the light from above).
Rgba shadeSurface(Finish finish, float u, float slope, float y) {
    Look look = lookOf(finish, y);
    // The part of the surface normal that faces the viewer: 1 at the front, 0 at the rims. The max
    // keeps the root real if u lies slightly outside -1 to 1.
    float nz = std::sqrt(std::max(0.0f, 1.0f - u * u));
    if (look.metal) {
        // A studio reflection: a broad window light at the left, a thin strip at the right and a
        // dark floor in between; the rims fall off into shadow.
        float env = 0.30f + 0.35f * nz + 0.55f * slope;
        // At u = -0.45 this is 1, which on a level surface gives a specular of 0.7 and a mix of
        // about 0.6 towards the highlight. At the front, u = 0, it has practically vanished, and
        // the base colour is scaled to about 0.43.
        float key = band(u, -0.45f, 0.16f);
        float fill = band(u, 0.52f, 0.07f) * 0.55f;
        float dark = band(u, 0.12f, 0.18f) * 0.35f;
        float rim = 0.35f + 0.65f * std::pow(nz, 0.6f);
        // The floor of 0.05 keeps a little colour where a downward slope, the dark strip and the
        // rim would together bring the factor to zero or below.
        Rgba c = look.base.scaled(std::max(0.05f, (env - dark) * rim));
        Rgba h = look.highlight;
        float specular = std::clamp((key + fill) * (0.7f + 0.3f * slope), 0.0f, 1.0f);
        return Rgba::mix(c, h, specular * 0.85f);
    }
    // Non-metals get soft light from the left and the front instead of reflections. On a level
    // surface the front gives 0.85 and so a base scale of about 1.07, while the right rim comes
    // out at 0 and keeps only the 0.35.
    float diffuse = std::max(0.0f, -0.45f * u + 0.85f * nz + 0.45f * slope);
    Rgba c = look.base.scaled(0.35f + 0.85f * diffuse);
    float specular = band(u, -0.38f, 0.12f) * 0.35f;
    return Rgba::mix(c, look.highlight, specular);
}

/// Shape and light changes that a surface pattern makes at a point of a section.
struct PatternEffect {
    float radiusOffset = 0;
    float slope = 0;
    float light = 1;
};

// Works out one sample from its height within the section and its position across it. The effect
// is only returned: paintBody() applies the radius offset and the light, and hands the slope to
// shadeSurface().
PatternEffect patternAt(const Section& s, float y, float u, float radius) {
    PatternEffect e;
    float length = s.bottom - s.top;
    float along = y - s.top;
    // Turns the flat position into an angle around the cylinder, which makes slots, knurls and
    // wraps crowd together towards the rims. Samples beside the hilt arrive with u beyond 1, where
    // asin would give NaN without the clamp.
    float theta = std::asin(std::clamp(u, -1.0f, 1.0f));
    switch (s.pattern) {
    case Pattern::Plain:
        break;
    case Pattern::Ribs: {
        // The max guards against a count of 0. A 470 pixel grip with 15 ribs has a period of about
        // 31.3 pixels, of which 22.6 are rib and 8.8 are gap.
        float period = length / static_cast<float>(std::max(1, s.count));
        float p = std::fmod(along, period) / period;
        const float rib = 0.72f;
        if (p < rib) {
            float q = p / rib;
            // The rib bulges back to the full radius at its middle and drops 6 pixels at its
            // edges, while the cosine slope lights its upper half and shades its lower half.
            e.radiusOffset = -6.0f * (1.0f - std::sin(q * kPi));
            e.slope = std::cos(q * kPi) * 0.7f;
            e.light = 0.85f + 0.15f * std::sin(q * kPi);
        } else {
            e.radiusOffset = -7.0f;
            e.slope = -0.3f;
            e.light = 0.35f;
        }
        break;
    }
    case Pattern::Grooves: {
        // One more period than grooves spreads them evenly between the ends: 60 pixels with 3
        // grooves gives lines at 15, 30 and 45. The start and the end of the section count as
        // lines too, so each end also gets half a groove.
        float period = length / static_cast<float>(std::max(1, s.count) + 1);
        float d = std::fmod(along, period);
        // Distance to the nearest line, whether it lies above or below.
        float dist = std::min(d, period - d);
        if (dist < 2.5f) {
            e.light = 0.25f + 0.3f * dist;
            e.radiusOffset = -1.5f;
        } else if (d > 2.5f && d < 5.5f) {
            // The lip just under a groove, 3 pixels high, tilts upward and catches light.
            e.slope = 0.5f;
        }
        break;
    }
    case Pattern::Slots: {
        int n = std::max(1, s.count);
        // Slots are spaced by angle with one always centred at the front, where theta is 0. With 3
        // slots the step is 120 degrees, so the other two are out of sight on the back.
        float step = 2.0f * kPi / static_cast<float>(n);
        float k = std::round(theta / step);
        float arc = std::fabs(theta - k * step) * radius;
        // Solid metal left at each end of the section: 14 pixels for a length of 70, and 18 from a
        // length of 90 up.
        float inset = std::min(18.0f, length * 0.2f);
        float yIn = std::min(along - inset, length - inset - along);
        // Half the slot's width in pixels, held to a quarter of the spacing so that many slots on
        // a thin part never merge.
        float slotHalf = std::min(9.0f, step * radius * 0.25f);
        // Signed distance to the slot's outline, negative inside. The larger of the sideways and
        // lengthwise distances wins, so a sample has to be inside in both directions.
        float d = std::max(arc - slotHalf, -yIn);
        if (d < 0.0f) {
            e.light = 0.12f + 0.25f * std::clamp(-d / slotHalf, 0.0f, 1.0f) * 0.3f;
            e.slope = -0.2f;
        } else if (d < 2.0f) {
            e.light = 0.75f;
        }
        break;
    }
    case Pattern::Knurl: {
        // Distance along the unrolled surface. Two waves running along opposite diagonals cross
        // here and form the diamond pattern, with light between 0.55 and 1.
        float arc = theta * radius;
        float a = std::sin((along + arc) * 0.55f);
        float b = std::sin((along - arc) * 0.55f);
        e.light = 0.55f + 0.45f * std::fabs(a * b);
        e.slope = 0.25f * a * b;
        break;
    }
    case Pattern::Wrap: {
        float arc = theta * radius;
        float period = 34.0f;
        // To the left of the axis arc is negative and fmod would return a negative p. Adding a
        // whole number of periods makes the sum positive without moving the pattern.
        float p = std::fmod(along + arc * 0.9f + 1000.0f * period, period) / period;
        e.slope = std::cos(p * kPi) * 0.45f;
        // The ends of each turn are darkened to read as the seam between neighbouring strips.
        e.light = p < 0.08f || p > 0.94f ? 0.3f : 0.8f + 0.2f * std::sin(p * kPi);
        e.radiusOffset = -2.5f * (1.0f - std::sin(p * kPi));
        break;
    }
    }
    return e;
}

// The shift grows with the square of the distance below bendStart, so the curve leaves the
// straight part without a kink. With a bend of 44 the axis has moved 11 pixels halfway down and 44
// at the bottom.
float axisAt(const Design& d, float y) {
    float centre = d.width * 0.5f;
    if (y <= d.bendStart) return centre;
    float height = d.sections.empty() ? y : d.sections.back().bottom;
    float t = (y - d.bendStart) / std::max(1.0f, height - d.bendStart);
    return centre + d.bend * t * t;
}

// Returns null above the first section and from the bottom of the last one on. The pointer refers
// into the design and lives only as long as its sections.
const Section* sectionAt(const Design& d, float y) {
    for (const Section& s : d.sections)
        if (y >= s.top && y < s.bottom) return &s;
    return nullptr;
}

/// Radius of a section at height y, narrowed by its chamfers near both ends.
float radiusAt(const Section& s, float y) {
    float t = (y - s.top) / std::max(1.0f, s.bottom - s.top);
    float r = s.radiusTop + (s.radiusBottom - s.radiusTop) * t;
    float edge = std::min(y - s.top, s.bottom - y);
    // With a chamfer of 3, a sample 1 pixel from either end loses 2 pixels of radius.
    if (edge < s.chamfer) r -= s.chamfer - edge;
    return r;
}

// Factor that darkens the finished colour; 1 means untouched.
float grimeAt(const Design& d, float x, float y) {
    if (d.grime <= 0.0f) return 1.0f;
    float smudge = Noise::fractal(x / 40.0f, y / 40.0f, d.seed, 4);
    // Sampling every 2 pixels across but every 60 down stretches the noise into long thin vertical
    // scratches. The shifted seed keeps them independent of the smudges.
    float scratch = Noise::value(x / 2.0f, y / 60.0f, d.seed + 7u);
    // At grime 1 a smudge of 0.5 gives 0.775, and 0.425 where a scratch crosses it.
    float k = 1.0f - d.grime * (0.45f * smudge + (scratch > 0.86f ? 0.35f : 0.0f));
    return std::clamp(k, 0.3f, 1.1f);
}

// Averages 2 by 4 samples in each pixel. The sides of the hilt are smoothed by cover, but the
// joints between sections have only the four sample rows to soften them.
void paintBody(Image& image, const Design& d) {
    const int sx = 2, sy = 4;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            float pr = 0, pg = 0, pb = 0, pa = 0;
            for (int j = 0; j < sy; ++j) {
                float py = y + (j + 0.5f) / sy;
                const Section* s = sectionAt(d, py);
                if (!s) continue;
                float cx = axisAt(d, py);
                float radius = radiusAt(*s, py);
                for (int i = 0; i < sx; ++i) {
                    float px = x + (i + 0.5f) / sx;
                    float dx = px - cx;
                    float u = dx / std::max(radius, 1.0f);
                    // The pattern is placed with the radius before its own offset. The position is
                    // then worked out again as uu from the offset radius, so the rim shading
                    // follows the real outline of ribs and wraps.
                    PatternEffect e = patternAt(*s, py, u, radius);
                    float r = radius + e.radiusOffset;
                    // Samples lie half a pixel apart, so the ramp is half a pixel wide: 0.5 on the
                    // outline and 1 from a quarter pixel inside.
                    float cover = std::clamp((r - std::fabs(dx)) * sx + 0.5f, 0.0f, 1.0f);
                    if (cover <= 0.0f) continue;
                    float uu = std::clamp(dx / std::max(r, 1.0f), -1.0f, 1.0f);
                    // The joints between parts sit a little in shadow.
                    float joint = std::min(py - s->top, s->bottom - py);
                    // Light falls to 0.55 right at a joint and is back to full 4 pixels away; 2
                    // pixels away it is 0.775.
                    float occlusion = joint < 4.0f ? 0.55f + 0.45f * joint / 4.0f : 1.0f;
                    Rgba c = shadeSurface(s->finish, uu, e.slope, py);
                    float k = e.light * occlusion * grimeAt(d, px, py);
                    pr += c.r * k * cover;
                    pg += c.g * k * cover;
                    pb += c.b * k * cover;
                    pa += cover;
                }
            }
            // Leaves pixels beside the hilt as they were and avoids dividing by zero below.
            if (pa <= 0.0f) continue;
            float n = static_cast<float>(sx * sy);
            float a = pa / n;
            // Colour is divided by the covered weight but alpha by all 8 samples. With 3 samples
            // fully covered alpha is 0.375, and the colour is the mean of those 3, not darkened by
            // the empty ones.
            image.set(x, y,
                      Rgba{std::min(pr / pa, 1.0f), std::min(pg / pa, 1.0f), std::min(pb / pa, 1.0f), a});
        }
    }
}

// Needs the body in the image already, since its alpha clips the shape. The axis is taken once, at
// the centre of the detail, so on a bent hilt a detail is shifted as a whole and stays upright.
void paintDeco(Image& image, const Design& d, const Deco& deco) {
    float cx = axisAt(d, deco.cy) + deco.dx;
    float cy = deco.cy;
    Mask shape = Mask::fromDistance(image.width(), image.height(), [&](float x, float y) {
        return Sdf::roundedBox(x, y, cx, cy, deco.halfWidth, deco.halfHeight, deco.corner);
    });
    // Details only exist where the hilt is.
    Mask body = image.alphaMask();
    // Multiplying keeps the body's soft edge: where the body is half covered, the detail is too.
    for (int y = 0; y < shape.height(); ++y)
        for (int x = 0; x < shape.width(); ++x)
            shape.at(x, y) *= body.at(x, y);

    switch (deco.kind) {
    case DecoKind::Plate:
    case DecoKind::Stripe: {
        // The shadow is filled before the shape, so only the part reaching past the shape's edge
        // remains visible.
        Mask shadow = shape.blurred(5.0f);
        image.fill(shadow, Rgba{0, 0, 0, 0.55f}, 0, 4);
        image.fill(shape, [&](float x, float y) {
            // The edges of a plate map to u = -0.7 and 0.7, which gives it the sheen of the metal
            // without the dark rims of a full cylinder.
            float u = (x - cx) / std::max(deco.halfWidth, 1.0f) * 0.7f;
            float top = (y - (cy - deco.halfHeight)) / std::max(1.0f, 2.0f * deco.halfHeight);
            // Bevels take 6 percent of the height at the top and bottom. On a plate 168 pixels
            // high that is about 10 pixels each, the upper lit and the lower in shade.
            float slope = top < 0.06f ? 0.8f : (top > 0.94f ? -0.6f : 0.0f);
            Rgba c = shadeSurface(deco.finish, std::clamp(u, -0.95f, 0.95f), slope, y);
            return c.scaled(grimeAt(d, x, y));
        });
        break;
    }
    case DecoKind::Button: {
        Mask shadow = shape.blurred(3.0f);
        image.fill(shadow, Rgba{0, 0, 0, 0.6f}, 0, 3);
        image.fill(shape, [&](float x, float y) {
            float dx = (x - cx) / deco.halfWidth, dy = (y - cy) / deco.halfHeight;
            float r2 = dx * dx + dy * dy;
            // Domes the button: 1 at the centre, 0.8 at the top edge and 0.3 at the bottom edge.
            // The gloss spot sits up and to the left of the centre, on the side of the main light.
            float light = 0.55f + 0.45f * (1.0f - r2) - 0.25f * dy;
            Rgba c = deco.colour.scaled(std::clamp(light, 0.2f, 1.2f));
            float hx = dx + 0.35f, hy = dy + 0.4f;
            float gloss = std::exp(-(hx * hx + hy * hy) * 9.0f);
            return Rgba::mix(c, Rgba{1, 1, 1, 1}, gloss * 0.85f).withAlpha(1.0f);
        });
        break;
    }
    case DecoKind::Window: {
        // The dark frame is the shape grown by 3 pixels. The pane then covers all but that border,
        // and the glow comes last so that it also falls on the frame and the metal around it.
        Mask frame = shape.dilated(3.0f);
        image.fill(frame, Rgba{0.04f, 0.04f, 0.05f, 1});
        image.fill(shape, [&](float x, float y) {
            float dy = (y - cy) / deco.halfHeight;
            float dx = (x - cx) / deco.halfWidth;
            float hot = std::exp(-(dx * dx + dy * dy) * 1.5f);
            return Rgba::mix(deco.colour.scaled(0.75f), Rgba{1, 1, 1, 1}, hot * 0.55f);
        });
        image.fillLight(shape.blurred(7.0f), deco.colour.withAlpha(0.6f));
        break;
    }
    case DecoKind::Slot: {
        image.fill(shape, [&](float, float y) {
            // From 0.03 at the top to 0.15 at the bottom, so the upper edge seems to cast its
            // shadow into the recess.
            float t = (y - (cy - deco.halfHeight)) / std::max(1.0f, 2.0f * deco.halfHeight);
            float light = 0.03f + 0.12f * t * t;
            return Rgba{light, light, light * 1.05f, 1};
        });
        break;
    }
    }
}

/// The crossguard of the unstable red saber: a heavy housing around the blade's base with two
/// vented arms whose ends are where the side lasers leave.
void paintCrossguard(Image& image, const Design& d) {
    // The arms reach 300 pixels to each side of the middle, so the design must be more than 600
    // wide; kyloRen() uses 640. The top margin is the centre line of the arms.
    const float cx = d.width * 0.5f;
    const float cy = static_cast<float>(d.topMargin);
    const float armHalf = 25.0f;
    const float reach = 300.0f;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            // Folding the image about the axis lets one set of formulas draw both arms.
            float dx = std::fabs(px - cx);
            // Arms taper a little towards their vents.
            float half = armHalf - 5.0f * std::clamp((dx - 70.0f) / (reach - 70.0f), 0.0f, 1.0f);
            // The half-height goes from 25 at 70 pixels out to 20 at the vents. The result is
            // negative inside the arm, as it is for the housing, so the smaller of the two
            // distances describes the joined outline.
            float arm = std::max(std::fabs(py - cy) - half, dx - reach);
            float housing = Sdf::roundedBox(px, py, cx, cy + 6.0f, 72.0f, 54.0f, 10.0f);
            float dist = std::min(arm, housing);
            float cover = std::clamp(0.5f - dist, 0.0f, 1.0f);
            if (cover <= 0.0f) continue;
            Rgba c;
            // Where the two overlap, the shape whose edge is farther outside the sample decides
            // the shading, so the housing covers the roots of the arms.
            if (housing <= arm) {
                float u = (px - cx) / 72.0f;
                // The housing begins 48 pixels above the emitter line and is 108 high. With a top
                // margin of 48 it starts exactly at the first image row, so a smaller margin would
                // cut it off.
                float v = (py - (cy - 48.0f)) / 108.0f;
                c = shadeSurface(Finish::Gunmetal, std::clamp(u, -0.95f, 0.95f), v < 0.05f ? 0.7f : 0.0f, py);
                // Vertical vent slits on the housing.
                float slit = std::fabs(std::fmod(std::fabs(px - cx) + 9.0f, 18.0f) - 9.0f);
                // The slit value is the distance to the nearest multiple of 18 pixels from the
                // axis, which puts 5 pixel slits at 0, 18, 36 and 54 on both sides.
                if (v > 0.2f && v < 0.8f && slit < 2.5f) c = c.scaled(0.25f);
            } else {
                // The arm is a cylinder lying on its side, lit from above.
                float v = (py - cy) / half;
                // The height within the arm takes the place of u, which turns the light at the
                // left into light from above, brightest at v of about -0.39.
                c = shadeSurface(Finish::Gunmetal, std::clamp(v, -0.95f, 0.95f) * 0.9f - 0.1f, 0.0f, px);
                // Ribs around the arm.
                float rib = std::fmod(dx, 22.0f);
                if (dx > 90.0f && dx < reach - 24.0f && rib < 4.0f) c = c.scaled(0.35f);
                // The last 18 pixels are darkened and tinted red, most strongly along the middle
                // of the arm.
                if (dx > reach - 18.0f)
                    c = Rgba::mix(c.scaled(0.4f), Rgba{1.0f, 0.2f, 0.12f, 1}, 0.25f * (1.0f - std::fabs(v)));
            }
            c = c.scaled(grimeAt(d, px, py));
            // Blended over what is there, so the guard hides the emitter and any detail beneath
            // it. Cover alone carries the soft edge.
            image.blend(x, y, c.withAlpha(1.0f), cover);
        }
    }
    // Red light leaking from the vents and the housing seams.
    Mask vents = Mask::fromDistance(image.width(), image.height(), [&](float x, float y) {
        // Each glow is centred 4 pixels inside the end of its arm, so its light spills both onto
        // the metal and out past the tip.
        float left = Sdf::circle(x, y, cx - reach + 4.0f, cy, 14.0f);
        float right = Sdf::circle(x, y, cx + reach - 4.0f, cy, 14.0f);
        return std::min(left, right);
    });
    image.fillLight(vents.blurred(10.0f), Rgba{1.0f, 0.15f, 0.1f, 0.9f});
}

Rgba red() {
    return Rgba::bytes(230, 30, 30);
}
Rgba green() {
    return Rgba::bytes(40, 230, 90);
}
Rgba amber() {
    return Rgba::bytes(255, 170, 30);
}
Rgba blue() {
    return Rgba::bytes(60, 150, 255);
}

using Recipe = std::function<Design()>;

// The axis of these designs lies at 120, so a radius plus any bend has to stay below that. The
// widest part is 110 in yoda(), and countDooku() ends at 44 plus 64.
constexpr int kW = 240;
constexpr int kH = HiltArt::kEmitterHeight;

Design anakin() {
    Builder b;
    b.part(26, 92, 94, Finish::Chrome)
        .part(70, 94, 84, Finish::Chrome, Pattern::Slots, 8)
        .part(24, 76, Finish::Gunmetal);
    b.part(60, 80, Finish::Chrome, Pattern::Grooves, 3);
    // The parts above add up to 180, so the control part runs from 180 to 390 and the plate,
    // centred 105 below its top, from 201 to 369.
    float controls = b.here();
    b.part(210, 80, Finish::Chrome);
    b.plate(0, controls + 105, 40, 84, Finish::Black, 10)
        .button(0, controls + 60, 13, amber())
        .button(0, controls + 105, 11, red());
    b.slot(0, controls + 155, 8, 22);
    b.part(18, 86, Finish::Steel).part(470, 80, Finish::Black, Pattern::Ribs, 15).part(18, 86, Finish::Steel);
    b.part(190, 80, Finish::Chrome, Pattern::Grooves, 2);
    b.part(110, 78, 88, Finish::Chrome, Pattern::Slots, 10).part(60, 88, 72, Finish::Steel);
    return b.finish(kW, kH);
}

Design obiWan() {
    Builder b;
    b.part(120, 100, 66, Finish::Chrome, Pattern::Grooves, 2)
        .part(34, 70, Finish::Black, Pattern::Grooves, 2);
    b.part(190, 72, Finish::Chrome, Pattern::Grooves, 5);
    float controls = b.here();
    b.part(180, 76, Finish::Steel);
    b.plate(0, controls + 90, 30, 70, Finish::Gunmetal, 8)
        .button(0, controls + 55, 11, Rgba::bytes(200, 200, 210));
    b.window(0, controls + 115, 9, 18, blue());
    b.part(20, 82, Finish::Chrome)
        .part(430, 76, Finish::Black, Pattern::Ribs, 22)
        .part(20, 82, Finish::Chrome);
    b.part(220, 76, 80, Finish::Chrome, Pattern::Slots, 12)
        .part(70, 80, 66, Finish::Steel, Pattern::Grooves, 2);
    return b.finish(kW, kH);
}

Design quiGon2() {
    Builder b;
    b.part(40, 70, 80, Finish::Bronze)
        .part(90, 80, 74, Finish::Bronze, Pattern::Grooves, 4)
        .part(30, 64, Finish::Black);
    float controls = b.here();
    b.part(260, 68, Finish::Steel);
    b.stripe(0, controls + 130, 9, 110, Finish::Gold).button(0, controls + 50, 10, red());
    b.part(14, 74, Finish::Bronze).part(520, 68, Finish::Leather, Pattern::Wrap).part(14, 74, Finish::Bronze);
    b.part(200, 68, 76, Finish::Bronze, Pattern::Knurl)
        .part(120, 76, 60, Finish::Bronze, Pattern::Grooves, 3);
    return b.finish(kW, kH);
}

Design luke() {
    Builder b;
    b.part(110, 84, Finish::Chrome, Pattern::Slots, 9).part(22, 72, Finish::Black);
    b.part(80, 76, Finish::Black, Pattern::Grooves, 3);
    float controls = b.here();
    b.part(250, 80, Finish::Black);
    b.plate(0, controls + 120, 34, 96, Finish::Steel, 8).window(0, controls + 78, 10, 16, green());
    b.button(0, controls + 132, 11, Rgba::bytes(30, 30, 30)).button(0, controls + 178, 9, red());
    b.part(18, 84, Finish::Chrome)
        .part(420, 80, Finish::Black, Pattern::Ribs, 12)
        .part(18, 84, Finish::Chrome);
    b.part(200, 80, Finish::Black, Pattern::Grooves, 4)
        .part(140, 84, 70, Finish::Chrome, Pattern::Grooves, 2);
    return b.finish(kW, kH);
}

Design adiGallia() {
    Builder b;
    // A split emitter whose two claws hold the blade.
    b.part(90, 96, 70, Finish::Chrome, Pattern::Slots, 3).part(30, 66, Finish::Gold);
    b.part(140, 72, Finish::Steel, Pattern::Grooves, 6);
    float controls = b.here();
    b.part(230, 76, Finish::Chrome);
    b.plate(0, controls + 115, 28, 90, Finish::Gold, 12)
        .button(0, controls + 80, 10, blue())
        .button(0, controls + 150, 10, blue());
    b.part(16, 82, Finish::Gold).part(130, 76, Finish::Black, Pattern::Ribs, 5).part(16, 82, Finish::Gold);
    b.part(130, 76, Finish::Black, Pattern::Ribs, 5).part(16, 82, Finish::Gold);
    b.part(300, 76, Finish::Chrome, Pattern::Grooves, 6).part(100, 76, 62, Finish::Chrome);
    return b.finish(kW, kH);
}

Design kitFisto() {
    Builder b;
    b.part(100, 86, 78, Finish::Gold, Pattern::Grooves, 3).part(20, 70, Finish::Black);
    b.part(200, 76, Finish::Gold);
    // These heights are written out: the gold part runs from 120 to 320 and 200 lies within it.
    // Changing the two parts above means changing the 200 as well.
    b.window(0, 200, 8, 30, green()).slot(-34, 200, 6, 40).slot(34, 200, 6, 40);
    b.part(20, 82, Finish::Black).part(450, 76, Finish::Black, Pattern::Ribs, 18).part(20, 82, Finish::Black);
    b.part(260, 76, Finish::Gold, Pattern::Knurl).part(100, 80, 64, Finish::Gold, Pattern::Grooves, 2);
    return b.finish(kW, kH);
}

Design maceWindu() {
    Builder b;
    b.part(60, 88, 84, Finish::Electrum).part(50, 80, Finish::Black).part(40, 84, Finish::Electrum);
    float controls = b.here();
    b.part(200, 80, Finish::Electrum, Pattern::Grooves, 2);
    b.button(0, controls + 70, 12, Rgba::bytes(180, 40, 255))
        .plate(0, controls + 140, 18, 34, Finish::Black, 6);
    // Five pairs of 84 pixels take the grip from 350 down to 770.
    for (int i = 0; i < 5; ++i)
        b.part(44, 82, Finish::Black, Pattern::Ribs, 2).part(40, 80, Finish::Electrum);
    b.part(200, 80, Finish::Electrum, Pattern::Slots, 10).part(60, 84, Finish::Black, Pattern::Grooves, 2);
    b.part(100, 84, 66, Finish::Electrum);
    return b.finish(kW, kH);
}

Design quiGon() {
    Builder b;
    b.part(50, 74, 84, Finish::Chrome)
        .part(70, 84, 70, Finish::Chrome, Pattern::Grooves, 3)
        .part(24, 66, Finish::Black);
    float controls = b.here();
    b.part(230, 70, Finish::Chrome);
    b.plate(0, controls + 100, 24, 70, Finish::Black, 8)
        .button(0, controls + 80, 9, red())
        .button(0, controls + 120, 9, green());
    b.part(16, 76, Finish::Chrome)
        .part(560, 70, Finish::Black, Pattern::Ribs, 28)
        .part(16, 76, Finish::Chrome);
    b.part(180, 70, Finish::Chrome, Pattern::Grooves, 3).part(120, 74, 58, Finish::Steel);
    return b.finish(kW, kH);
}

Design yoda() {
    Builder b;
    // A small hilt held in a small hand: chunky parts and a rounded pommel.
    b.part(80, 104, 96, Finish::Steel, Pattern::Slots, 6).part(40, 90, Finish::Black);
    float controls = b.here();
    b.part(220, 98, Finish::Steel);
    b.plate(0, controls + 110, 40, 70, Finish::Black, 14)
        .button(0, controls + 90, 15, green())
        .window(0, controls + 140, 12, 10, green());
    b.part(30, 104, Finish::Gunmetal)
        .part(200, 98, Finish::Bone, Pattern::Ribs, 4)
        .part(30, 104, Finish::Gunmetal);
    b.part(200, 98, Finish::Bone, Pattern::Ribs, 4).part(30, 104, Finish::Gunmetal);
    b.part(160, 98, 110, Finish::Steel, Pattern::Grooves, 2)
        .part(362, 110, 80, Finish::Steel, Pattern::Knurl);
    return b.finish(kW, kH);
}

Design kyloRen() {
    // The margin leaves room above the emitter line for the upper half of the crossguard. Section
    // and control heights all include it.
    Builder b(48);
    b.part(60, 76, Finish::Gunmetal, Pattern::Grooves, 2)
        .part(90, 80, 74, Finish::Gunmetal, Pattern::Slots, 6);
    float controls = b.here();
    b.part(230, 76, Finish::Black);
    b.plate(0, controls + 110, 32, 80, Finish::Gunmetal, 4)
        .button(0, controls + 80, 10, red())
        .slot(0, controls + 140, 7, 24);
    b.part(16, 82, Finish::Gunmetal)
        .part(520, 76, Finish::Black, Pattern::Wrap)
        .part(16, 82, Finish::Gunmetal);
    b.part(200, 76, 82, Finish::Gunmetal, Pattern::Grooves, 4).part(120, 82, 70, Finish::Black);
    // The height has to equal the one hilt() computes, the emitter height plus the top margin, or
    // the last section would miss the bottom of the image.
    Design d = b.finish(640, kH + 48);
    d.grime = 0.8f;
    d.seed = 0x4b59u;
    d.crossguard = true;
    return d;
}

Design darthMaul() {
    Builder b;
    // One end of the double-bladed staff: an emitter at each end, the grip in the middle.
    b.part(90, 78, 86, Finish::Black, Pattern::Slots, 8)
        .part(30, 70, Finish::Steel)
        .part(180, 74, Finish::Black, Pattern::Grooves, 4);
    b.part(20, 80, Finish::Chrome).part(200, 74, Finish::Black, Pattern::Ribs, 9);
    float centre = b.here();
    b.part(110, 80, Finish::Chrome);
    b.plate(0, centre + 55, 26, 40, Finish::Black, 6).button(0, centre + 55, 10, red());
    b.part(200, 74, Finish::Black, Pattern::Ribs, 9).part(20, 80, Finish::Chrome);
    // From the centre block on, the parts repeat the upper half in reverse, so a change at one end
    // needs its counterpart at the other. The last part is longer than the first because it fills
    // the rest of the image.
    b.part(180, 74, Finish::Black, Pattern::Grooves, 4)
        .part(30, 70, Finish::Steel)
        .part(312, 86, 78, Finish::Black, Pattern::Slots, 8);
    return b.finish(kW, kH);
}

// Shared by two entries of the recipe table, which differ only in the grip and in the rings at its
// ends.
Design vaderLike(Finish grip, Finish accent) {
    Builder b;
    b.part(30, 88, Finish::Chrome)
        .part(100, 88, 78, Finish::Chrome, Pattern::Grooves, 4)
        .part(26, 70, Finish::Black);
    float clamp = b.here();
    b.part(240, 76, Finish::Chrome);
    // The clamp with its control card.
    b.plate(0, clamp + 120, 56, 100, Finish::Chrome, 6).plate(0, clamp + 120, 36, 70, Finish::Black, 4);
    b.button(0, clamp + 85, 8, red())
        .button(0, clamp + 115, 8, Rgba::bytes(40, 40, 40))
        .button(0, clamp + 145, 8, Rgba::bytes(40, 40, 40));
    b.part(20, 82, accent).part(470, 76, grip, Pattern::Ribs, 7).part(20, 82, accent);
    b.part(180, 76, Finish::Chrome, Pattern::Grooves, 2)
        .part(140, 80, 66, Finish::Chrome, Pattern::Slots, 10);
    return b.finish(kW, kH);
}

Design countDooku() {
    Builder b;
    b.part(90, 80, 70, Finish::Gold, Pattern::Grooves, 2).part(30, 64, Finish::Black);
    b.part(220, 70, Finish::Chrome);
    // The chrome part spans 120 to 340, so 230 is its middle; here too the height is fixed by
    // hand.
    b.plate(0, 230, 20, 60, Finish::Gold, 6).button(0, 230, 9, red());
    b.part(16, 74, Finish::Gold).part(560, 70, Finish::Leather, Pattern::Wrap).part(16, 74, Finish::Gold);
    b.part(420, 72, 64, Finish::Chrome, Pattern::Grooves, 5);
    Design d = b.finish(kW, kH);
    // The bend starts inside the wrapped grip, which spans 356 to 916, so the plate and button
    // above it stay on the straight part of the axis.
    d.bendStart = 420.0f;
    d.bend = 44.0f;
    return d;
}

Design nihilus() {
    Builder b;
    b.part(80, 74, 90, Finish::Bronze, Pattern::Slots, 5).part(40, 68, Finish::Gunmetal, Pattern::Grooves, 2);
    b.part(200, 76, Finish::Gunmetal, Pattern::Knurl);
    b.window(0, 210, 8, 26, red());
    b.part(20, 82, Finish::Bronze).part(500, 76, Finish::Bone, Pattern::Wrap).part(20, 82, Finish::Bronze);
    b.part(220, 76, 84, Finish::Gunmetal, Pattern::Grooves, 6)
        .part(272, 84, 64, Finish::Bronze, Pattern::Slots, 5);
    Design d = b.finish(kW, kH);
    d.grime = 1.0f;
    d.seed = 0x6e68u;
    return d;
}

// Built on the first call and kept for the life of the program. The order of the entries is the
// order of keys(), and hilt() takes the first entry whose name matches.
const std::vector<std::pair<std::string, Recipe>>& recipes() {
    static const std::vector<std::pair<std::string, Recipe>> table = {
        {"anakin_skywalker", anakin},
        {"obi_wan_kenobi", obiWan},
        {"qui_gon_2", quiGon2},
        {"luke_skywalker", luke},
        {"adi_gallia", adiGallia},
        {"kit_fisto", kitFisto},
        {"mace_windu", maceWindu},
        {"qui_gon", quiGon},
        {"yoda", yoda},
        {"kylo_ren", kyloRen},
        {"darth_maul", darthMaul},
        {"darth_vader", [] { return vaderLike(Finish::Black, Finish::Chrome); }},
        {"count_dooku", countDooku},
        {"darth_nihilus", nihilus},
        {"gay_vader", [] { return vaderLike(Finish::Rainbow, Finish::Gold); }},
    };
    return table;
}

} // namespace

// The names are copied once from the recipe table, so an entry added there shows up here without
// further work. The reference stays valid until the program ends.
const std::vector<std::string>& HiltArt::keys() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& entry : recipes())
            out.push_back(entry.first);
        return out;
    }();
    return names;
}

// Runs the recipe afresh on each call, so nothing carries over from one image to the next. An
// unknown key ends in std::invalid_argument rather than an empty image.
Image HiltArt::hilt(const std::string& key) {
    for (const auto& [name, recipe] : recipes()) {
        if (name != key) continue;
        Design design = recipe();
        int height = kEmitterHeight + design.topMargin;
        Image image(design.width, height);
        // Must come before the details, which are clipped to the alpha it leaves behind.
        paintBody(image, design);
        for (const Deco& deco : design.decos)
            paintDeco(image, design, deco);
        if (design.crossguard) paintCrossguard(image, design);
        return image;
    }
    throw std::invalid_argument("no hilt design for image key " + key);
}

} // namespace assetgen
