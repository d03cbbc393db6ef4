#include "CoverArt.h"

#include "Noise.h"
#include "Sdf.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace assetgen {

namespace {

constexpr int kWidth = 1080;

std::vector<Point> mirrored(const std::vector<Point>& left) {
    std::vector<Point> out;
    for (auto it = left.rbegin(); it != left.rend(); ++it)
        out.push_back({kWidth - it->x, it->y});
    return out;
}

/// Light catching the edges of a shape that face up and to the left: the shape minus a copy of
/// itself moved down-right and blurred.
Mask rimLight(const Mask& shape, float blur, int dx, int dy) {
    Mask soft = shape.blurred(blur);
    Mask rim(shape.width(), shape.height());
    for (int y = 0; y < shape.height(); ++y)
        for (int x = 0; x < shape.width(); ++x)
            rim.at(x, y) = shape.at(x, y) * std::clamp(1.0f - soft.sample(x + dx, y + dy), 0.0f, 1.0f);
    return rim;
}

/// Glossy black material with a sky reflection across its upper half.
Rgba glossBlack(float y, float top, float height) {
    float t = std::clamp((y - top) / std::max(height, 1.0f), 0.0f, 1.0f);
    float v = 0.03f + 0.09f * std::exp(-std::pow((t - 0.22f) / 0.12f, 2.0f)) + 0.02f * (1.0f - t);
    return Rgba{v, v * 1.04f, v * 1.12f, 1};
}

/// Shrinks a figure drawn centred in a full cover and moves it to the upper left, so that it
/// looms beside the blade instead of hiding it (the saber's name runs up the right side).
Image besideTheBlade(const Image& figure) {
    // Scaled and placed so that the widest part ends left of the blade's core (x = 540 - 13).
    const float factor = 0.62f;
    const int centre = 268;
    // The figure continues above the screen; its cut top edge sits this far down, which is
    // always under the console that lies along the top edge for the dark side.
    const int drop = 40;
    Image small = figure.scaled(factor);
    Image out(figure.width(), figure.height());
    out.draw(small, centre - small.width() / 2, drop);
    // Nothing may touch the picture's edges: on wide screens they lie inside the screen.
    Mask fade(out.width(), out.height());
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            fade.at(x, y) = Sdf::smoothstep(0.0f, 40.0f, std::min(x + 0.5f, out.width() - x - 0.5f)) *
                            Sdf::smoothstep(0.0f, 30.0f, out.height() - y - 0.5f);
    out.multiplyAlpha(fade);
    return out;
}

} // namespace

