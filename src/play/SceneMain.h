#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/DataProfile.h"

#include <engine/scene/EventDispatcher.h>
#include <engine/scene/Menu.h>
#include <engine/scene/Node.h>
#include <engine/scene/Sprite.h>

class ButtonCheckBox;
class ButtonScale;
class SceneGame;
class SceneQuestions;
class SceneResult;
class SceneSettings;

/// The root layer of the app's only scene: background, first-run quiz and result, the saber view,
/// the five controls and the settings panel; it routes the app's custom events and detects swings.
class SceneMain : public engine::Layer {
public:
    /// A new scene holding a new SceneMain layer.
    static engine::Scene* createScene();
    static SceneMain* create();
    /// createScene in parts, the order init runs them, for a launch spread over steps: each step
    /// appended builds one part and the last hands the finished scene to `run`.
    static void appendBuildSteps(std::vector<std::function<void()>>& steps,
                                 std::function<void(engine::Scene*)> run);
    /// The sound files (in res/audio) the game decodes before its first frame.
    static std::vector<std::string> preloadedEffects();
    ~SceneMain() override;
    /// Every part of the build (buildPart) in order.
    bool init() override;
    /// How many parts the build has.
    static constexpr int kBuildParts = 5;
    /// One part of init: the sheet and the profile, the background, then the first screen's
    /// controls (the quiz's panel, or play's buttons), their start (the first question, or the
    /// saber view) and the rest (the quiz's listeners, or the first saber).
    bool buildPart(int part);

    /// Builds the play controls, listeners, saber view and accelerometer listener; once per process.
    void loadGame();
    /// loadGame's two halves: the controls and the preloaded effects, then the saber view and the
    /// listeners.
    void loadControls();
    void loadSaberView();
    void layoutControls();
    void setOn(bool on);
    void buttonHandler(engine::Ref* sender);
    void notificationHandler(engine::EventCustom* event);
    /// True when some axis of sample differs from the stored sample by threshold or more.
    bool check(const engine::Acceleration& sample, float threshold);
    /// The swing detector: the accelerometer listener's callback.
    void onAcceleration(const engine::Acceleration& sample);
    /// Runs 0.2 s after an impact.
    void rearmImpact();

    engine::Menu* menu = nullptr;
    ButtonCheckBox* powerButton = nullptr;
    ButtonCheckBox* lightSideButton = nullptr;
    ButtonCheckBox* darkSideButton = nullptr;
    ButtonScale* settingsButton = nullptr;
    ButtonCheckBox* duelButton = nullptr;
    SceneQuestions* questionsPanel = nullptr;
    SceneResult* resultPanel = nullptr;
    SceneSettings* settingsPanel = nullptr;
    engine::Sprite* background = nullptr;
    DataProfile* profile = nullptr;
    SceneGame* saberView = nullptr;
    bool impactArmed = false;
    bool hasLastSample = false;
    bool swingActive = false;
    float swingResetThreshold = 0.f;
    float lastX = 0.f, lastY = 0.f, lastZ = 0.f;

private:
    SceneMain() = default;
};
