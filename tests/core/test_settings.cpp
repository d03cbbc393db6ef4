/*
 * Checks the settings panel on a test canvas: its layout, the slide that opens and closes it, and
 * what its toggles store and apply. Each test starts with openSettings, which sets up the canvas,
 * fetches the profile singleton and puts a panel in the scene. A test then drives the panel with
 * activate, taps and counted frames, and reads node state and the recorded trace of sound, store
 * and device calls. The slide takes 12 frames, or 0.2 s, so tests that tap first let it finish,
 * and many clear the trace to drop what opening recorded.
 */
#include "PanelSupport.h"

#include "data/DataProfile.h"
#include "settings/SceneSettings.h"

#include <engine/core/KeyValueStore.h>
#include <engine/scene/DrawNode.h>
#include <engine/scene/Label.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::PanelTest;

class SettingsTest : public PanelTest {
protected:
    // Returns void because ASSERT_NE can only be used in a function that does; the profile and
    // panel are handed over through the members instead.
    void openSettings(int pixelsWide = 1080, int pixelsHigh = 1920) {
        startCanvas(pixelsWide, pixelsHigh);
        profile = DataProfile::Instance();
        panel = SceneSettings::create();
        ASSERT_NE(panel, nullptr);
        scene->addChild(panel, 10);
    }

    /// Labels of the panel, in the order they were added.
    std::vector<engine::Label*> labels() const {
        std::vector<engine::Label*> out;
        // Looks at direct children only, so anything inside the menu of buttons is not searched.
        for (engine::Node* child : panel->getChildren())
            if (auto* label = dynamic_cast<engine::Label*>(child)) out.push_back(label);
        return out;
    }

    /// Audio lines of the trace: volumes, music starts and stops.
    std::vector<std::string> audio() const {
        std::vector<std::string> out;
        // The "music" prefix covers music-volume, music-stop and the track lines alike. Sound
        // effects begin with "effect " and so stay out. Trace order is kept, so comparisons also
        // check the sequence.
        for (const auto& line : trace.untimed())
            if (line.starts_with("effects-volume") || line.starts_with("music")) out.push_back(line);
        return out;
    }

    // Uses the node's own position as the tap point, which is right only while its parents sit at
    // the origin. Call it when the panel is at rest at (0, 0); during a slide the point must be
    // converted to world space first.
    void tapNode(const engine::Node* node) {
        const engine::Vec2 p = node->getPosition();
        tap(p.x, p.y);
    }

    /// The catalogue index of the dark saber with that name.
    int darkIndexOf(const std::string& name) const {
        for (std::size_t i = 0; i < profile->darkProducts.size(); ++i)
            if (profile->darkProducts[i]->name == name) return int(i);
        // A missing name fails the test without stopping it; index 0 merely lets the caller carry
        // on.
        ADD_FAILURE() << "no dark saber named " << name;
        return 0;
    }

    // Both are null until openSettings runs, and the fixture deletes neither.
    DataProfile* profile = nullptr;
    SceneSettings* panel = nullptr;
};

// --- Layout -----------------------------------------------------------------------------------------

struct LayoutCase {
    // Canvas size in pixels; the floats below are the expected positions in scene units.
    int pixelsWide, pixelsHigh;
    float width, labelX, toggleX, closeX;
};

// GoogleTest finds this by argument lookup and uses it to describe the case in failure messages,
// instead of dumping its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.pixelsWide << "x" << c.pixelsHigh;
}

// The base fixture is already a test class, so only the parameter interface is mixed in; that is
// what supplies GetParam.
class SettingsLayoutTest : public SettingsTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(SettingsLayoutTest, RowsAndButtonsFollowTheVisibleWidth) {
    const LayoutCase c = GetParam();
    openSettings(c.pixelsWide, c.pixelsHigh);