Image CoverArt::screenCover() {
    const int h = 260;
    Image image(kWidth, h);
    // The console's top contour: raised wings at the sides, a low cradle in the middle where the
    // hilt stands.
    std::vector<Point> left = {{0, h + 10.0f}, {0, 118},   {250, 118}, {290, 134},
                               {390, 194},     {470, 194}, {492, 206}};
    std::vector<Point> outline = left;
    for (const Point& p : mirrored(left))
        outline.push_back(p);
    Mask frame = Mask::fromDistance(kWidth, h, [&](float x, float y) { return Sdf::polygon(x, y, outline); });
    Mask inset =
        Mask::fromDistance(kWidth, h, [&](float x, float y) { return Sdf::polygon(x, y, outline) + 16.0f; });

    image.fill(frame.blurred(10.0f), Rgba{0, 0, 0, 0.6f}, 0, -8);
    image.fill(frame, [&](float x, float y) {
        float t = (y - 118.0f) / 142.0f;
        float brushed = 0.02f * (Noise::value(x / 3.0f, y / 90.0f, 5u) - 0.5f);
        float v = 0.42f - 0.18f * t + brushed;
        return Rgba{v * 0.92f, v * 0.96f, v * 1.05f, 1};
    });
    image.fill(inset, [&](float x, float y) {
        float t = (y - 130.0f) / 130.0f;
        float v = 0.13f - 0.06f * t;
        // Panel seams every so often along the console.
        float seam = std::fmod(std::fabs(x - kWidth * 0.5f) + 60.0f, 120.0f) < 2.0f ? -0.06f : 0.0f;
        return Rgba{v + seam, v * 1.02f + seam, v * 1.1f + seam, 1};
    });
    image.fill(rimLight(frame, 4.0f, 3, 4), Rgba{0.85f, 0.9f, 1.0f, 0.9f});

    // A thin light strip following the contour, and small status lights on the wings.
    Mask strip = Mask::fromDistance(
        kWidth, h, [&](float x, float y) { return std::fabs(Sdf::polygon(x, y, outline) + 8.0f) - 1.3f; });
    // Only the top contour carries the strip, not the picture's side edges.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < kWidth; ++x)
            strip.at(x, y) *= Sdf::smoothstep(14.0f, 30.0f, std::min(x + 0.5f, kWidth - x - 0.5f)) *
                              Sdf::smoothstep(250.0f, 236.0f, y + 0.5f);
    const Rgba cyan{0.35f, 0.85f, 1.0f, 1};
    image.fillLight(strip.blurred(5.0f), cyan.withAlpha(0.7f));
    image.fill(strip, Rgba{0.8f, 0.97f, 1.0f, 1});
    Mask lights(kWidth, h);
    for (int i = 0; i < 4; ++i) {
        float x = 60.0f + 42.0f * static_cast<float>(i);
        Mask dot = Mask::fromDistance(kWidth, h, [&](float px, float py) {
            return std::min(Sdf::roundedBox(px, py, x, 168, 12, 5, 4),
                            Sdf::roundedBox(px, py, kWidth - x, 168, 12, 5, 4));
        });
        lights.unite(dot);
    }
    image.fillLight(lights.blurred(6.0f), Rgba{1.0f, 0.7f, 0.2f, 0.8f});
    image.fill(lights, Rgba{1.0f, 0.9f, 0.6f, 1});
    // Vent slots on the wings.
    Mask vents = Mask::fromDistance(kWidth, h, [&](float px, float py) {
        float best = 1e9f;
        for (int i = 0; i < 6; ++i) {
            float x = 70.0f + 26.0f * static_cast<float>(i);
            best = std::min({best, Sdf::roundedBox(px, py, x, 218, 5, 18, 4),
                             Sdf::roundedBox(px, py, kWidth - x, 218, 5, 18, 4)});
        }
        return best;
    });
    image.fill(vents, Rgba{0.02f, 0.02f, 0.03f, 1});
    return image;
}

