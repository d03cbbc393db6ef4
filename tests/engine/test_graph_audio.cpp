// The browser's sound backend (GraphAudioBackend) against a recording graph: each file decoded once
// by SDL2_mixer into the very samples the SDL backend plays, handed to the graph once, and every
// call passed on at once, with the same trace and log lines as the SDL backend.
#include "MonoWav.h"
#include "TestEngine.h"

#include <engine/core/FileUtils.h>
#include <engine/platform/DeviceAudio.h>
#include <engine/platform/sdl/GraphAudioBackend.h>
#include <engine/platform/sdl/MixOutput.h>
#include <engine/servers/AudioEngine.h>

#include <SDL2/SDL_mixer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::AudioEngine;
using engine::GraphAudioBackend;
using engine::SoundGraph;

/// What the graph was told, one line a call, and the samples it holds by id.
struct Recorded {
    // Kept in the order of the calls and compared as a whole, so an extra, missing or misplaced
    // call fails a test.
    std::vector<std::string> calls;
    // An upload adds an entry and a release erases it, so its size tells how many sounds the graph
    // still holds.
    std::map<int, std::vector<float>> sounds;
    int rate = 0;
    bool attachable = true;
    bool later = false; ///< takes preloads' decodes for later
};

class RecordingGraph : public SoundGraph {
public:
    // The record is only referred to: the backend owns the graph, while the test keeps the record
    // to read it and must let it live longer than the graph.
    explicit RecordingGraph(Recorded& r) : r_(r) {}
    bool attach() override { return r_.attachable; }
    bool decodeLater() override { return r_.later; }
    void upload(int id, const float* samples, std::size_t frames, int rate) override {
        // Left and right samples alternate, so a frame is two floats: 13230 frames make 26460
        // values. They are copied here, so that the tests can read them after the call.
        r_.sounds[id].assign(samples, samples + 2 * frames);
        r_.rate = rate;
        say("upload " + std::to_string(id) + " " + std::to_string(frames));
    }
    void release(int id) override {
        r_.sounds.erase(id);
        say("release " + std::to_string(id));
    }
    void playEffect(int id, bool loop, float pitch, float pan, float gain) override {
        // Two decimals make the numbers comparable as text: a pitch of 1.5 is written 1.50.
        char line[96];
        std::snprintf(line, sizeof line, "effect %d %s %.2f %.2f %.2f", id, loop ? "loop" : "once",
                      double(pitch), double(pan), double(gain));
        say(line);
    }
    void stopAllEffects() override { say("effects-stop"); }
    void setEffectsVolume(float volume) override { say("effects-volume " + number(volume)); }
    void playMusic(int id, bool loop) override {
        say("music " + std::to_string(id) + (loop ? " loop" : " once"));
    }
    void stopMusic(int fadeMs) override { say("music-stop " + std::to_string(fadeMs)); }
    void setMusicVolume(float volume) override { say("music-volume " + number(volume)); }

private:
    static std::string number(float v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", double(v));
        return text;
    }
    void say(const std::string& line) { r_.calls.push_back(line); }
    Recorded& r_;
};

class GraphAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The dummy driver lets the mixer open a device on a machine without sound. The last
        // argument 0 leaves a driver already chosen in the environment alone.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        dir = testsupport::makeTempDir("graph-audio");
        ASSERT_FALSE(dir.empty());
        // The lengths differ so that an upload line tells the files apart: at 44100 frames a
        // second, 0.3 s is 13230 frames and 1 s is 44100.
        testsupport::writeSoundFolder(dir, {{"swing.wav", 0.3}, {"hum.wav", 1.0}});
        files->reset();
        files->setResourceRoot(dir);
        files->addSearchPath("sounds");
        audio->reset();
        // Cleared last, so that nothing traced during the set-up counts as a test's own output.
        trace.clear();
    }
    void TearDown() override {
        // The player is reset first, while its files and the record its graph writes to still
        // exist.
        audio->reset();
        files->reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    /// The graph backend in place, or a failed assertion with the reason.
    void useGraph() {
        std::string why;
        auto backend = GraphAudioBackend::open(std::make_unique<RecordingGraph>(rec), &why);
        // A fatal assertion leaves the function with a plain return, which is why this helper
        // returns void and puts the backend in place itself.
        ASSERT_TRUE(backend) << why;
        audio->setBackend(std::move(backend));
        rec.calls.clear(); // the volumes the player hands a new backend
        trace.clear();
    }
    // Counts attempts, failed ones included: a file that cannot be decoded adds one as well.
    int decodes() const { return audio->getBackend()->decodeCount(); }

    AudioEngine* audio = AudioEngine::getInstance();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    std::string dir;
    Recorded rec;
    testsupport::TraceCapture trace;
};

