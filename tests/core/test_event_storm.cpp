// A seeded storm of input on the launched app: touches anywhere and on the buttons on screen,
// accelerometer samples (with NaN, infinities and huge values), the host's callbacks, background
// and foreground, and frames of the virtual clock; first through the quiz, then as a return visit
// from the file the first run stored. Whatever happened, the app must settle: nothing in
// transition, no button held, the profile in range and the same as its file, and no listener or
// node piling up. GLOWPIKE_STORM_EVENTS sets the number of events of each run (a soak run sets a
// large count, e.g. 500000 for a million in all).

#include "MainSceneSupport.h"
#include "TestEngine.h"
#include "data/DataProfile.h"
#include "play/SceneGame.h"
#include "play/SceneMain.h"
#include "settings/SceneSettings.h"
#include "ui/ButtonCheckBox.h"

#include <engine/core/Application.h>
#include <engine/core/KeyValueStore.h>
#include <engine/scene/Director.h>
#include <engine/scene/EventDispatcher.h>
#include <engine/scene/MenuItem.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kSeed = 0x570A4D5EEDull;
constexpr long kDefaultEvents = 30000;
/// Events between two checks of the settled app.
constexpr long kCheckEvery = 2500;

long eventCount() {
    const char* text = std::getenv("GLOWPIKE_STORM_EVENTS");
    long n = 0;
    if (!text) return kDefaultEvents;
    const auto [end, ec] = std::from_chars(text, text + std::char_traits<char>::length(text), n);
    return ec == std::errc() && *end == '\0' && n > 0 ? n : kDefaultEvents;
}

/// Draws from a fixed-seed engine with plain modulo, so every standard library makes the same storm.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : engine_(seed) {}
    std::size_t below(std::size_t n) { return std::size_t(engine_() % n); }
    bool percent(int p) { return int(below(1000)) < p * 10; }
    /// Uniform in [lo, hi).
    double between(double lo, double hi) { return lo + (hi - lo) * double(engine_() >> 11) * 0x1p-53; }

private:
    std::mt19937_64 engine_;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// clang-format off
const double kOddSamples[] = {kNaN, -kNaN, kInf, -kInf, 1e300, -1e300, DBL_MAX, -DBL_MAX, double(FLT_MAX),
                              -double(FLT_MAX), 4.9e-324, -0.0};
const float kOddCoordinates[] = {float(kNaN), float(kInf), float(-kInf), FLT_MAX, -FLT_MAX, -0.f};
// clang-format on

/// What the storm sent, for the test's output.
struct Tally {
    long events = 0, touches = 0, buttonTouches = 0, samples = 0, oddSamples = 0, lifecycle = 0,
         callbacks = 0, frames = 0;
};

class EventStorm : public testsupport::MainSceneFixture {
protected:
    /// Every node of the running scene.
    std::vector<engine::Node*> allNodes() const {
        std::vector<engine::Node*> nodes;
        std::vector<engine::Node*> todo{engine::Director::getInstance()->getRunningScene()};
        while (!todo.empty()) {
            engine::Node* node = todo.back();
            todo.pop_back();
            if (!node) continue;
            nodes.push_back(node);
            for (engine::Node* child : node->getChildren())
                todo.push_back(child);
        }
        return nodes;
    }

    /// The centres of the buttons a finger could press now, in the scene's coordinates.
    std::vector<engine::Vec2> buttonSpots() const {
        std::vector<engine::Vec2> spots;
        for (engine::Node* node : allNodes())
            if (auto* item = dynamic_cast<engine::MenuItem*>(node);
                item && item->isEnabled() && item->isVisibleInTree()) {
                const engine::Size size = item->getContentSize();
                spots.push_back(item->convertToWorldSpace({size.width / 2, size.height / 2}));
            }
        return spots;
    }

    float coordinate(double extent) {
        if (rng.percent(3)) return kOddCoordinates[rng.below(std::size(kOddCoordinates))];
        if (rng.percent(5)) return rng.percent(50) ? 0.f : float(extent);
        return float(rng.between(-20, extent + 20));
    }

