#pragma once

#include <engine/scene/MenuItem.h>
#include <engine/scene/Sprite.h>

#include <string>

/// A two-state control showing one of two sprite-sheet frames; it grows to 1.1 at once while
/// pressed and is back at exactly 1.0 on release. The owner holds the on/off truth and mirrors it
/// with turnOn.
class ButtonCheckBox : public engine::MenuItemSprite {
public:
    /// A new item showing offFrame.
    static ButtonCheckBox* create(const std::string& onFrame, const std::string& offFrame,
                                  const engine::MenuItem::Callback& callback);
    ~ButtonCheckBox() override;
    void selected() override;
    void unselected() override;

    /// Shows onFrame for true and offFrame for false; the scale is not touched.
    void turnOn(bool on);

    engine::Sprite* image = nullptr;
    std::string onFrame;
    std::string offFrame;

private:
    ButtonCheckBox() = default;
};
