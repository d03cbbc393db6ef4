/*
 * Builds the saber's sprites once and then changes their images, visibility and actions for each
 * saber. A change hides the lit parts, lets complete1Handler cross-fade the hilts, and ends in
 * complete2Handler, which applies the new colours and lights the blade if the sword is open; the
 * first activation goes to that last step after a short delay. The shared profile's inTransition
 * flag is raised when a sequence starts and lowered when it ends, and requests in between are
 * dropped. activateFirst has to come before power or saber changes, because product is null until
 * then.
 */
#include "play/SceneGame.h"

#include "app/Events.h"
#include "device/DeviceHelper.h"

#include <engine/scene/Action.h>
#include <engine/scene/Director.h>
#include <engine/scene/EventDispatcher.h>
#include <engine/servers/AudioEngine.h>

#include <cmath>
#include <string>

namespace {

/// Design-unit height at which the blade and the side lasers start, just above the hilt's head.
constexpr float kBladeBaseY = 338.f;
/// Height of the middle of the name label, which runs upward along the right side.
constexpr float kNameLabelY = 185.f;
/// How far each side laser's tip sits from the middle of the hilt.
constexpr float kSideLaserX = 75.f;
constexpr float kNameLabelScale = 1.6f;
constexpr engine::Color3B kNameLabelColor{113, 148, 176};

// Used both for the wait after a lit saber goes out and for the hilt cross-fade, so a change takes
// about 0.4 s when lit and 0.2 s when not.
constexpr float kChangeStepSeconds = 0.2f;
constexpr float kCoverFadeSeconds = 0.1f;
constexpr float kKyloLaserDelaySeconds = 0.3f;

// Compared exactly, in lower case, with the product's name; a match selects the separate sound set
// and the side lasers.
const std::string kKyloRen = "kylo ren";

/// The blade's shimmer: a dip to 180 and back over 0.2 s, forever.
engine::Action* makeFlicker() {
    return engine::RepeatForever::create(
        engine::Sequence::create({engine::FadeTo::create(0.1f, 180), engine::FadeTo::create(0.1f, 255)}));
}

// A null product counts as an ordinary saber, so the three sound choosers below work without one.
bool isKyloRen(const DataProduct* product) {
    return product != nullptr && product->name == kKyloRen;
}

const char* startEffectFor(const DataProduct* product) {
    return isKyloRen(product) ? "start_kyle.mp3" : "start.mp3";
}
const char* humMusicFor(const DataProduct* product) {
    return isKyloRen(product) ? "background_kyle.mp3" : "background.mp3";
}
const char* endEffectFor(const DataProduct* product) {
    return isKyloRen(product) ? "end_kyle.mp3" : "end.mp3";
}

/// The sprite's uniform scale that makes its width span `width`; 1 for a sprite with no width, so
/// that a missing image never yields an infinite scale.
float scaleToWidth(engine::Node* node, float width) {
    // The bounding box includes the current scale, so the result is right for a sprite still at
    // scale 1: an image 160 wide that must span 320 gets 2.
    const float current = node->getBoundingBox().size.width;
    return current > 0.f ? width / current : 1.f;
}

} // namespace

SceneGame* SceneGame::create() {
    return engine::createInitialised(new SceneGame());
}

// Every child is owned by the scene graph; the fields are plain references into it.
SceneGame::~SceneGame() = default;

