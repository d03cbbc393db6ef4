// Whole runs of the glowpike executable.
#include "CraftedPng.h"
#include "ScenarioRunner.h"
#include "TestEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <signal.h>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using scenario::runScript;
using testsupport::readFile;
using testsupport::writeFile;
using Lines = std::vector<std::string>;

namespace {

// Gives each test its own temporary folder, removed afterwards with all that the runs left in it.
// Runs made through go within one test share the data folder, so a later run sees what an earlier
// one stored.
class Scenario : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::makeTempDir("scenario");
        // Only the path is set here. Tests that need a stored profile create the folder
        // themselves; in the others the program makes it, and the run counts as a first run.
        data = dir + "/data";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    scenario::Result go(const std::string& script, std::vector<std::string> args = {},
                        const std::vector<std::string>& env = {}) {
        // The common options go in front, so a test that passes its own --data-dir puts it after
        // this one, and the later one is used (see ANewDataFolderIsPrivate).
        args.insert(args.begin(), {"--trace", "--data-dir", data});
        return runScript(dir, script, args, env);
    }
    std::string dir, data;
};

// The state line right after the defaults are seeded: side -1 means no side is chosen yet, and so
// the saber shows as "-".
const char* firstRunState = "state side=-1 indexSword=0 soundOn=true vibrationOn=true lightOn=true "
                            "swordOpened=false inTransition=false "
                            "duelOn=false saber=-";

// Both runs use the same data folder, so the second finds the values the first one stored.
TEST_F(Scenario, FirstRunSeedsTheStoreOnceAndASecondRunWritesNothing) {
    auto first = go("launch\ndump\n");
    ASSERT_EQ(first.status, 0) << first.err;
    // The order is part of the check: the six values are set first and a single flush follows
    // them.
    EXPECT_EQ(first.untimed("store"),
              (Lines{"store set name string name", "store set indexSword int 0",
                     "store set soundOn bool true", "store set vibrationOn bool true",
                     "store set lightOn bool true", "store set yourSide int -1", "store flush"}));
    EXPECT_EQ(first.untimed("state"), Lines{firstRunState});

    auto second = go("launch\ndump\n");
    ASSERT_EQ(second.status, 0) << second.err;
    // Values that are already stored are not set again, not even to the same value.
    EXPECT_TRUE(second.untimed("store").empty());
    EXPECT_EQ(second.untimed("state"), Lines{firstRunState});
}