Image CoverArt::helmetCover() {
    const int h = 600;
    const float cx = kWidth * 0.5f;
    Image image(kWidth, h);

    // The dome continues above the top edge of the screen; below it flare the cheeks and neck
    // guard, and in the middle sits the face with its lenses and grille.
    auto dome = [&](float x, float y) {
        float d = (std::hypot((x - cx) / 300.0f, (y - 40.0f) / 300.0f) - 1.0f) * 300.0f;
        return Sdf::intersect(d, y - 318.0f + 0.12f * std::fabs(x - cx));
    };
    std::vector<Point> skirtLeft = {{cx - 262, 150}, {cx - 205, 300}, {cx - 180, 470}, {cx - 250, 560},
                                    {cx - 410, 598}, {cx - 330, 430}, {cx - 300, 250}};
    std::vector<Point> skirtRight;
    for (auto it = skirtLeft.rbegin(); it != skirtLeft.rend(); ++it)
        skirtRight.push_back({2 * cx - it->x, it->y});
    std::vector<Point> face = {{cx - 205, 292}, {cx, 318},      {cx + 205, 292}, {cx + 180, 470},
                               {cx + 95, 565},  {cx - 95, 565}, {cx - 180, 470}};
    Mask shell = Mask::fromDistance(kWidth, h, [&](float x, float y) {
        return std::min({dome(x, y), Sdf::polygon(x, y, skirtLeft), Sdf::polygon(x, y, skirtRight)});
    });
    Mask faceMask = Mask::fromDistance(kWidth, h, [&](float x, float y) { return Sdf::polygon(x, y, face); });
    Mask all = shell;
    all.unite(faceMask);

    image.fill(all.blurred(24.0f), Rgba{0, 0, 0, 0.75f}, 0, 12);
    image.fill(shell, [&](float, float y) { return glossBlack(y, -260.0f, 620.0f); });
    image.fill(faceMask, [&](float x, float y) {
        Rgba c = glossBlack(y, 290.0f, 280.0f);
        // The face plate is a little greyer, with a ridge down the nose.
        float ridge = std::exp(-std::pow((x - cx) / 10.0f, 2.0f)) * (y < 450.0f ? 0.07f : 0.0f);
        return Rgba{c.r + 0.03f + ridge, c.g + 0.03f + ridge, c.b + 0.035f + ridge, 1};
    });

    // Lenses: dark glass with a red gleam of the blade.
    std::vector<Point> eyeLeft = {{cx - 185, 318}, {cx - 30, 340}, {cx - 42, 400}, {cx - 170, 386}};
    std::vector<Point> eyeRight;
    for (auto it = eyeLeft.rbegin(); it != eyeLeft.rend(); ++it)
        eyeRight.push_back({2 * cx - it->x, it->y});
    Mask eyes = Mask::fromDistance(kWidth, h, [&](float x, float y) {
        return std::min(Sdf::polygon(x, y, eyeLeft), Sdf::polygon(x, y, eyeRight));
    });
    image.fill(eyes.dilated(4.0f), Rgba{0.01f, 0.01f, 0.01f, 1});
    image.fill(eyes, [&](float x, float y) {
        float gleam = std::exp(-std::pow((y - 335.0f - 0.1f * std::fabs(x - cx)) / 14.0f, 2.0f));
        return Rgba{0.05f + 0.6f * gleam, 0.01f + 0.08f * gleam, 0.02f + 0.08f * gleam, 1};
    });

    // The triangular grille with its slits.
    std::vector<Point> grille = {{cx - 80, 450}, {cx + 80, 450}, {cx, 560}};
    Mask grilleMask =
        Mask::fromDistance(kWidth, h, [&](float x, float y) { return Sdf::polygon(x, y, grille); });
    image.fill(grilleMask, [&](float x, float y) {
        float slit = std::fmod(std::fabs(x - cx) + 7.0f, 14.0f) < 4.0f ? 0.25f : 1.0f;
        float v = (0.55f - 0.3f * (y - 450.0f) / 110.0f) * slit;
        return Rgba{v, v, v * 1.05f, 1};
    });
    // Light sweeping over the dome and down the crest.
    Mask sheen = Mask::fromDistance(kWidth, h, [&](float x, float y) {
        float arc =
            std::fabs(std::hypot((x - cx + 40.0f) / 250.0f, (y - 20.0f) / 230.0f) - 1.0f) * 230.0f - 10.0f;
        return Sdf::intersect(arc, std::max(x - cx + 20.0f, y - 240.0f));
    });
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < kWidth; ++x)
            sheen.at(x, y) *= shell.at(x, y);
    image.fillLight(sheen.blurred(12.0f), Rgba{0.7f, 0.75f, 0.85f, 0.35f});
    Mask crest = Mask::fromDistance(kWidth, h, [&](float x, float y) {
        return Sdf::capsule(x, y, {cx, -40}, {cx, 300}, 3.0f);
    });
    image.fillLight(crest.blurred(4.0f), Rgba{0.6f, 0.65f, 0.75f, 0.3f});
    Mask vents = Mask::fromDistance(kWidth, h, [&](float x, float y) {
        return std::min(Sdf::roundedBox(x, y, cx - 120, 480, 10, 28, 5),
                        Sdf::roundedBox(x, y, cx + 120, 480, 10, 28, 5));
    });
    image.fill(vents, [&](float x, float y) {
        float slit = std::fmod(y, 8.0f) < 3.0f ? 0.15f : 0.5f;
        return Rgba{slit, slit, slit * 1.05f, 1}.scaled(1.0f - 0.002f * std::fabs(x - cx));
    });

    image.fill(rimLight(all, 8.0f, 6, 8), Rgba{0.6f, 0.68f, 0.8f, 0.75f});
    image.fill(rimLight(all, 8.0f, -6, -4), Rgba{1.0f, 0.15f, 0.1f, 0.35f});
    return besideTheBlade(image);
}

