#pragma once

#include "data/DataProduct.h"
#include "data/DataProfile.h"

#include <engine/scene/Label.h>
#include <engine/scene/Node.h>
#include <engine/scene/Sprite.h>

#include <cstdint>

/// Draws the saber (hilt, flickering blade, tinted glow, name label, covers, side lasers) and
/// runs saber changes and the power sequence as timed steps on the engine's clock.
///
///     auto* view = SceneGame::create();
///     layer->addChild(view, 1);
///     view->activateFirst(profile->getCurrentProduct());
class SceneGame : public engine::Node {
public:
    static SceneGame* create();
    ~SceneGame() override;
    bool init() override;

    /// Shows product for the first time, without a hilt cross-fade; ignored during a transition.
    void activateFirst(DataProduct* product);
    /// Changes to product through the timed change; ignored during a transition.
    void setSword(DataProduct* product);
    void complete1Handler();
    void complete2Handler();
    void placeNameLabel();
    /// Applies the profile's swordOpened (ignite or retract), then posts "ButtonPowerUpdate".
    void updateOnOff();
    void completeKyloHandler();

    engine::Label* nameLabel = nullptr;
    engine::Node* sideLasers = nullptr;
    DataProduct* product = nullptr;
    DataProfile* profile = nullptr;
    engine::Sprite* hilt = nullptr;
    engine::Sprite* nextHilt = nullptr;
    engine::Sprite* blade = nullptr;
    engine::Sprite* lightBackground = nullptr;
    engine::Sprite* saberCover = nullptr;
    engine::Sprite* screenCover = nullptr;
    int coverSide = 0;

private:
    SceneGame() = default;
    void igniteSteps();
    void retractSteps();
    void saberCoverStep();
    void layoutScreenCover(int side);
    /// Hides the blade, its glow, the saber cover and the side lasers (and cancels their wait).
    void hideSaberViews();
    engine::Sprite* addNextHilt(uint8_t opacity);
};
