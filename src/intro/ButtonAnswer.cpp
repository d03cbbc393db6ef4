#include "intro/ButtonAnswer.h"

namespace {
constexpr const char* kFont = "fonts/MyriadPro-Regular.otf";
constexpr float kFontSize = 13.f;
/// The bar is drawn half see-through over the background.
constexpr uint8_t kImageOpacity = 150;
/// The text sits a little below the bar's centre, where the bar's art is optically centred.
constexpr float kLabelDrop = 3.f;
constexpr float kPressedScale = 1.1f;
constexpr float kSelectedScale = 1.05f;
} // namespace

ButtonAnswer* ButtonAnswer::createButton(const std::string& normalFrame, const std::string& selectedFrame,
                                         const engine::MenuItem::Callback& callback) {
    auto* button = new ButtonAnswer();
    button->normalFrame = normalFrame;
    button->selectedFrame = selectedFrame;

    button->image = engine::Sprite::createWithSpriteFrameName(normalFrame);
    button->image->setOpacity(kImageOpacity);

    button->label = engine::Label::createWithTTF("", kFont, kFontSize);
    button->label->setAnchorPoint({0.5f, 0.5f});
    button->label->setTextColor({255, 255, 255, 255});
    const engine::Rect box = button->image->getBoundingBox();
    button->label->setPosition(box.size.width / 2.f, box.size.height / 2.f - kLabelDrop);

    if (!button->initWithNormalSprite(button->image, nullptr, nullptr, callback)) {
        delete button;
        return nullptr;
    }
    button->addChild(button->label, 1);
    // Fading the item fades the bar and its text together; the bar keeps its own 150/255 share.
    button->setCascadeOpacityEnabled(true);
    button->autorelease();
    return button;
}

void ButtonAnswer::setValue(const std::string& text, int newValue) {
    value = newValue;
    label->setString(text);
    select(false);
}

void ButtonAnswer::select(bool on) {
    setScale(on ? kSelectedScale : 1.f);
    image->setSpriteFrame(on ? selectedFrame : normalFrame);
}

void ButtonAnswer::selected() {
    engine::MenuItemSprite::selected();
    setScale(kPressedScale);
}

void ButtonAnswer::unselected() {
    engine::MenuItemSprite::unselected();
    setScale(1.f);
}