    // Backdrop first, over the whole visible area.
    ASSERT_FALSE(panel->getChildren().empty());
    auto* backdrop = dynamic_cast<engine::DrawNode*>(panel->getChildren()[0]);
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->getLocalZOrder(), 0);
    // Fatal on purpose: the next line indexes the list.
    ASSERT_EQ(backdrop->getRects().size(), 1u);
    const auto& rect = backdrop->getRects()[0];
    EXPECT_EQ(rect.rect, engine::Rect(0.f, 0.f, c.width, 480.f));
    EXPECT_EQ(rect.color, (engine::Color4F{0.f, 0.f, 0.f, 0.9f}));

    const auto all = labels();
    // Guards the indexing below: entry 0 is the title and entries 1 to 3 are the rows.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0]->getString(), "settings");
    EXPECT_EQ(all[0]->getPosition(), engine::Vec2(c.width / 2.f, 440.f));
    EXPECT_EQ(all[0]->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    EXPECT_EQ(all[0]->getLocalZOrder(), 1);
    // The three arrays run in parallel: index i describes one row's text, height and toggle, and
    // its label is all[i + 1].
    const char* texts[] = {"sound", "vibration", "flash light"};
    const float ys[] = {373.f, 315.f, 258.f};
    ButtonCheckBox* toggles[] = {panel->soundCheck, panel->vibrationCheck, panel->flashCheck};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(texts[i]);
        engine::Label* label = all[std::size_t(i) + 1];
        EXPECT_EQ(label->getString(), texts[i]);
        EXPECT_EQ(label->getPosition(), engine::Vec2(c.labelX, ys[i]));
        EXPECT_EQ(label->getAnchorPoint(), engine::Vec2(0.f, 0.5f));
        EXPECT_EQ(label->getLocalZOrder(), 1);
        EXPECT_EQ(toggles[i]->getPosition(), engine::Vec2(c.toggleX, ys[i]));
        EXPECT_EQ(toggles[i]->onFrame, "check-on");
        EXPECT_EQ(toggles[i]->offFrame, "check-off");
    }
    EXPECT_EQ(panel->closeButton->getPosition(), engine::Vec2(c.closeX, 460.f));
    EXPECT_TRUE(shows(panel->closeButton->image, "button-close"));

    // One menu of the four buttons, in row order, close last.
    engine::Node* menu = panel->soundCheck->getParent();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getParent(), panel);
    EXPECT_EQ(menu->getLocalZOrder(), 1);
    EXPECT_EQ(menu->getPosition(), engine::Vec2(0.f, 0.f));
    // Comparing the whole child list proves that all four buttons share the menu found through the
    // first one, in this order and with nothing else beside them.
    const std::vector<engine::Node*> expected{panel->soundCheck, panel->vibrationCheck, panel->flashCheck,
                                              panel->closeButton};
    EXPECT_EQ(menu->getChildren(), expected);

    EXPECT_EQ(panel->profile, DataProfile::Instance());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->getPosition(), engine::Vec2(0.f, 0.f));
}

// Both canvases are 1920 pixels high and 480 units tall, so a unit is 4 pixels: 1080 / 4 = 270 and
// 1440 / 4 = 360 wide. The x positions are shares of that width: labels 2/15 (36, 48), toggles 5/6
// (225, 300), close 25/27 (250, about 333.3).
INSTANTIATE_TEST_SUITE_P(Canvases, SettingsLayoutTest,
                         ::testing::Values(LayoutCase{1080, 1920, 270.f, 36.f, 225.f, 250.f},
                                           LayoutCase{1440, 1920, 360.f, 48.f, 300.f,
                                                      float(360.0 * 25.0 / 27.0)}));

// --- Showing and hiding --------------------------------------------------------------------------------