bool SceneGame::init() {
    if (!engine::Node::init()) return false;

    auto* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 bottom{origin.x + visible.width / 2.f, origin.y};
    const engine::Vec2 top{origin.x + visible.width / 2.f, origin.y + visible.height};
    const engine::Vec2 centre{origin.x + visible.width / 2.f, origin.y + visible.height / 2.f};

    profile = DataProfile::Instance();
    // The profile outlives this view, and a flag still raised there would make activateFirst
    // return at once.
    profile->inTransition = false;

    // Has no image yet; it marks the position that addNextHilt copies, and the first
    // complete2Handler replaces it.
    hilt = engine::Sprite::create();
    hilt->setAnchorPoint({0.5f, 0.f});
    hilt->setPosition(bottom);
    addChild(hilt, 2);

    saberCover = engine::Sprite::create();
    saberCover->setAnchorPoint({0.5f, 1.f});
    saberCover->setPosition(top);
    // Draw order within this node: glow 0, blade, label and side lasers 1, hilt 2, saber cover 4,
    // screen cover 5. Level 3 is left for a blade that saberCoverStep raises above the hilt.
    addChild(saberCover, 4);

    blade = engine::Sprite::create();
    blade->setAnchorPoint({0.5f, 0.f});
    addChild(blade, 1);
    blade->setPosition(bottom.x, kBladeBaseY);

    screenCover = engine::Sprite::createWithSpriteFrameName("cover");
    screenCover->setAnchorPoint({0.f, 0.f});
    screenCover->setPosition(0.f, 0.f);
    addChild(screenCover, 5);
    screenCover->setScale(scaleToWidth(screenCover, visible.width));
    screenCover->setVisible(true);

    lightBackground = engine::Sprite::createWithSpriteFrameName("light-background");
    lightBackground->setAnchorPoint({0.5f, 1.f});
    lightBackground->setPosition(top);
    addChild(lightBackground, 0);
    lightBackground->setScale(scaleToWidth(lightBackground, visible.width));

    engine::Action* flicker = makeFlicker();
    blade->runAction(flicker);
    // An action drives one node, so the glow needs its own copy; started together with equal
    // timing, blade and glow dim in step.
    lightBackground->runAction(flicker->clone());

    product = nullptr;

    nameLabel =
        engine::Label::createWithBMFont("fonts/font1.fnt", "0", engine::TextHAlignment::Left, 0, {0.f, 0.f});
    nameLabel->setScale(kNameLabelScale);
    nameLabel->setAnchorPoint({0.f, 0.5f});
    nameLabel->setRotation(-90.f);
    nameLabel->setColor(kNameLabelColor);
    addChild(nameLabel, 1);

    sideLasers = engine::Node::create();
    addChild(sideLasers, 1);
    auto* leftLaser = engine::Sprite::createWithSpriteFrameName("laser-side");
    leftLaser->setAnchorPoint({1.f, 0.5f});
    leftLaser->setPositionX(-kSideLaserX);
    sideLasers->addChild(leftLaser);
    auto* rightLaser = engine::Sprite::createWithSpriteFrameName("laser-side");
    rightLaser->setAnchorPoint({1.f, 0.5f});
    // The image reaches left from its right-edge anchor. Scale -1 turns it about that point, so
    // this one reaches right from x = 75 and mirrors the left one.
    rightLaser->setScale(-1.f);
    rightLaser->setPositionX(kSideLaserX);
    sideLasers->addChild(rightLaser);

    sideLasers->setPosition(centre.x, kBladeBaseY);
    // The flicker runs on this parent node, and its opacity reaches the two laser sprites through
    // the cascade.
    sideLasers->setCascadeOpacityEnabled(true);
    sideLasers->setVisible(false);
    return true;
}

// Needs product to be set. The names listed here get a cover over the top of the blade, and their
// blade moves above the hilt but stays below that cover.
void SceneGame::saberCoverStep() {
    const std::string& name = product->name;
    const char* coverFrame = nullptr;
    if (name == "darth vader" || name == "darth gayder")
        coverFrame = "vader_cover";
    else if (name == "darth nihilus")
        coverFrame = "darth_nihilus_cover";

    if (coverFrame) {
        saberCover->setVisible(true);
        saberCover->setSpriteFrame(coverFrame);
        blade->setLocalZOrder(3);
    } else {
        // Both settings are undone explicitly, since the previous saber may have left the cover
        // shown and the blade raised.
        saberCover->setVisible(false);
        blade->setLocalZOrder(1);
    }
}

