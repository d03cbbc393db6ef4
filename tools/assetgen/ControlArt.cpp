/*
 * Paints each control from geometry, without source pictures. Shapes are written as distance
 * functions, turned into Masks and filled into an Image from back to front: shadow, metal frame,
 * face, then lights and symbols. Later fills cover earlier ones, so the order of the calls is the
 * stacking order. The four public methods share frameMetal for their frames; iconDistance and the
 * font serve the toggles alone.
 */
#include "ControlArt.h"

#include "Sdf.h"
#include "TextArt.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265f;

/// Brushed gunmetal lit from above: the frame material of every control.
Rgba frameMetal(float y, float top, float height) {
    // The floor of 1 on the height avoids a division by zero; rows beyond the frame take the end
    // shades.
    float t = std::clamp((y - top) / std::max(height, 1.0f), 0.0f, 1.0f);
    // Brightness falls from about 0.78 to 0.28 down the frame, with a narrow highlight near the
    // top: at t = 0.12 it is 0.78 - 0.06 + 0.22 = 0.94.
    float light = 0.78f - 0.5f * t + 0.22f * std::exp(-std::pow((t - 0.12f) / 0.08f, 2.0f));
    return Rgba{0.55f * light, 0.58f * light, 0.64f * light, 1};
}

/// The icon's outline as a distance function around (cx, cy), sized by r.
float iconDistance(ControlArt::Icon icon, float x, float y, float cx, float cy, float r) {
    // Distances are negative inside a shape, so min joins parts and subtract cuts one out of
    // another. y grows downwards, so cy minus something lies above the centre.
    switch (icon) {
    case ControlArt::Icon::Power: {
        // A ring open at the top with a bar through the gap.
        float ring = Sdf::ring(x, y, cx, cy, r * 0.78f, r * 0.11f);
        std::vector<Point> wedge = {{cx, cy}, {cx - r * 0.8f, cy - r * 1.4f}, {cx + r * 0.8f, cy - r * 1.4f}};
        // Taking r * 0.1 off the wedge's distance grows it by that much on all sides, which widens
        // the gap around the bar.
        ring = Sdf::subtract(ring, Sdf::polygon(x, y, wedge) - r * 0.1f);
        float bar = Sdf::capsule(x, y, {cx, cy - r * 0.98f}, {cx, cy - r * 0.12f}, r * 0.11f);
        return std::min(ring, bar);
    }
    case ControlArt::Icon::Light: {
        // A sun: a disc ringed by eight tapered rays.
        float disc = Sdf::circle(x, y, cx, cy, r * 0.36f);
        float rays = 1e9f;
        for (int i = 0; i < 8; ++i) {
            float a = static_cast<float>(i) * kPi / 4.0f;
            float ca = std::cos(a), sa = std::sin(a);
            // Even rays lie on the axes and are thicker than the diagonal ones: with r = 42 their
            // radii are 3.8 and 2.5 pixels.
            rays = std::min(rays, Sdf::capsule(x, y, {cx + ca * r * 0.55f, cy + sa * r * 0.55f},
                                               {cx + ca * r * 0.92f, cy + sa * r * 0.92f},
                                               r * (i % 2 ? 0.06f : 0.09f)));
        }
        return std::min(disc, rays);
    }
    case ControlArt::Icon::Dark: {
        // A crescent with a sharp point: a disc with another disc bitten out of it.
        float outer = Sdf::circle(x, y, cx, cy, r * 0.82f);
        // The bite has to break through the rim to leave a crescent rather than a hole. Its centre
        // is about 0.44 r off to the upper right, and 0.44 + 0.7 exceeds the disc's 0.82.
        float bite = Sdf::circle(x, y, cx + r * 0.38f, cy - r * 0.22f, r * 0.7f);
        return Sdf::subtract(outer, bite);
    }
    case ControlArt::Icon::Duel: {
        // Two crossed blades.
        float a =
            Sdf::capsule(x, y, {cx - r * 0.75f, cy + r * 0.75f}, {cx + r * 0.75f, cy - r * 0.75f}, r * 0.1f);
        float b =
            Sdf::capsule(x, y, {cx + r * 0.75f, cy + r * 0.75f}, {cx - r * 0.75f, cy - r * 0.75f}, r * 0.1f);
        float hiltA =
            Sdf::capsule(x, y, {cx - r * 0.85f, cy + r * 0.85f}, {cx - r * 0.55f, cy + r * 0.55f}, r * 0.17f);
        float hiltB =
            Sdf::capsule(x, y, {cx + r * 0.85f, cy + r * 0.85f}, {cx + r * 0.55f, cy + r * 0.55f}, r * 0.17f);
        return std::min({a, b, hiltA, hiltB});
    }
    }
    // A value outside the enum counts as far from any shape, so no icon appears.
    return 1e9f;
}

} // namespace

