/*
 * Swaps one sprite between the two frame names stored by create and sets the pressed and rest
 * scales without animation. The sprite in image is also the item's normal image, so turnOn redraws
 * the button itself.
 */
#include "ui/ButtonCheckBox.h"

#include <engine/scene/SpriteFrameCache.h>

namespace {

constexpr float kPressedScale = 1.1f;

} // namespace

ButtonCheckBox* ButtonCheckBox::create(const std::string& onFrame, const std::string& offFrame,
                                       const engine::MenuItem::Callback& callback) {
    auto* button = new ButtonCheckBox();
    button->onFrame = onFrame;
    button->offFrame = offFrame;
    button->image = engine::Sprite::createWithSpriteFrameName(offFrame);
    // Nothing in this class changes the frame on a click; the callback's owner has to call turnOn.
    return engine::autoreleasedOrDeleted(
        button, button->initWithNormalSprite(button->image, nullptr, nullptr, callback));
}

ButtonCheckBox::~ButtonCheckBox() = default;

void ButtonCheckBox::selected() {
    engine::MenuItemSprite::selected();
    setScale(kPressedScale);
}

void ButtonCheckBox::unselected() {
    engine::MenuItemSprite::unselected();
    // Always the rest scale 1.0, whatever the owner set before.
    setScale(1.0f);
}

void ButtonCheckBox::turnOn(bool on) {
    image->setSpriteFrame(
        engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(on ? onFrame : offFrame));
}
