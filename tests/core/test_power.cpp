// The power sequence of the saber view: ignition, retraction, the kylo ren side lasers.

#include "SaberViewSupport.h"

#include "data/DataProfile.h"
#include "play/SceneGame.h"

#include <engine/scene/Director.h>
#include <engine/scene/EventDispatcher.h>
#include <engine/servers/AudioEngine.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::returnVisitProfile;
using Lines = std::vector<std::string>;

// These tests work on the saber view alone, without the main scene. A test sets the state in the
// profile, calls the view and compares the timeline, which joins sounds, device calls and events
// in the order they happened. Time moves only through frames(), at 60 frames per second, so 12
// frames are 0.2 s and 18 are 0.3 s.
class Power : public testsupport::SaberViewTest {
protected:
    /// A saber shown and settled, the trace cleared: the clock stands at 0.200.
    void showSaber(int side, int index, bool soundOn = true, bool vibrationOn = true, bool lightOn = true) {
        makeView(returnVisitProfile(side, index, soundOn, vibrationOn, lightOn));
        showFirst();
        trace.clear();
        audioCalls->clear();
    }
    // The view takes the wanted state from the profile, so the flag has to be set before the call.
    // updateOnOff does not change it.
    void turn(bool on) {
        profile->swordOpened = on;
        view->updateOnOff();
    }
};

// --- What each setting sounds and switches --------------------------------------------------------

struct SettingsCase {
    // The saber, the three settings, and the complete timeline expected for switching on and for
    // switching off.
    const char* label;
    int side, index;
    bool soundOn, vibrationOn, lightOn;
    Lines ignition;
    Lines retraction;
};

class PowerSettings : public Power, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(PowerSettings, IgnitionAndRetractionHappenInOneStepInOrder) {
    const auto& c = GetParam();
    showSaber(c.side, c.index, c.soundOn, c.vibrationOn, c.lightOn);
    // A value other than 1 makes the volume reset at ignition visible. With the sound off it must
    // survive, which shows that the audio engine was not touched. The trace is cleared afterwards
    // because setting the volume could leave a line of its own.
    engine::AudioEngine::getInstance()->setBackgroundMusicVolume(0.25f);
    trace.clear();

    turn(true);
    EXPECT_EQ(untimedTimeline(), c.ignition);
    // The count at the present clock time must equal the full count, so no entry belongs to
    // another moment.
    EXPECT_EQ(timelineNow().size(), c.ignition.size()) << "everything happens at the call";
    EXPECT_FALSE(profile->inTransition);
    EXPECT_TRUE(view->blade->isVisible());
    EXPECT_TRUE(view->lightBackground->isVisible());
    // Hidden at this point even for kylo ren, whose lasers come 0.3 s later.
    EXPECT_FALSE(view->sideLasers->isVisible());
    if (!c.soundOn) {
        EXPECT_EQ(engine::AudioEngine::getInstance()->getBackgroundMusicVolume(), 0.25f);
    }

    // 30 frames are 0.5 s, enough for kylo ren's lasers to appear. The check after the retraction
    // then proves that they are hidden again.
    frames(30);
    trace.clear();
    turn(false);
    // The order matters: "effects-stop" ends all running effects, so the end sound has to start
    // after it or it would be cut off at once.
    EXPECT_EQ(untimedTimeline(), c.retraction);
    EXPECT_EQ(timelineNow().size(), c.retraction.size());
    EXPECT_FALSE(profile->inTransition);
    EXPECT_FALSE(view->blade->isVisible());
    EXPECT_FALSE(view->lightBackground->isVisible());
    EXPECT_FALSE(view->sideLasers->isVisible());
}