void SceneGame::layoutScreenCover(int side) {
    auto* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size visible = director->getVisibleSize();
    // The scale may be negative from an earlier call. Taking the magnitude first makes repeated
    // calls harmless: from -2, side 0 gives 2 and any other side gives -2 again.
    const float sx = std::fabs(screenCover->getScaleX());
    const float sy = std::fabs(screenCover->getScaleY());
    if (side == 0) {
        screenCover->setScale(sx, sy);
        screenCover->setPosition(origin);
    } else {
        // Turned half a turn about its anchor, the image hangs down and left from the top right.
        screenCover->setScale(-sx, -sy);
        screenCover->setPosition(origin.x + visible.width, origin.y + visible.height);
    }
}

void SceneGame::placeNameLabel() {
    if (product == nullptr) return;
    auto* director = engine::Director::getInstance();
    const double x0 = director->getVisibleOrigin().x;
    const double width = director->getVisibleSize().width;
    // The label starts at eight tenths of the visible width, so x is 256 on a screen 320 wide with
    // its origin at 0.
    nameLabel->setPosition(float(x0 + width * 8.0 / 10.0), kNameLabelY);
}

/// A fresh hilt image for the current saber, standing where the hilt stands, not yet faded in.
engine::Sprite* SceneGame::addNextHilt(uint8_t opacity) {
    auto* next = engine::Sprite::create("sabers/" + product->imageKey + ".png");
    next->setAnchorPoint({0.5f, 0.f});
    next->setPosition(hilt->getPosition());
    addChild(next, 2);
    next->setOpacity(opacity);
    return next;
}

// Only the side lasers have their actions stopped. The blade and the glow keep the endless flicker
// that init started, because nothing starts it again when they are shown.
void SceneGame::hideSaberViews() {
    blade->setVisible(false);
    saberCover->setVisible(false);
    lightBackground->setVisible(false);
    sideLasers->stopAllActions();
    sideLasers->setVisible(false);
}

void SceneGame::activateFirst(DataProduct* first) {
    if (profile->inTransition) return;
    profile->inTransition = true;
    product = first;
    // Records the side the cover is laid out for, so that the next setSword can tell whether the
    // side changed.
    coverSide = profile->side;

    const std::string designEvent = "Gamestart:(" + profile->getCurrentProduct()->name + ")";
    DeviceHelper::AnalyticsAddDesignEvent(designEvent.c_str());

    hideSaberViews();
    // Must follow hideSaberViews, which would otherwise hide the cover that this step may have
    // just shown.
    saberCoverStep();
    layoutScreenCover(profile->side);

    // Fully opaque at once, as there is no earlier hilt image to fade from.
    nextHilt = addNextHilt(255);

    runAction(engine::Sequence::create({engine::DelayTime::create(kChangeStepSeconds),
                                        engine::CallFunc::create([this] { complete2Handler(); })}));

    nameLabel->setString(product->name);
    placeNameLabel();
}

void SceneGame::setSword(DataProduct* next) {
    if (profile->inTransition) return;
    const DataProduct* old = product;
    profile->inTransition = true;
    product = next;

    hideSaberViews();

    // coverSide still holds the side on show; complete1Handler repeats this comparison before
    // updating it, so the cover fades out and in only when the side changes.
    if (profile->side != coverSide) screenCover->runAction(engine::FadeOut::create(kCoverFadeSeconds));

    if (profile->swordOpened) {
        // The saber that was lit decides how it sounds as it goes out.
        if (profile->soundOn) {
            auto* audio = engine::AudioEngine::getInstance();
            audio->stopAllEffects();
            audio->playEffect(endEffectFor(old));
            audio->stopBackgroundMusic();
        }
        DeviceHelper::SetFlashLightOn(false);
        // swordOpened stays true during the change, which is how complete2Handler knows to light
        // the new saber.
        runAction(engine::Sequence::create({engine::DelayTime::create(kChangeStepSeconds),
                                            engine::CallFunc::create([this] { complete1Handler(); })}));
    } else {
        if (profile->soundOn) engine::AudioEngine::getInstance()->playEffect("switch.mp3");
        complete1Handler();
    }
}

