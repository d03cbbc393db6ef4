// The saber view: its node tree, the first showing, saber changes, covers and the name label.

#include "SaberViewSupport.h"

#include "data/DataProfile.h"
#include "play/SceneGame.h"

#include <engine/scene/Director.h>
#include <engine/scene/SpriteFrame.h>
#include <engine/scene/SpriteFrameCache.h>
#include <engine/scene/Texture2D.h>
#include <engine/servers/AudioEngine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using testsupport::returnVisitProfile;
using Lines = std::vector<std::string>;

namespace {

engine::SpriteFrame* frameNamed(const std::string& name) {
    return engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
}

// Gives an empty string when the sprite, its frame or its texture is missing, as with the hilt
// placeholder. A path check then fails with a readable message instead of crashing.
std::string texturePath(const engine::Sprite* sprite) {
    if (!sprite || !sprite->getSpriteFrame() || !sprite->getSpriteFrame()->getTexture()) return {};
    return sprite->getSpriteFrame()->getTexture()->getPath();
}

// The length test must come first: with a tail longer than the text, the unsigned subtraction
// would wrap round and compare() would throw for a position past the end.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Children are held in drawing order, so a larger index is drawn later and lies on top. A node
// that is not a child gives the number of children, one past the last index.
std::size_t drawIndex(const engine::Node* parent, const engine::Node* child) {
    const auto& kids = parent->getChildren();
    return std::size_t(std::find(kids.begin(), kids.end(), child) - kids.begin());
}

} // namespace

class SaberView : public testsupport::SaberViewTest {};

// --- Construction --------------------------------------------------------------------------------

TEST_F(SaberView, ChildrenAreDrawnInZOrderThenConstructionOrder) {
    makeView(returnVisitProfile(0, 3));
    // Blade, label and side lasers share z-order 1, so their order among themselves comes from the
    // order in which they were added. The whole list is compared, so an extra child would fail
    // too.
    const std::vector<engine::Node*> expected = {view->lightBackground, view->blade, view->nameLabel,
                                                 view->sideLasers,      view->hilt,  view->saberCover,
                                                 view->screenCover};
    EXPECT_EQ(view->getChildren(), expected);
    EXPECT_EQ(view->lightBackground->getLocalZOrder(), 0);
    EXPECT_EQ(view->blade->getLocalZOrder(), 1);
    EXPECT_EQ(view->nameLabel->getLocalZOrder(), 1);
    EXPECT_EQ(view->sideLasers->getLocalZOrder(), 1);
    EXPECT_EQ(view->hilt->getLocalZOrder(), 2);
    EXPECT_EQ(view->saberCover->getLocalZOrder(), 4);
    EXPECT_EQ(view->screenCover->getLocalZOrder(), 5);
}

TEST_F(SaberView, ConstructionPlacesEveryPartOnTheCanvas) {
    makeView(returnVisitProfile(0, 3)); // 270 x 480 visible
    EXPECT_EQ(view->product, nullptr);
    EXPECT_EQ(view->nextHilt, nullptr);
    EXPECT_EQ(view->profile, DataProfile::Instance());

    // The hilt placeholder only marks where hilts stand: bottom centre.
    EXPECT_EQ(view->hilt->getSpriteFrame(), nullptr);
    // Hilts and blade are anchored at their bottom centre, so images of different heights keep the
    // same foot point.
    EXPECT_EQ(view->hilt->getAnchorPoint(), engine::Vec2(0.5f, 0.f));
    EXPECT_EQ(view->hilt->getPosition(), engine::Vec2(135.f, 0.f));

    EXPECT_EQ(view->saberCover->getAnchorPoint(), engine::Vec2(0.5f, 1.f));
    EXPECT_EQ(view->saberCover->getPosition(), engine::Vec2(135.f, 480.f));

    EXPECT_EQ(view->blade->getAnchorPoint(), engine::Vec2(0.5f, 0.f));
    // The blade's foot stands 338 units up, the height at which the side lasers are centred too.
    EXPECT_EQ(view->blade->getPosition(), engine::Vec2(135.f, 338.f));

    engine::Sprite* cover = view->screenCover;
    // Checked first because a missing frame would make the next comparison pass with null on both
    // sides.
    ASSERT_NE(frameNamed("cover"), nullptr);
    EXPECT_EQ(cover->getSpriteFrame(), frameNamed("cover"));
    EXPECT_EQ(cover->getAnchorPoint(), engine::Vec2(0.f, 0.f));
    EXPECT_EQ(cover->getPosition(), engine::Vec2(0.f, 0.f));
    // One factor serves both axes: it stretches the image to the canvas width of 270 and lets the
    // height follow, so the picture is not distorted.
    EXPECT_FLOAT_EQ(cover->getScaleX(), 270.f / frameNamed("cover")->getOriginalSize().width);
    EXPECT_EQ(cover->getScaleY(), cover->getScaleX());
    EXPECT_FLOAT_EQ(cover->getBoundingBox().size.width, 270.f);
    EXPECT_TRUE(cover->isVisible());

    engine::Sprite* glow = view->lightBackground;
    ASSERT_NE(frameNamed("light-background"), nullptr);
    EXPECT_EQ(glow->getSpriteFrame(), frameNamed("light-background"));
    // Anchored at its top centre and placed at y 480, the glow hangs from the top edge, whereas
    // the cover lies along the bottom.
    EXPECT_EQ(glow->getAnchorPoint(), engine::Vec2(0.5f, 1.f));
    EXPECT_EQ(glow->getPosition(), engine::Vec2(135.f, 480.f));
    EXPECT_FLOAT_EQ(glow->getScaleX(), 270.f / frameNamed("light-background")->getOriginalSize().width);
    EXPECT_EQ(glow->getScaleY(), glow->getScaleX());
    EXPECT_TRUE(glow->isVisible());
}

