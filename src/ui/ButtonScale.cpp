#include "ui/ButtonScale.h"

#include <engine/scene/Action.h>

namespace {

constexpr float kPressDuration = 0.1f;
// Applied in double, as the rest scale times 1.12, then narrowed to the action's float target.
constexpr double kPressedFactor = 1.12;

} // namespace

ButtonScale* ButtonScale::createButton(const std::string& frameName,
                                       const engine::MenuItem::Callback& callback) {
    auto* button = new ButtonScale();
    button->image = engine::Sprite::createWithSpriteFrameName(frameName);
    return engine::autoreleasedOrDeleted(
        button, button->initWithNormalSprite(button->image, nullptr, nullptr, callback));
}

ButtonScale::~ButtonScale() = default;

void ButtonScale::onEnter() {
    engine::MenuItemSprite::onEnter();
    // Owners scale the button before adding it; that scale is the one it returns to.
    baseScale = getScaleX();
}

void ButtonScale::onExit() {
    stopAllActions();
    engine::MenuItemSprite::onExit();
}

void ButtonScale::selected() {
    engine::MenuItemSprite::selected();
    runAction(engine::ScaleTo::create(kPressDuration, static_cast<float>(baseScale * kPressedFactor)));
}

void ButtonScale::unselected() {
    engine::MenuItemSprite::unselected();
    runAction(engine::ScaleTo::create(kPressDuration, baseScale));
}