void SceneGame::complete1Handler() {
    nextHilt = addNextHilt(0);

    if (profile->side != coverSide) {
        screenCover->runAction(engine::FadeIn::create(kCoverFadeSeconds));
        layoutScreenCover(profile->side);
    }
    coverSide = profile->side;

    // Both fades last equally long, so the old hilt is gone when the new one is complete and
    // complete2Handler may remove it.
    hilt->setOpacity(255);
    hilt->runAction(engine::FadeOut::create(kChangeStepSeconds));
    nextHilt->runAction(engine::Sequence::create({engine::FadeIn::create(kChangeStepSeconds),
                                                  engine::CallFunc::create([this] { complete2Handler(); })}));

    nameLabel->setString(product->name);
    placeNameLabel();
}

void SceneGame::complete2Handler() {
    saberCoverStep();

    // A negative index turns into a huge unsigned value and fails both range checks, so the glow's
    // colour and the blade's image stay as they were.
    const auto index = std::size_t(product->colorIndex);
    if (index < profile->colors.size()) lightBackground->setColor(profile->colors[index]);
    if (index < profile->colorNames.size()) blade->setSpriteFrame("laser-" + profile->colorNames[index]);

    // Here the new hilt takes over the field. From now on addNextHilt reads its position from this
    // sprite, and nextHilt is cleared so that the two fields do not name the same one.
    removeChild(hilt, true);
    hilt = nextHilt;
    nextHilt = nullptr;

    profile->inTransition = false;

    if (profile->swordOpened) igniteSteps();
}

void SceneGame::igniteSteps() {
    if (profile->soundOn) {
        auto* audio = engine::AudioEngine::getInstance();
        audio->playEffect(startEffectFor(product));
        audio->setBackgroundMusicVolume(1.f);
        audio->playBackgroundMusic(humMusicFor(product), true);
    }

    blade->setVisible(true);
    lightBackground->setVisible(true);
    // Ignition starts from hidden, idle lasers, so an earlier wait or flicker cannot run alongside
    // the one started below.
    sideLasers->setVisible(false);
    sideLasers->stopAllActions();

    DeviceHelper::SetFlashLightOn(profile->lightOn);
    if (profile->vibrationOn) DeviceHelper::Vibrate();

    // The wait runs on the lasers themselves, so anything that stops their actions cancels it.
    if (isKyloRen(product))
        sideLasers->runAction(
            engine::Sequence::create({engine::DelayTime::create(kKyloLaserDelaySeconds),
                                      engine::CallFunc::create([this] { completeKyloHandler(); })}));
}

void SceneGame::retractSteps() {
    blade->setVisible(false);
    lightBackground->setVisible(false);
    sideLasers->setVisible(false);
    sideLasers->stopAllActions();

    // The light goes off whatever the profile's light setting is, and also when sound is off.
    DeviceHelper::SetFlashLightOn(false);

    if (profile->soundOn) {
        auto* audio = engine::AudioEngine::getInstance();
        // Has to come before the end sound, which it would otherwise cut off.
        audio->stopAllEffects();
        audio->playEffect(endEffectFor(product));
        audio->stopBackgroundMusic();
    }
}

void SceneGame::completeKyloHandler() {
    // Runs once the delay set in igniteSteps is over; if those actions are stopped first, the
    // lasers stay hidden.
    sideLasers->setVisible(true);
    sideLasers->runAction(makeFlicker());
}

// The caller sets swordOpened first, and this applies it. Nothing here waits on a timer, so the
// flag is raised and lowered within the one call.
void SceneGame::updateOnOff() {
    if (profile->inTransition) return;
    profile->inTransition = true;

    if (profile->swordOpened)
        igniteSteps();
    else
        retractSteps();

    // Listeners run inside the post, while the transition flag still turns repeated requests away.
    engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(events::kButtonPowerUpdate);

    profile->inTransition = false;
}