TEST_F(SaberView, NameLabelStartsAsARotatedTintedZero) {
    makeView(returnVisitProfile(0, 3));
    engine::Label* label = view->nameLabel;
    EXPECT_EQ(label->getString(), "0");
    // Exact comparison works here because the scale is stored as set, with no arithmetic in
    // between.
    EXPECT_EQ(label->getScaleX(), 1.6f);
    EXPECT_EQ(label->getScaleY(), 1.6f);
    EXPECT_EQ(label->getAnchorPoint(), engine::Vec2(0.f, 0.5f));
    EXPECT_EQ(label->getRotation(), -90.f);
    // The same tint that the glow takes for luke skywalker in the showing tests below.
    EXPECT_EQ(label->getColor(), (engine::Color3B{113, 148, 176}));
}

TEST_F(SaberView, SideLasersPointAwayFromTheMiddleAndStartHidden) {
    makeView(returnVisitProfile(1, 0));
    engine::Node* lasers = view->sideLasers;
    // The children's positions are relative to this node, so lasers at -75 and 75 end at x 60 and
    // x 210 on the canvas.
    EXPECT_EQ(lasers->getPosition(), engine::Vec2(135.f, 338.f));
    // Without the cascade, a fade run on this node would leave its two sprites at full opacity.
    EXPECT_TRUE(lasers->isCascadeOpacityEnabled());
    EXPECT_FALSE(lasers->isVisible());
    EXPECT_EQ(lasers->getNumberOfRunningActions(), 0u);

    ASSERT_EQ(lasers->getChildrenCount(), 2u);
    auto* left = dynamic_cast<engine::Sprite*>(lasers->getChildren()[0]);
    auto* right = dynamic_cast<engine::Sprite*>(lasers->getChildren()[1]);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_NE(frameNamed("laser-side"), nullptr);
    for (auto* laser : {left, right}) {
        EXPECT_EQ(laser->getSpriteFrame(), frameNamed("laser-side"));
        // Both sprites are anchored at their right end. The negative scales turn the second one
        // half a turn about that point, so it extends to the right instead of the left.
        EXPECT_EQ(laser->getAnchorPoint(), engine::Vec2(1.f, 0.5f));
        EXPECT_EQ(laser->getPositionY(), 0.f);
    }
    EXPECT_EQ(left->getPositionX(), -75.f);
    EXPECT_EQ(left->getScaleX(), 1.f);
    EXPECT_EQ(right->getPositionX(), 75.f);
    EXPECT_EQ(right->getScaleX(), -1.f);
    EXPECT_EQ(right->getScaleY(), -1.f);
    // Each laser ends at its anchor: the left one's box ends at -75, the mirrored one's starts at 75.
    EXPECT_FLOAT_EQ(left->getBoundingBox().getMaxX(), -75.f);
    EXPECT_FLOAT_EQ(right->getBoundingBox().getMinX(), 75.f);
}

TEST_F(SaberView, ConstructionClearsAStaleTransitionFlag) {
    setUpAppCanvas();
    writeProfile(returnVisitProfile(0, 0));
    // The flag lives in the shared profile and outlives a view. Left set, it would make a new view
    // ignore its requests, so construction has to reset it. It is raised here after the profile is
    // written and before create().
    DataProfile::Instance()->inTransition = true;
    auto* fresh = SceneGame::create();
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(DataProfile::Instance()->inTransition);
}

