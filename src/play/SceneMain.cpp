/*
 * Runs the play screen: it builds the layer in numbered parts, leads a new player through quiz and
 * result, and then turns button presses, events and motion samples into saber changes. A profile
 * side of -1 selects the quiz; otherwise controls and saber view are built directly. The parts
 * must run in order, since part 0 fetches the shared profile that the later ones read. Input
 * handlers write the wanted state to the profile and then call the saber view, whose power event
 * comes back to notificationHandler and brings the power button into line.
 */
#include "play/SceneMain.h"

#include "app/Events.h"
#include "device/AnalyticsKeys.h"
#include "device/DeviceHelper.h"
#include "intro/SceneQuestions.h"
#include "intro/SceneResult.h"
#include "play/Common.h"
#include "play/SceneGame.h"
#include "settings/SceneSettings.h"
#include "ui/ButtonCheckBox.h"
#include "ui/ButtonScale.h"

#include <engine/core/Log.h>
#include <engine/core/Ref.h>
#include <engine/scene/Action.h>
#include <engine/scene/Director.h>
#include <engine/scene/SpriteFrameCache.h>
#include <engine/servers/AudioEngine.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

constexpr const char* kGameName = "Glowpike";

/// Every effect the play scene can start, loaded before the first sample can ask for one.
constexpr const char* kPreloadedEffects[] = {
    "start.mp3",    "end.mp3",        "impact1.mp3",         "impact2.mp3",  "impact3.mp3", "impact4.mp3",
    "impact5.mp3",  "random1.mp3",    "random2.mp3",         "random3.mp3",  "random4.mp3", "random5.mp3",
    "opengame.wav", "start_kyle.mp3", "background_kyle.mp3", "end_kyle.mp3", "switch.mp3",
};

// Control layout: the art's measures divided by 4.6 give design units.
constexpr double kLayoutDivisor = 4.6;
constexpr double kColumnInset = 249 / kLayoutDivisor;
constexpr double kPowerFromTop = 1333 / kLayoutDivisor;
constexpr double kMiddleRowFromTop = 1639 / kLayoutDivisor;
constexpr double kBottomRowFromTop = 1905 / kLayoutDivisor;

// These are compared with the change on an axis between two neighbouring samples. A swing starts
// at 0.4 but ends only below 0.1, so movement in between neither starts a new swing nor ends a
// running one.
constexpr float kImpactThreshold = 1.2f;
constexpr float kSwingThreshold = 0.4f;
constexpr float kRestThreshold = 0.1f;
constexpr float kImpactRearmDelay = 0.2f;

/// Narrows to single precision without undefined behaviour: values beyond the float range become
/// infinities of their sign (as an IEEE overflow would round them), NaN stays NaN.
float toFloat(double value) {
    // NaN fails both comparisons and reaches the plain cast.
    if (value > double(FLT_MAX)) return std::numeric_limits<float>::infinity();
    if (value < -double(FLT_MAX)) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

void playNumberedEffect(const char* format) {
    // The format must hold exactly one integer conversion. The number has one digit, so a name
    // such as "random5.mp3" fits the buffer easily.
    char file[32];
    std::snprintf(file, sizeof file, format, Common::getRandomNumber(1, 5));
    engine::AudioEngine::getInstance()->playEffect(file, false, 1.0f, 0.0f, 1.0f);
}

} // namespace

engine::Scene* SceneMain::createScene() {
    engine::Scene* scene = engine::Scene::create();
    // If the layer cannot be made, the caller still gets a scene, only an empty one.
    if (SceneMain* layer = SceneMain::create()) scene->addChild(layer);
    return scene;
}

SceneMain* SceneMain::create() {
    return engine::createInitialised(new SceneMain());
}

SceneMain::~SceneMain() = default;

std::vector<std::string> SceneMain::preloadedEffects() {
    // Copied from the same table that loadControls preloads, so a caller that loads ahead works
    // from the same names.
    return {std::begin(kPreloadedEffects), std::end(kPreloadedEffects)};
}

