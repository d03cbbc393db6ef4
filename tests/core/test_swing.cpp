// Swing detection: impacts and swings from successive accelerometer samples, the impact re-arm,
// the rest gate, duel mode's torch and vibration, and samples that are not ordinary numbers.

#include "HostSession.h"
#include "MainSceneSupport.h"
#include "Shaker.h"
#include "TestEngine.h"
#include "data/DataProfile.h"
#include "play/Common.h"
#include "play/SceneMain.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

class SwingTest : public testsupport::MainSceneFixture {
protected:
    /// A return visit with the saber lit and the detector fresh.
    void SetUp() override {
        MainSceneFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(launchReturnVisit(0, 1));
        scene->setOn(true);
        ASSERT_TRUE(profile->swordOpened);
        trace.clear();
        device.clear();
    }

    /// The effects started since the last clear, with their numbers replaced by N.
    Lines effects() const {
        Lines out;
        static const std::regex numbered("effect (impact|random)[1-5]\\.mp3");
        for (const auto& line : trace.untimed("effect ")) {
            if (std::regex_match(line, numbered))
                out.push_back(std::regex_replace(line, std::regex("[1-5]\\.mp3"), "N.mp3"));
            else
                out.push_back(line);
        }
        return out;
    }

    void clearAll() {
        trace.clear();
        device.clear();
    }

    testsupport::DeviceCalls device;
};

const Lines kImpactAndSwing = {"effect impactN.mp3", "effect randomN.mp3"};
const Lines kSwing = {"effect randomN.mp3"};
const Lines kImpact = {"effect impactN.mp3"};

TEST_F(SwingTest, TheFirstSampleIsOnlyStored) {
    EXPECT_FALSE(scene->hasLastSample);
    accel(5, -5, 3);
    EXPECT_TRUE(effects().empty());
    EXPECT_TRUE(scene->hasLastSample);
    EXPECT_EQ(scene->lastX, 5.f);
    EXPECT_EQ(scene->lastY, -5.f);
    EXPECT_EQ(scene->lastZ, 3.f);
    EXPECT_TRUE(scene->impactArmed);
    EXPECT_FALSE(scene->swingActive);
}

TEST_F(SwingTest, SamplesAreStoredInSinglePrecision) {
    accel(0.1, 1.0 / 3.0, -2.7);
    EXPECT_EQ(scene->lastX, 0.1f);
    EXPECT_EQ(scene->lastY, float(1.0 / 3.0));
    EXPECT_EQ(scene->lastZ, -2.7f);
}

struct JumpCase {
    const char* label;
    double x, y, z;
    Lines expected;
};

void PrintTo(const JumpCase& c, std::ostream* os) {
    *os << c.label;
}

class SwingJumpTest : public SwingTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(SwingJumpTest, AJumpFromRestPlaysWhatItsSizeCallsFor) {
    const JumpCase& c = GetParam();
    accel(0, 0, 0);
    accel(c.x, c.y, c.z);
    EXPECT_EQ(effects(), c.expected);
    EXPECT_TRUE(device.calls().empty()) << "outside duel mode nothing but sound";
}

INSTANTIATE_TEST_SUITE_P(
    Jumps, SwingJumpTest,
    ::testing::Values(JumpCase{"ImpactExactlyOnX", 1.2, 0, 0, kImpactAndSwing},
                      JumpCase{"ImpactExactlyOnZNegative", 0, 0, -1.2, kImpactAndSwing},
                      // 1.19999999 is below 1.2f in double but narrows to 1.2f, so it counts.
                      JumpCase{"ImpactAfterNarrowing", 0, 1.19999999, 0, kImpactAndSwing},
                      JumpCase{"BelowImpactOnEveryAxis", 1.19, 1.19, -1.19, kSwing},
                      JumpCase{"SwingExactly", 0, 0.4, 0, kSwing},
                      JumpCase{"BelowSwing", 0.39, -0.39, 0.39, {}}, JumpCase{"Still", 0, 0, 0, {}}),
    [](const auto& tested) { return std::string(tested.param.label); });

TEST_F(SwingTest, TheNarrowingCaseReallyNarrows) {
    ASSERT_LT(1.19999999, double(1.2f));
    ASSERT_EQ(float(1.19999999), 1.2f);
}

TEST_F(SwingTest, ComparisonIsAlwaysWithThePreviousSample) {
    accel(0, 0, 0);
    accel(0.3, 0, 0);
    accel(0.6, 0, 0); // 0.3 from the previous, 0.6 from the first
    accel(0.9, 0, 0);
    EXPECT_TRUE(effects().empty());
}