    /// A place for a finger: on a button most of the time, so that the app's paths are taken.
    engine::Vec2 spot() {
        const std::vector<engine::Vec2> spots = buttonSpots();
        if (!spots.empty() && rng.percent(60)) {
            ++tally.buttonTouches;
            engine::Vec2 p = spots[rng.below(spots.size())];
            if (rng.percent(30)) p = {p.x + float(rng.between(-12, 12)), p.y + float(rng.between(-12, 12))};
            return p;
        }
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        return {coordinate(visible.width), coordinate(visible.height)};
    }

    double sampleValue() {
        if (rng.percent(2)) {
            ++tally.oddSamples;
            return kOddSamples[rng.below(std::size(kOddSamples))];
        }
        return rng.percent(20) ? rng.between(-20, 20) : rng.between(-1.5, 1.5);
    }

    /// Sends one random event; false when the one drawn cannot happen now (a finger in the background).
    bool step() {
        if (background && rng.percent(10)) { // a short stay in the background
            ++tally.lifecycle;
            engine::Application::getInstance()->applicationWillEnterForeground();
            background = false;
            return true;
        }
        const std::size_t roll = rng.below(1000);
        if (roll < 300) { // a finger
            if (background) return false;
            ++tally.touches;
            if (!touching) {
                const engine::Vec2 p = spot();
                down(p.x, p.y);
                touching = true;
            } else if (rng.percent(40)) {
                const engine::Vec2 p = spot();
                move(p.x, p.y);
            } else {
                if (rng.percent(85))
                    up();
                else
                    cancel();
                touching = false;
            }
        } else if (roll < 310) { // a touch the phone reports without its start, as after a cancel
            if (background) return false;
            ++tally.touches;
            const std::size_t kind = rng.below(3);
            if (kind == 0) {
                up();
            } else if (kind == 1) {
                cancel();
            } else {
                const engine::Vec2 p = spot();
                move(p.x, p.y);
            }
        } else if (roll < 700) {
            ++tally.samples;
            const double x = sampleValue(), y = sampleValue(), z = sampleValue();
            accel(x, y, z);
        } else if (roll < 704 && !background) {
            ++tally.lifecycle;
            engine::Application::getInstance()->applicationDidEnterBackground();
            background = true;
        } else if (roll < 714) {
            ++tally.callbacks;
            if (rng.percent(50))
                DataProfile::Instance()->callBackTurnOff();
            else
                DataProfile::Instance()->callBackActive();
        } else {
            const int n = rng.percent(5) ? int(rng.between(18, 60)) : 1 + int(rng.below(4));
            tally.frames += n;
            frames(n);
        }
        return true;
    }

    /// The finger lifted, the app in the foreground, and a few idle seconds.
    void settle() {
        if (touching) cancel();
        touching = false;
        if (background) engine::Application::getInstance()->applicationWillEnterForeground();
        background = false;
        wait(3.0);
    }

