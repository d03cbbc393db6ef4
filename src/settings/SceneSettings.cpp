/*
 * Builds a sliding panel with three toggles and a close button. init lays out the children and
 * fetches the profile; activate copies the profile's flags into the check boxes and slides the
 * panel up. buttonHandler serves all four controls: a toggle changes the profile first and then
 * redraws its box from it, so the boxes are just a view of the profile. Closing goes through hide,
 * whose action ends in completeHandler, which makes the node invisible. init must have succeeded
 * before activate, which uses the boxes and the profile unchecked.
 */
#include "settings/SceneSettings.h"

#include "device/DeviceHelper.h"

#include <engine/scene/Action.h>
#include <engine/scene/Director.h>
#include <engine/scene/DrawNode.h>
#include <engine/scene/Label.h>
#include <engine/scene/Menu.h>
#include <engine/servers/AudioEngine.h>

namespace {

constexpr const char* kFont = "fonts/Starjedi.ttf";
constexpr float kTitleFontSize = 25.f;
constexpr float kRowFontSize = 15.f;
constexpr float kTitleY = 440.f;
constexpr float kSoundY = 373.f;
constexpr float kVibrationY = 315.f;
constexpr float kFlashY = 258.f;
constexpr float kCloseY = 460.f;
/// One design height: the panel waits this far below its place while hidden.
constexpr float kHiddenY = -480.f;
constexpr float kSlideSeconds = 0.2f;

/// A fraction of the visible width, computed in double and stored as a float coordinate.
float widthFraction(float width, double numerator, double denominator) {
    // For a visible width of 270, 2/15 gives 36 for the labels, 5/6 gives 225 for the toggles and
    // 25/27 gives 250 for the close button.
    return float(double(width) * numerator / denominator);
}

} // namespace

SceneSettings* SceneSettings::create() {
    return engine::createInitialised(new SceneSettings());
}

SceneSettings::~SceneSettings() = default;

bool SceneSettings::init() {
    if (!engine::Node::init()) return false;

    auto* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size visible = director->getVisibleSize();
    const float centreX = origin.x + visible.width / 2.f;

    auto* backdrop = engine::DrawNode::create();
    backdrop->drawSolidRect(origin, {origin.x + visible.width, origin.y + visible.height},
                            {0.f, 0.f, 0.f, 0.9f});
    addChild(backdrop, 0);

    auto* title = engine::Label::createWithTTF("settings", kFont, kTitleFontSize);
    title->setAnchorPoint({0.5f, 0.5f});
    title->setPosition(centreX, kTitleY);
    title->setTextColor({255, 216, 0, 255});
    addChild(title, 1);

    const float labelX = widthFraction(visible.width, 2.0, 15.0);
    const float toggleX = widthFraction(visible.width, 5.0, 6.0);
    auto addRowLabel = [&](const char* text, float y) {
        auto* label = engine::Label::createWithTTF(text, kFont, kRowFontSize);
        label->setAnchorPoint({0.f, 0.5f});
        label->setTextColor({255, 255, 255, 255});
        addChild(label, 1);
        label->setPosition(labelX, y);
    };
    addRowLabel("sound", kSoundY);
    addRowLabel("vibration", kVibrationY);
    addRowLabel("flash light", kFlashY);

    auto handler = [this](engine::Ref* sender) { buttonHandler(sender); };
    soundCheck = ButtonCheckBox::create("check-on", "check-off", handler);
    vibrationCheck = ButtonCheckBox::create("check-on", "check-off", handler);
    flashCheck = ButtonCheckBox::create("check-on", "check-off", handler);
    closeButton = ButtonScale::createButton("button-close", handler);
    // A control that could not be made fails init here, before the position calls and the menu use
    // the pointers.
    if (!soundCheck || !vibrationCheck || !flashCheck || !closeButton) return false;
    soundCheck->setPosition(toggleX, kSoundY);
    vibrationCheck->setPosition(toggleX, kVibrationY);
    flashCheck->setPosition(toggleX, kFlashY);
    closeButton->setPosition(widthFraction(visible.width, 25.0, 27.0), kCloseY);

    auto* menu = engine::Menu::createWithArray({soundCheck, vibrationCheck, flashCheck, closeButton});
    // With the menu at the origin, the items' positions are in the panel's own coordinates, like
    // those of the labels.
    menu->setPosition(0.f, 0.f);
    addChild(menu, 1);

    profile = DataProfile::Instance();
    return true;
}

void SceneSettings::activate() {
    // A slide still running (even a hide that would end invisible) must not outlast this one.
    stopAllActions();
    setVisible(true);
    engine::AudioEngine::getInstance()->playEffect("random3.mp3");
    soundCheck->turnOn(profile->soundOn);
    vibrationCheck->turnOn(profile->vibrationOn);
    flashCheck->turnOn(profile->lightOn);
    // Set on each call, so a panel reopened halfway through a slide starts again from the bottom
    // and travels the full 480 units.
    setPositionY(kHiddenY);
    runAction(engine::MoveTo::create(kSlideSeconds, {0.f, 0.f}));
}

void SceneSettings::hide() {
    // Restarting it would cancel the running one's completion and leave the panel up meanwhile.
    if (isSlidingOut()) return;
    stopAllActions();
    // The move comes first and the callback second, so the panel stays visible until it is out of
    // view. The action is kept for isSlidingOut to test.
    slideOut_ =
        runAction(engine::Sequence::create({engine::MoveTo::create(kSlideSeconds, {0.f, kHiddenY}),
                                            engine::CallFunc::create([this] { completeHandler(); })}));
}

bool SceneSettings::isSlidingOut() const {
    // The RefPtr keeps the action alive after it has ended, so its target can still be asked for;
    // a null pointer means hide has not run yet.
    return slideOut_ && slideOut_->getTarget() == this;
}

void SceneSettings::completeHandler() {
    setVisible(false);
}

void SceneSettings::buttonHandler(engine::Ref* sender) {
    auto* audio = engine::AudioEngine::getInstance();
    if (sender == soundCheck) {
        profile->setSound(!profile->soundOn);
        soundCheck->turnOn(profile->soundOn);
        if (profile->soundOn) {
            audio->setEffectsVolume(1.f);
            // Turning sound on brings back the looping music just while the sword is open, with
            // the track chosen by the current product's name.
            if (profile->swordOpened) {
                audio->setBackgroundMusicVolume(1.f);
                const bool kylo = profile->getCurrentProduct()->name == "kylo ren";
                audio->playBackgroundMusic(kylo ? "background_kyle.mp3" : "background.mp3", true);
            }
        } else {
            audio->setEffectsVolume(0.f);
            // Effects are muted by volume but the music is stopped, which is why the branch above
            // has to start the track again.
            audio->stopBackgroundMusic();
        }
    } else if (sender == vibrationCheck) {
        profile->setVibration(!profile->vibrationOn);
        vibrationCheck->turnOn(profile->vibrationOn);
    } else if (sender == flashCheck) {
        // The torch follows the option only when the panel closes.
        profile->setLight(!profile->lightOn);
        flashCheck->turnOn(profile->lightOn);
    } else if (sender == closeButton) {
        hide();
        // With the option off, the torch is switched off whatever the sword's state. With it on
        // and the sword closed, the torch is left as it is.
        if (!profile->lightOn)
            DeviceHelper::SetFlashLightOn(false);
        else if (profile->swordOpened)
            DeviceHelper::SetFlashLightOn(true);
    }
}
