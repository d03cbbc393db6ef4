/*
 * Makes an image button whose press and release start scale animations to 1.12 times baseScale and
 * back to baseScale. createButton records that scale once, so a different scale set later lasts
 * until the next press or release.
 */
#include "ui/ButtonCustom.h"

#include <engine/scene/Action.h>

namespace {

constexpr float kPressDuration = 0.1f;
// Applied in double, as the rest scale times 1.12, then narrowed to the action's float target.
constexpr double kPressedFactor = 1.12;

} // namespace

ButtonCustom* ButtonCustom::createButton(const std::string& frameName,
                                         const engine::MenuItem::Callback& callback, float scale) {
    auto* button = new ButtonCustom();
    button->image = engine::Sprite::createWithSpriteFrameName(frameName);
    button->content = engine::Node::create();
    if (!button->initWithNormalSprite(button->image, nullptr, nullptr, callback)) {
        // The button has not been autoreleased yet, so this path has to delete it.
        delete button;
        return nullptr;
    }
    const engine::Rect box = button->image->getBoundingBox();
    button->addChild(button->content, 2);
    // An image of 100 x 40 puts the content node at (50, 20).
    button->content->setPosition(box.size.width / 2, box.size.height / 2);
    button->setScale(scale);
    button->baseScale = scale;
    button->autorelease();
    return button;
}

ButtonCustom::~ButtonCustom() = default;

void ButtonCustom::onEnter() {
    engine::MenuItemSprite::onEnter();
}

void ButtonCustom::onExit() {
    // A button leaving mid-animation keeps the scale it reached.
    stopAllActions();
    engine::MenuItemSprite::onExit();
}

void ButtonCustom::selected() {
    engine::MenuItemSprite::selected();
    // A base scale of 0.5 grows to 0.56.
    runAction(engine::ScaleTo::create(kPressDuration, static_cast<float>(baseScale * kPressedFactor)));
}

void ButtonCustom::unselected() {
    engine::MenuItemSprite::unselected();
    runAction(engine::ScaleTo::create(kPressDuration, baseScale));
}