TEST_F(SwingTest, ImpactsRearmAfterAFifthOfASecond) {
    accel(0, 0, 0);
    accel(2, 0, 0);
    EXPECT_EQ(effects(), kImpactAndSwing);
    EXPECT_FALSE(scene->impactArmed);

    trace.clear();
    wait(0.1);
    accel(0, 0, 0); // an impact jump 0.1 s later
    EXPECT_TRUE(effects().empty());

    frames(5); // 0.183 s
    EXPECT_FALSE(scene->impactArmed);
    frames(1); // 0.2 s
    EXPECT_TRUE(scene->impactArmed);

    wait(0.05); // 0.25 s after the first impact
    accel(2, 0, 0);
    EXPECT_EQ(effects(), kImpact) << "the swing is still active: only the impact sounds";
}

TEST_F(SwingTest, ASecondSwingNeedsRestInBetween) {
    accel(0, 0, 0);
    accel(0.5, 0, 0);
    EXPECT_EQ(effects(), kSwing);
    EXPECT_TRUE(scene->swingActive);

    trace.clear();
    accel(0, 0, 0);
    accel(0.5, 0.5, 0.5);
    accel(0.5, 0.5, 0.6); // 0.1 on one axis is not rest
    EXPECT_TRUE(scene->swingActive);
    accel(0, 0.5, 0.6);
    EXPECT_TRUE(effects().empty());

    accel(0.05, 0.45, 0.65); // under 0.1 on every axis
    EXPECT_FALSE(scene->swingActive);
    EXPECT_TRUE(effects().empty());
    accel(0.5, 0.45, 0.65);
    EXPECT_EQ(effects(), kSwing);
}

TEST_F(SwingTest, RestOnlyEndsASwingThatWasActiveWhenTheSampleArrived) {
    // With a rest threshold above the swing threshold, one sample both starts a swing and is "at
    // rest"; the swing it started must survive it.
    scene->swingResetThreshold = 1.0f;
    accel(0, 0, 0);
    accel(0, 0, 0.5);
    EXPECT_EQ(effects(), kSwing);
    EXPECT_TRUE(scene->swingActive);
    accel(0, 0, 0.0);
    EXPECT_FALSE(scene->swingActive) << "the next sample under the threshold ends it";
}

TEST_F(SwingTest, RestResetsTheSwingGateEvenWithTheSaberOff) {
    accel(0, 0, 0);
    accel(0.5, 0, 0);
    ASSERT_TRUE(scene->swingActive);
    scene->setOn(false);
    accel(0.5, 0, 0);
    EXPECT_FALSE(scene->swingActive);
}

TEST_F(SwingTest, WithTheSaberOffNothingSoundsButSamplesAreStored) {
    scene->setOn(false);
    clearAll();
    profile->duelOn = true;

    accel(0, 0, 0);
    accel(3, -3, 3);
    accel(-3, 3, -3);
    EXPECT_TRUE(effects().empty());
    EXPECT_TRUE(device.calls().empty());
    EXPECT_EQ(scene->lastX, -3.f);
    EXPECT_TRUE(scene->impactArmed);
    EXPECT_FALSE(scene->swingActive);
}

struct DuelCase {
    const char* label;
    bool vibrationOn, lightOn;
    Lines atImpact;
    Lines atRearm;
};

void PrintTo(const DuelCase& c, std::ostream* os) {
    *os << c.label;
}

class DuelImpactTest : public SwingTest, public ::testing::WithParamInterface<DuelCase> {};

TEST_P(DuelImpactTest, DuelImpactsFlashTheTorchAndVibrate) {
    const DuelCase& c = GetParam();
    profile->duelOn = true;
    profile->vibrationOn = c.vibrationOn;
    profile->lightOn = c.lightOn;
    accel(0, 0, 0);
    clearAll();

    accel(0, 1.5, 0);
    EXPECT_EQ(effects(), kImpactAndSwing);
    EXPECT_EQ(device.calls(), c.atImpact);

    device.clear();
    frames(11);
    EXPECT_TRUE(device.calls().empty());
    frames(1);
    EXPECT_EQ(device.calls(), c.atRearm);
}