TEST_F(SettingsTest, ActivateShowsTheStoredOptionsAndSlidesUp) {
    openSettings();
    profile->setSound(true);
    profile->setVibration(false);
    profile->setLight(true);
    // Hidden first, so that the visibility check below can only pass if activate shows the panel.
    panel->setVisible(false);
    trace.clear();

    panel->activate();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(effects(), std::vector<std::string>{"effect random3.mp3"});
    EXPECT_TRUE(shows(panel->soundCheck->image, "check-on"));
    EXPECT_TRUE(shows(panel->vibrationCheck->image, "check-off"));
    EXPECT_TRUE(shows(panel->flashCheck->image, "check-on"));
    // No frame has run yet: activate itself drops the panel one full height, 480 units, below its
    // place and refreshes the toggle images.
    EXPECT_EQ(panel->getPosition(), engine::Vec2(0.f, -480.f));
    // Eleven of the twelve frames leave the panel strictly between its two ends; the twelfth lands
    // it exactly.
    frames(11);
    EXPECT_LT(panel->getPositionY(), 0.f);
    EXPECT_GT(panel->getPositionY(), -480.f);
    frames(1);
    EXPECT_EQ(panel->getPosition(), engine::Vec2(0.f, 0.f));
}

TEST_F(SettingsTest, ActivateOnAShownPanelRestartsTheSlide) {
    openSettings();
    panel->activate();
    frames(30);
    ASSERT_EQ(panel->getPosition(), engine::Vec2(0.f, 0.f));
    panel->activate();
    EXPECT_EQ(panel->getPosition(), engine::Vec2(0.f, -480.f));
    frames(12);
    EXPECT_EQ(panel->getPosition(), engine::Vec2(0.f, 0.f));
    // One effect per activate, the repeated one included; the trace is not cleared between them.
    EXPECT_EQ(effects().size(), 2u);
}

TEST_F(SettingsTest, CloseSlidesDownSilentlyAndHides) {
    openSettings();
    panel->activate();
    frames(12);
    // Drops the sound that activate made, so the empty effects list at the end speaks for closing
    // alone.
    trace.clear();
    tapNode(panel->closeButton);
    frames(11);
    // Still visible one frame before the end: hiding comes after the slide, not at the tap.
    EXPECT_TRUE(panel->isVisible());
    EXPECT_LT(panel->getPositionY(), 0.f);
    EXPECT_GT(panel->getPositionY(), -480.f);
    frames(1);
    EXPECT_EQ(panel->getPosition(), engine::Vec2(0.f, -480.f));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(effects().empty());

    // Reopened, it comes back up and shows again.
    panel->activate();
    frames(12);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->getPosition(), engine::Vec2(0.f, 0.f));
}

TEST_F(SettingsTest, ASecondCloseTapDuringTheSlideDownKeepsItsEnd) {
    openSettings();
    profile->lightOn = false; // so that each tap on close reaches the torch, which shows it arrived
    panel->activate();
    frames(12);
    tapNode(panel->closeButton);
    ASSERT_EQ(deviceCalls(), (std::vector<std::string>{"SetFlashLightOn false"}));
    frames(6);
    // Halfway down, the close button is still under the finger where the panel now is.
    const engine::Vec2 close =
        panel->closeButton->getParent()->convertToWorldSpace(panel->closeButton->getPosition());
    // Six of twelve frames at an even speed move the panel half of 480, so the button is at 460 -
    // 240 = 220.
    ASSERT_EQ(close.y, 460.f - 240.f);
    tap(close.x, close.y);
    ASSERT_EQ(deviceCalls().size(), 2u) << "the second tap reached the close button";
    // Six frames finish the first slide. Had the second tap started a new one, the panel would
    // still be on its way and visible here.
    frames(6);
    EXPECT_EQ(panel->getPosition(), engine::Vec2(0.f, -480.f));
    EXPECT_FALSE(panel->isVisible()) << "hidden when the first slide ends, 0.2 s after the first tap";
}

TEST_F(SettingsTest, ActivateDuringTheSlideDownEndsShown) {
    openSettings();
    panel->activate();
    frames(12);
    panel->hide();
    frames(6);
    panel->activate();
    // Long enough for both the 6 frames left of the old slide and the 12 of the new one, so a hide
    // left over from the first would have fired by now.
    frames(30);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->getPosition(), engine::Vec2(0.f, 0.f));
}

// --- Toggles ---------------------------------------------------------------------------------------------