Image ControlArt::toggle(const Font& font, const std::string& word, Icon icon, const Rgba& colour, bool on) {
    const int w = kToggleWidth, h = kToggleHeight;
    const float cx = w * 0.5f, cy = h * 0.5f;
    // Half sizes: the frame covers 336 x 168 of the 360 x 200 picture, leaving 12 pixels at the
    // sides and 16 above and below for the shadow.
    const float hw = 168.0f, hh = 84.0f, corner = 30.0f;
    Image image(w, h);

    Mask outer = Mask::fromDistance(
        w, h, [&](float x, float y) { return Sdf::roundedBox(x, y, cx, cy, hw, hh, corner); });
    // The corner radius shrinks along with the inset, so the metal border keeps a nearly even
    // width round the corners.
    Mask inner = Mask::fromDistance(w, h, [&](float x, float y) {
        return Sdf::roundedBox(x, y, cx, cy, hw - 9.0f, hh - 9.0f, corner - 8.0f);
    });

    // A soft drop shadow so the control lifts off whatever is behind it.
    image.fill(outer.blurred(6.0f), Rgba{0, 0, 0, 0.5f}, 0, 5);
    image.fill(outer, [&](float, float y) { return frameMetal(y, cy - hh, 2.0f * hh); });

    // The face: dark glass, faintly lit from within when on.
    Rgba faceTop = on ? Rgba::mix(Rgba{0.05f, 0.06f, 0.09f, 1}, colour, 0.22f) : Rgba{0.07f, 0.08f, 0.10f, 1};
    Rgba faceBottom =
        on ? Rgba::mix(Rgba{0.02f, 0.02f, 0.04f, 1}, colour, 0.1f) : Rgba{0.03f, 0.035f, 0.045f, 1};
    image.fill(inner, [&](float x, float y) {
        float t = std::clamp((y - (cy - hh)) / (2.0f * hh), 0.0f, 1.0f);
        Rgba c = Rgba::mix(faceTop, faceBottom, t);
        // A glassy reflection across the upper part.
        float sheen = (y < cy - 20.0f + (x - cx) * 0.08f) ? 0.05f : 0.0f;
        // The reflection's lower edge is slanted: 20 pixels above the middle at the centre, and
        // about 13 pixels lower at the right end of the frame.
        return Rgba::mix(c, Rgba{1, 1, 1, 1}, sheen);
    });

    // A neon line just inside the frame when on; a dull groove when off.
    Mask line = Mask::fromDistance(w, h, [&](float x, float y) {
        return std::fabs(Sdf::roundedBox(x, y, cx, cy, hw - 16.0f, hh - 16.0f, corner - 14.0f)) - 1.6f;
    });
    if (on) {
        // The blurred light goes down before the line itself, so the crisp stroke stays on top of
        // its own glow.
        image.fillLight(line.blurred(6.0f), colour.withAlpha(0.9f));
        image.fill(line, Rgba::mix(colour, Rgba{1, 1, 1, 1}, 0.5f));
    } else {
        image.fill(line, Rgba{0.2f, 0.22f, 0.26f, 1});
    }

    // Icon at the left, the word at the right.
    const float iconX = 92.0f, iconR = 42.0f;
    // With a radius of 42 around x = 92 the icon takes roughly x 50 to 134, to the left of the
    // word.
    Mask glyph = Mask::fromDistance(
        w, h, [&](float x, float y) { return iconDistance(icon, x, y, iconX, cy, iconR); });
    // A quarter of the button's own colour stays in the grey, so the four toggles can still be
    // told apart when off.
    Rgba dim = Rgba::mix(Rgba{0.55f, 0.57f, 0.62f, 1}, colour, 0.25f).scaled(0.85f);
    if (on) {
        // Growing the icon before blurring keeps its thin strokes from fading away in the halo.
        image.fillLight(glyph.dilated(2.0f).blurred(8.0f), colour.withAlpha(0.95f));
        image.fill(glyph, Rgba::mix(colour, Rgba{1, 1, 1, 1}, 0.6f));
    } else {
        image.fill(glyph, dim);
    }

    TextStyle style;
    style.tracking = 3.0f;
    if (on) {
        style.top = Rgba::mix(colour, Rgba{1, 1, 1, 1}, 0.75f);
        style.bottom = Rgba::mix(colour, Rgba{1, 1, 1, 1}, 0.35f);
        style.glow = colour.withAlpha(0.9f);
        style.glowRadius = 7.0f;
    } else {
        // The word's gradient lies either side of the icon's shade. The glow fields keep the
        // TextStyle defaults here.
        style.top = dim.scaled(1.1f);
        style.bottom = dim.scaled(0.85f);
    }
    TextArt::draw(image, font, word, 238.0f, cy, 52.0f, 158.0f, style);
    return image;
}