/// The calls the app makes, each kind of them, for the trace of either backend.
void playEverything(AudioEngine& audio) {
    audio.preloadEffect("swing.wav");
    audio.playEffect("swing.wav");
    audio.playEffect("hum.wav", true);
    audio.playEffect("swing.wav", false, 1.5f, -0.5f, 0.5f);
    // A file that cannot be decoded is among the calls, so the log lines of the two backends are
    // compared along with the trace.
    audio.playEffect("broken.wav");
    audio.stopAllEffects();
    audio.setEffectsVolume(0.f);
    // Played at volume zero, to show that both backends trace a silent effect alike.
    audio.playEffect("swing.wav");
    audio.setEffectsVolume(1.f);
    audio.playBackgroundMusic("hum.wav", true);
    audio.stopBackgroundMusic();
    audio.setBackgroundMusicVolume(0.25f);
    audio.playBackgroundMusic("ghost.mp3", true);
}

TEST_F(GraphAudioTest, TracesAndLogsAsTheSdlBackendDoes) {
    engine::startDeviceAudio(*audio);
    // Makes sure the first run is really on the SDL backend; otherwise the graph could be compared
    // with itself.
    ASSERT_STREQ(audio->getBackend()->name(), "sdl2_mixer");
    playEverything(*audio);
    // Taken now, because useGraph clears the trace before the second run.
    auto sdl = trace.untimed();
    // The SDL backend plays no pitch but 1 and says so; the graph plays it.
    std::erase_if(sdl, [](const std::string& line) { return line.rfind("log audio : pitch", 0) == 0; });
    // The player and the search paths are set up afresh, so that the second run starts from the
    // state the first one had.
    audio->reset();
    files->reset();
    files->setResourceRoot(dir);
    files->addSearchPath("sounds");
    useGraph();
    playEverything(*audio);
    EXPECT_EQ(trace.untimed(), sdl);
}

TEST_F(GraphAudioTest, EachFileIsDecodedOnceIntoTheSamplesTheMixerPlays) {
    useGraph();
    const std::string hum = dir + "/sounds/hum.wav";
    // Mix_LoadWAV converts to the format of the open device, so this must come after useGraph,
    // which opens it. The chunk is then what the mixer itself would play.
    Mix_Chunk* mixed = Mix_LoadWAV(hum.c_str());
    ASSERT_NE(mixed, nullptr);
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
    audio->preloadEffect("hum.wav");
    audio->playEffect("hum.wav", true);
    for (int i = 0; i < 10; ++i)
        audio->playEffect("hum.wav");
    audio->playBackgroundMusic("hum.wav", true); // an effect's sound serves the music too
    EXPECT_EQ(decodes(), 1);
    ASSERT_EQ(rec.sounds.size(), 1u);
    const std::vector<float>& held = rec.sounds.begin()->second;
    // The mixer counts bytes and the record counts floats. The sizes must agree before memcmp, or
    // it could read past the end of one of them.
    ASSERT_EQ(held.size() * sizeof(float), mixed->alen);
    EXPECT_EQ(std::memcmp(held.data(), mixed->abuf, mixed->alen), 0) << "the SDL backend's very samples";
    EXPECT_EQ(rec.rate, rate);
    Mix_FreeChunk(mixed);
    // Two floats a frame, so half the number of values is the number of frames in the upload line.
    EXPECT_EQ(rec.calls.front(), "upload 1 " + std::to_string(held.size() / 2));
    EXPECT_EQ(rec.calls.back(), "music 1 loop");
}

TEST_F(GraphAudioTest, EveryCallReachesTheGraphAtOnce) {
    useGraph();
    audio->playEffect("swing.wav", false, 1.5f, -0.5f, 0.25f);
    audio->playEffect("swing.wav", true);
    audio->setEffectsVolume(0.5f);
    audio->stopAllEffects();
    audio->setBackgroundMusicVolume(0.75f);
    audio->playBackgroundMusic("hum.wav", true);
    // The same file again, without the loop: the music starts anew on sound 2, with no second
    // upload.
    audio->playBackgroundMusic("hum.wav", false);
    audio->stopBackgroundMusic();
    // Ids are given in the order of the uploads: the swing gets 1 and the hum 2. An upload stands
    // just before the first play that needs it, and a plain stop of the music asks for a fade of
    // 20 ms.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{
                             "upload 1 13230",
                             "effect 1 once 1.50 -0.50 0.25",
                             "effect 1 loop 1.00 0.00 1.00",
                             "effects-volume 0.50",
                             "effects-stop",
                             "music-volume 0.75",
                             "upload 2 44100",
                             "music 2 loop",
                             "music 2 once",
                             "music-stop 20",
                         }));
    EXPECT_TRUE(trace.untimed("log ").empty());
}

