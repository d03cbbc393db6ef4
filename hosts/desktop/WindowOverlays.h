#pragma once

#include <engine/core/Types.h>

#include <string>

namespace engine {
class GLView;
class Node;
class Renderer;
} // namespace engine

/// A dimmed picture with text over it, laid out in the canvas's design units: what the window
/// shows over the app (its keys, that the app is in the background). Its text is made when it
/// first shows: most runs never show it, and the first frame does not wait for it.
class TextOverlay {
public:
    using LayOut = void (*)(TextOverlay&);
    TextOverlay(const engine::GLView* view, uint8_t dim, LayOut layOut);
    ~TextOverlay();
    TextOverlay(const TextOverlay&) = delete;
    TextOverlay& operator=(const TextOverlay&) = delete;

    /// The visible canvas the text is laid out in.
    engine::Vec2 origin() const { return origin_; }
    engine::Size visible() const { return visible_; }
    /// One line of text, its anchor point at `at` (design units, y up).
    void addLine(const std::string& text, engine::Vec2 at, float size, engine::Color4B color,
                 engine::Vec2 anchor = {0, 0.5f});
    /// A filled rectangle (design units, y up).
    void addRect(const engine::Rect& rect, engine::Color4B color);

    /// Dims the whole `frameW` x `frameH` frame, then draws the text through `canvas` (design
    /// canvas to the frame's pixels).
    void draw(engine::Renderer& screen, const engine::AffineTransform& canvas, int frameW, int frameH);

private:
    engine::Node* root_ = nullptr;
    LayOut layOut_;
    engine::Vec2 origin_;
    engine::Size visible_;
    uint8_t dim_;
};

/// The window's keys (windowKeysText), the key in yellow and what it does below it.
void layOutHelp(TextOverlay& overlay);

/// That the app is in the background, as a phone's app would be, and how to bring it back.
void layOutBackgroundSign(TextOverlay& overlay);

/// The sign's two lines, as they show.
inline constexpr const char* kBackgroundTitle = "In the background";
inline constexpr const char* kBackgroundHint = "press B to come back";
/// The help's last line.
inline constexpr const char* kHelpCloses = "a click or H closes this help";