Image ControlArt::settingsButton() {
    const int size = 200;
    const float c = size * 0.5f;
    Image image(size, size);
    Mask plate =
        Mask::fromDistance(size, size, [&](float x, float y) { return Sdf::circle(x, y, c, c, 88.0f); });
    Mask face =
        Mask::fromDistance(size, size, [&](float x, float y) { return Sdf::circle(x, y, c, c, 78.0f); });
    image.fill(plate.blurred(6.0f), Rgba{0, 0, 0, 0.5f}, 0, 5);
    // The 88 and 176 repeat the plate's radius and diameter; change them together with the circle
    // above, or the shading no longer spans the metal.
    image.fill(plate, [&](float, float y) { return frameMetal(y, c - 88.0f, 176.0f); });
    image.fill(face, [&](float, float y) {
        float t = (y - (c - 78.0f)) / 156.0f;
        return Rgba::mix(Rgba{0.08f, 0.09f, 0.12f, 1}, Rgba{0.02f, 0.02f, 0.03f, 1}, t);
    });
    // A gear of ten teeth with a hub hole.
    Mask gear = Mask::fromDistance(size, size, [&](float x, float y) {
        float dx = x - c, dy = y - c;
        float angle = std::atan2(dy, dx);
        // Multiplying by 3 and clamping squares off the cosine: the radius is 55 wherever the
        // cosine is above 1/3, 44 below -1/3, with a short slope between. The tooth count must be
        // a whole number, or the gear would show a break where atan2 jumps from pi to -pi.
        float tooth = std::clamp(std::cos(angle * 10.0f) * 3.0f, -1.0f, 1.0f) * 0.5f + 0.5f;
        float radius = 44.0f + 11.0f * tooth;
        float body = std::hypot(dx, dy) - radius;
        return Sdf::subtract(body, Sdf::circle(x, y, c, c, 17.0f));
    });
    image.fill(gear.blurred(3.0f), Rgba{0, 0, 0, 0.7f}, 0, 3);
    image.fill(gear, [&](float x, float y) {
        float u = (x - c) / 60.0f, v = (y - c) / 60.0f;
        // The highlight is a diagonal band up and left of the hub: light is about 1.01 at u = v =
        // -0.25, but 0.57 at the centre.
        float light = 0.55f - 0.3f * v - 0.15f * u + 0.35f * std::exp(-std::pow((u + v + 0.5f) / 0.3f, 2.0f));
        return Rgba{0.72f * light + 0.1f, 0.76f * light + 0.1f, 0.82f * light + 0.12f, 1};
    });
    Mask rim =
        Mask::fromDistance(size, size, [&](float x, float y) { return Sdf::ring(x, y, c, c, 78.0f, 1.2f); });
    // The rim is drawn solely as blurred light, which gives a bluish sheen along the face's edge
    // with no hard line.
    image.fillLight(rim.blurred(3.0f), Rgba{0.5f, 0.8f, 1.0f, 0.6f});
    return image;
}

