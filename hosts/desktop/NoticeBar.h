#pragma once

#include <engine/core/Types.h>

#include <cstdint>
#include <string>

namespace engine {
class GLView;
class Label;
class SdlRenderer;
} // namespace engine

/// The line the window shows across the top of the picture while changes are not being kept (a
/// data folder that cannot be written or locked, a profile it may not read, a full disk), as the
/// web host shows its notice bar; nothing while every change is stored.
///
///     NoticeBar notice(view);
///     signature.add(notice.update());   // each frame: what it shows now
///     notice.draw(screen, toFrame, frameW);
class NoticeBar {
public:
    explicit NoticeBar(const engine::GLView* view);
    ~NoticeBar();
    NoticeBar(const NoticeBar&) = delete;
    NoticeBar& operator=(const NoticeBar&) = delete;

    /// Follows the store; 0 while there is nothing to say, else a tag of the text shown.
    uint32_t update();
    /// The band and its text over the frame (`canvas` takes the design canvas to the frame's
    /// pixels, `width` the frame's width in pixels).
    void draw(engine::SdlRenderer& screen, const engine::AffineTransform& canvas, int width);

    /// What the bar says for the store's reason (empty: nothing).
    static std::string textFor(const std::string& notKeptReason);

private:
    engine::Label* label_ = nullptr;
    std::string reason_;
    engine::Vec2 origin_;
    engine::Size visible_;
};
