/*
 * Lays out the quiz result as a fixed set of sprites with one captioned button, then dresses it
 * for the side held in the shared profile. The init step places everything but leaves the side's
 * picture and name without an image. activate reads the side and fills them in, so it must run
 * after init and once the side is stored. A press goes through the menu to buttonHandler, which
 * leaves the removal of the panel to the event's listener.
 */
#include "intro/SceneResult.h"

#include "app/Events.h"
#include "data/DataProfile.h"

#include <engine/scene/Director.h>
#include <engine/scene/EventDispatcher.h>
#include <engine/scene/Label.h>
#include <engine/servers/AudioEngine.h>

namespace {

constexpr const char* kFont = "fonts/MyriadPro-Regular.otf";
constexpr float kButtonFontSize = 12.f;
// Drops are measured down from the top edge of the visible area and rises up from its bottom edge,
// so each item keeps its distance from its own edge on any screen height.
constexpr float kTitleDrop = 77.f;
constexpr float kPictureDrop = 193.f;
constexpr float kPictureScale = 3.f;
constexpr float kNameRise = 160.f;
constexpr float kButtonRise = 70.f;
/// The caption sits slightly below the button image's centre.
constexpr float kCaptionDrop = 2.f;

constexpr engine::Color3B kLightTint{0, 255, 204};
constexpr engine::Color3B kDarkTint{255, 0, 54};

} // namespace

SceneResult* SceneResult::create() {
    return engine::createInitialised(new SceneResult());
}

SceneResult::~SceneResult() = default;

bool SceneResult::init() {
    if (!engine::Node::init()) return false;

    auto* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 top{origin.x + visible.width / 2.f, origin.y + visible.height};
    const engine::Vec2 bottom{origin.x + visible.width / 2.f, origin.y};
    const engine::Vec2 leftTop{origin.x, origin.y + visible.height};

    // The background is stretched to the visible area on both axes, whatever the screen's shape.
    background = engine::Sprite::createWithSpriteFrameName("resultlightback");
    addChild(background, 0);
    background->setAnchorPoint({0.f, 1.f});
    background->setPosition(leftTop);
    // Measured before any scale is set, so the ratios below are the final scales: an image 200
    // wide on a 400 wide screen gets 2. An image without size keeps its scale, which avoids a
    // division by zero.
    const engine::Rect box = background->getBoundingBox();
    if (box.size.width > 0.f && box.size.height > 0.f)
        background->setScale(visible.width / box.size.width, visible.height / box.size.height);

    title = engine::Sprite::createWithSpriteFrameName("test/text-youchoose");
    addChild(title, 1);
    title->setPosition(top.x, top.y - kTitleDrop);

    sidePicture = engine::Sprite::create();
    addChild(sidePicture, 1);
    sidePicture->setPosition(top.x, top.y - kPictureDrop);
    sidePicture->setScale(kPictureScale);

    sideText = engine::Sprite::create();
    addChild(sideText, 2);
    sideText->setPosition(bottom.x, bottom.y + kNameRise);

    takeButton = ButtonCustom::createButton(
        "test/button-answer", [this](engine::Ref* sender) { buttonHandler(sender); }, 1.f);
    // The menu and the caption below both use the button, so init fails here when there is none.
    if (!takeButton) return false;
    resultMenu = engine::Menu::createWithArray({takeButton});
    resultMenu->setPosition(0.f, 0.f);
    addChild(resultMenu, 1);
    takeButton->setPosition(bottom.x, bottom.y + kButtonRise);

    auto* caption = engine::Label::createWithTTF("Take your lightsaber!", kFont, kButtonFontSize);
    caption->setAnchorPoint({0.5f, 0.5f});
    caption->setTextColor({255, 255, 255, 255});
    // As a child of the button's content, the caption is placed relative to the button, not the
    // screen.
    takeButton->content->addChild(caption, 1);
    caption->setPosition(0.f, -kCaptionDrop);
    return true;
}

void SceneResult::activate() {
    engine::AudioEngine::getInstance()->playEffect("opengame.wav");
    // Only 0 selects the light look; any other value falls to the dark one.
    if (DataProfile::Instance()->side == 0) {
        sidePicture->setSpriteFrame("test/side-light");
        sideText->setSpriteFrame("test/text-light");
        background->setColor(kLightTint);
    } else {
        sidePicture->setSpriteFrame("test/side-dark");
        sideText->setSpriteFrame("test/text-dark");
        background->setColor(kDarkTint);
    }
}

void SceneResult::buttonHandler(engine::Ref*) {
    // The listener removes this panel during the post; hold it until the post returns, and touch
    // nothing of it afterwards.
    engine::RefPtr<SceneResult> keep(this);
    engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(events::kEnterGame);
}