struct SoundCase {
    const char* name;
    bool soundBefore;
    // Goes into the profile's swordOpened, and decides whether switching sound on also starts the
    // music.
    bool saberLit;
    const char* saber; // dark saber to select, or null for the default light saber
    std::vector<std::string> audio;
};

void PrintTo(const SoundCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs one test body over combinations of stored sound option, saber state and selected saber.
class SettingsSoundTest : public SettingsTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(SettingsSoundTest, SoundToggleStoresAndAppliesAtOnce) {
    const SoundCase c = GetParam();
    openSettings();
    if (c.saber) {
        // Side 1 is the dark side, whose catalogue darkIndexOf searches; side 0 is the light one.
        profile->setSide(1);
        profile->setIndexSword(darkIndexOf(c.saber));
    } else {
        profile->setSide(0);
    }
    profile->setSound(c.soundBefore);
    profile->swordOpened = c.saberLit;
    panel->activate();
    frames(12);
    // Everything above leaves its own lines in the trace; from here on it holds only what the tap
    // causes.
    trace.clear();

    tapNode(panel->soundCheck);
    EXPECT_EQ(profile->soundOn, !c.soundBefore);
    EXPECT_TRUE(shows(panel->soundCheck->image, c.soundBefore ? "check-off" : "check-on"));
    EXPECT_EQ(audio(), c.audio);
    // One write followed by a flush, so the choice is put in the store at the tap rather than when
    // the panel closes.
    const std::vector<std::string> stored{
        std::string("store set soundOn bool ") + (c.soundBefore ? "false" : "true"), "store flush"};
    EXPECT_EQ(trace.untimed("store"), stored);
    EXPECT_TRUE(effects().empty());
    EXPECT_TRUE(deviceCalls().empty());
}

// Switching off silences effects and stops music whether or not the saber is lit. Switching on
// restores the effects volume, and starts music only with a lit saber. The track follows the
// saber: "kylo ren" has its own, while "darth vader" gets the same one as the default light saber.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsSoundTest,
    ::testing::Values(SoundCase{"OffWithSaberOff", true, false, nullptr, {"effects-volume 0", "music-stop"}},
                      SoundCase{"OffWithSaberOn", true, true, nullptr, {"effects-volume 0", "music-stop"}},
                      SoundCase{"OnWithSaberOff", false, false, nullptr, {"effects-volume 1"}},
                      SoundCase{"OnWithSaberOn",
                                false,
                                true,
                                nullptr,
                                {"effects-volume 1", "music-volume 1", "music background.mp3 loop"}},
                      SoundCase{"OnWithDarkSaberOn",
                                false,
                                true,
                                "darth vader",
                                {"effects-volume 1", "music-volume 1", "music background.mp3 loop"}},
                      SoundCase{"OnWithKyloRenOn",
                                false,
                                true,
                                "kylo ren",
                                {"effects-volume 1", "music-volume 1", "music background_kyle.mp3 loop"}},
                      SoundCase{"OnWithKyloRenOff", false, false, "kylo ren", {"effects-volume 1"}}),
    [](const ::testing::TestParamInfo<SoundCase>& p) { return std::string(p.param.name); });

TEST_F(SettingsTest, VibrationAndFlashTogglesOnlyStoreAndShow) {
    openSettings();
    // With a lit saber and the light option on, closing would switch the torch on, so a toggle
    // that acted early would show up in the device calls.
    profile->swordOpened = true;
    panel->activate();
    frames(12);
    trace.clear();

    tapNode(panel->vibrationCheck);
    EXPECT_FALSE(profile->vibrationOn);
    EXPECT_TRUE(shows(panel->vibrationCheck->image, "check-off"));
    tapNode(panel->flashCheck);
    EXPECT_FALSE(profile->lightOn);
    EXPECT_TRUE(shows(panel->flashCheck->image, "check-off"));
    // A second tap checks the way back, from off to on, in profile, image and store.
    tapNode(panel->flashCheck);
    EXPECT_TRUE(profile->lightOn);
    EXPECT_TRUE(shows(panel->flashCheck->image, "check-on"));

    const std::vector<std::string> stored{"store set vibrationOn bool false", "store flush",
                                          "store set lightOn bool false",     "store flush",
                                          "store set lightOn bool true",      "store flush"};
    EXPECT_EQ(trace.untimed("store"), stored);
    EXPECT_TRUE(deviceCalls().empty()) << "the torch waits for the panel to close";
    EXPECT_TRUE(audio().empty());
    EXPECT_TRUE(effects().empty());
    EXPECT_TRUE(shows(panel->soundCheck->image, "check-on")) << "other rows keep their look";
}