    /// What must hold after settling, whatever the storm did; `where` names the check point.
    void checkSettled(const std::string& where) {
        SCOPED_TRACE(where);
        SceneMain* main = testsupport::runningMainScene();
        ASSERT_NE(main, nullptr);
        DataProfile* p = DataProfile::Instance();
        EXPECT_FALSE(p->inTransition);
        for (engine::Node* node : allNodes())
            if (auto* item = dynamic_cast<engine::MenuItem*>(node)) {
                EXPECT_FALSE(item->isSelected());
            }

        EXPECT_GE(p->side, -1);
        EXPECT_LE(p->side, 1);
        if (p->side != -1) {
            const std::size_t sabers = (p->side ? p->darkProducts : p->lightProducts).size();
            EXPECT_GE(p->indexSword, 0);
            EXPECT_LT(std::size_t(std::uint32_t(p->indexSword)), sabers);
        }
        if (main->saberView) {
            EXPECT_EQ(main->saberView->product, p->getCurrentProduct())
                << "the saber shown is the one stored";
            EXPECT_TRUE(testsupport::showsFrame(main->powerButton->image,
                                                p->swordOpened ? "button-switch-on" : "button-switch-off"))
                << "the power button shows the blade's state, lit " << p->swordOpened;
            EXPECT_TRUE(testsupport::showsFrame(main->duelButton->image,
                                                p->duelOn ? "button-duel-on" : "button-duel-off"))
                << "the duel button shows the duel's state, on " << p->duelOn;
        }
        if (SceneSettings* settings = main->settingsPanel) {
            for (auto [box, on] : {std::pair{settings->soundCheck, p->soundOn},
                                   std::pair{settings->vibrationCheck, p->vibrationOn},
                                   std::pair{settings->flashCheck, p->lightOn}})
                EXPECT_TRUE(testsupport::showsFrame(box->image, on ? "check-on" : "check-off"))
                    << "a settings box shows its option, on " << on;
        }

        // The stored file reads back as the values the app holds.
        auto* store = engine::KeyValueStore::getInstance();
        const std::string path = store->getFilePath();
        store->reset();
        store->open(path);
        EXPECT_EQ(store->getStringForKey("name", "?"), "name");
        EXPECT_EQ(store->getIntegerForKey("yourSide", -7), p->side);
        EXPECT_EQ(store->getIntegerForKey("indexSword", -7), p->indexSword);
        EXPECT_EQ(store->getBoolForKey("soundOn", !p->soundOn), p->soundOn);
        EXPECT_EQ(store->getBoolForKey("vibrationOn", !p->vibrationOn), p->vibrationOn);
        EXPECT_EQ(store->getBoolForKey("lightOn", !p->lightOn), p->lightOn);
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dataDir))
            files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{"profile.xml"}) << "nothing set aside or left half written";

        // In play, with the settings panel made or not, the listeners and the scene's nodes are the
        // same at every check: none pile up.
        if (main->saberView) {
            const Shape now{engine::Director::getInstance()->getEventDispatcher()->getListenerCount(),
                            allNodes().size()};
            Shape& first = main->settingsPanel ? withSettings : withoutSettings;
            if (first.listeners == 0) first = now;
            EXPECT_EQ(now.listeners, first.listeners);
            EXPECT_EQ(now.nodes, first.nodes);
        }
    }

    /// Runs `events` steps, settling and checking every kCheckEvery of them and at the end.
    void storm(long events, const std::string& run) {
        for (long i = 1; i <= events; ++i) {
            while (!step()) {
            }
            ++tally.events;
            if (i % kCheckEvery == 0 || i == events) {
                settle();
                ASSERT_NO_FATAL_FAILURE(checkSettled(run + ", after " + std::to_string(i) + " events"));
                if (HasFailure()) return;
            }
        }
    }

    /// A new process on the same data folder: the app is gone, the stored file stays.
    void restartOnTheStoredFile() {
        const std::string stored = readProfile();
        TearDown();
        SetUp();
        testsupport::writeFile(dataDir + "/profile.xml", stored);
        engine::KeyValueStore::getInstance()->reset();
        engine::KeyValueStore::getInstance()->open(dataDir + "/profile.xml");
        withSettings = withoutSettings = {};
    }

    struct Shape {
        std::size_t listeners = 0;
        std::size_t nodes = 0;
    };
    Shape withSettings, withoutSettings;
    Rng rng{kSeed};
    Tally tally;
    bool touching = false;
    bool background = false;
};

TEST_F(EventStorm, TheAppSettlesInRangeAndAsStoredAfterRandomInputOnTheQuizAndOnAReturnVisit) {
    const long events = eventCount();

    ASSERT_NO_FATAL_FAILURE(launchMainScene());
    ASSERT_EQ(profile->side, -1);
    ASSERT_NO_FATAL_FAILURE(storm(events, "first run"));
    ASSERT_NE(testsupport::runningMainScene()->saberView, nullptr) << "the storm got through the quiz";
    const int side = DataProfile::Instance()->side;
    const int index = DataProfile::Instance()->indexSword;

    restartOnTheStoredFile();
    ASSERT_NO_FATAL_FAILURE(launchMainScene());
    EXPECT_EQ(profile->side, side);
    EXPECT_EQ(profile->indexSword, index);
    ASSERT_NE(scene->saberView, nullptr);
    ASSERT_NO_FATAL_FAILURE(storm(events, "return visit"));

    std::printf(
        "[ storm ] %ld events (seed %#llx) in two runs: %ld touches (%ld on buttons), %ld samples (%ld odd "
        "values), %ld background or foreground, %ld host callbacks, %ld frames\n",
        tally.events, static_cast<unsigned long long>(kSeed), tally.touches, tally.buttonTouches,
        tally.samples, tally.oddSamples, tally.lifecycle, tally.callbacks, tally.frames);
}

} // namespace