INSTANTIATE_TEST_SUITE_P(
    Options, DuelImpactTest,
    ::testing::Values(
        DuelCase{
            "All", true, true, {"Vibrate", "SetFlashLightOn true", "Vibrate"}, {"SetFlashLightOn false"}},
        DuelCase{"NoLight",
                 true,
                 false,
                 {"Vibrate", "SetFlashLightOn false", "Vibrate"},
                 {"SetFlashLightOn false"}},
        DuelCase{"NoVibration", false, true, {"SetFlashLightOn true"}, {"SetFlashLightOn false"}},
        DuelCase{"Neither", false, false, {"SetFlashLightOn false"}, {"SetFlashLightOn false"}}),
    [](const auto& tested) { return std::string(tested.param.label); });

TEST_F(SwingTest, LeavingDuelBeforeTheRearmLeavesTheTorchAlone) {
    profile->duelOn = true;
    accel(0, 0, 0);
    accel(2, 0, 0);
    profile->duelOn = false;
    clearAll();
    wait(0.25);
    EXPECT_TRUE(device.calls().empty());
    EXPECT_TRUE(scene->impactArmed);
}

TEST_F(SwingTest, ImpactSoundsAreNumberedOneToFive) {
    std::set<std::string> seen;
    accel(0, 0, 0);
    for (int i = 0; i < 100; ++i) {
        accel(i % 2 ? 0 : 2, 0, 0);
        wait(0.25);
    }
    for (const auto& line : trace.untimed("effect impact"))
        seen.insert(line);
    for (const auto& line : seen)
        EXPECT_TRUE(std::regex_match(line, std::regex("effect impact[1-5]\\.mp3"))) << line;
    EXPECT_EQ(seen.size(), 5u) << "100 draws reach every number";
}

TEST_F(SwingTest, NonFiniteAndHugeSamplesNeitherCrashNorSoundWrongly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    accel(0, 0, 0);
    accel(nan, 0, 0); // every comparison with NaN fails
    EXPECT_TRUE(effects().empty());
    EXPECT_TRUE(std::isnan(scene->lastX));
    accel(0, 0, 0);
    EXPECT_TRUE(effects().empty());

    accel(inf, 0, 0);
    EXPECT_EQ(effects(), kImpactAndSwing);
    EXPECT_EQ(scene->lastX, std::numeric_limits<float>::infinity());
    trace.clear();
    wait(0.25);
    accel(inf, 0, 0); // inf - inf is NaN
    EXPECT_TRUE(effects().empty());

    // Beyond the float range: stored as an infinity, never narrowed out of range.
    accel(-1e300, 1e300, 0);
    EXPECT_EQ(scene->lastX, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(scene->lastY, std::numeric_limits<float>::infinity());
    accel(1e-300, 0, 0);
    EXPECT_EQ(scene->lastX, 0.f);
}

TEST_F(SwingTest, CheckComparesEachAxisWithTheStoredSample) {
    scene->lastX = 1.f;
    scene->lastY = -1.f;
    scene->lastZ = 0.f;
    EXPECT_TRUE(scene->check({1, -1, 0.5}, 0.5f));
    EXPECT_FALSE(scene->check({1, -1, 0.49}, 0.5f));
    EXPECT_TRUE(scene->check({1, -1.5, 0}, 0.5f));
    EXPECT_TRUE(scene->check({0.5, -1, 0}, 0.5f));
    EXPECT_FALSE(scene->check({1, -1, 0}, 0.f + 1e-7f));
    EXPECT_TRUE(scene->check({1, -1, 0}, 0.f)) << "0 <= 0";
}

TEST(CommonTest, RandomNumbersStayInTheInclusiveRange) {
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) {
        const int n = Common::getRandomNumber(1, 5);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 5);
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(Common::getRandomNumber(3, 3), 3);
    for (int i = 0; i < 100; ++i) {
        const int n = Common::getRandomNumber(-2, 1);
        ASSERT_GE(n, -2);
        ASSERT_LE(n, 1);
    }
}

TEST(CommonTest, AnyRangeOfIntStaysInRangeTheWholeOneIncluded) {
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    struct Range {
        int min, max, low, high; // the arguments, and the bounds of what may come back
    };
    for (const Range r :
         {Range{lo, hi, lo, hi}, Range{lo, lo, lo, lo}, Range{hi, hi, hi, hi}, Range{lo, 0, lo, 0},
          Range{-1, hi, -1, hi}, Range{lo, lo + 1, lo, lo + 1}, Range{5, 1, 1, 5}}) {
        for (int i = 0; i < 200; ++i) {
            const int n = Common::getRandomNumber(r.min, r.max);
            ASSERT_GE(n, r.low) << r.min << ".." << r.max;
            ASSERT_LE(n, r.high) << r.min << ".." << r.max;
        }
    }
    // The whole range is really drawn from: both signs come up (all 200 of one sign: 2^-199).
    std::set<bool> negative;
    for (int i = 0; i < 200; ++i)
        negative.insert(Common::getRandomNumber(lo, hi) < 0);
    EXPECT_EQ(negative.size(), 2u);
}