// Appends one step per build part and a last one that hands over the scene. The steps must be run
// in order and once each, because the first creates what the others use and the last lets go of
// it.
void SceneMain::appendBuildSteps(std::vector<std::function<void()>>& steps,
                                 std::function<void(engine::Scene*)> run) {
    // What the parts share until the last: the scene, and the layer while it is being built (it
    // joins the scene only when whole, as createScene adds it).
    struct Build {
        engine::RefPtr<engine::Scene> scene;
        engine::RefPtr<SceneMain> layer;
        bool ok = true;
    };
    // Each step is a separate function object, so they hold the build state through a shared
    // pointer; a copy per step would lose what the earlier parts did.
    auto build = std::make_shared<Build>();
    for (int part = 0; part < kBuildParts; ++part) {
        steps.emplace_back([build, part] {
            if (part == 0) {
                build->scene = engine::Scene::create();
                build->layer = new SceneMain();
                build->layer->release(); // the RefPtr holds the one reference
            }
            // Once a part fails, the remaining ones are skipped, as they rely on what it should
            // have set up.
            if (build->ok) build->ok = build->layer->buildPart(part);
        });
    }
    steps.emplace_back([build, run = std::move(run)] {
        if (build->ok) build->scene->addChild(build->layer.get());
        // After a good build the scene holds the layer, so it survives this. After a failed one
        // the layer was never added, and run receives the scene without it.
        build->layer = nullptr;
        run(build->scene.get());
        build->scene = nullptr;
    });
}

bool SceneMain::init() {
    // Runs the same parts as appendBuildSteps, but in one go, and stops at the first failure.
    for (int part = 0; part < kBuildParts; ++part)
        if (!buildPart(part)) return false;
    return true;
}

bool SceneMain::buildPart(int part) {
    // The profile may still be null when part 0 runs, and that part does not use the answer. Later
    // parts each read the side again, so it must not change between them.
    const bool quiz = profile ? profile->side == -1 : false;
    switch (part) {
    case 0: {
        if (!engine::Layer::init()) return false;
        const AnalyticsKeys keys = AnalyticsKeys::fromEnvironment();
        DeviceHelper::AnalyticsInit(kGameName, keys.gameKey.c_str(), keys.secretKey.c_str());
        engine::log("%s : %s", "init", "------------------------------------Alert - 1");

        impactArmed = true;
        // The frames have to be in the cache before later parts create sprites by frame name.
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("textures.plist", "textures.png");
        profile = DataProfile::Instance();
        settingsPanel = nullptr;
        saberView = nullptr;
        return true;
    }
    case 1: {
        background = engine::Sprite::create("background.png");
        background->setAnchorPoint({0.f, 0.f});
        background->setPosition(0.f, 0.f);
        addChild(background, 0);
        const float visibleWidth = engine::Director::getInstance()->getVisibleSize().width;
        const float pictureWidth = background->getBoundingBox().size.width;
        // One factor for both axes keeps the picture's proportions; a picture without width keeps
        // its scale.
        if (pictureWidth > 0.f) background->setScale(visibleWidth / pictureWidth);

        engine::log("%s : %s", "init", "Alert - 1");
        return true;
    }
    case 2:
        if (quiz) {
            questionsPanel = SceneQuestions::create();
            addChild(questionsPanel, 1);
        } else {
            loadControls();
        }
        return true;
    case 3:
        if (quiz) {
            questionsPanel->activate();
        } else {
            loadSaberView();
        }
        return true;
    case 4:
        if (quiz) {
            // On the quiz path only the two intro events are needed at first; loadSaberView adds
            // the play events once the quiz is over.
            auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
            for (const char* name : {events::kQuestionsDone, events::kEnterGame})
                dispatcher->addCustomEventListener(
                    name, this, [this](engine::EventCustom* e) { notificationHandler(e); });
        } else {
            saberView->activateFirst(profile->getCurrentProduct());
        }
        return true;
    default:
        return true;
    }
}

void SceneMain::loadGame() {
    // The controls come first, because loadSaberView ends up in layoutControls, which positions
    // the buttons made here.
    loadControls();
    loadSaberView();
}

void SceneMain::loadControls() {
    // All five buttons share this callback, and buttonHandler tells them apart by the sender's
    // pointer.
    auto onPress = [this](engine::Ref* sender) { buttonHandler(sender); };
    powerButton = ButtonCheckBox::create("button-switch-on", "button-switch-off", onPress);
    lightSideButton = ButtonCheckBox::create("button-lightside-on", "button-lightside-off", onPress);
    darkSideButton = ButtonCheckBox::create("button-darkside-on", "button-darkside-off", onPress);
    settingsButton = ButtonScale::createButton("button-settings", onPress);
    duelButton = ButtonCheckBox::create("button-duel-on", "button-duel-off", onPress);

    menu = engine::Menu::createWithArray(
        {powerButton, lightSideButton, darkSideButton, settingsButton, duelButton});
    menu->setPosition(0.f, 0.f);
    addChild(menu, 2);
    duelButton->turnOn(profile->duelOn);

    auto* audio = engine::AudioEngine::getInstance();
    for (const char* effect : kPreloadedEffects)
        audio->preloadEffect(effect);
}

