/*
 * Turns draw requests and image files into plain data a test can compare. A test hands
 * RecordingRenderer to the code under test, then reads the resulting DrawCall entries from
 * `calls`; beginFrame empties that list, so entries must be read before the next frame begins.
 * Picture carries pixels to and from PNG files, and the two near overloads compare colours or
 * positions within a tolerance, with both values in the failure message. The stb implementations
 * are compiled in as static functions, private to the source that includes them.
 */
#pragma once

// Helpers for the render tests: a renderer that records what nodes ask it to draw, PNG fixtures
// written on the fly, and pixel comparisons. Included by one source per test binary.

#include <engine/core/Types.h>
#include <engine/scene/Texture2D.h>
#include <engine/servers/Renderer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace rendertest {

/// One request a node made of the renderer, with the quad's corners already in pixels.
struct DrawCall {
    bool solid = false;
    // Borrowed from the draw request, and null for a solid rectangle, which also leaves texRect
    // and rotated at their defaults.
    engine::Texture* texture = nullptr;
    engine::Rect texRect;
    bool rotated = false;
    engine::Rect local;
    engine::Color4B color;
    /// Bottom-left, bottom-right, top-right, top-left of `local`, through the transform.
    engine::Vec2 corners[4];
};

/// Records draw calls instead of drawing, so that vertex positions can be checked exactly.
class RecordingRenderer : public engine::Renderer {
public:
    RecordingRenderer(int w, int h) : w_(w), h_(h) {}

    int getPixelsWide() const override { return w_; }
    int getPixelsHigh() const override { return h_; }
    // The clear colour is not recorded.
    void beginFrame(engine::Color4B) override { calls.clear(); }
    void endFrame() override {}
    void drawTexturedQuad(engine::Texture& texture, const engine::Rect& texRect, bool rotated,
                          const engine::Rect& local, const engine::AffineTransform& toWorld,
                          engine::Color4B color) override {
        DrawCall c = make(local, toWorld, color);
        c.texture = &texture;
        c.texRect = texRect;
        c.rotated = rotated;
        calls.push_back(c);
    }
    void drawSolidRect(const engine::Rect& local, const engine::AffineTransform& toWorld,
                       engine::Color4B color) override {
        DrawCall c = make(local, toWorld, color);
        c.solid = true;
        calls.push_back(c);
    }

    // In the order the requests came, so a test can check what is drawn over what.
    std::vector<DrawCall> calls;

private:
    // Fills what both kinds of request share; the caller adds the texture fields or the solid
    // flag. Each corner is transformed by itself, so rotation and skew show in the result. A
    // rectangle from (0, 0) to (10, 20) moved by (5, 5) gives (5, 5), (15, 5), (15, 25), (5, 25).
    static DrawCall make(const engine::Rect& local, const engine::AffineTransform& t, engine::Color4B color) {
        DrawCall c;
        c.local = local;
        c.color = color;
        c.corners[0] = t.apply({local.getMinX(), local.getMinY()});
        c.corners[1] = t.apply({local.getMaxX(), local.getMinY()});
        c.corners[2] = t.apply({local.getMaxX(), local.getMaxY()});
        c.corners[3] = t.apply({local.getMinX(), local.getMaxY()});
        return c;
    }
    int w_, h_;
};

/// RGBA8 pixels, row 0 at the top.
struct Picture {
    int width = 0, height = 0;
    // Holds width * height * 4 bytes without row padding; whoever changes the size must change
    // this with it.
    std::vector<uint8_t> rgba;

    Picture(int w, int h, engine::Color4B fill = {0, 0, 0, 0})
        : width(w), height(h), rgba(std::size_t(w * h) * 4) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                set(x, y, fill);
    }
    // There is no bounds check, so x and y must lie inside the picture. In a picture 40 wide,
    // pixel (3, 2) starts at byte (2 * 40 + 3) * 4 = 332.
    void set(int x, int y, engine::Color4B c) {
        uint8_t* p = &rgba[std::size_t(y * width + x) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    }
    // The far edges are exclusive and nothing is clipped; a zero width or height writes nothing.
    void fill(int x0, int y0, int w, int h, engine::Color4B c) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                set(x, y, c);
    }
    engine::Color4B at(int x, int y) const {
        const uint8_t* p = &rgba[std::size_t(y * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    void writePng(const std::string& path) const {
        // A fatal assertion returns from this function alone, so the calling test carries on after
        // a failed write.
        ASSERT_NE(stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4), 0) << path;
    }
    static Picture readPng(const std::string& path) {
        int w = 0, h = 0, n = 0;
        // The last argument asks for four channels whatever the file stores; n receives the file's
        // own count.
        stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4);
        Picture p(0, 0);
        // An unreadable file gives a 0 x 0 picture, so check the size before calling at().
        if (!data) return p;
        p.width = w;
        p.height = h;
        p.rgba.assign(data, data + std::size_t(w * h) * 4);
        stbi_image_free(data);
        return p;
    }
};

inline void writeText(const std::string& path, const std::string& text) {
    // Binary mode keeps line endings as given. The stream closes on return, so the file can be
    // read straight afterwards.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

constexpr engine::Color4B kRed{255, 0, 0, 255};
constexpr engine::Color4B kGreen{0, 255, 0, 255};
constexpr engine::Color4B kBlue{0, 0, 255, 255};
constexpr engine::Color4B kWhite{255, 255, 255, 255};
constexpr engine::Color4B kBlack{0, 0, 0, 255};
constexpr engine::Color4B kYellow{255, 255, 0, 255};
constexpr engine::Color4B kCyan{0, 255, 255, 255};
constexpr engine::Color4B kMagenta{255, 0, 255, 255};

/// Colours equal within `tolerance` per channel (blending rounds differently between backends).
inline ::testing::AssertionResult near(engine::Color4B actual, engine::Color4B expected, int tolerance = 2) {
    // The bytes are widened to int, so the difference can be negative before abs. With tolerance
    // 2, 253 matches 255 and 252 does not.
    auto close = [&](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b) &&
        close(actual.a, expected.a))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ", "
           << int(actual.a) << "), expected (" << int(expected.r) << ", " << int(expected.g) << ", "
           << int(expected.b) << ", " << int(expected.a) << ")";
}

// Each axis is checked separately, not the distance between the points; a NaN coordinate fails.
inline ::testing::AssertionResult near(engine::Vec2 actual, engine::Vec2 expected, float tolerance = 1e-3f) {
    if (std::abs(actual.x - expected.x) <= tolerance && std::abs(actual.y - expected.y) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << actual.x << ", " << actual.y << "), expected ("
                                         << expected.x << ", " << expected.y << ")";
}

} // namespace rendertest