TEST_F(Scenario, HandWrittenProfileLoads) {
    std::filesystem::create_directories(data);
    // vibrationOn and lightOn are left out on purpose. In a profile that exists a missing switch
    // reads as false, not as the true that a first run seeds.
    writeFile(data + "/profile.xml", R"(<?xml version='1.0' encoding='utf-8' standalone='yes' ?>
<map>
    <string name="name">name</string>
    <int name="indexSword" value="3" />
    <boolean name="soundOn" value="true" />
    <int name="yourSide" value="1" />
</map>
)");
    auto r = go("launch\ndump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The dump follows the launch with no wait, so the opening transition is still under way and
    // inTransition is true; tests that wait half a second first see false.
    EXPECT_EQ(r.untimed("state"),
              (Lines{"state side=1 indexSword=3 soundOn=true vibrationOn=false lightOn=false "
                     "swordOpened=false inTransition=true duelOn=false saber=count dooku"}));
}

TEST_F(Scenario, BadScriptLineExitsTwoNamingTheLine) {
    auto r = go("launch\nwait 1\nfly 3\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("script.scn:3: unknown command 'fly'"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << "nothing runs before the script is checked";
}

// A wrong option ends with the same status 2 as a bad script and is named on stderr, while the
// help is a success and goes to stdout.
TEST_F(Scenario, BadOptionAndHelp) {
    auto bad = scenario::run({"--colour"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("unknown option '--colour'"), std::string::npos);
    auto help = scenario::run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: glowpike"), std::string::npos);
}

TEST_F(Scenario, BackgroundDuringTheQuizLogsAndStopsTheClock) {
    // The clock stands at 0.5 when the app goes to the background. The wait of 2 there adds
    // nothing, so the first dump is stamped 0.500, and the half second after the return brings the
    // second to 1.000.
    auto r = go("launch\nwait 0.5\nbackground\nwait 2\ndump\nforeground\nwait 0.5\ndump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto logs = r.untimed("log callBack");
    EXPECT_EQ(logs, Lines{"log callBackTurnOff-1"});
    auto lines = r.lines();
    std::vector<std::string> states;
    // Keeps just the time stamp of each state line, the part before its first space.
    for (auto& l : lines)
        if (l.find(" state ") != std::string::npos) states.push_back(l.substr(0, l.find(' ')));
    EXPECT_EQ(states, (Lines{"0.500", "1.000"})) << "no frames run in the background";
}

// The arguments are the side and the saber index: 0 and 0 load as the light side with anakin
// skywalker, as the state lines below show.
const std::string returnVisitProfile = testsupport::profileXml(testsupport::returnVisitProfile(0, 0));

// Made-up keys of lower-case hex digits, 32 here and 40 in the next one. They are distinctive
// enough that finding either in any output can only mean it was printed.
const std::string gameKey = "0123456789abcdef0123456789abcdef";
const std::string secretKey = "fedcba9876543210fedcba9876543210fedcba98";
// Environment assignments for the child; MalformedKeyIsNamedWithoutItsValue takes the second one
// by its index, so the order counts.
const std::vector<std::string> keysEnv = {"GLOWPIKE_ANALYTICS_GAME_KEY=" + gameKey,
                                          "GLOWPIKE_ANALYTICS_SECRET_KEY=" + secretKey};

/// Timed lines of the given kinds, in order.
Lines only(const scenario::Result& r, std::initializer_list<const char*> kinds) {
    Lines out;
    for (const auto& line : r.lines()) {
        // Without a space find gives npos, and npos + 1 wraps to 0, so such a line is tested
        // whole.
        const std::string text = line.substr(line.find(' ') + 1);
        // Kinds are prefixes: "effect" also takes "effects-stop", and "music" takes "music-volume"
        // and "music-stop". The break keeps a line from being added twice when two kinds match it.
        for (const char* k : kinds)
            if (text.rfind(k, 0) == 0) {
                out.push_back(line);
                break;
            }
    }
    return out;
}

// Follows one visit through the main scene with a tap every half second and checks the complete
// trace with its times, so an effect that comes early, late or twice fails the test.
TEST_F(Scenario, ReturnVisitTappingEachControl) {
    std::filesystem::create_directories(data);
    writeFile(data + "/profile.xml", returnVisitProfile);
    // The expected times follow from adding the waits: power at 0.5, light side at 1.0, dark side
    // at 1.5, duel at 2.0, settings at 2.5, closing them at 3.0, and power off at 3.5.
    auto r = go(R"(launch
wait 0.5
tap 54.130435 190.21739   # power: on
wait 0.5
tap 54.130435 123.69565   # light side: next light saber, lit
wait 0.5
tap 54.130435 65.86957    # dark side: kylo ren, lit
wait 0.5
tap 215.86957 123.69565   # duel on (already lit)
wait 0.5
dump
tap 215.86957 65.86957    # settings
wait 0.5
tap 250 460               # close settings: torch back on with the lit saber
wait 0.5
tap 54.130435 190.21739   # power: off, duel off
wait 0.5
dump
)",
                {}, keysEnv);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto hosts = r.untimed("host");
    // front is undefined on an empty vector, so the test has to stop here when there is no host
    // line.
    ASSERT_FALSE(hosts.empty());
    EXPECT_EQ(hosts.front(), "host AnalyticsInit Glowpike <redacted> <redacted>");
    // Changing a lit saber puts it out at once and lights the next one 0.4 s later: the tap at
    // 1.000 gives end.mp3 at 1.000 and start.mp3 at 1.400. The dark-side tap at 1.500 does the
    // same with start_kyle.mp3 at 1.900.
    EXPECT_EQ(
        only(r, {"store", "host", "state", "event", "effect", "music"}),
        (Lines{"0.000 host AnalyticsInit Glowpike <redacted> <redacted>",
               "0.000 host AnalyticsAddDesignEvent Gamestart:(anakin skywalker)",
               "0.500 effect start.mp3",
               "0.500 music-volume 1",
               "0.500 music background.mp3 loop",
               "0.500 host SetFlashLightOn true",
               "0.500 host Vibrate",
               "0.500 event ButtonPowerUpdate",
               "1.000 store set yourSide int 0",
               "1.000 store flush",
               "1.000 store set indexSword int 1",
               "1.000 store flush",
               "1.000 effects-stop",
               "1.000 effect end.mp3",
               "1.000 music-stop",
               "1.000 host SetFlashLightOn false",
               "1.400 effect start.mp3",
               "1.400 music-volume 1",
               "1.400 music background.mp3 loop",
               "1.400 host SetFlashLightOn true",
               "1.400 host Vibrate",
               "1.500 store set yourSide int 1",
               "1.500 store flush",
               "1.500 store set yourSide int 1",
               "1.500 store flush",
               "1.500 store set indexSword int 0",
               "1.500 store flush",
               "1.500 effects-stop",
               "1.500 effect end.mp3",
               "1.500 music-stop",
               "1.500 host SetFlashLightOn false",
               "1.900 effect start_kyle.mp3",
               "1.900 music-volume 1",
               "1.900 music background_kyle.mp3 loop",
               "1.900 host SetFlashLightOn true",
               "1.900 host Vibrate",
               "2.500 state side=1 indexSword=0 soundOn=true vibrationOn=true lightOn=true swordOpened=true "
               "inTransition=false duelOn=true saber=kylo ren",
               "2.500 effect random3.mp3",
               "3.000 host SetFlashLightOn true",
               "3.500 host SetFlashLightOn false",
               "3.500 effects-stop",
               "3.500 effect end_kyle.mp3",
               "3.500 music-stop",
               "3.500 event ButtonPowerUpdate",
               "4.000 state side=1 indexSword=0 soundOn=true vibrationOn=true lightOn=true swordOpened=false "
               "inTransition=false duelOn=false saber=kylo ren"}));
}

TEST_F(Scenario, AccessKeysNeverAppearInAnyOutput) {
    auto r = go("launch\nwait 1\ntap 135 220\nwait 1\ndump\n", {}, keysEnv);
    ASSERT_EQ(r.status, 0) << r.err;
    // Joins stdout, stderr and, below, the content of every file in the data folder, so one search
    // per key covers all the places where the run could have left it.
    std::string everything = r.out + r.err;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data))
        if (entry.is_regular_file()) everything += readFile(entry.path().string());
    EXPECT_EQ(everything.find(gameKey), std::string::npos);
    EXPECT_EQ(everything.find(secretKey), std::string::npos);
    // Shows that the analytics start was really traced; without it the searches above would also
    // pass on a run that never got to use the keys.
    EXPECT_NE(r.out.find("host AnalyticsInit Glowpike <redacted> <redacted>"), std::string::npos);
}

TEST_F(Scenario, MalformedKeyIsNamedWithoutItsValue) {
    // This value has the 32 digits of a good game key, but its first six letters are upper case.
    // The secret key beside it is well formed and must not be complained about.
    auto r = go("launch\n", {}, {"GLOWPIKE_ANALYTICS_GAME_KEY=ABCDEF0123456789abcdef0123456789", keysEnv[1]});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("GLOWPIKE_ANALYTICS_GAME_KEY"), std::string::npos);
    EXPECT_EQ(r.err.find("GLOWPIKE_ANALYTICS_SECRET_KEY"), std::string::npos);
    // Searches for the first 22 characters only, so a message that prints a shortened key is
    // caught too.
    EXPECT_EQ((r.out + r.err).find("ABCDEF0123456789abcdef"), std::string::npos);
}