Image CoverArt::hoodedMaskCover() {
    const int h = 600;
    const float cx = kWidth * 0.5f;
    Image image(kWidth, h);

    // The hood's hem is torn: its lower edge wanders with noise.
    auto hood = [&](float x, float y) {
        float top = (std::hypot((x - cx) / 300.0f, (y - 60.0f) / 420.0f) - 1.0f) * 300.0f;
        std::vector<Point> drape = {{cx - 250, 250}, {cx + 250, 250}, {cx + 380, 600}, {cx - 380, 600}};
        float d = std::min(top, Sdf::polygon(x, y, drape));
        float tear =
            40.0f * Noise::fractal(x / 50.0f, 3.0f, 91u, 3) + 30.0f * Noise::value(x / 14.0f, 1.0f, 92u);
        return Sdf::intersect(d, y - (500.0f + tear));
    };
    Mask cloth = Mask::fromDistance(kWidth, h, hood);
    Mask opening = Mask::fromDistance(kWidth, h, [&](float x, float y) {
        return (std::hypot((x - cx) / 200.0f, (y - 300.0f) / 250.0f) - 1.0f) * 200.0f;
    });

    // Smoke curling out from under the hood.
    Mask smoke(kWidth, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            float n = Noise::fractal(px / 90.0f, py / 70.0f, 93u, 5);
            float reach = std::exp(-std::pow((px - cx) / 420.0f, 2.0f)) * Sdf::smoothstep(620.0f, 380.0f, py);
            smoke.at(x, y) = std::clamp((n - 0.42f) * 2.2f, 0.0f, 1.0f) * reach * 0.8f;
        }
    }
    image.fill(smoke, Rgba{0.05f, 0.04f, 0.05f, 1});
    image.fill(cloth.blurred(20.0f), Rgba{0, 0, 0, 0.7f}, 0, 10);
    image.fill(cloth, [&](float x, float y) {
        // Heavy folds running down the cloth.
        float fold =
            0.5f + 0.5f * std::sin((x - cx) / 38.0f + Noise::value(x / 80.0f, y / 120.0f, 94u) * 3.0f);
        float v = 0.05f + 0.06f * fold * (1.0f - y / 700.0f);
        return Rgba{v * 1.1f, v * 0.95f, v * 0.9f, 1};
    });
    image.fill(opening, Rgba{0.0f, 0.0f, 0.0f, 1});

    // The mask: bone white, with dark sockets and the black marks running down from them.
    auto maskShape = [&](float x, float y) {
        float d = (std::hypot((x - cx) / 125.0f, (y - 330.0f) / 165.0f) - 1.0f) * 125.0f;
        return Sdf::intersect(d, y - 470.0f);
    };
    Mask face = Mask::fromDistance(kWidth, h, maskShape);
    image.fill(face, [&](float x, float y) {
        float shade = 0.82f - 0.25f * std::fabs(x - cx) / 125.0f - 0.15f * (y - 250.0f) / 220.0f;
        float wear = (Noise::fractal(x / 18.0f, y / 18.0f, 95u, 4) - 0.5f) * 0.18f;
        float v = std::clamp(shade + wear, 0.2f, 1.0f);
        return Rgba{v, v * 0.95f, v * 0.86f, 1};
    });
    Mask marks = Mask::fromDistance(kWidth, h, [&](float x, float y) {
        float left = (std::hypot((x - (cx - 52)) / 38.0f, (y - 318.0f) / 22.0f) - 1.0f) * 22.0f;
        float right = (std::hypot((x - (cx + 52)) / 38.0f, (y - 318.0f) / 22.0f) - 1.0f) * 22.0f;
        float centre = Sdf::capsule(x, y, {cx, 190}, {cx, 460}, 9.0f);
        float tearLeft = Sdf::capsule(x, y, {cx - 60, 330}, {cx - 66, 450}, 7.0f);
        float tearRight = Sdf::capsule(x, y, {cx + 60, 330}, {cx + 66, 450}, 7.0f);
        float mouth = Sdf::roundedBox(x, y, cx, 420, 46, 5, 4);
        return std::min({left, right, centre, tearLeft, tearRight, mouth});
    });
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < kWidth; ++x)
            marks.at(x, y) *= face.at(x, y);
    image.fill(marks, Rgba{0.04f, 0.03f, 0.03f, 1});
    // A dim red glow deep in the sockets.
    Mask sockets = Mask::fromDistance(kWidth, h, [&](float x, float y) {
        return std::min(Sdf::circle(x, y, cx - 50, 320, 8.0f), Sdf::circle(x, y, cx + 50, 320, 8.0f));
    });
    image.fillLight(sockets.blurred(8.0f), Rgba{1.0f, 0.15f, 0.1f, 0.9f});
    image.fill(rimLight(face, 6.0f, 5, 6), Rgba{1.0f, 1.0f, 0.95f, 0.5f});
    return besideTheBlade(image);
}

} // namespace assetgen