TEST_F(GraphAudioTest, AGraphThatDecodesLaterGetsOnePreloadACallAndEveryPlayAtOnce) {
    rec.later = true;
    useGraph();
    // The waiting decodes are driven through the backend's own class; the cast holds because
    // useGraph has just put one in place.
    auto* graph = static_cast<GraphAudioBackend*>(audio->getBackend());
    EXPECT_FALSE(graph->decodeWaiting()) << "nothing waits";
    audio->preloadEffect("swing.wav");
    audio->preloadEffect("hum.wav");
    // Asked for a second time while still waiting: it adds no second decode.
    audio->preloadEffect("swing.wav");
    audio->preloadEffect("broken.wav");
    EXPECT_EQ(decodes(), 0);
    EXPECT_TRUE(rec.calls.empty());
    // Decoded within this call, ahead of the swing that was asked for first, so the hum gets id 1
    // and the swing id 2.
    audio->playEffect("hum.wav"); // a play does not wait
    // Decodes the swing and answers true, because other entries still wait. The broken file has
    // not been tried yet, hence the empty log on the next line.
    EXPECT_TRUE(graph->decodeWaiting());
    EXPECT_TRUE(trace.untimed("log ").empty());
    EXPECT_FALSE(graph->decodeWaiting()) << "the hum, played meanwhile, passed over for the last one";
    EXPECT_FALSE(graph->decodeWaiting());
    audio->playEffect("swing.wav");
    audio->playBackgroundMusic("swing.wav", true);
    audio->stopBackgroundMusic(true); // a preloaded sound stays for its effect
    audio->playEffect("swing.wav");
    // The hum, the swing and the broken file, once each; the attempt that failed counts too.
    EXPECT_EQ(decodes(), 3);
    // No release follows the stop, and the swing's last play uses id 2 again without another
    // upload.
    EXPECT_EQ(rec.calls,
              (std::vector<std::string>{"upload 1 44100", "effect 1 once 1.00 0.00 1.00", "upload 2 13230",
                                        "effect 2 once 1.00 0.00 1.00", "music 2 loop", "music-stop 20",
                                        "effect 2 once 1.00 0.00 1.00"}));
    const auto said = trace.untimed("log ");
    ASSERT_EQ(said.size(), 1u) << "the undecodable preload, said when its turn came";
    EXPECT_EQ(said[0].rfind("log audio : cannot decode broken.wav (", 0), 0u) << said[0];
}

TEST_F(GraphAudioTest, APrefetchWaitsWithThePreloadsAndAPlayOrTheMusicFindsItDecoded) {
    rec.later = true;
    useGraph();
    auto* graph = static_cast<GraphAudioBackend*>(audio->getBackend());
    // A prefetch is given the full path, while the player is given bare names; both must lead to
    // the same sound for the plays below to find it decoded.
    const std::string swing = dir + "/sounds/swing.wav", hum = dir + "/sounds/hum.wav";
    graph->prefetch(swing);
    graph->prefetch(hum);
    graph->prefetch(swing); // asked for twice: decoded once
    EXPECT_EQ(decodes(), 0);
    EXPECT_TRUE(graph->decodingNow().empty());
    // A deadline already passed still decodes a part (on this decoder, a whole sound).
    EXPECT_TRUE(graph->decodeWaiting(std::chrono::steady_clock::now()));
    // That one call took the swing, the first in line, and left the hum waiting.
    EXPECT_EQ(decodes(), 1);
    audio->playBackgroundMusic("hum.wav", true); // not yet decoded: at once
    // What is left is the hum, decoded by the music meanwhile, so nothing remains and the answer
    // is false. The deadline lies an hour ahead, so it cannot be what ended the work.
    EXPECT_FALSE(graph->decodeWaiting(std::chrono::steady_clock::now() + std::chrono::hours(1)));
    audio->playEffect("swing.wav");
    EXPECT_EQ(decodes(), 2) << "the prefetched swing played as it was decoded";
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"upload 1 13230", "upload 2 44100", "music 2 loop",
                                                   "effect 1 once 1.00 0.00 1.00"}));
    EXPECT_EQ(trace.untimed("preload").size(), 0u) << "a prefetch is no preload of the app's";
}