// The numbers in the script's comments are the points of each answer: 2 + 0 + 2 + 2 + 1 makes 7,
// which leads to the dark side.
TEST_F(Scenario, FirstRunQuizToDarkSideThenASecondProcessStartsInPlay) {
    auto r = go(R"(launch
wait 1
tap 135 220   # No (2)
wait 1
tap 135 220   # To be in peace (0)
wait 1
tap 135 220   # Black (2)
wait 1
tap 135 108   # Depends (2)
wait 1
tap 135 220   # Depends (1): 7, the dark side
wait 1
tap 135 70    # Take your lightsaber!
wait 1
dump
)",
                {}, keysEnv);
    ASSERT_EQ(r.status, 0) << r.err;
    // The five answers fall at 1.000 to 5.000 with one sound each. The side is stored half a
    // second after the last, the sixth tap enters the game at 6.000, and the saber lights by
    // itself at 6.200 without a tap on the power button.
    EXPECT_EQ(
        only(r, {"store", "event", "effect", "music", "host", "state", "log swordOpened"}),
        (Lines{"0.000 store set name string name",
               "0.000 store set indexSword int 0",
               "0.000 store set soundOn bool true",
               "0.000 store set vibrationOn bool true",
               "0.000 store set lightOn bool true",
               "0.000 store set yourSide int -1",
               "0.000 store flush",
               "0.000 host AnalyticsInit Glowpike <redacted> <redacted>",
               "1.000 effect random3.mp3",
               "2.000 effect random3.mp3",
               "3.000 effect random3.mp3",
               "4.000 effect random3.mp3",
               "5.000 effect random3.mp3",
               "5.500 store set yourSide int 1",
               "5.500 store flush",
               "5.500 event QuestionsDone",
               "5.500 effect opengame.wav",
               "6.000 event EnterGame",
               "6.000 log swordOpened-EnterGame",
               "6.000 host AnalyticsAddDesignEvent Gamestart:(kylo ren)",
               "6.200 effect start_kyle.mp3",
               "6.200 music-volume 1",
               "6.200 music background_kyle.mp3 loop",
               "6.200 host SetFlashLightOn true",
               "6.200 host Vibrate",
               "7.000 state side=1 indexSword=0 soundOn=true vibrationOn=true lightOn=true swordOpened=true "
               "inTransition=false duelOn=false saber=kylo ren"}));

    // A new process on the same data folder must go by the stored side: it starts in play with the
    // saber off, and stores nothing.
    auto again = go("launch\nwait 0.5\ndump\n", {}, keysEnv);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(again.untimed("store").empty());
    EXPECT_TRUE(again.untimed("effect").empty()) << "no quiz, no ignition";
    EXPECT_EQ(again.untimed("state"),
              (Lines{"state side=1 indexSword=0 soundOn=true vibrationOn=true lightOn=true "
                     "swordOpened=false inTransition=false duelOn=false saber=kylo ren"}));
}

TEST_F(Scenario, InTheBackgroundTouchesAndSamplesAreDroppedAndSaidSo) {
    std::filesystem::create_directories(data);
    writeFile(data + "/profile.xml", returnVisitProfile);
    // Everything between background and foreground is input that would have an effect if the app
    // were in front: the light-side button, the power button, and a jump from 0 to 2 that would
    // clash.
    auto r = go(R"(launch
wait 0.5
background
tap 54.130435 123.69565
down 54.130435 190.21739
move 60 190
up
accel 0 0 0
accel 2 0 0
foreground
wait 0.5
dump
)");
    ASSERT_EQ(r.status, 0) << r.err;
    Lines said;
    std::istringstream err(r.err);
    for (std::string line; std::getline(err, line);)
        if (line.rfind("glowpike: line", 0) == 0) said.push_back(line);
    EXPECT_EQ(said, (Lines{"glowpike: line 4: tap dropped: the app is in the background",
                           "glowpike: line 5: down dropped: the app is in the background",
                           "glowpike: line 6: move dropped: the app is in the background",
                           "glowpike: line 7: up dropped: the app is in the background",
                           "glowpike: line 8: accel dropped: the app is in the background",
                           "glowpike: line 9: accel dropped: the app is in the background"}));
    // Nothing the light-side button, the power button or a clash would do happened.
    EXPECT_TRUE(only(r, {"store", "effect", "event ButtonPowerUpdate"}).empty()) << r.out;
    // Input dropped in the background is not kept for later: half a second after the return the
    // state is still the one the profile gave.
    EXPECT_EQ(r.untimed("state"),
              (Lines{"state side=0 indexSword=0 soundOn=true vibrationOn=true lightOn=true "
                     "swordOpened=false inTransition=false duelOn=false saber=anakin skywalker"}));
}

// Six effects are expected: the ignition, one swing, then a clash with its swing twice. The silent
// samples between them show that neither sound repeats until the saber has come to rest and the
// clash is armed again.
TEST_F(Scenario, IgniteSwingAndClash) {
    std::filesystem::create_directories(data);
    writeFile(data + "/profile.xml", returnVisitProfile);
    // From 0.5 to 0.8 the change is 0.3 and the swing goes on; from 0.8 to 0.85 it is 0.05, which
    // counts as rest. The jump to 2.1 then sounds both. The last two samples, not finite or far
    // out of range, must add no sound and not stop the script.
    auto r = go(R"(launch
wait 0.5
tap 54.130435 190.21739
wait 0.5
accel 0 0 0
accel 0.5 0 0        # a swing
accel 0.8 0 0        # still swinging: silent
accel 0.85 0 0       # at rest again
accel 2.1 0 0        # a clash and a swing
accel 0.5 0 0        # 1/60 s later: the clash is not re-armed, the swing not at rest
wait 0.25
accel 0.5 0 0        # at rest
accel 2 0 0          # re-armed: a clash and a swing
accel nan inf -inf
accel 1e300 -1e300 0
dump
)");
    ASSERT_EQ(r.status, 0) << r.err;
    Lines effects;
    // The line is taken by value because it is trimmed below.
    for (auto line : only(r, {"effect"})) {
        // Cuts from the extension on, so that the number stands at the end. erase throws when
        // ".mp3" is not found, so this suits only scripts whose effects are all mp3 files; the end
        // of the quiz plays a wav.
        line.erase(line.find(".mp3"));
        // Turns "1.000 effect random3" into "1.000 effect random". The cast is needed because
        // isdigit is undefined for negative char values.
        while (!line.empty() && std::isdigit(static_cast<unsigned char>(line.back())))
            line.pop_back();
        effects.push_back(line); // the sound's number is random
    }
    // Has to end the test on a wrong count, since the checks below index the six entries directly.
    ASSERT_EQ(effects.size(), 6u) << r.out;
    EXPECT_EQ(effects[0], "0.500 effect start");
    EXPECT_EQ(effects[1], "1.000 effect random");
    EXPECT_EQ(effects[2], "1.000 effect impact");
    EXPECT_EQ(effects[3], "1.000 effect random");
    EXPECT_EQ(effects[4], "1.250 effect impact");
    EXPECT_EQ(effects[5], "1.250 effect random");
}

