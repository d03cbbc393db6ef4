#pragma once

#include "ui/ButtonCustom.h"

#include <engine/scene/Menu.h>
#include <engine/scene/Node.h>
#include <engine/scene/Sprite.h>

/// Shows the side the quiz chose, on a background tinted in the side's colour; its one button
/// posts "EnterGame".
class SceneResult : public engine::Node {
public:
    static SceneResult* create();
    ~SceneResult() override;
    bool init() override;

    void activate();
    void buttonHandler(engine::Ref* sender);

    engine::Sprite* background = nullptr;
    engine::Sprite* title = nullptr;
    engine::Sprite* sidePicture = nullptr;
    engine::Sprite* sideText = nullptr;
    ButtonCustom* takeButton = nullptr;
    engine::Menu* resultMenu = nullptr;

private:
    SceneResult() = default;
};
