#pragma once

#include <engine/scene/MenuItem.h>
#include <engine/scene/Sprite.h>

#include <string>

/// An image button that grows smoothly by 12 % while pressed, relative to the scale it had when it
/// last entered the scene.
class ButtonScale : public engine::MenuItemSprite {
public:
    /// A new item at scale 1.
    static ButtonScale* createButton(const std::string& frameName,
                                     const engine::MenuItem::Callback& callback);
    ~ButtonScale() override;
    void onEnter() override;
    void onExit() override;
    void selected() override;
    void unselected() override;

    engine::Sprite* image = nullptr;
    float baseScale = 1.f;

private:
    ButtonScale() = default;
};
