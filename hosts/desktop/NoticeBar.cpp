/*
 * Polls the key-value store for the reason changes are not being kept and lays a warning band over
 * the top of the frame while there is one. update() rebuilds the label only when the reason
 * differs from the last one seen; draw() paints whatever label that left, so update() has to run
 * first in a frame.
 */
#include "NoticeBar.h"

#include <engine/core/GLView.h>
#include <engine/core/KeyValueStore.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Label.h>

#include <SDL.h>

#include <cmath>
#include <functional>

namespace {

// The web host's notice bar: white on a dark red.
constexpr engine::Color4B kText{255, 255, 255, 255};
constexpr SDL_Color kBand{64, 32, 32, 235};

} // namespace

NoticeBar::NoticeBar(const engine::GLView* view) {
    visible_ = view ? view->getVisibleSize() : engine::Size{270, 480};
    origin_ = view ? view->getVisibleOrigin() : engine::Vec2{};
}

NoticeBar::~NoticeBar() {
    if (label_) label_->release();
}

std::string NoticeBar::textFor(const std::string& notKeptReason) {
    if (notKeptReason.empty()) return {};
    return "Nothing you change will be kept: settings are kept in memory only (" + notKeptReason + ").";
}

uint32_t NoticeBar::update() {
    const std::string reason = engine::KeyValueStore::getInstance()->notKeptReason();
    if (reason != reason_) {
        reason_ = reason;
        if (label_) label_->release();
        label_ = nullptr;
        if (!reason.empty()) {
            const float size = visible_.height / 40.f;
            label_ = engine::Label::createWithTTF(textFor(reason), "fonts/MyriadPro-Regular.otf", size,
                                                  {visible_.width * 0.92f, 0.f});
            if (label_) {
                // The bar holds its own reference across frames; the release() on the next change
                // of reason or in the destructor pairs with it.
                label_->retain();
                label_->setTextColor(kText);
                label_->setAnchorPoint({0.f, 1.f});
                label_->setPosition(origin_.x + visible_.width * 0.04f,
                                    origin_.y + visible_.height - size * 0.4f);
            }
        }
    }
    // The low bit is forced on so that a hash that comes out as 0 can't pass for "nothing to say":
    // 0 becomes 1, 6 becomes 7.
    return reason_.empty() ? 0u : uint32_t(std::hash<std::string>{}(reason_)) | 1u;
}

void NoticeBar::draw(engine::SdlRenderer& screen, const engine::AffineTransform& canvas, int width) {
    if (!label_) return;
    // Repeats under the text the gap left above it: at a visible height of 480 the font size is 12
    // and each gap 4.8.
    const float bottom =
        label_->getPosition().y - label_->getContentSize().height - visible_.height / 40.f * 0.4f;
    const float top = canvas.apply({0.f, origin_.y + visible_.height}).y;
    const float low = canvas.apply({0.f, bottom}).y;
    SDL_Renderer* sdl = screen.getSdlRenderer();
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(sdl, kBand.r, kBand.g, kBand.b, kBand.a);
    // min and fabs make the rectangle come out right whichever way `canvas` runs the y axis.
    const SDL_Rect band{0, int(std::floor(std::min(top, low))), width, int(std::ceil(std::fabs(low - top)))};
    SDL_RenderFillRect(sdl, &band);
    label_->visit(screen, canvas, 255);
}