void SceneMain::loadSaberView() {
    auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    for (const char* name : {events::kCallBackActive, events::kButtonPowerUpdate, events::kCallBackTurnOff})
        dispatcher->addCustomEventListener(name, this,
                                           [this](engine::EventCustom* e) { notificationHandler(e); });

    saberView = SceneGame::create();
    addChild(saberView, 1);

    // With no earlier sample the first one is only recorded, so it cannot be taken for a sudden
    // movement.
    hasLastSample = false;
    swingActive = false;
    swingResetThreshold = kRestThreshold;

    layoutControls();

    engine::Device::setAccelerometerEnabled(true);
    auto* listener = engine::EventListenerAcceleration::create(
        [this](const engine::Acceleration& a) { onAcceleration(a); });
    dispatcher->addEventListenerWithSceneGraphPriority(listener, this);
}

void SceneMain::layoutControls() {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const double w = visible.width;
    const double h = visible.height;
    const auto left = static_cast<float>(kColumnInset);
    const auto right = static_cast<float>(w - kColumnInset);
    const auto powerRow = static_cast<float>(h - kPowerFromTop);
    const auto middleRow = static_cast<float>(h - kMiddleRowFromTop);
    const auto bottomRow = static_cast<float>(h - kBottomRowFromTop);

    // On a 320 by 568 screen the columns are at x 54.1 and 265.9, and the rows at y 278.2, 211.7
    // and 153.9.
    powerButton->setPosition(left, powerRow);
    lightSideButton->setPosition(left, middleRow);
    darkSideButton->setPosition(left, bottomRow);
    duelButton->setPosition(right, middleRow);
    settingsButton->setPosition(right, bottomRow);
}

void SceneMain::setOn(bool on) {
    // A request made during a transition is dropped, so callers read swordOpened again afterwards
    // instead of assuming that it took effect.
    if (profile->inTransition) return;
    // Asking for the current state does nothing, which keeps the start or end sound from playing
    // twice.
    if (on == profile->swordOpened) return;
    engine::log("swordOpened-setOn");
    // Written before the call, because updateOnOff chooses between ignition and retraction by this
    // value.
    profile->swordOpened = on;
    saberView->updateOnOff();
}

void SceneMain::buttonHandler(engine::Ref* sender) {
    if (profile->inTransition) return;
    // An open settings panel blocks the buttons behind it.
    if (settingsPanel && settingsPanel->isVisible()) return;

    // Steps to the next saber of the side, wrapping; the index is compared unsigned.
    auto nextSaber = [this](int32_t sideValue, std::size_t count) {
        if (profile->side == sideValue) {
            // With 3 sabers, index 2 becomes 3 and wraps to 0. An index of -1 also gives 0, since
            // unsigned addition wraps round, and so does an empty list.
            uint32_t next = static_cast<uint32_t>(profile->indexSword) + 1u;
            if (next >= count) next = 0;
            profile->setIndexSword(static_cast<int32_t>(next));
        } else {
            profile->setSide(sideValue);
            // The two sides have separate lists that may differ in length, so the old index is not
            // carried over.
            profile->setIndexSword(0);
        }
        saberView->setSword(profile->getCurrentProduct());
    };

    if (sender == powerButton) {
        setOn(!profile->swordOpened);
        powerButton->turnOn(profile->swordOpened);
        // The power button ends duel mode whether it lights the saber or puts it out.
        profile->duelOn = false;
        duelButton->turnOn(false);
    } else if (sender == lightSideButton) {
        nextSaber(0, profile->lightProducts.size());
    } else if (sender == darkSideButton) {
        nextSaber(1, profile->darkProducts.size());
    } else if (sender == settingsButton) {
        // Made on first use and kept, so later presses only activate it again.
        if (!settingsPanel) {
            settingsPanel = SceneSettings::create();
            addChild(settingsPanel, 10);
        }
        settingsPanel->activate();
    } else if (sender == duelButton) {
        profile->duelOn = !profile->duelOn;
        duelButton->turnOn(profile->duelOn);
        // Duel mode and the blade are brought into line: switching it on lights a dark saber,
        // switching it off puts out a lit one. A saber already in the wanted state is left alone.
        if (profile->duelOn && !profile->swordOpened) {
            setOn(true);
            powerButton->turnOn(profile->swordOpened);
        } else if (!profile->duelOn && profile->swordOpened) {
            setOn(false);
            powerButton->turnOn(profile->swordOpened);
        }
    }
}