struct TorchCase {
    const char* name;
    bool lightOn;
    bool saberLit;
    // Device calls expected at the tap on close; an empty list means the torch is not touched.
    std::vector<std::string> calls;
};

void PrintTo(const TorchCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsTorchTest : public SettingsTest, public ::testing::WithParamInterface<TorchCase> {};

TEST_P(SettingsTorchTest, ClosingBringsTheTorchInLineWithTheOption) {
    const TorchCase c = GetParam();
    openSettings();
    profile->swordOpened = c.saberLit;
    panel->activate();
    frames(12);
    // The option is switched in the panel, as the user does; nothing reaches the torch yet.
    if (!c.lightOn) tapNode(panel->flashCheck);
    EXPECT_EQ(profile->lightOn, c.lightOn);
    EXPECT_TRUE(deviceCalls().empty());

    tapNode(panel->closeButton);
    EXPECT_EQ(deviceCalls(), c.calls);
    frames(12);
    EXPECT_FALSE(panel->isVisible());
    // Asked again after the slide to show that its end adds no second torch call.
    EXPECT_EQ(deviceCalls(), c.calls);
}

// With the option off, closing sends false whatever the saber's state. With it on, the torch is
// lit only for a lit saber, and an unlit one causes no call at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsTorchTest,
    ::testing::Values(TorchCase{"OffWithSaberOn", false, true, {"SetFlashLightOn false"}},
                      TorchCase{"OffWithSaberOff", false, false, {"SetFlashLightOn false"}},
                      TorchCase{"OnWithSaberOn", true, true, {"SetFlashLightOn true"}},
                      TorchCase{"OnWithSaberOff", true, false, {}}),
    [](const ::testing::TestParamInfo<TorchCase>& p) { return std::string(p.param.name); });

TEST_F(SettingsTest, TogglesSurviveARestart) {
    openSettings();
    panel->activate();
    frames(12);
    tapNode(panel->soundCheck);
    tapNode(panel->flashCheck);
    ASSERT_FALSE(profile->soundOn);
    // Vibration is left untapped, so the restart must keep an untouched option as well as two
    // changed ones.
    ASSERT_TRUE(profile->vibrationOn);
    ASSERT_FALSE(profile->lightOn);

    // A new process: the store is read back from its file and a new profile loads it.
    scene->removeAllChildren();
    panel = nullptr;
    DataProfile::destroyInstanceForTests();
    auto* store = engine::KeyValueStore::getInstance();
    // Copied into a string of its own before the reset, so reopening does not depend on what the
    // store still holds.
    const std::string file = store->getFilePath();
    store->reset();
    store->open(file);
    profile = DataProfile::Instance();
    EXPECT_FALSE(profile->soundOn);
    EXPECT_TRUE(profile->vibrationOn);
    EXPECT_FALSE(profile->lightOn);

    panel = SceneSettings::create();
    ASSERT_NE(panel, nullptr);
    scene->addChild(panel, 10);
    // The new panel must have picked up the new profile, not the destroyed one.
    EXPECT_EQ(panel->profile, profile);
    // Activate refreshes the images at once, so no frames are needed before checking them.
    panel->activate();
    EXPECT_TRUE(shows(panel->soundCheck->image, "check-off"));
    EXPECT_TRUE(shows(panel->vibrationCheck->image, "check-on"));
    EXPECT_TRUE(shows(panel->flashCheck->image, "check-off"));
}

} // namespace