TEST_F(SaberView, BladeAndGlowFlickerIndependentlyForTheLifeOfTheView) {
    makeView(returnVisitProfile(0, 3));
    EXPECT_EQ(view->blade->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(view->lightBackground->getNumberOfRunningActions(), 1u);

    // One flicker takes 12 frames of 1/60 s: six down from 255 to 180 and six back up. Three
    // frames in, the opacity must lie between the two.
    frames(3);
    EXPECT_GT(view->blade->getOpacity(), 180);
    EXPECT_LT(view->blade->getOpacity(), 255);
    frames(3); // 0.1 s: the dip is complete
    EXPECT_EQ(view->blade->getOpacity(), 180);
    EXPECT_EQ(view->lightBackground->getOpacity(), 180);
    frames(6); // 0.2 s: back up
    EXPECT_EQ(view->blade->getOpacity(), 255);
    EXPECT_EQ(view->lightBackground->getOpacity(), 255);

    // Two separate actions: stopping one leaves the other running.
    view->blade->stopAllActions();
    // Both stood at 255 when the blade's action was stopped, so six more frames take the glow
    // alone down to 180.
    frames(6);
    EXPECT_EQ(view->blade->getOpacity(), 255);
    EXPECT_EQ(view->lightBackground->getOpacity(), 180);
}

TEST_F(SaberView, FlickerSurvivesShowingChangesAndPowerCycles) {
    makeView(returnVisitProfile(0, 3));
    showFirst();
    // Setting the flag changes nothing on screen by itself; updateOnOff() brings the view into
    // line with it.
    profile->swordOpened = true;
    view->updateOnOff();
    view->setSword(lightSaber(5));
    // A change with the saber on takes 24 frames, 0.4 s: 0.2 s with the blade retracted, then 0.2
    // s of cross-fade.
    frames(24);
    profile->swordOpened = false;
    view->updateOnOff();
    // Exactly one action means that hiding, retinting and showing neither stopped the flicker nor
    // started a second one on top.
    EXPECT_EQ(view->blade->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(view->lightBackground->getNumberOfRunningActions(), 1u);
}

// --- Name label ----------------------------------------------------------------------------------

struct LabelCase {
    int screenWidth;
    // The label stands at four fifths of the visible width: 1080x1920 is 270 units wide and gives
    // 0.8 * 270 = 216.
    float expectedX;
};

class SaberViewLabel : public testsupport::SaberViewTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(SaberViewLabel, IsPlacedOnlyOnceASaberIsShown) {
    makeView(returnVisitProfile(0, 3), GetParam().screenWidth, 1920);
    view->placeNameLabel(); // no saber yet: nothing moves
    EXPECT_EQ(view->nameLabel->getString(), "0");
    EXPECT_EQ(view->nameLabel->getPosition(), engine::Vec2(0.f, 0.f));

    // No frames run after this call, so text and position must be set by the call itself and not
    // at the end of the showing.
    view->activateFirst(profile->getCurrentProduct());
    EXPECT_EQ(view->nameLabel->getString(), "luke skywalker");
    EXPECT_EQ(view->nameLabel->getPosition(), engine::Vec2(GetParam().expectedX, 185.f));
}

// The visible widths are 270, 360 and 300, so the expected positions are 216, 288 and 240.
INSTANTIATE_TEST_SUITE_P(Canvases, SaberViewLabel,
                         ::testing::Values(LabelCase{1080, 216.f}, LabelCase{1440, 288.f},
                                           LabelCase{1200, 240.f}));

// --- First showing -------------------------------------------------------------------------------

TEST_F(SaberView, FirstShowingSwapsInTheHiltAtExactlyTwoTenthsOfASecond) {
    makeView(returnVisitProfile(0, 3));
    // Holds a reference of its own, because the view drops the placeholder at the end of the
    // showing and the test still asks for its parent afterwards.
    engine::RefPtr<engine::Sprite> placeholder(view->hilt);

    view->activateFirst(profile->getCurrentProduct());
    EXPECT_EQ(timeline(), (Lines{"0.000 device AnalyticsAddDesignEvent Gamestart:(luke skywalker)"}));
    // Set at once and kept until the new hilt is in place; while it is set, further requests are
    // ignored.
    EXPECT_TRUE(profile->inTransition);
    EXPECT_EQ(view->product, lightSaber(3));
    EXPECT_EQ(view->coverSide, 0);
    EXPECT_FALSE(view->blade->isVisible());
    EXPECT_FALSE(view->lightBackground->isVisible());
    EXPECT_FALSE(view->saberCover->isVisible());
    EXPECT_FALSE(view->sideLasers->isVisible());

    engine::Sprite* incoming = view->nextHilt;
    ASSERT_NE(incoming, nullptr);
    EXPECT_EQ(incoming->getParent(), view);
    EXPECT_EQ(incoming->getLocalZOrder(), 2);
    // The first hilt appears at full opacity straight away. In a later change the incoming hilt
    // starts at 0 and fades in.
    EXPECT_EQ(incoming->getOpacity(), 255);
    EXPECT_EQ(incoming->getAnchorPoint(), engine::Vec2(0.5f, 0.f));
    EXPECT_EQ(incoming->getPosition(), engine::Vec2(135.f, 0.f));
    EXPECT_TRUE(endsWith(texturePath(incoming), "/sabers/luke_skywalker.png")) << texturePath(incoming);

    // Eleven frames reach 0.183 s, just short of the step; the twelfth lands on 0.200 s.
    frames(11);
    EXPECT_TRUE(profile->inTransition);
    EXPECT_EQ(view->nextHilt, incoming);
    EXPECT_EQ(placeholder->getParent(), view);

    frames(1);
    EXPECT_EQ(now(), "0.200");
    EXPECT_FALSE(profile->inTransition);
    EXPECT_EQ(view->hilt, incoming);
    EXPECT_EQ(view->nextHilt, nullptr);
    // The placeholder leaves the tree in the same frame in which the incoming sprite becomes the
    // current hilt.
    EXPECT_EQ(placeholder->getParent(), nullptr);
    EXPECT_EQ(view->blade->getSpriteFrame(), frameNamed("laser-green"));
    EXPECT_EQ(view->lightBackground->getColor(), (engine::Color3B{113, 148, 176}));
    // Off: the blade waits hidden for the next ignition, and nothing sounds.
    EXPECT_FALSE(view->blade->isVisible());
    EXPECT_FALSE(view->lightBackground->isVisible());
    EXPECT_EQ(timeline().size(), 1u);
}

TEST_F(SaberView, FirstShowingWithTheSaberOnIgnitesAtTwoTenthsWithoutAnEvent) {
    makeView(returnVisitProfile(1, 0));
    // Has to be set before the showing ends, since the last step looks at it to decide whether the
    // blade ignites.
    profile->swordOpened = true; // entering the game after the quiz
    view->activateFirst(profile->getCurrentProduct());
    frames(11);
    EXPECT_EQ(timeline(), (Lines{"0.000 device AnalyticsAddDesignEvent Gamestart:(kylo ren)"}));
    EXPECT_FALSE(view->blade->isVisible());
    frames(1);
    // Everything happens in one frame and in this order: start sound, music volume, music, torch,
    // vibration. The design event from time zero stays the only one.
    EXPECT_EQ(timeline(), (Lines{"0.000 device AnalyticsAddDesignEvent Gamestart:(kylo ren)",
                                 "0.200 effect start_kyle.mp3", "0.200 music-volume 1",
                                 "0.200 music background_kyle.mp3 loop", "0.200 device SetFlashLightOn true",
                                 "0.200 device Vibrate"}));
    EXPECT_TRUE(view->blade->isVisible());
    EXPECT_TRUE(view->lightBackground->isVisible());
    EXPECT_FALSE(profile->inTransition);
}

TEST_F(SaberView, DesignEventNamesTheProfilesCurrentSaber) {
    makeView(returnVisitProfile(0, 3));
    // The argument and the profile disagree on purpose: the profile's current saber is number 3.
    // The event takes its name from the profile, the label from the argument.
    view->activateFirst(lightSaber(5));
    EXPECT_EQ(untimedTimeline(), (Lines{"device AnalyticsAddDesignEvent Gamestart:(luke skywalker)"}));
    EXPECT_EQ(view->nameLabel->getString(), "kit fisto");
}

// --- Requests during a change ----------------------------------------------------------------------

TEST_F(SaberView, RequestsDuringAFirstShowingAreIgnored) {
    makeView(returnVisitProfile(0, 3));
    view->activateFirst(profile->getCurrentProduct());
    view->activateFirst(lightSaber(5));
    // Both kinds of request are tried, because activateFirst() and setSword() must each respect a
    // change in progress.
    view->setSword(lightSaber(6));
    EXPECT_EQ(untimedTimeline(), (Lines{"device AnalyticsAddDesignEvent Gamestart:(luke skywalker)"}));
    EXPECT_EQ(view->product, lightSaber(3));
    frames(12);
    EXPECT_EQ(view->nameLabel->getString(), "luke skywalker");
    EXPECT_TRUE(endsWith(texturePath(view->hilt), "/sabers/luke_skywalker.png"));
    // Six lasting parts and one hilt. A second incoming sprite, or a placeholder left behind,
    // would make eight.
    EXPECT_EQ(view->getChildrenCount(), 7u);
}

TEST_F(SaberView, RequestsDuringASaberChangeAreIgnored) {
    makeView(returnVisitProfile(0, 3));
    showFirst();
    trace.clear();
    view->setSword(lightSaber(5));
    view->setSword(lightSaber(6));
    view->activateFirst(lightSaber(7));
    // A single click shows that the ignored requests fall silent as well as leaving the product
    // alone.
    EXPECT_EQ(untimedTimeline(), (Lines{"effect switch.mp3"}));
    EXPECT_EQ(view->product, lightSaber(5));
    frames(12);
    EXPECT_EQ(view->nameLabel->getString(), "kit fisto");
    EXPECT_TRUE(endsWith(texturePath(view->hilt), "/sabers/kit_fisto.png"));
    // Ignored requests are dropped, not queued: after the change has ended, no further click has
    // been played.
    EXPECT_EQ(untimedTimeline(), (Lines{"effect switch.mp3"}));

    // Once the change is over, the next request is heard.
    view->setSword(lightSaber(6));
    EXPECT_EQ(view->product, lightSaber(6));
}

// --- Saber changes ---------------------------------------------------------------------------------

TEST_F(SaberView, ChangeWhileOffCrossFadesTheHiltsAndKeepsTheBladeHidden) {
    makeView(returnVisitProfile(0, 3));
    showFirst();
    engine::RefPtr<engine::Sprite> oldHilt(view->hilt);
    trace.clear();

    view->setSword(lightSaber(6)); // mace windu, violet
    // The stamp is 0.200 because the first showing has already used twelve frames.
    EXPECT_EQ(timeline(), (Lines{"0.200 effect switch.mp3"}));
    // The second step runs in the same call.
    engine::Sprite* incoming = view->nextHilt;
    ASSERT_NE(incoming, nullptr);
    EXPECT_EQ(incoming->getOpacity(), 0);
    EXPECT_EQ(incoming->getLocalZOrder(), 2);
    EXPECT_EQ(incoming->getAnchorPoint(), engine::Vec2(0.5f, 0.f));
    EXPECT_EQ(incoming->getPosition(), oldHilt->getPosition());
    EXPECT_TRUE(endsWith(texturePath(incoming), "/sabers/mace_windu.png"));
    EXPECT_EQ(view->nameLabel->getString(), "mace windu");
    // The label changes its text and is placed again as soon as the cross-fade begins, before the
    // new hilt can be seen.
    EXPECT_EQ(view->nameLabel->getPosition(), engine::Vec2(216.f, 185.f));
    EXPECT_EQ(oldHilt->getOpacity(), 255);

    frames(6); // halfway through the cross-fade
    // Half of 255 is 127.5, so each fade may round either way; the tolerance of 1 allows for that.
    EXPECT_NEAR(oldHilt->getOpacity(), 127, 1);
    EXPECT_NEAR(incoming->getOpacity(), 128, 1);

    frames(5);
    EXPECT_TRUE(profile->inTransition);
    EXPECT_EQ(oldHilt->getParent(), view);
    // The blade keeps the old colour until the hilts have finished changing, then takes frame and
    // tint in one step.
    EXPECT_EQ(view->blade->getSpriteFrame(), frameNamed("laser-green"));

    frames(1);
    EXPECT_EQ(now(), "0.400");
    EXPECT_FALSE(profile->inTransition);
    EXPECT_EQ(oldHilt->getParent(), nullptr);
    EXPECT_EQ(view->hilt, incoming);
    EXPECT_EQ(incoming->getOpacity(), 255);
    EXPECT_EQ(view->nextHilt, nullptr);
    EXPECT_EQ(view->blade->getSpriteFrame(), frameNamed("laser-violet"));
    EXPECT_EQ(view->lightBackground->getColor(), (engine::Color3B{203, 5, 255}));
    EXPECT_FALSE(view->blade->isVisible());
    EXPECT_FALSE(view->lightBackground->isVisible());
    EXPECT_EQ(timeline(), (Lines{"0.200 effect switch.mp3"}));
}

TEST_F(SaberView, ChangeWhileOnRetractsThenCrossFadesThenIgnites) {
    makeView(returnVisitProfile(0, 3));
    showFirst();
    profile->swordOpened = true;
    view->updateOnOff();
    trace.clear();

    view->setSword(lightSaber(5));
    // Running effects are stopped before the end sound starts; the other way round, the stop would
    // cut the end sound off.
    EXPECT_EQ(timeline(), (Lines{"0.200 effects-stop", "0.200 effect end.mp3", "0.200 music-stop",
                                 "0.200 device SetFlashLightOn false"}));
    EXPECT_FALSE(view->blade->isVisible());
    EXPECT_FALSE(view->lightBackground->isVisible());
    // With the saber on, the incoming hilt is not created yet. The cross-fade waits until the 0.2
    // s of retraction are over.
    EXPECT_EQ(view->nextHilt, nullptr);

    frames(11);
    EXPECT_EQ(view->nextHilt, nullptr);
    EXPECT_EQ(view->nameLabel->getString(), "luke skywalker");
    EXPECT_EQ(timeline().size(), 4u);

    frames(1); // 0.2 s: the hilts start to cross-fade
    EXPECT_EQ(now(), "0.400");
    ASSERT_NE(view->nextHilt, nullptr);
    EXPECT_EQ(view->nextHilt->getOpacity(), 0);
    EXPECT_EQ(view->nameLabel->getString(), "kit fisto");
    EXPECT_TRUE(profile->inTransition);
    // The second step adds no sound: the switch click belongs to changes made with the saber off.
    EXPECT_EQ(timeline().size(), 4u);

    frames(11);
    EXPECT_TRUE(profile->inTransition);
    EXPECT_FALSE(view->blade->isVisible());
    EXPECT_EQ(timeline().size(), 4u);

    frames(1); // 0.4 s: the new saber ignites, with no power event
    // timelineNow() gives just the entries of the current moment, so the four retraction lines
    // stamped 0.200 are not in this list.
    EXPECT_EQ(timelineNow(),
              (Lines{"0.600 effect start.mp3", "0.600 music-volume 1", "0.600 music background.mp3 loop",
                     "0.600 device SetFlashLightOn true", "0.600 device Vibrate"}));
    EXPECT_FALSE(profile->inTransition);
    EXPECT_TRUE(view->blade->isVisible());
    EXPECT_TRUE(view->lightBackground->isVisible());
    // Both sabers use the green blade, so the frame is the same before and after this change.
    EXPECT_EQ(view->blade->getSpriteFrame(), frameNamed("laser-green"));
}

struct EndSoundCase {
    // Both indices count within the dark side, where 0 is kylo ren, the one saber in these cases
    // with sounds of its own.
    int fromIndex;
    int toIndex;
    std::string endEffect;
    std::string startEffect;
    std::string music;
};

class SaberViewEndSound : public testsupport::SaberViewTest,
                          public ::testing::WithParamInterface<EndSoundCase> {};

// The saber going out decides the end sound; the one coming in decides the rest.
TEST_P(SaberViewEndSound, IsChosenByTheSaberThatWasOn) {
    const auto& c = GetParam();
    makeView(returnVisitProfile(1, c.fromIndex));
    showFirst();
    profile->swordOpened = true;
    view->updateOnOff();
    trace.clear();
    view->setSword(darkSaber(c.toIndex));
    // The full 0.4 s, so that the end sound of the old saber and the start sound of the new one
    // are both in the list.
    frames(24);
    EXPECT_EQ(untimedTimeline(),
              (Lines{"effects-stop", "effect " + c.endEffect, "music-stop", "device SetFlashLightOn false",
                     "effect " + c.startEffect, "music-volume 1", "music " + c.music + " loop",
                     "device SetFlashLightOn true", "device Vibrate"}));
}

// The cases leave the special saber, arrive at it, and avoid it altogether, so a mix-up of old and
// new shows in at least one sound.
INSTANTIATE_TEST_SUITE_P(Sabers, SaberViewEndSound,
                         ::testing::Values(EndSoundCase{0, 1, "end_kyle.mp3", "start.mp3", "background.mp3"},
                                           EndSoundCase{1, 0, "end.mp3", "start_kyle.mp3",
                                                        "background_kyle.mp3"},
                                           EndSoundCase{2, 3, "end.mp3", "start.mp3", "background.mp3"}));

TEST_F(SaberView, ChangeWithSoundOffStillSwitchesTheTorch) {
    makeView(returnVisitProfile(0, 3, /*soundOn=*/false));
    // Half volume serves as a marker: an ignition that touched the audio would set it to 1, and
    // the last check would notice.
    engine::AudioEngine::getInstance()->setBackgroundMusicVolume(0.5f);
    showFirst();
    trace.clear();
    audioCalls->clear();
    view->setSword(lightSaber(4)); // off: no click
    frames(12);
    // With the saber and the sound both off, a change leaves no entry at all, since its click is
    // all it would have logged.
    EXPECT_EQ(untimedTimeline(), Lines{});

    profile->swordOpened = true;
    view->updateOnOff();
    trace.clear();
    view->setSword(lightSaber(5)); // on
    // The stamp is 0.400: 0.2 s for the first showing and 0.2 s for the change before it.
    // Switching on took no time.
    EXPECT_EQ(timelineNow(), (Lines{"0.400 device SetFlashLightOn false"}));
    frames(24);
    EXPECT_EQ(untimedTimeline(),
              (Lines{"device SetFlashLightOn false", "device SetFlashLightOn true", "device Vibrate"}));
    EXPECT_TRUE(audioCalls->empty());
    EXPECT_EQ(engine::AudioEngine::getInstance()->getBackgroundMusicVolume(), 0.5f);
}

// --- Covers, blade frames and tints ----------------------------------------------------------------

struct CoverCase {
    int side;
    int index;
    std::string name;
    std::string coverFrame; // empty: no cover
    // The hilt has z-order 2 and the cover 4, so 3 puts the blade between them and 1 puts it
    // behind the hilt.
    int bladeZ;
};

class SaberViewCover : public testsupport::SaberViewTest, public ::testing::WithParamInterface<CoverCase> {};

TEST_P(SaberViewCover, FollowsTheSabersName) {
    const auto& c = GetParam();
    makeView(returnVisitProfile(c.side, c.index));
    showFirst();
    // Makes sure that side and index still lead to the intended saber before anything about its
    // cover is judged.
    ASSERT_EQ(view->product->name, c.name);
    EXPECT_EQ(view->saberCover->isVisible(), !c.coverFrame.empty());
    if (!c.coverFrame.empty()) {
        ASSERT_NE(frameNamed(c.coverFrame), nullptr);
        EXPECT_EQ(view->saberCover->getSpriteFrame(), frameNamed(c.coverFrame));
    }
    EXPECT_EQ(view->blade->getLocalZOrder(), c.bladeZ);
    // A covered blade is drawn over the hilt and under the cover; otherwise the hilt hides its foot.
    if (c.bladeZ == 3) {
        // Checks the resulting order among the children as well, since a changed z-order matters
        // only once they have been sorted by it.
        EXPECT_GT(drawIndex(view, view->blade), drawIndex(view, view->hilt));
        EXPECT_LT(drawIndex(view, view->blade), drawIndex(view, view->saberCover));
    } else {
        EXPECT_LT(drawIndex(view, view->blade), drawIndex(view, view->hilt));
    }
}

// Two differently named sabers share one cover, and kylo ren and count dooku show that being on
// the dark side is not enough to have one.
INSTANTIATE_TEST_SUITE_P(Sabers, SaberViewCover,
                         ::testing::Values(CoverCase{1, 2, "darth vader", "vader_cover", 3},
                                           CoverCase{1, 5, "darth gayder", "vader_cover", 3},
                                           CoverCase{1, 4, "darth nihilus", "darth_nihilus_cover", 3},
                                           CoverCase{1, 0, "kylo ren", "", 1},
                                           CoverCase{1, 3, "count dooku", "", 1},
                                           CoverCase{0, 3, "luke skywalker", "", 1}));

TEST_F(SaberView, CoverGoesAwayWhenTheChangeEnds) {
    makeView(returnVisitProfile(1, 2)); // darth vader
    showFirst();
    view->setSword(darkSaber(3));
    // The old cover disappears as soon as the change starts, but the blade, hidden by now, keeps
    // its raised z-order until the change ends.
    EXPECT_FALSE(view->saberCover->isVisible());
    EXPECT_EQ(view->blade->getLocalZOrder(), 3);
    frames(12);
    EXPECT_FALSE(view->saberCover->isVisible());
    EXPECT_EQ(view->blade->getLocalZOrder(), 1);

    view->setSword(darkSaber(4)); // darth nihilus: its cover shows with the new blade
    // One frame before the end the new cover must still be hidden, because it would otherwise lie
    // over a hilt that is still fading in.
    frames(11);
    EXPECT_FALSE(view->saberCover->isVisible());
    frames(1);
    EXPECT_TRUE(view->saberCover->isVisible());
    EXPECT_EQ(view->saberCover->getSpriteFrame(), frameNamed("darth_nihilus_cover"));
    EXPECT_EQ(view->blade->getLocalZOrder(), 3);
}

struct LookCase {
    int side;
    int index;
    // File name of the hilt image without its ending. It need not match the name shown: saber 5 of
    // the dark side is called darth gayder but uses gay_vader.
    std::string imageKey;
    std::string bladeFrame;
    engine::Color3B glow;
};

class SaberViewLook : public testsupport::SaberViewTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(SaberViewLook, BladeFrameTintAndHiltComeFromTheCatalogue) {
    const auto& c = GetParam();
    makeView(returnVisitProfile(c.side, c.index));
    showFirst();
    ASSERT_NE(frameNamed(c.bladeFrame), nullptr);
    EXPECT_EQ(view->blade->getSpriteFrame(), frameNamed(c.bladeFrame));
    EXPECT_EQ(view->lightBackground->getColor(), c.glow);
    EXPECT_TRUE(endsWith(texturePath(view->hilt), "/sabers/" + c.imageKey + ".png"))
        << texturePath(view->hilt);
}

// Blade frame and glow vary separately: blue and green blades share one tint, as do the red one
// and laser-gay, while violet has its own.
INSTANTIATE_TEST_SUITE_P(Sabers, SaberViewLook,
                         ::testing::Values(LookCase{0, 0, "anakin_skywalker", "laser-blue", {113, 148, 176}},
                                           LookCase{0, 2, "qui_gon_2", "laser-green", {113, 148, 176}},
                                           LookCase{0, 7, "qui_gon", "laser-green", {113, 148, 176}},
                                           LookCase{0, 6, "mace_windu", "laser-violet", {203, 5, 255}},
                                           LookCase{1, 1, "darth_maul", "laser-red", {223, 52, 106}},
                                           LookCase{1, 5, "gay_vader", "laser-gay", {223, 52, 106}}));

// --- Screen cover -----------------------------------------------------------------------------------

namespace {

/// The uniform scale that spans the cover over the 270-wide canvas.
float coverScale() {
    // The cover frame must already be loaded, so this is called after the view has been made.
    return 270.f / frameNamed("cover")->getOriginalSize().width;
}

void expectLightLayout(engine::Sprite* cover) {
    EXPECT_FLOAT_EQ(cover->getScaleX(), coverScale());
    EXPECT_FLOAT_EQ(cover->getScaleY(), coverScale());
    EXPECT_EQ(cover->getPosition(), engine::Vec2(0.f, 0.f));
    EXPECT_FLOAT_EQ(cover->getBoundingBox().getMinY(), 0.f);
}

void expectDarkLayout(engine::Sprite* cover) {
    EXPECT_FLOAT_EQ(cover->getScaleX(), -coverScale());
    EXPECT_FLOAT_EQ(cover->getScaleY(), -coverScale());
    // With both scales negative the image extends left and down from its anchor. Placed at the top
    // right corner (270, 480), it therefore covers x from 270 - 270 = 0 to 270.
    EXPECT_EQ(cover->getPosition(), engine::Vec2(270.f, 480.f));
    // Turned half a turn, it still spans the width, now along the top edge.
    EXPECT_FLOAT_EQ(cover->getBoundingBox().getMinX(), 0.f);
    EXPECT_FLOAT_EQ(cover->getBoundingBox().getMaxX(), 270.f);
    EXPECT_FLOAT_EQ(cover->getBoundingBox().getMaxY(), 480.f);
}

} // namespace

TEST_F(SaberView, ScreenCoverLiesAlongTheEdgeOfTheSide) {
    makeView(returnVisitProfile(0, 0));
    showFirst();
    expectLightLayout(view->screenCover);
    // The cover already lies where the light side wants it, so the first showing starts no fade.
    EXPECT_EQ(view->screenCover->getNumberOfRunningActions(), 0u);
}

TEST_F(SaberView, ScreenCoverOfTheDarkSideIsTurnedAlongTheTop) {
    makeView(returnVisitProfile(1, 0));
    view->activateFirst(profile->getCurrentProduct());
    // No frames have run yet: the first showing puts the cover in place within the call, without
    // the fade of a later side switch.
    expectDarkLayout(view->screenCover);
    EXPECT_EQ(view->coverSide, 1);
}

TEST_F(SaberView, SideSwitchWhileOnFadesTheCoverOutJumpsAndFadesIn) {
    makeView(returnVisitProfile(0, 3));
    showFirst();
    profile->swordOpened = true;
    view->updateOnOff();
    engine::Sprite* cover = view->screenCover;

    // Side and index are both set before getCurrentProduct() is read, because the two together
    // pick the saber.
    profile->setSide(1);
    profile->setIndexSword(0);
    view->setSword(profile->getCurrentProduct());
    EXPECT_EQ(cover->getOpacity(), 255);
    frames(3);
    EXPECT_GT(cover->getOpacity(), 0);
    EXPECT_LT(cover->getOpacity(), 255);
    frames(3); // 0.1 s: faded out
    // The fade-out ends at 0.1 s, but the cover stays put until the retraction is over at 0.2 s,
    // so the jump cannot be seen.
    EXPECT_EQ(cover->getOpacity(), 0);
    frames(5);
    EXPECT_EQ(cover->getOpacity(), 0);
    expectLightLayout(cover);
    EXPECT_EQ(view->coverSide, 0);

    frames(1); // 0.2 s: jumps to the top, still transparent
    expectDarkLayout(cover);
    EXPECT_EQ(cover->getOpacity(), 0);
    // coverSide records where the cover lies, not what the profile says, so it changes with the
    // jump and not with the request.
    EXPECT_EQ(view->coverSide, 1);
    frames(3);
    EXPECT_GT(cover->getOpacity(), 0);
    EXPECT_LT(cover->getOpacity(), 255);
    frames(3); // 0.3 s: faded in
    EXPECT_EQ(cover->getOpacity(), 255);
    expectDarkLayout(cover);
}

TEST_F(SaberView, SideSwitchWhileOffMovesTheCoverAtOnce) {
    makeView(returnVisitProfile(1, 2));
    showFirst();
    engine::Sprite* cover = view->screenCover;
    expectDarkLayout(cover);

    profile->setSide(0);
    profile->setIndexSword(0);
    view->setSword(profile->getCurrentProduct());
    // Fade-out and fade-in start in the same step; the cover is already at the bottom.
    EXPECT_EQ(cover->getNumberOfRunningActions(), 2u);
    expectLightLayout(cover);
    EXPECT_EQ(view->coverSide, 0);
    frames(6);
    EXPECT_EQ(cover->getNumberOfRunningActions(), 0u);
    // After 0.1 s both fades have ended, and the cover must be left opaque whichever of them wrote
    // the opacity last.
    EXPECT_EQ(cover->getOpacity(), 255);
    expectLightLayout(cover);
}

TEST_F(SaberView, ChangeWithinASideLeavesTheCoverAlone) {
    makeView(returnVisitProfile(1, 0));
    showFirst();
    view->setSword(darkSaber(1));
    // Old and new saber are both dark, so coverSide already matches and neither a fade nor a move
    // is started.
    EXPECT_EQ(view->screenCover->getNumberOfRunningActions(), 0u);
    frames(12);
    expectDarkLayout(view->screenCover);
    EXPECT_EQ(view->screenCover->getOpacity(), 255);
}