void SceneMain::notificationHandler(engine::EventCustom* event) {
    const std::string name = event->getEventName();
    if (name == events::kQuestionsDone) {
        resultPanel = SceneResult::create();
        addChild(resultPanel, 3);
        resultPanel->activate();
        // The quiz is still inside its own post; the engine keeps it alive until that returns.
        removeChild(questionsPanel, true);
        questionsPanel = nullptr;
    } else if (name == events::kEnterGame) {
        // This runs inside the result panel's own button handler, which holds a reference to
        // itself until the post returns.
        removeChild(resultPanel, true);
        resultPanel = nullptr;
        loadGame();
        engine::log("swordOpened-EnterGame");
        // Set directly and not through setOn, because the new view has no product yet.
        // complete2Handler finds the flag set and ignites at the end of the first activation.
        profile->swordOpened = true;
        saberView->activateFirst(profile->getCurrentProduct());
        // The first activation ignites without a power event, so the button shows the lit state now.
        powerButton->turnOn(profile->swordOpened);
    } else if (name == events::kButtonPowerUpdate) {
        // Keeps the button right when the power changed without a press, as the turn-off event
        // below can do.
        powerButton->turnOn(profile->swordOpened);
    } else if (name == events::kCallBackTurnOff) {
        engine::log("callBackTurnOff-2");
        if (profile->swordOpened) {
            engine::log("callBackTurnOff-3");
            setOn(false);
        }
    } else if (name == events::kCallBackActive) {
        engine::log("CallBack-Active");
        // Applies the light setting again, but only for a lit saber; a dark one leaves the light
        // untouched.
        if (profile->swordOpened) DeviceHelper::SetFlashLightOn(profile->lightOn);
    }
}

bool SceneMain::check(const engine::Acceleration& sample, float threshold) {
    // Each difference is taken in double and narrowed to float before it is compared.
    const float dx = std::fabs(toFloat(double(lastX) - sample.x));
    const float dy = std::fabs(toFloat(double(lastY) - sample.y));
    const float dz = std::fabs(toFloat(double(lastZ) - sample.z));
    // One axis is enough, and reaching the threshold counts. If x goes from 0.1 to 1.4, the change
    // of 1.3 passes the impact threshold of 1.2. A NaN difference compares false and never
    // triggers.
    return threshold <= dx || threshold <= dy || threshold <= dz;
}

void SceneMain::onAcceleration(const engine::Acceleration& sample) {
    if (hasLastSample) {
        // Taken before the swing test below, so that the sample which starts a swing cannot also
        // end it.
        const bool wasSwinging = swingActive;

        // impactArmed stays false for 0.2 s after a hit, so the shaking that follows one blow does
        // not sound like several.
        if (check(sample, kImpactThreshold) && profile->swordOpened && impactArmed) {
            playNumberedEffect("impact%i.mp3");
            if (profile->vibrationOn && profile->duelOn) DeviceHelper::Vibrate();
            if (profile->duelOn) {
                // In duel mode a hit makes the light flash: it goes on here if the setting allows,
                // and rearmImpact puts it out.
                DeviceHelper::SetFlashLightOn(profile->lightOn);
                if (profile->vibrationOn) DeviceHelper::Vibrate();
            }
            impactArmed = false;
            runAction(engine::Sequence::create({engine::DelayTime::create(kImpactRearmDelay),
                                                engine::CallFunc::create([this] { rearmImpact(); })}));
        }

        // Tested apart from the impact, so a change of 1.2 or more can start both sounds from one
        // sample. While a swing lasts, no second swing sound starts.
        if (!swingActive && check(sample, kSwingThreshold) && profile->swordOpened) {
            swingActive = true;
            playNumberedEffect("random%i.mp3");
        }

        if (wasSwinging && !check(sample, swingResetThreshold)) swingActive = false;
    }
    hasLastSample = true;
    // Stored for each sample, whether or not it made a sound, so check measures the change since
    // the previous sample and not since the swing began.
    lastX = toFloat(sample.x);
    lastY = toFloat(sample.y);
    lastZ = toFloat(sample.z);
}

void SceneMain::rearmImpact() {
    impactArmed = true;
    // Outside duel mode the light belongs to the power state and is left as it is.
    if (profile->duelOn) DeviceHelper::SetFlashLightOn(false);
}
