#pragma once

#include "data/DataProfile.h"
#include "ui/ButtonCheckBox.h"
#include "ui/ButtonScale.h"

#include <engine/scene/Action.h>
#include <engine/scene/Node.h>

/// The settings panel: sound, vibration and flash-light toggles over a dark backdrop, sliding up
/// from below; each toggle is stored at once.
class SceneSettings : public engine::Node {
public:
    static SceneSettings* create();
    ~SceneSettings() override;
    bool init() override;

    void activate();
    /// Slides the panel out; while a slide-out runs, a further hide leaves it to finish.
    void hide();
    void completeHandler();
    void buttonHandler(engine::Ref* sender);

    ButtonCheckBox* soundCheck = nullptr;
    ButtonCheckBox* vibrationCheck = nullptr;
    ButtonCheckBox* flashCheck = nullptr;
    ButtonScale* closeButton = nullptr;
    DataProfile* profile = nullptr;

private:
    SceneSettings() = default;
    /// True while the slide-out started by hide() is still running.
    bool isSlidingOut() const;

    /// The last slide-out; its target is cleared when it ends or is stopped.
    engine::RefPtr<engine::Action> slideOut_;
};