Image ControlArt::checkBox(bool on) {
    const int w = 200, h = 100;
    const float cy = h * 0.5f;
    Image image(w, h);
    const float hw = 88.0f, hh = 38.0f;
    // A corner radius equal to the half height makes the ends half circles; the groove takes 6 off
    // all three values and so stays concentric.
    Mask track = Mask::fromDistance(
        w, h, [&](float x, float y) { return Sdf::roundedBox(x, y, w * 0.5f, cy, hw, hh, hh); });
    Mask groove = Mask::fromDistance(w, h, [&](float x, float y) {
        return Sdf::roundedBox(x, y, w * 0.5f, cy, hw - 6.0f, hh - 6.0f, hh - 6.0f);
    });
    const Rgba green{0.2f, 0.95f, 0.45f, 1};
    image.fill(track.blurred(4.0f), Rgba{0, 0, 0, 0.5f}, 0, 3);
    image.fill(track, [&](float, float y) { return frameMetal(y, cy - hh, 2.0f * hh); });
    image.fill(groove, [&](float, float y) {
        float t = (y - (cy - hh)) / (2.0f * hh);
        Rgba base = on ? Rgba::mix(green.scaled(0.55f), green.scaled(0.9f), t)
                       : Rgba::mix(Rgba{0.03f, 0.03f, 0.04f, 1}, Rgba{0.12f, 0.13f, 0.15f, 1}, t);
        return base;
    });
    // This follows the groove's fill, which would otherwise cover it, and precedes the knob, which
    // hides the light beneath it.
    if (on) image.fillLight(groove.blurred(8.0f), green.withAlpha(0.5f));

    // The knob shares its centre with the rounded end of the track: x = 150 when on, 50 when off.
    // Its radius of 29 leaves 3 pixels of groove around it.
    const float knobX = on ? w * 0.5f + hw - hh : w * 0.5f - hw + hh;
    const float knobR = hh - 9.0f;
    Mask knob =
        Mask::fromDistance(w, h, [&](float x, float y) { return Sdf::circle(x, y, knobX, cy, knobR); });
    image.fill(knob.blurred(4.0f), Rgba{0, 0, 0, 0.6f}, 0, 3);
    image.fill(knob, [&](float x, float y) {
        float u = (x - knobX) / knobR, v = (y - cy) / knobR;
        // The glint sits at (-0.35, -0.45) knob radii, about 10 pixels left of and 13 above the
        // centre, and moves with the knob.
        float light = 0.75f - 0.25f * v +
                      0.3f * std::exp(-((u + 0.35f) * (u + 0.35f) + (v + 0.45f) * (v + 0.45f)) * 5.0f);
        return Rgba{0.85f * light + 0.1f, 0.87f * light + 0.1f, 0.9f * light + 0.1f, 1};
    });
    return image;
}

Image ControlArt::closeButton() {
    const int size = 100;
    const float c = size * 0.5f;
    Image image(size, size);
    Mask plate =
        Mask::fromDistance(size, size, [&](float x, float y) { return Sdf::circle(x, y, c, c, 44.0f); });
    Mask face =
        Mask::fromDistance(size, size, [&](float x, float y) { return Sdf::circle(x, y, c, c, 38.0f); });
    image.fill(plate.blurred(3.0f), Rgba{0, 0, 0, 0.5f}, 0, 3);
    image.fill(plate, [&](float, float y) { return frameMetal(y, c - 44.0f, 88.0f); });
    image.fill(face, Rgba{0.07f, 0.07f, 0.09f, 1});
    // The arms end about 24 pixels from the centre, or 29 with their round caps, well within the
    // face's radius of 38.
    Mask cross = Mask::fromDistance(size, size, [&](float x, float y) {
        float a = Sdf::capsule(x, y, {c - 17, c - 17}, {c + 17, c + 17}, 5.0f);
        float b = Sdf::capsule(x, y, {c + 17, c - 17}, {c - 17, c + 17}, 5.0f);
        return std::min(a, b);
    });
    const Rgba red{1.0f, 0.3f, 0.25f, 1};
    image.fillLight(cross.blurred(4.0f), red.withAlpha(0.8f));
    // The pale stroke goes over the red light, so the cross looks hot in the middle and red around
    // it.
    image.fill(cross, Rgba{1.0f, 0.85f, 0.8f, 1});
    return image;
}

} // namespace assetgen