// Kylo ren has start, music and end sounds of his own, while the other sabers share one set. The
// torch is sent an explicit "false" when its setting is off, and at every retraction whatever the
// setting. Vibration comes with ignition only. The button event is last in every list, so
// listeners see the finished state.
INSTANTIATE_TEST_SUITE_P(
    Settings, PowerSettings,
    ::testing::Values(
        SettingsCase{"AllOn",
                     0,
                     3,
                     true,
                     true,
                     true,
                     {"effect start.mp3", "music-volume 1", "music background.mp3 loop",
                      "device SetFlashLightOn true", "device Vibrate", "event ButtonPowerUpdate"},
                     {"device SetFlashLightOn false", "effects-stop", "effect end.mp3", "music-stop",
                      "event ButtonPowerUpdate"}},
        SettingsCase{"KyloRen",
                     1,
                     0,
                     true,
                     true,
                     true,
                     {"effect start_kyle.mp3", "music-volume 1", "music background_kyle.mp3 loop",
                      "device SetFlashLightOn true", "device Vibrate", "event ButtonPowerUpdate"},
                     {"device SetFlashLightOn false", "effects-stop", "effect end_kyle.mp3", "music-stop",
                      "event ButtonPowerUpdate"}},
        SettingsCase{"SoundOff",
                     0,
                     3,
                     false,
                     true,
                     true,
                     {"device SetFlashLightOn true", "device Vibrate", "event ButtonPowerUpdate"},
                     {"device SetFlashLightOn false", "event ButtonPowerUpdate"}},
        SettingsCase{"FlashLightOff",
                     0,
                     3,
                     true,
                     true,
                     false,
                     {"effect start.mp3", "music-volume 1", "music background.mp3 loop",
                      "device SetFlashLightOn false", "device Vibrate", "event ButtonPowerUpdate"},
                     {"device SetFlashLightOn false", "effects-stop", "effect end.mp3", "music-stop",
                      "event ButtonPowerUpdate"}},
        SettingsCase{"VibrationOff",
                     1,
                     2,
                     true,
                     false,
                     true,
                     {"effect start.mp3", "music-volume 1", "music background.mp3 loop",
                      "device SetFlashLightOn true", "event ButtonPowerUpdate"},
                     {"device SetFlashLightOn false", "effects-stop", "effect end.mp3", "music-stop",
                      "event ButtonPowerUpdate"}},
        SettingsCase{"AllOff",
                     1,
                     0,
                     false,
                     false,
                     false,
                     {"device SetFlashLightOn false", "event ButtonPowerUpdate"},
                     {"device SetFlashLightOn false", "event ButtonPowerUpdate"}}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

TEST_F(Power, SoundsPlayOnceAtUnitPitchAndGainAndMusicStopKeepsItsData) {
    showSaber(0, 3);
    turn(true);
    turn(false);
    view->setSword(lightSaber(4)); // off: the switch click
    // 12 frames are the 0.2 s of a change with the saber off, after which the view accepts turn()
    // again.
    frames(12);
    turn(true);
    view->setSword(lightSaber(5)); // on: the end sound of the change
    // 24 frames are the 0.4 s of a change with the saber on, which ends with a new ignition and
    // the sixth effect.
    frames(24);

    int effects = 0, musicStops = 0, musics = 0;
    for (const auto& call : *audioCalls) {
        if (call.kind == "effect") {
            ++effects;
            EXPECT_FALSE(call.loop) << call.name;
            EXPECT_EQ(call.pitch, 1.f) << call.name;
            EXPECT_EQ(call.pan, 0.f) << call.name;
            EXPECT_EQ(call.gain, 1.f) << call.name;
        } else if (call.kind == "stop-music") {
            ++musicStops;
            // Stopping keeps the track loaded, so the next ignition need not read it again.
            EXPECT_FALSE(call.releaseData);
        } else if (call.kind == "music") {
            ++musics;
            EXPECT_TRUE(call.loop) << call.name;
        } else if (call.kind == "music-volume") {
            EXPECT_EQ(call.volume, 1.f);
        }
    }
    // start, end, switch, start, end, start: every one reached the player.
    EXPECT_EQ(effects, 6);
    // One stop comes from turn(false), the other from the change while lit. The change with the
    // saber off stops no music.
    EXPECT_EQ(musicStops, 2);
    // Two calls of turn(true) and the ignition at the end of the lit change.
    EXPECT_EQ(musics, 3);
}

// --- Side lasers --------------------------------------------------------------------------------------

TEST_F(Power, KyloRenLasersLightUpExactlyThreeTenthsAfterIgnition) {
    showSaber(1, 0);
    turn(true);
    EXPECT_EQ(view->sideLasers->getNumberOfRunningActions(), 1u); // the wait
    // Frame 17 is at 0.283 s and frame 18 at 0.3 s. Added to the starting clock of 0.200 this
    // gives the 0.500 below.
    frames(17);
    EXPECT_FALSE(view->sideLasers->isVisible());
    frames(1);
    EXPECT_EQ(now(), "0.500");
    EXPECT_TRUE(view->sideLasers->isVisible());
    EXPECT_EQ(view->sideLasers->getOpacity(), 255);

    // The flicker runs on the container and reaches both lasers through the cascade.
    frames(6);
    // The flicker falls from 255 to 180 in 6 frames and rises again in the next 6.
    EXPECT_EQ(view->sideLasers->getOpacity(), 180);
    for (engine::Node* laser : view->sideLasers->getChildren())
        EXPECT_EQ(laser->getDisplayedOpacity(), 180);
    frames(6);
    EXPECT_EQ(view->sideLasers->getOpacity(), 255);
    // 120 frames are ten full cycles of 12. One running action at the end shows that the flicker
    // repeats without piling up new actions.
    frames(120);
    EXPECT_TRUE(view->sideLasers->isVisible());
    EXPECT_EQ(view->sideLasers->getNumberOfRunningActions(), 1u);
}

TEST_F(Power, OtherSabersNeverShowTheLasers) {
    showSaber(1, 1);
    turn(true);
    // For the other sabers the wait is not even started, so there is nothing that could show the
    // lasers later.
    EXPECT_EQ(view->sideLasers->getNumberOfRunningActions(), 0u);
    for (int i = 0; i < 60; ++i) {
        frames(1);
        // Checked after every frame, because a flash of a single frame would be missed by a check
        // at the end.
        ASSERT_FALSE(view->sideLasers->isVisible()) << "frame " << i + 1;
    }
}

TEST_F(Power, KyloRenTurnedOffWithinThreeTenthsNeverShowsTheLasers) {
    showSaber(1, 0);
    turn(true);
    // One frame before the lasers would appear, the latest moment at which turning off can prevent
    // them.
    frames(17);
    turn(false);
    // The pending wait must be cancelled. Hiding the lasers alone would let it show them one frame
    // later.
    EXPECT_EQ(view->sideLasers->getNumberOfRunningActions(), 0u);
    for (int i = 0; i < 60; ++i) {
        frames(1);
        ASSERT_FALSE(view->sideLasers->isVisible()) << "frame " << i + 1;
    }
}

TEST_F(Power, LasersGoAwayForTheNextSaberAndComeBackForKyloRen) {
    showSaber(1, 0);
    turn(true);
    frames(18);
    ASSERT_TRUE(view->sideLasers->isVisible());

    view->setSword(darkSaber(1));
    EXPECT_FALSE(view->sideLasers->isVisible());
    EXPECT_EQ(view->sideLasers->getNumberOfRunningActions(), 0u);
    // 84 frames are 1.4 s, twice the 0.7 s that the change and a laser wait would take together.
    for (int i = 0; i < 84; ++i) {
        frames(1);
        ASSERT_FALSE(view->sideLasers->isVisible()) << "frame " << i + 1;
    }
    EXPECT_TRUE(view->blade->isVisible());

    // Back to kylo ren while on: ignition at 0.4 s, lasers 0.3 s later.
    view->setSword(darkSaber(0));
    // The change takes 24 frames and the wait 18, so the lasers are due on frame 42 and must still
    // be hidden on frame 41.
    frames(41);
    EXPECT_FALSE(view->sideLasers->isVisible());
    frames(1);
    EXPECT_TRUE(view->sideLasers->isVisible());
}

// --- Requests that are turned away --------------------------------------------------------------------

TEST_F(Power, UpdateDuringASaberChangeDoesNothing) {
    showSaber(0, 3);
    view->setSword(lightSaber(4)); // off, running until 0.2 s later
    trace.clear();
    // The profile now says on, but the view ignores the call until the change has ended, so the
    // blade stays hidden.
    turn(true);
    EXPECT_EQ(timeline(), Lines{});
    EXPECT_FALSE(view->blade->isVisible());
    EXPECT_TRUE(profile->inTransition);
}

TEST_F(Power, UpdateDuringTheFirstShowingDoesNothing) {
    makeView(returnVisitProfile(0, 3));
    // Called directly instead of through showSaber, which would let the first showing finish.
    view->activateFirst(profile->getCurrentProduct());
    trace.clear();
    turn(false);
    EXPECT_EQ(timeline(), Lines{});
}

// The view keeps inTransition set while it posts the event. A listener that flips the state and
// calls back is therefore turned away instead of starting a retraction inside the ignition.
TEST_F(Power, AListenerThatUpdatesAgainDuringThePostIsIgnored) {
    showSaber(0, 3);
    std::vector<bool> seenInTransition;
    engine::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        "ButtonPowerUpdate", [&](engine::EventCustom*) {
            seenInTransition.push_back(profile->inTransition);
            if (seenInTransition.size() > 1) return; // a broken guard must not recurse for ever
            profile->swordOpened = !profile->swordOpened;
            view->updateOnOff();
        });

    turn(true);
    // One entry means one post, and its value shows that the guard was still set at that moment.
    EXPECT_EQ(seenInTransition, std::vector<bool>{true});
    EXPECT_EQ(untimedTimeline(),
              (Lines{"effect start.mp3", "music-volume 1", "music background.mp3 loop",
                     "device SetFlashLightOn true", "device Vibrate", "event ButtonPowerUpdate"}));
    // The listener has set the profile to off, yet the blade stays lit because its request was
    // refused, not postponed. The guard is released once the post returns.
    EXPECT_TRUE(view->blade->isVisible());
    EXPECT_FALSE(profile->inTransition);
}