TEST_F(Scenario, ShotWritesTheFrameAsAFullSizePng) {
    // The second name climbs out of the shots folder. It would land in dir, which is where the
    // test looks for it further down.
    auto r = go("launch\nwait 1\nshot a.png\nshot ../escape.png\n", {"--shots", dir + "/shots"});
    EXPECT_EQ(r.status, 1) << "the refused shot is reported";
    const std::string png = readFile(dir + "/shots/a.png");
    // The fields read below end at byte 24: an 8-byte signature, 4 bytes of chunk length, 4 of
    // chunk type, then width and height with 4 each.
    ASSERT_GT(png.size(), 24u);
    // The letters start at index 1 because the signature's first byte is not a letter.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // PNG stores its numbers with the highest byte first: the bytes 0, 0, 4, 56 give 4 * 256 + 56
    // = 1080. Each byte goes through uint8_t so that a value above 127 is not sign-extended.
    auto be32 = [&](std::size_t at) {
        return (unsigned(uint8_t(png[at])) << 24) | (unsigned(uint8_t(png[at + 1])) << 16) |
               (unsigned(uint8_t(png[at + 2])) << 8) | unsigned(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 1080u);
    EXPECT_EQ(be32(20), 1920u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/escape.png"));
    EXPECT_NE(r.err.find("shot : refused '../escape.png'"), std::string::npos);
}

// The launch a browser spreads over tasks, run here step after step, is the launch in one call:
// the same trace, the same first frame and the same frames after it, on a first run (the quiz)
// and a return visit (play).
TEST_F(Scenario, TheLaunchInStepsGivesTheTraceAndFramesOfTheLaunchInOneCall) {
    // One shot before any wait catches the first frame, the other a frame half a second on, so a
    // difference that only shows after the launch is found as well.
    const std::string script = "launch\nshot first.png\nwait 0.5\nshot later.png\ndump\n";
    for (const bool returnVisit : {false, true}) {
        SCOPED_TRACE(returnVisit ? "return visit" : "first run");
        std::string traces[2], firstFrames[2], laterFrames[2];
        // Index 0 is the launch in steps and index 1 the launch in one call; the arrays keep both
        // for the comparison after the loop.
        for (int whole = 0; whole < 2; ++whole) {
            // Each run has a folder of its own. With a shared one the first run's stored values
            // would turn the second into a return visit.
            const std::string run = dir + (returnVisit ? "/return-" : "/first-") + std::to_string(whole);
            const std::string runData = run + "/data";
            std::filesystem::create_directories(runData);
            if (returnVisit) writeFile(runData + "/profile.xml", returnVisitProfile);
            std::vector<std::string> args = {"--trace", "--data-dir", runData, "--shots", run};
            if (whole) args.push_back("--launch-whole");
            const auto r = runScript(run, script, args, keysEnv);
            ASSERT_EQ(r.status, 0) << r.err;
            traces[whole] = r.out;
            firstFrames[whole] = readFile(run + "/first.png");
            laterFrames[whole] = readFile(run + "/later.png");
            // readFile's results are compared with each other below, so two missing or empty
            // pictures must not pass as equal.
            ASSERT_GT(firstFrames[whole].size(), 1000u);
        }
        // Makes sure that the run was of the kind meant: the return visit preloads the saber's
        // sound, the first run stores its seeds.
        EXPECT_NE(traces[0].find(returnVisit ? "preload start.mp3" : "store flush"), std::string::npos);
        EXPECT_EQ(traces[0], traces[1]);
        // Compared inside EXPECT_TRUE, so that a failure does not print two whole pictures.
        EXPECT_TRUE(firstFrames[0] == firstFrames[1]) << "the first frames differ";
        EXPECT_TRUE(laterFrames[0] == laterFrames[1]) << "the frames half a second on differ";
        // On the quiz the two moments must differ; a picture that never changes would meet the
        // comparisons above without showing anything about the later frames.
        if (!returnVisit) {
            EXPECT_FALSE(firstFrames[0] == laterFrames[0]) << "the quiz's answers fade in";
        }
    }
}

// --- Failures are reported as failures ------------------------------------------------------------

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search goes on one character after each hit, so overlapping matches count: "aa" is found
    // twice in "aaa".
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Counts the direct entries of a folder, subfolders included. A folder that is missing or cannot
// be opened gives 0 through the error code instead of an exception, so 0 does not prove that the
// folder exists.
std::size_t filesIn(const std::string& dir) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); ++it)
        ++n;
    return n;
}

TEST_F(Scenario, AScriptGivenAFolderSaysItIsNotAFile) {
    auto r = scenario::run({"--script", dir});
    EXPECT_EQ(r.status, 2);
    // The whole of stderr is compared, so the message has to be the only one.
    EXPECT_EQ(r.err, "glowpike: the script " + dir + " is a folder, not a file\n");
}