TEST_F(GraphAudioTest, ReleasedMusicIsLetGoUnlessItIsAnEffectToo) {
    useGraph();
    audio->playBackgroundMusic("hum.wav", true);
    // With true the stop also gives up the sound: the graph is told to release it, and the next
    // play has to decode the file again.
    audio->stopBackgroundMusic(true);
    EXPECT_TRUE(rec.sounds.empty());
    audio->playBackgroundMusic("hum.wav", true);
    EXPECT_EQ(decodes(), 2) << "decoded again once let go";
    audio->preloadEffect("swing.wav");
    audio->playBackgroundMusic("swing.wav", true);
    audio->stopBackgroundMusic(true);
    // The two are the hum under id 2, which was replaced as music but not released, and the swing
    // under id 3, kept for its effect.
    EXPECT_EQ(rec.sounds.size(), 2u) << "the effect keeps its samples";
    audio->playEffect("swing.wav");
    // Twice for the hum and once for the swing; the last effect finds its samples still held.
    EXPECT_EQ(decodes(), 3);
    // A released id is not given out again here: the hum comes back as 2 after 1 was let go.
    EXPECT_EQ(rec.calls,
              (std::vector<std::string>{"upload 1 44100", "music 1 loop", "music-stop 20", "release 1",
                                        "upload 2 44100", "music 2 loop", "upload 3 13230", "music 3 loop",
                                        "music-stop 20", "effect 3 once 1.00 0.00 1.00"}));
}

TEST_F(GraphAudioTest, AnUndecodableFileIsSaidOnceAndCutsTheMusicItReplaces) {
    useGraph();
    audio->playBackgroundMusic("hum.wav", true);
    audio->playEffect("broken.wav");
    audio->playEffect("broken.wav");
    audio->playBackgroundMusic("broken.wav", true);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    // One for the hum and one for the broken file, though that was asked for three times: the
    // failure is remembered, for effects and music alike.
    EXPECT_EQ(decodes(), 2);
    // A fade of 0 cuts the old music at once, and no release follows, so the hum's samples stay
    // with the graph.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"upload 1 44100", "music 1 loop", "music-stop 0"}));
    const auto said = trace.untimed("log ");
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("log audio : cannot decode broken.wav (", 0), 0u) << said[0];
}

TEST_F(GraphAudioTest, AGraphThatCannotAttachLeavesTheDeviceFree) {
    rec.attachable = false;
    std::string why;
    EXPECT_EQ(GraphAudioBackend::open(std::make_unique<RecordingGraph>(rec), &why), nullptr);
    EXPECT_EQ(why, "the sound graph cannot play on the mixer's device");
    // A missing graph is an ordinary failure with its own reason, which replaces the text left by
    // the call before.
    EXPECT_EQ(GraphAudioBackend::open(nullptr, &why), nullptr);
    EXPECT_EQ(why, "no sound graph");
    rec.attachable = true;
    useGraph(); // the mixer's device was closed again
    EXPECT_STREQ(audio->getBackend()->name(), "web_audio");
}

TEST(GraphLimiter, ThePagesFixtureIsWhatTheEnginesLimiterGives) {
    // The page's limiter (GlowpikeLimiter) is checked against this file in node: both are this limiter.
    std::ifstream fixture(GLOWPIKE_LIMITER_FIXTURE);
    ASSERT_TRUE(fixture) << GLOWPIKE_LIMITER_FIXTURE;
    std::string line;
    // Read off first, because the numbers taken with >> begin on the second line.
    std::getline(fixture, line); // what it holds
    // One limiter serves all eight blocks, in order: what it carries from one block to the next is
    // part of the expected output.
    engine::mixout::Limiter limiter(48000);
    std::vector<float> quantum(2 * 128);
    float worst = 0.f;
    int rows = 0;
    for (int q = 0; q < 8; ++q) {
        for (int f = 0; f < 128; ++f) {
            // Counts on across the blocks, so the signal has no jump between them: block 3, frame
            // 116 is sample 500.
            const int i = q * 128 + f;
            // The level rises steadily, passes 1 at sample 200 and stays at 2.5 from sample 500
            // on, so quiet, rising and steadily loud input are all covered.
            const double a = std::min(2.5, i / 200.0);
            quantum[size_t(2 * f)] = float(a * std::sin(i * 0.05));
            // The right channel has another frequency and the opposite sign, so swapped channels
            // would show.
            quantum[size_t(2 * f + 1)] = float(-a * std::sin(i * 0.031));
        }
        // Works in place: the buffer now holds the output, and the next round fills it with new
        // input.
        limiter.process(quantum.data(), 128);
        for (int f = 0; f < 128; ++f) {
            float left = 0.f, right = 0.f;
            // One pair of numbers for each frame, 1024 in all; a file that is too short stops the
            // test and names the row.
            ASSERT_TRUE(fixture >> left >> right) << "row " << rows;
            ++rows;
            // Keeps the largest difference over both channels and the whole run, so that one check
            // at the end covers every sample.
            worst = std::max({worst, std::fabs(left - quantum[size_t(2 * f)]),
                              std::fabs(right - quantum[size_t(2 * f + 1)])});
        }
    }
    EXPECT_LT(worst, 1e-6f) << "regenerate tests/web/limiter-fixture.txt with the limiter's new output";
}

} // namespace
