#pragma once

#include <engine/scene/MenuItem.h>
#include <engine/scene/Sprite.h>

#include <string>

/// An image button with a centred content node for captions, made at a given scale, that grows
/// smoothly by 12 % while pressed.
class ButtonCustom : public engine::MenuItemSprite {
public:
    static ButtonCustom* createButton(const std::string& frameName,
                                      const engine::MenuItem::Callback& callback, float scale);
    ~ButtonCustom() override;
    void onEnter() override;
    void onExit() override;
    void selected() override;
    void unselected() override;

    engine::Sprite* image = nullptr;
    /// Child at z-order 2 at the centre of the image; captions added here scale with the button.
    engine::Node* content = nullptr;
    float baseScale = 1.f;

private:
    ButtonCustom() = default;
};
