#pragma once

#include <engine/scene/Label.h>
#include <engine/scene/MenuItem.h>
#include <engine/scene/Sprite.h>

#include <cstdint>
#include <string>

/// A quiz answer button: a half-transparent bar with the answer text; the selection look marks
/// the chosen answer.
class ButtonAnswer : public engine::MenuItemSprite {
public:
    static ButtonAnswer* createButton(const std::string& normalFrame, const std::string& selectedFrame,
                                      const engine::MenuItem::Callback& callback);
    /// Stores value, shows text, and resets the look to unselected.
    void setValue(const std::string& text, int value);
    void select(bool on);
    void selected() override;
    void unselected() override;

    engine::Sprite* image = nullptr;
    int32_t value = 0;
    std::string normalFrame;
    std::string selectedFrame;
    engine::Label* label = nullptr;

private:
    ButtonAnswer() = default;
};