/// The window's keys shake the phone through Shaker; the detector must hear what each key promises.
class KeyShakeTest : public SwingTest {
protected:
    /// One press: the jolt, then a second of frames with the phone settling, as the window runs them.
    void press(Shaker::Jolt jolt) {
        shaker.jolt(jolt);
        for (int i = 0; i < 60; ++i) {
            const Shaker::Sample s = shaker.next();
            accel(s.x, s.y, s.z);
            frames(1);
        }
    }
    Shaker shaker;
};

TEST_F(KeyShakeTest, SpaceIsExactlyOneSwing) {
    press({0, 0}); // the phone at rest first, as it is before any key
    press(Shaker::kSwing);
    EXPECT_EQ(effects(), kSwing);
    EXPECT_FALSE(scene->swingActive) << "the phone has come to rest";
}

TEST_F(KeyShakeTest, ReturnIsExactlyOneImpactWithTheSwingOfItsOwnSample) {
    press({0, 0});
    press(Shaker::kImpact);
    // The detector plays a swing in the same step as every impact; nothing follows it.
    EXPECT_EQ(effects(), kImpactAndSwing);
    EXPECT_EQ(trace.untimed("effect ").size(), 2u);
    const auto timed = trace.timed("effect ");
    ASSERT_EQ(timed.size(), 2u);
    EXPECT_EQ(timed[0].substr(0, timed[0].find(' ')), timed[1].substr(0, timed[1].find(' ')))
        << "both in the jolt's own sample";
}

TEST_F(KeyShakeTest, EachPressCountsOnceHoweverManyInARow) {
    press({0, 0});
    for (int i = 0; i < 3; ++i)
        press(Shaker::kSwing);
    press(Shaker::kImpact);
    press(Shaker::kSwing);
    EXPECT_EQ(effects(), (Lines{"effect randomN.mp3", "effect randomN.mp3", "effect randomN.mp3",
                                "effect impactN.mp3", "effect randomN.mp3", "effect randomN.mp3"}));
}

/// The presses of a case, and what the detector must play for them.
struct SessionPressCase {
    const char* name;
    std::vector<Shaker::Jolt> presses;
    Lines effects;
};

std::ostream& operator<<(std::ostream& os, const SessionPressCase& c) {
    return os << c.name;
}

/// The browser host's keys, as hosts/web/main.cpp delivers them: each press is the session's jolt, and
/// each animation frame the session's shaken frame, with no motion sensor heard.
class SessionKeyShakeTest : public SwingTest, public ::testing::WithParamInterface<SessionPressCase> {
protected:
    void press(Shaker::Jolt jolt) {
        session.shake(jolt);
        for (int i = 0; i < 60; ++i)
            ASSERT_TRUE(session.shakenFrame());
    }
    HostSession session;
};

TEST_P(SessionKeyShakeTest, EachPressSoundsOnce) {
    press({0, 0}); // the phone at rest first, as it is before any key
    for (const Shaker::Jolt& jolt : GetParam().presses)
        press(jolt);
    EXPECT_EQ(effects(), GetParam().effects);
    EXPECT_FALSE(scene->swingActive) << "the phone has come to rest";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SessionKeyShakeTest,
    ::testing::Values(SessionPressCase{"Space", {Shaker::kSwing}, kSwing},
                      SessionPressCase{"Return", {Shaker::kImpact}, kImpactAndSwing},
                      SessionPressCase{"ReturnThenSpace",
                                       {Shaker::kImpact, Shaker::kSwing},
                                       {"effect impactN.mp3", "effect randomN.mp3", "effect randomN.mp3"}},
                      SessionPressCase{"RightDragStep", {Shaker::forDrag(0.03, 0.005)}, kSwing}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(SwingTest, OnceTheMotionSensorSpeaksTheKeysAreSilent) {
    HostSession session;
    session.motion(0, 0, -1);
    frames(1);
    session.shake(Shaker::kImpact);
    for (int i = 0; i < 60; ++i)
        session.shakenFrame();
    EXPECT_EQ(effects(), Lines{});
}

} // namespace