TEST_F(Scenario, ARelativeResourceRootLoadsTheWholeSheet) {
    // Relative to this process's working folder, so the test needs the child to start in that same
    // folder.
    const std::string relative =
        std::filesystem::relative(testsupport::resourceRoot(), std::filesystem::current_path()).string();
    // relative gives an empty path when there is no way from one to the other, and front on an
    // empty string is undefined.
    ASSERT_FALSE(relative.empty());
    ASSERT_NE(relative.front(), '/');
    auto r = go("launch\nwait 0.5\n", {"--res", relative});
    EXPECT_EQ(r.status, 0) << r.err;
    // A file that is not found would be reported under one of these two names, so their absence
    // shows that the picture and its frames were found through the relative path.
    EXPECT_EQ(r.err.find("TextureCache"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("SpriteFrameCache"), std::string::npos) << r.err;
}

/// A resource root with the app's folder and nothing in it.
class EmptyResources : public Scenario {
protected:
    // Scenario::SetUp has to run first, because res is built from dir.
    void SetUp() override {
        Scenario::SetUp();
        res = dir + "/empty";
        // The inner res folder exists, so what is missing is the six files and not the root
        // itself.
        std::filesystem::create_directories(res + "/res");
    }
    std::string res;
    // The text after the folder's name, with all six files in one fixed order. Both tests below
    // count it, so the report must stay a single line.
    const std::string missingLine =
        "lacks res/png/textures.plist, res/png/textures.png, res/png/background.png, "
        "res/fonts/MyriadPro-Regular.otf, res/fonts/Starjedi.ttf, res/fonts/font1.fnt: "
        "placeholders show instead\n";
};

TEST_F(EmptyResources, AScriptNamesTheMissingFilesOnceRunsToItsEndAndFails) {
    auto r = go("launch\nwait 0.5\ndump\n", {"--res", res});
    EXPECT_EQ(r.status, 1);
    // Exactly one report is allowed, although several parts of the run need the missing files.
    EXPECT_EQ(occurrences(r.err, "glowpike: " + res + " " + missingLine), 1u) << r.err;
    EXPECT_EQ(r.untimed("state"), Lines{firstRunState}) << "the script still runs to its end";
    EXPECT_NE(
        r.err.find("glowpike: the sprite sheet textures.plist and the background background.png could not "
                   "be loaded\n"),
        std::string::npos)
        << r.err;
}

TEST_F(EmptyResources, TheDemoStopsAtLaunch) {
    // No script is given, so --headless runs the demo. TMPDIR puts the demo's own data folders
    // inside this test's folder.
    auto r = scenario::run({"--headless", "--res", res, "--shots", dir + "/shots"}, {"TMPDIR=" + dir});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(occurrences(r.err, missingLine), 1u) << r.err;
    EXPECT_NE(
        r.err.find("glowpike: demo: light side, step 1 (launch): the sprite sheet textures.plist and the "
                   "background background.png could not be loaded\n"),
        std::string::npos)
        << r.err;
    // filesIn gives 0 for an empty folder and for one never made, so either is accepted; a single
    // screenshot is not.
    EXPECT_EQ(filesIn(dir + "/shots"), 0u);
    EXPECT_EQ(r.out.find("screenshots in"), std::string::npos) << r.out;
}

TEST_F(Scenario, TheDemoReachesEveryStepOnALandscapeScreenAndLeavesNoTemporaryFolder) {
    // The demo does not make the temporary folder itself: a missing one is an error, as the next
    // test shows.
    std::filesystem::create_directories(dir + "/tmp");
    auto r = scenario::run({"--headless", "--trace", "--screen", "1920x1080", "--shots", dir + "/shots"},
                           {"TMPDIR=" + dir + "/tmp"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Both quizzes reached their side, and the dark run went on to the settings panel.
    EXPECT_EQ(occurrences(r.out, " event QuestionsDone\n"), 2u);
    EXPECT_EQ(occurrences(r.out, " event EnterGame\n"), 2u);
    // The final newline in the text pins the whole value, and one hit means that just one of the
    // demo's two runs switches the sound off.
    EXPECT_EQ(occurrences(r.out, " store set soundOn bool false\n"), 1u);
    // Counts what the demo leaves in its shots folder, so a demo that gains or loses a screenshot
    // needs a new number here.
    EXPECT_EQ(filesIn(dir + "/shots"), 22u);
    EXPECT_NE(r.out.find("demo: screenshots in " + dir + "/shots\n"), std::string::npos);
    EXPECT_EQ(filesIn(dir + "/tmp"), 0u) << "the demo's data folders are removed";
}

TEST_F(Scenario, TheDemoChecksItsFoldersBeforeItRuns) {
    writeFile(dir + "/file", "not a folder");
    // One bad folder: the extra arguments, the TMPDIR for the run and the message expected for it.
    struct Case {
        std::vector<std::string> args;
        std::string tmp;
        std::string error;
    };
    // The path file/shots runs through a regular file, so the folder cannot be made. The other two
    // leave --shots out and give a TMPDIR that is a file, and one that does not exist.
    const Case cases[] = {
        {{"--shots", dir + "/file/shots"},
         dir,
         "glowpike: demo: cannot make the screenshots folder " + dir + "/file/shots: Not a directory\n"},
        {{}, dir + "/file", "glowpike: demo: cannot find the temporary folder: Not a directory\n"},
        {{},
         dir + "/missing",
         "glowpike: demo: cannot find the temporary folder: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = scenario::run(args, {"TMPDIR=" + c.tmp});
        EXPECT_EQ(r.status, 1) << c.error;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "nothing runs";
    }
    // The one entry left is the regular file written at the start.
    EXPECT_EQ(filesIn(dir), 1u) << "no folder was left behind";
}

TEST_F(Scenario, WithoutASoundDeviceOneLineSaysSoundIsOff) {
    // Naming a driver and a device that does not exist makes opening the sound fail on any
    // machine, with or without a sound card.
    auto r = go("launch\n", {}, {"SDL_AUDIODRIVER=alsa", "AUDIODEV=glowpike-no-such-device"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The ALSA library prints its own lines on errors; these must not reach the user beside the
    // program's single line.
    EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
    Lines sound;
    std::istringstream err(r.err);
    // Collects every line that speaks of sound or audio, so a second complaint in other words
    // would raise the count above 1.
    for (std::string line; std::getline(err, line);)
        if (line.find("sound") != std::string::npos || line.find("audio") != std::string::npos)
            sound.push_back(line);
    ASSERT_EQ(sound.size(), 1u) << r.err;
    EXPECT_EQ(sound[0].rfind("audio : no sound device (", 0), 0u) << sound[0];
    EXPECT_NE(sound[0].find("sound stays silent"), std::string::npos) << sound[0];
}

TEST_F(Scenario, ADataFolderInUseSendsTheSecondCopyAwayAndAnotherFolderRuns) {
    std::filesystem::create_directories(data);
    writeFile(data + "/profile.xml", returnVisitProfile);
    // Another Glowpike holds the folder: the lock it takes is this flock.
    const int held = open((data + "/glowpike.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    // LOCK_NB makes a lock that is already taken fail at once instead of blocking the test.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    // The tap would choose the next light saber and store it, so the unchanged profile below shows
    // that the run ended before the script had any effect.
    auto second = go("launch\ntap 54.130435 123.69565\nwait 0.5\n");
    EXPECT_EQ(second.status, 3);
    EXPECT_NE(second.err.find("glowpike: the data folder " + data + " is in use by another Glowpike"),
              std::string::npos)
        << second.err;
    EXPECT_TRUE(second.untimed("store").empty()) << "it wrote nothing";
    EXPECT_EQ(readFile(data + "/profile.xml"), returnVisitProfile);

    auto reset = scenario::run({"--reset", "--data-dir", data});
    EXPECT_EQ(reset.status, 3) << "a reset leaves a folder in use alone";
    EXPECT_TRUE(std::filesystem::exists(data + "/profile.xml"));

    // The lock is per data folder: while the first is still held, a run on another one is free to
    // start.
    const std::string elsewhere = dir + "/elsewhere";
    auto beside = runScript(dir, "launch\ndump\n", {"--trace", "--data-dir", elsewhere});
    EXPECT_EQ(beside.status, 0) << beside.err;

    close(held); // the holder ends: the kernel lets go of its lock
    // The lock file itself is still there. Only a held lock counts, so a file left behind does not
    // block the next start.
    auto after = go("launch\ndump\n");
    EXPECT_EQ(after.status, 0) << after.err;
}

TEST_F(Scenario, ResetSetsTheProfileAsideWithoutReplacingAnEarlierBackup) {
    std::filesystem::create_directories(data);
    writeFile(data + "/profile.xml", returnVisitProfile);
    // The second and third resets below use the same arguments: the second must find the next free
    // number, the third must find nothing to do.
    auto first = scenario::run({"--reset", "--data-dir", data});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "glowpike: the profile is set aside as " + data +
                             "/profile.backup-1.xml; the next start shows the quiz\n");
    EXPECT_FALSE(std::filesystem::exists(data + "/profile.xml"));
    EXPECT_EQ(readFile(data + "/profile.backup-1.xml"), returnVisitProfile);

    // The next start is a first run.
    auto fresh = go("launch\ndump\n");
    // Besides showing the first-run state, this run stores a new profile, which the second reset
    // needs to have something to set aside.
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(fresh.untimed("state"), Lines{firstRunState});

    auto second = scenario::run({"--reset", "--data-dir", data});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find(data + "/profile.backup-2.xml"), std::string::npos) << second.out;
    // The first backup still holds the return-visit profile, while the profile set aside second
    // came from the fresh run.
    EXPECT_EQ(readFile(data + "/profile.backup-1.xml"), returnVisitProfile) << "the first backup is kept";

    // With no profile left a reset is still a success; it says so and makes no empty backup.
    auto nothing = scenario::run({"--reset", "--data-dir", data});
    ASSERT_EQ(nothing.status, 0) << nothing.err;
    EXPECT_EQ(nothing.out, "glowpike: no stored profile in " + data + "; the next start shows the quiz\n");
    EXPECT_FALSE(std::filesystem::exists(data + "/profile.backup-3.xml"));
}

/// The user a run takes for permission bits to apply: nobody when this is root (root reads and
/// writes anything, as CI's root does), else this user.
struct Runner {
    // The effective ids decide what a process may open, so these are compared and not the real
    // ones.
    uid_t uid = geteuid();
    gid_t gid = getegid();
    Runner() {
        // Any user but root is already bound by permission bits and runs as itself.
        if (uid != 0) return;
        const passwd* nobody = getpwnam("nobody");
        // A system without a user of that name gets a fixed number instead; switching to a uid
        // needs no entry in the user database.
        uid = nobody ? nobody->pw_uid : 65534;
        gid = nobody ? nobody->pw_gid : 65534;
    }
    scenario::Result run(const std::vector<std::string>& args) const {
        // runAs changes groups and user, which only root may do; any other user starts the program
        // directly.
        return geteuid() == 0 ? scenario::runAs(uid, gid, args) : scenario::run(args);
    }
    /// Hands `path` to the runner.
    void own(const std::string& path) const { ASSERT_EQ(chown(path.c_str(), uid, gid), 0) << path; }
};

// The same count as occurrences, but as an int, so it compares with plain literals.
int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Sorted, because the order of a directory listing is unspecified and the lists from before and
// after a run are compared.
std::vector<std::string> folderEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct UnusableFolder {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    /// Makes the folder at `data` unusable; a return-visit profile is in it where one can be.
    void (*make)(const std::string& data, const Runner& runner);
    const char* why; ///< in the one line that says nothing will be kept
    // Chooses the expectations: true when the stored profile can still be read and only writing
    // fails, false when the run has to begin as a first run.
    bool profileReadable;
};

// GoogleTest finds this by its name when it describes a parameter; without it the struct would be
// printed as raw bytes.
void PrintTo(const UnusableFolder& c, std::ostream* os) {
    *os << c.name;
}

// Scenario already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class UnusableDataFolder : public Scenario, public ::testing::WithParamInterface<UnusableFolder> {};

TEST_P(UnusableDataFolder, RunsWithTheValuesInMemorySaysSoOnceAndAChangeNotKeptEndsWithOne) {
    const UnusableFolder& c = GetParam();
    const Runner runner;
    // The runner may be another user than the one who made this folder, and must be able to enter
    // it and read the scripts.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    // The folder is spoiled before the listing is taken, so the comparison at the end sees only
    // what the runs changed.
    c.make(data, runner);
    const bool folder = std::filesystem::is_directory(data);
    const std::vector<std::string> before = folder ? folderEntries(data) : std::vector<std::string>{};
    // Written by hand because runScript starts the program as the current user, while these runs
    // have to go through the runner.
    writeFile(dir + "/look.scn", "launch\nwait 0.5\ndump\n");
    writeFile(dir + "/change.scn", "launch\nwait 0.5\ntap 54.130435 123.69565\nwait 1\ndump\n"); // light side

    const auto look = runner.run({"--script", dir + "/look.scn", "--trace", "--data-dir", data});
    EXPECT_EQ(
        countOf(look.err, "glowpike: nothing will be kept this run, settings are kept in memory only: "), 1)
        << look.err;
    EXPECT_NE(look.err.find(c.why), std::string::npos) << look.err;
    // With a readable profile, just looking loses nothing and ends with 0. With none, the run
    // seeds the six first-run values, and failing to keep them is an error even though the script
    // changed nothing.
    if (c.profileReadable) {
        EXPECT_EQ(look.status, 0) << "nothing changed, nothing lost: " << look.err;
        EXPECT_EQ(
            look.untimed("state"),
            Lines{"state side=0 indexSword=0 soundOn=true vibrationOn=true lightOn=true swordOpened=false "
                  "inTransition=false duelOn=false saber=anakin skywalker"})
            << "the stored profile is read";
    } else {
        EXPECT_EQ(look.status, 1) << "the first run's profile was not kept";
        EXPECT_EQ(look.untimed("state"), Lines{firstRunState});
        EXPECT_NE(look.err.find("glowpike: the changes to name, indexSword, soundOn, vibrationOn, lightOn, "
                                "yourSide in " +
                                data + "/profile.xml were not kept ("),
                  std::string::npos)
            << look.err;
    }

    // The same folder with a script that changes a setting, so there is now something to lose in
    // both cases.
    const auto change = runner.run({"--script", dir + "/change.scn", "--trace", "--data-dir", data});
    EXPECT_EQ(change.status, 1) << change.err;
    EXPECT_EQ(countOf(change.err, "were not kept"), 1) << change.err;
    // The tap moves indexSword from 0 to 1, and obi wan kenobi follows anakin skywalker. The side
    // was 0 already, so the message names indexSword alone.
    if (c.profileReadable) {
        EXPECT_NE(
            change.err.find("glowpike: the changes to indexSword in " + data + "/profile.xml were not kept"),
            std::string::npos)
            << change.err;
        EXPECT_NE(change.untimed("state").front().find("saber=obi wan kenobi"), std::string::npos)
            << "the change holds for the run";
    }
    if (folder) {
        // The names are the same as before, so not even a lock file or a half-written profile was
        // left in the folder.
        EXPECT_EQ(folderEntries(data), before) << "nothing was written";
        if (c.profileReadable) {
            EXPECT_EQ(readFile(data + "/profile.xml"), returnVisitProfile);
        }
    } else {
        EXPECT_EQ(readFile(data), "not a folder");
    }
}

// A regular file stands where the data folder should be, so the folder can be neither made nor
// entered, and no profile can be in it.
void fileInItsPlace(const std::string& data, const Runner&) {
    writeFile(data, "not a folder");
}

void readOnlyFolder(const std::string& data, const Runner&) {
    std::filesystem::create_directories(data);
    // The profile has to be written before the folder loses its write permission.
    writeFile(data + "/profile.xml", returnVisitProfile);
    // Set explicitly, so that the runner can read the profile whatever the umask of the test is.
    chmod((data + "/profile.xml").c_str(), 0644);
    chmod(data.c_str(), 0555); // and not the runner's
}

// Each entry pairs a way to spoil the folder with a piece of the reason the program must give, and
// with whether the profile stays readable. The last argument names the tests after the entries
// instead of by number.
INSTANTIATE_TEST_SUITE_P(
    Folders, UnusableDataFolder,
    ::testing::Values(UnusableFolder{"AFileInItsPlace", fileInItsPlace, "cannot make the data folder", false},
                      UnusableFolder{"ReadOnly", readOnlyFolder, "glowpike.lock: Permission denied", true}),
    [](const ::testing::TestParamInfo<UnusableFolder>& param) { return std::string(param.param.name); });

TEST_F(Scenario, AProfileItMayNotReadIsLeftWhereItIsAndTheRunKeepsNothing) {
    const Runner runner;
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    std::filesystem::create_directories(data);
    // The runner gets the folder itself, so it could lock, write and rename there; the unreadable
    // profile is the only obstacle.
    runner.own(data);
    writeFile(data + "/profile.xml", returnVisitProfile);
    ASSERT_EQ(chmod((data + "/profile.xml").c_str(), 0), 0);
    // As root the runs belong to another user, so root is made the owner of the file: the runner
    // can then neither read it nor change its mode.
    if (geteuid() == 0) {
        ASSERT_EQ(chown((data + "/profile.xml").c_str(), 0, 0), 0);
    }
    writeFile(dir + "/look.scn", "launch\nwait 0.5\ndump\n");

    const auto r = runner.run({"--script", dir + "/look.scn", "--trace", "--data-dir", data});
    // Without a readable profile the run seeds first-run values. Storing them would replace the
    // profile it could not read, so they are given up and the run ends with 1.
    EXPECT_EQ(r.status, 1) << "the first run's values were not kept: " << r.err;
    EXPECT_NE(r.out.find(data + "/profile.xml cannot be opened (Permission denied); it is left as it is"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("were not kept (profile.xml cannot be opened (Permission denied))"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.untimed("state"), Lines{firstRunState});
    // Owning the folder, the runner could have renamed the file even without being able to read
    // it, so the file staying in place is the program's own restraint.
    EXPECT_FALSE(std::filesystem::exists(data + "/profile.xml.bad-1")) << "nothing set aside";
    EXPECT_EQ(readFile(data + "/profile.xml"), returnVisitProfile);
}

TEST_F(Scenario, ANewDataFolderIsPrivate) {
    // A usual mask, under which folders would come out as 0755 and files as 0644 by default. A
    // strict mask in the test's environment could otherwise produce the private modes by itself.
    const mode_t mask = umask(022);
    // Both deep and data are missing, so the modes of the folder made on the way are checked too.
    // The child inherits the mask set above.
    const auto r = go("launch\ndump\n", {"--data-dir", dir + "/deep/data"});
    // Put back before the first ASSERT, which could leave the test early and carry the changed
    // mask into later ones.
    umask(mask);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& [path, mode] :
         std::vector<std::pair<std::string, mode_t>>{{dir + "/deep", 0700},
                                                     {dir + "/deep/data", 0700},
                                                     {dir + "/deep/data/glowpike.lock", 0600},
                                                     {dir + "/deep/data/profile.xml", 0600}}) {
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
        // st_mode also holds the file type, so only the permission bits are compared.
        EXPECT_EQ(st.st_mode & 0777, mode) << path;
    }
}

TEST_F(Scenario, ResetMovesWhatALinkCannotTake) {
    // A hard link refuses a folder as file systems without hard links refuse any file; a
    // rename takes both.
    std::filesystem::create_directories(data + "/profile.xml");
    // The file inside shows that the folder was moved with its content and not replaced by a new
    // one.
    writeFile(data + "/profile.xml/inside", "kept");
    const auto r = scenario::run({"--reset", "--data-dir", data});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(data + "/profile.backup-1.xml/inside"), "kept");
    EXPECT_FALSE(std::filesystem::exists(data + "/profile.xml"));
}

TEST_F(Scenario, AChangeThatCannotBeStoredEndsTheRunWithOneLineNamingIt) {
    // A file-size limit fails the profile's write as a full disk would, even for root: the profile
    // is made larger than the limit, the run's own output stays below it.
    constexpr rlim_t kLimit = 16 * 1024;
    std::filesystem::create_directories(data);
    std::string profile = returnVisitProfile;
    // The long entry goes in just before the closing tag, so the file stays well formed. Its 32768
    // letters are twice the limit of 16384 bytes, so rewriting the profile with this entry kept
    // must hit the limit.
    profile.insert(profile.rfind("</map>"),
                   "    <string name=\"notes\">" + std::string(2 * kLimit, 'n') + "</string>\n");
    writeFile(data + "/profile.xml", profile);
    writeFile(dir + "/change.scn", "launch\nwait 0.5\ntap 54.130435 123.69565\nwait 1\ndump\n"); // light side
    // Running is used directly because run takes no step before the exec. The limit is set in the
    // child alone, so the test can still write and read larger files.
    scenario::Running run({"--script", dir + "/change.scn", "--data-dir", data}, {}, [] {
        signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the process
        // Both the soft and the hard limit are set. They and the ignored signal outlast the exec;
        // a signal handler would not.
        const rlimit small{kLimit, kLimit};
        setrlimit(RLIMIT_FSIZE, &small);
    });
    const auto r = run.finish();
    EXPECT_EQ(r.status, 1) << r.err;
    // The new saber shows in the dump, so the change holds in memory although it could not be
    // stored.
    EXPECT_NE(r.out.find("saber=obi wan kenobi"), std::string::npos) << r.out;
    const std::string line =
        "glowpike: the changes to indexSword in " + data + "/profile.xml were not kept (";
    // Ends the test when the line is missing, because the next check uses its position as the
    // start of a search.
    ASSERT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("File too large)\n", r.err.find(line)), std::string::npos) << r.err;
    // Comparing the whole content rules out a shortened file, which is what writing over the old
    // one up to the limit would leave.
    EXPECT_EQ(readFile(data + "/profile.xml"), profile) << "the old file stays whole";
}

TEST_F(Scenario, ABackgroundClaimingAHugeSizeIsNamedAndThePlaceholderShowsWithoutACrash) {
    // The app's resources with a background.png of a few bytes whose header says 1,000,000 a side.
    const std::string res = dir + "/huge";
    std::filesystem::create_directories(res);
    // Everything else is copied as it is, so the background is the only file that can fail to
    // load.
    std::filesystem::copy(testsupport::resourceRoot() + "/res", res + "/res",
                          std::filesystem::copy_options::recursive);
    const std::string background = res + "/res/png/background.png";
    // At four bytes a pixel such a picture would need 4,000,000,000,000 bytes, so the size has to
    // be refused from the header, before memory is taken for the pixels.
    writeFile(background, testsupport::pngClaiming(1000000, 1000000));
    auto r = go("launch\nwait 0.5\ndump\nshot huge.png\n", {"--res", res, "--shots", dir});
    EXPECT_EQ(r.status, 1) << r.err;
    // The claimed 1000000 is over the limit of 16384 a side that the message names, and the same
    // file may be reported only once.
    EXPECT_EQ(occurrences(r.err, "Texture2D: cannot decode image file '" + background +
                                     "': 1000000 x 1000000 pixels, more than 16384 a side\n"),
              1u)
        << r.err;
    // The sprite sheet is not mentioned, unlike in the tests with empty resources, because its
    // files were copied whole.
    EXPECT_NE(r.err.find("glowpike: the background background.png could not be loaded\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.untimed("state").size(), 1u) << "the script runs to its end";
    // The shot comes after the failed load, so its file shows that frames were still drawn and
    // saved.
    EXPECT_TRUE(std::filesystem::exists(dir + "/huge.png"));
}

} // namespace
