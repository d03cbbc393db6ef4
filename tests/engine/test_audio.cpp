#include "MonoWav.h"
#include "TestEngine.h"

#include <engine/core/FileUtils.h>
#include <engine/platform/DeviceAudio.h>
#include <engine/servers/AudioEngine.h>

// The mixer's own state (channel volumes, what is playing) is the proof that the backend did what
// it was asked; the engine links SDL2_mixer, so the test can read it back.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::AudioEngine;

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // CTest sets it; a run by hand gets the same device.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        dir = testsupport::makeTempDir("audio");
        ASSERT_FALSE(dir.empty());
        testsupport::writeSoundFolder(dir, {{"swing.wav", 0.3}, {"clash.wav", 0.3}, {"hum.wav", 1.0}});
        files->reset();
        files->setResourceRoot(dir);
        files->addSearchPath("sounds");
        audio->reset();
        trace.clear();
    }

    void TearDown() override {
        audio->reset();
        files->reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void useBackend(const std::string& name) {
        if (name == "sdl2_mixer") startDeviceAudio(*audio);
        ASSERT_STREQ(audio->getBackend()->name(), name.c_str());
        trace.clear();
    }

    std::vector<std::string> logs() const { return trace.untimed("log "); }
    int decodes() const { return audio->getBackend()->decodeCount(); }

    AudioEngine* audio = AudioEngine::getInstance();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    std::string dir;
    testsupport::TraceCapture trace;
};

class AudioBothBackends : public AudioTest, public ::testing::WithParamInterface<std::string> {};

INSTANTIATE_TEST_SUITE_P(Backends, AudioBothBackends, ::testing::Values("silent", "sdl2_mixer"),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

TEST_P(AudioBothBackends, TracesEveryCallExactly) {
    useBackend(GetParam());
    audio->preloadEffect("swing.wav");
    audio->playEffect("swing.wav");
    audio->playEffect("hum.wav", true);
    audio->playEffect("clash.wav", false, 1.f, -0.5f, 0.5f);
    audio->stopAllEffects();
    audio->setEffectsVolume(0.3f);
    audio->setEffectsVolume(0.f);
    audio->playEffect("swing.wav"); // muted, but still an effect that started
    audio->setEffectsVolume(1.f);
    audio->playBackgroundMusic("hum.wav", true);
    audio->playBackgroundMusic("hum.wav", false);
    audio->stopBackgroundMusic();
    audio->setBackgroundMusicVolume(0.25f);
    audio->setBackgroundMusicVolume(1.f);
    EXPECT_EQ(trace.untimed(), (std::vector<std::string>{
                                   "preload swing.wav",
                                   "effect swing.wav",
                                   "effect hum.wav loop",
                                   "effect clash.wav",
                                   "effects-stop",
                                   "effects-volume 0.3",
                                   "effects-volume 0",
                                   "effect swing.wav",
                                   "effects-volume 1",
                                   "music hum.wav loop",
                                   "music hum.wav once",
                                   "music-stop",
                                   "music-volume 0.25",
                                   "music-volume 1",
                               }));
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 1.f);
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 1.f);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
}

TEST_P(AudioBothBackends, MissingFileIsSaidOnceAndTheRestPlays) {
    useBackend(GetParam());
    audio->preloadEffect("ghost.mp3");
    audio->playEffect("ghost.mp3");
    audio->playEffect("ghost.mp3", true);
    audio->playBackgroundMusic("ghost.mp3", true);
    audio->playEffect("swing.wav");
    EXPECT_EQ(trace.untimed(), (std::vector<std::string>{
                                   "preload ghost.mp3",
                                   "log audio : sound file not found: ghost.mp3",
                                   "effect ghost.mp3",
                                   "effect ghost.mp3 loop",
                                   "music ghost.mp3 loop",
                                   "effect swing.wav",
                               }));
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
}

TEST_F(AudioTest, PreloadedEffectIsDecodedOnceHoweverOftenItPlays) {
    useBackend("sdl2_mixer");
    audio->preloadEffect("swing.wav");
    audio->preloadEffect("swing.wav");
    EXPECT_EQ(decodes(), 1);
    for (int i = 0; i < 40; ++i)
        audio->playEffect("swing.wav");
    EXPECT_EQ(decodes(), 1);
    // One that was never preloaded is decoded at its first play, then kept.
    for (int i = 0; i < 5; ++i)
        audio->playEffect("clash.wav");
    EXPECT_EQ(decodes(), 2);
    EXPECT_TRUE(logs().empty());
}

TEST_F(AudioTest, UndecodableFileIsSaidOnceAndNeverDecodedAgain) {
    useBackend("sdl2_mixer");
    audio->preloadEffect("broken.wav");
    audio->playEffect("broken.wav");
    audio->playEffect("broken.wav");
    EXPECT_EQ(decodes(), 1);
    audio->playBackgroundMusic("broken.wav", true);
    audio->playBackgroundMusic("broken.wav", true);
    EXPECT_EQ(decodes(), 1) << "the music takes the effect's failed decode too";
    auto said = logs();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("log audio : cannot decode broken.wav (", 0), 0u) << said[0];
    audio->playEffect("hum.wav", true);
    EXPECT_EQ(Mix_Playing(-1), 1);
    EXPECT_EQ(logs().size(), 1u);
}

TEST_F(AudioTest, PrefetchedSoundsAreTakenUpAsADecodeOnTheSpotWouldBe) {
    useBackend("sdl2_mixer");
    const std::string broken = dir + "/sounds/broken.wav";
    ASSERT_EQ(Mix_LoadWAV(broken.c_str()), nullptr);
    const std::string reason = Mix_GetError();
    auto* backend = audio->getBackend();
    backend->prefetch(dir + "/sounds/./swing.wav"); // the same file however the path is spelt
    backend->prefetch(broken);
    backend->prefetch(dir + "/sounds/hum.wav"); // never asked for: freed with the backend
    EXPECT_EQ(decodes(), 0) << "counted when taken, as the decode it stands for";
    audio->preloadEffect("swing.wav");
    audio->playEffect("swing.wav");
    EXPECT_EQ(decodes(), 1);
    EXPECT_EQ(Mix_Playing(-1), 1);
    ASSERT_NE(Mix_GetChunk(0), nullptr);
    EXPECT_GT(Mix_GetChunk(0)->alen, 0u);
    audio->preloadEffect("broken.wav");
    audio->playEffect("broken.wav");
    EXPECT_EQ(decodes(), 2);
    // Said with the reason the decoding thread met, the one a decode here gives.
    EXPECT_EQ(logs(), (std::vector<std::string>{"log audio : cannot decode broken.wav (" + reason + ")"}));
    // A prefetch is taken once, and the file's decode then serves the music as well.
    audio->playBackgroundMusic("broken.wav", true);
    EXPECT_EQ(decodes(), 2);
}

TEST_F(AudioTest, EffectsOverlapOnSixteenChannelsAndStopTogether) {
    useBackend("sdl2_mixer");
    for (int i = 0; i < 5; ++i)
        audio->playEffect("hum.wav", true);
    EXPECT_EQ(Mix_Playing(-1), 5);
    // More than the channels: the oldest give way, the newest always sounds.
    for (int i = 0; i < 20; ++i)
        audio->playEffect(i % 2 ? "hum.wav" : "clash.wav", true);
    EXPECT_EQ(Mix_Playing(-1), 16);
    audio->stopAllEffects();
    EXPECT_EQ(Mix_Playing(-1), 0);
    audio->playEffect("hum.wav", true);
    EXPECT_EQ(Mix_Playing(-1), 1);
}

TEST_F(AudioTest, EffectsVolumeTimesGainReachesEveryChannel) {
    audio->setEffectsVolume(0.5f); // set before the device opens: the mixer takes it over
    useBackend("sdl2_mixer");
    audio->playEffect("hum.wav", true, 1.f, 0.f, 0.5f);  // channel 0
    audio->playEffect("hum.wav", true, 1.f, 0.25f, 1.f); // channel 1
    EXPECT_EQ(Mix_Volume(0, -1), 32);
    EXPECT_EQ(Mix_Volume(1, -1), 64);
    audio->setEffectsVolume(0.f);
    EXPECT_EQ(Mix_Volume(0, -1), 0);
    EXPECT_EQ(Mix_Volume(1, -1), 0);
    audio->playEffect("swing.wav", true); // channel 2, muted
    EXPECT_EQ(Mix_Volume(2, -1), 0);
    EXPECT_EQ(Mix_Playing(2), 1);
    audio->setEffectsVolume(1.f);
    EXPECT_EQ(Mix_Volume(0, -1), 64);
    EXPECT_EQ(Mix_Volume(1, -1), 128);
    EXPECT_EQ(trace.untimed("effect"), (std::vector<std::string>{
                                           "effect hum.wav loop",
                                           "effect hum.wav loop",
                                           "effects-volume 0",
                                           "effect swing.wav loop",
                                           "effects-volume 1",
                                       }));
}

TEST_F(AudioTest, OtherPitchesPlayAtPitchOneAndAreSaidOnce) {
    useBackend("sdl2_mixer");
    audio->playEffect("hum.wav", true, 1.5f);
    audio->playEffect("hum.wav", true, 0.5f);
    EXPECT_EQ(Mix_Playing(-1), 2);
    EXPECT_EQ(logs(),
              (std::vector<std::string>{"log audio : pitch 1.5 is not supported, hum.wav plays at pitch 1"}));
}

TEST_F(AudioTest, VolumesAndPitchesKeepThePointUnderADecimalCommaLocale) {
    const testsupport::CommaLocale comma;
    ASSERT_TRUE(comma.active()) << "the de_DE.UTF-8 locale is not generated (scripts/setup.sh makes it)";
    useBackend("sdl2_mixer");
    audio->setEffectsVolume(0.3f);
    audio->setBackgroundMusicVolume(0.25f);
    audio->playEffect("hum.wav", true, 1.5f);
    EXPECT_EQ(trace.untimed(),
              (std::vector<std::string>{"effects-volume 0.3", "music-volume 0.25", "effect hum.wav loop",
                                        "log audio : pitch 1.5 is not supported, hum.wav plays at pitch 1"}));
}

/// The music's own channel, after the sixteen effect channels.
constexpr int kMusicChannel = 16;

/// Waits (the dummy device mixes in real time) until the music channel has ended.
bool musicEnds() {
    for (int i = 0; i < 100 && Mix_Playing(kMusicChannel); ++i)
        SDL_Delay(5);
    return Mix_Playing(kMusicChannel) == 0;
}

TEST_F(AudioTest, StoppedMusicKeepsItsDataUnlessReleased) {
    useBackend("sdl2_mixer");
    audio->setBackgroundMusicVolume(0.5f);
    audio->playBackgroundMusic("hum.wav", true);
    EXPECT_EQ(decodes(), 1);
    EXPECT_EQ(Mix_Playing(kMusicChannel), 1);
    EXPECT_EQ(Mix_Volume(kMusicChannel, -1), 64);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(musicEnds()) << "it fades out and ends by itself";
    audio->playBackgroundMusic("hum.wav", true);
    EXPECT_EQ(decodes(), 1);
    EXPECT_EQ(Mix_Playing(kMusicChannel), 1);
    audio->stopBackgroundMusic(true);
    audio->playBackgroundMusic("hum.wav", true);
    EXPECT_EQ(decodes(), 2);
    EXPECT_EQ(Mix_Playing(kMusicChannel), 1);
}

/// What the device gets after the backend's own processing, in 16-bit units, captured after
/// each mix; it can hold up one mix, as a late audio callback would be.
class OutputCapture {
public:
    OutputCapture() { Mix_SetPostMix(&OutputCapture::take, this); }
    ~OutputCapture() { stop(); }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    void stop() {
        Mix_SetPostMix(nullptr, nullptr); // waits for the mix under way
    }
    std::vector<int> heard() {
        std::lock_guard<std::mutex> hold(mutex_);
        return heard_;
    }
    void clear() {
        std::lock_guard<std::mutex> hold(mutex_);
        heard_.clear();
    }
    /// The next mix ends this many milliseconds late.
    void stallNextMix(int ms) { stallMs_ = ms; }

private:
    static void take(void* self, Uint8* stream, int bytes) {
        auto* capture = static_cast<OutputCapture*>(self);
        const auto* s = reinterpret_cast<const float*>(stream);
        {
            std::lock_guard<std::mutex> hold(capture->mutex_);
            for (int i = 0; i < bytes / int(sizeof(float)); ++i)
                capture->heard_.push_back(int(std::lround(s[i] * 32768.f)));
        }
        if (const int ms = capture->stallMs_.exchange(0)) SDL_Delay(Uint32(ms));
    }

    std::mutex mutex_;
    std::vector<int> heard_;
    std::atomic<int> stallMs_{0};
};

/// How a captured output ends: whether it went silent and stayed so, the largest step from one
/// frame to the next on the way there, and the loudest it was in the last `ms` before silence.
struct Ending {
    bool silent = false;
    int largestStep = 0;
    int loudBefore = 0;
};

Ending ending(const std::vector<int>& heard, int ms) {
    Ending e;
    std::size_t firstSilent = heard.size();
    for (std::size_t i = heard.size(); i-- > 0;)
        if (heard[i] != 0) {
            firstSilent = i + 1;
            break;
        }
    e.silent = heard.size() > 2000 && firstSilent < heard.size();
    for (std::size_t i = 2; i < firstSilent + 2 && i < heard.size(); ++i)
        e.largestStep = std::max(e.largestStep, std::abs(heard[i] - heard[i - 2]));
    const std::size_t window = 2 * 44100 * std::size_t(ms) / 1000; // stereo
    for (std::size_t i = firstSilent > window ? firstSilent - window : 0; i < firstSilent; ++i)
        e.loudBefore = std::max(e.loudBefore, std::abs(heard[i]));
    return e;
}

// The tone (amplitude 3000) at 440 Hz moves at most 3000 * 2 pi * 440 / 44100 = 188 per frame: a
// larger step on the way to silence is a cut, which would be up to 3000.
constexpr int kToneStep = 200;

TEST_F(AudioTest, StoppingTheMusicFadesItOutWithinTwentyMilliseconds) {
    useBackend("sdl2_mixer");
    audio->playBackgroundMusic("hum.wav", true);
    SDL_Delay(100);
    OutputCapture capture;
    SDL_Delay(40);
    audio->stopBackgroundMusic();
    ASSERT_TRUE(musicEnds());
    SDL_Delay(40);
    capture.stop();
    const Ending e = ending(capture.heard(), 25);
    ASSERT_TRUE(e.silent);
    EXPECT_LE(e.largestStep, kToneStep) << "no jump";
    EXPECT_GT(e.loudBefore, 2000) << "25 ms before silence the tone was still nearly full: the fade is short";
}

TEST_F(AudioTest, TheMusicFadeIsPlayedWholeWhenTheMixerRunsLate) {
    useBackend("sdl2_mixer");
    audio->playBackgroundMusic("hum.wav", true);
    SDL_Delay(100);
    OutputCapture capture;
    SDL_Delay(40);
    audio->stopBackgroundMusic();
    // The mix after the stop ends 80 ms late: well past the fade's 20 ms by the clock, but the
    // frames of the fade still to play are played all the same.
    capture.stallNextMix(80);
    ASSERT_TRUE(musicEnds());
    SDL_Delay(40);
    capture.stop();
    const Ending e = ending(capture.heard(), 25);
    ASSERT_TRUE(e.silent);
    EXPECT_LE(e.largestStep, kToneStep) << "no cut on a loud sample";
}

TEST_F(AudioTest, ClosingTheBackendFadesEverythingOut) {
    useBackend("sdl2_mixer");
    audio->playEffect("hum.wav", true);
    SDL_Delay(100);
    OutputCapture capture;
    SDL_Delay(40);
    audio->reset(); // the mixer's device closes
    const Ending e = ending(capture.heard(), 10);
    ASSERT_TRUE(e.silent) << "silent before the device closed";
    EXPECT_LE(e.largestStep, kToneStep) << "no cut mid-waveform";
    EXPECT_GT(e.loudBefore, 2000)
        << "10 ms before silence the tone was still nearly full: the fade is a few ms";
}

/// Checks at the very end of the process, after the backend's own exit hook, how the output
/// ended; the status says it.
OutputCapture* exitCapture = nullptr;
void checkTheEndAtExit() {
    SDL_Delay(30); // a few more mixes after the fade
    exitCapture->stop();
    const Ending e = ending(exitCapture->heard(), 10);
    std::fprintf(stderr, "silent %d, largest step %d, loud before %d\n", int(e.silent), e.largestStep,
                 e.loudBefore);
    std::_Exit(e.silent && e.largestStep <= kToneStep && e.loudBefore > 2000 ? 0 : 1);
}

TEST_F(AudioTest, ExitingWhileLitFadesTheOutputOut) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(60);                       // the child's deadline
            std::atexit(&checkTheEndAtExit); // runs after the backend's hook, which comes later
            startDeviceAudio(*audio);
            audio->playBackgroundMusic("hum.wav", true);
            SDL_Delay(100);
            exitCapture = new OutputCapture();
            SDL_Delay(40);
            std::exit(0); // as the app ends, the audio engine still open
        },
        ::testing::ExitedWithCode(0), "silent 1");
}

TEST_F(AudioTest, AFileThatIsBothEffectAndMusicIsDecodedOnce) {
    useBackend("sdl2_mixer");
    audio->preloadEffect("hum.wav");
    audio->playBackgroundMusic("hum.wav", true);
    EXPECT_EQ(decodes(), 1);
    // Letting the music's data go keeps what the effect still plays.
    audio->stopBackgroundMusic(true);
    ASSERT_TRUE(musicEnds());
    audio->playEffect("hum.wav", true);
    audio->playBackgroundMusic("hum.wav", true);
    EXPECT_EQ(decodes(), 1);
    EXPECT_EQ(Mix_GetChunk(0), Mix_GetChunk(kMusicChannel)) << "one chunk for both";
    EXPECT_TRUE(logs().empty());
}

TEST_F(AudioTest, MissingMusicStopsTheTrackItReplaces) {
    useBackend("sdl2_mixer");
    audio->playBackgroundMusic("hum.wav", true);
    audio->playBackgroundMusic("ghost.mp3", true);
    EXPECT_TRUE(musicEnds());
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
}

TEST_F(AudioTest, FilesThatArriveLateLoadWhatWasAskedForWithoutATraceLine) {
    useBackend("sdl2_mixer");
    const fs::path late = fs::path(dir) / "sounds";
    audio->preloadEffect("late.wav");
    audio->preloadEffect("later.wav");
    audio->playBackgroundMusic("latehum.wav", true);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    const auto asked = trace.untimed();
    audio->filesArrived(); // nothing has arrived yet
    EXPECT_EQ(decodes(), 0);

    testsupport::writeToneWav(late / "late.wav", 0.2);
    testsupport::writeToneWav(late / "latehum.wav", 0.5);
    audio->filesArrived();
    EXPECT_EQ(decodes(), 2) << "the preload and the music that arrived, each once";
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(Mix_Playing(kMusicChannel), 1);
    audio->playEffect("late.wav");
    EXPECT_EQ(decodes(), 2) << "taken from the late preload";
    audio->filesArrived(); // again: nothing is loaded twice
    EXPECT_EQ(decodes(), 2);
    auto expected = asked;
    expected.push_back("effect late.wav");
    EXPECT_EQ(trace.untimed(), expected);

    testsupport::writeToneWav(late / "later.wav", 0.2);
    audio->filesArrived();
    EXPECT_EQ(decodes(), 3);
}

TEST_F(AudioTest, LateMusicThatIsNoLongerWantedStaysSilent) {
    useBackend("sdl2_mixer");
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced by another track" : "stopped");
        audio->playBackgroundMusic("latehum.wav", true);
        if (replaced)
            audio->playBackgroundMusic("hum.wav", true);
        else
            audio->stopBackgroundMusic();
        testsupport::writeToneWav(fs::path(dir) / "sounds/latehum.wav", 0.5);
        audio->filesArrived();
        EXPECT_EQ(audio->isBackgroundMusicPlaying(), replaced);
        audio->stopBackgroundMusic();
        fs::remove(fs::path(dir) / "sounds/latehum.wav");
    }
}

TEST_F(AudioTest, MusicThatCannotBeDecodedIsNotPlaying) {
    useBackend("sdl2_mixer");
    audio->playBackgroundMusic("hum.wav", true);
    ASSERT_TRUE(audio->isBackgroundMusicPlaying());
    audio->playBackgroundMusic("broken.wav", true);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(Mix_PlayingMusic(), 0) << "the track it replaced is stopped all the same";
    // The request is traced as made; the failure is the backend's log line right after it.
    const auto lines = trace.untimed();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "music hum.wav loop");
    EXPECT_EQ(lines[1], "music broken.wav loop");
    EXPECT_EQ(lines[2].rfind("log audio : cannot decode broken.wav (", 0), 0u) << lines[2];
}

class GeneratedSounds : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        const std::string root = testsupport::resourceRoot();
        if (!fs::exists(fs::path(root) / "res/audio/start.mp3"))
            GTEST_SKIP() << "no generated sounds in " << root;
        files->reset();
        files->setResourceRoot(root);
        files->addSearchPath("res/audio");
        useBackend("sdl2_mixer");
    }
    static constexpr const char* kEffects[] = {
        "start.mp3",    "end.mp3",        "impact1.mp3",         "impact2.mp3",  "impact3.mp3", "impact4.mp3",
        "impact5.mp3",  "random1.mp3",    "random2.mp3",         "random3.mp3",  "random4.mp3", "random5.mp3",
        "opengame.wav", "start_kyle.mp3", "background_kyle.mp3", "end_kyle.mp3", "switch.mp3"};
};

TEST_F(GeneratedSounds, EachDecodesOnceForEffectAndMusic) {
    for (const char* effect : kEffects)
        audio->preloadEffect(effect);
    EXPECT_EQ(decodes(), 17);
    audio->playEffect("impact3.mp3", true);
    EXPECT_EQ(Mix_Playing(-1), 1);
    audio->playBackgroundMusic("background.mp3", true);
    EXPECT_EQ(Mix_Playing(kMusicChannel), 1);
    EXPECT_EQ(decodes(), 18);
    audio->playBackgroundMusic("background_kyle.mp3", true); // preloaded as an effect too
    EXPECT_EQ(Mix_Playing(kMusicChannel), 1);
    EXPECT_EQ(decodes(), 18);
    EXPECT_TRUE(logs().empty()) << logs().front();
}

TEST_F(GeneratedSounds, Mp3sDecodeToTheSamplesSdlMixerGives) {
    for (const char* file : {"start.mp3", "impact4.mp3", "random2.mp3", "background.mp3", "opengame.wav"}) {
        SCOPED_TRACE(file);
        audio->stopAllEffects();
        audio->playEffect(file, true);
        const Mix_Chunk* ours = Mix_GetChunk(0);
        ASSERT_NE(ours, nullptr);
        Mix_Chunk* theirs = Mix_LoadWAV(files->fullPathForFilename(file).c_str());
        ASSERT_NE(theirs, nullptr) << Mix_GetError();
        EXPECT_EQ(ours->alen, theirs->alen);
        EXPECT_TRUE(ours->alen == theirs->alen &&
                    std::equal(ours->abuf, ours->abuf + ours->alen, theirs->abuf));
        Mix_FreeChunk(theirs);
    }
}

TEST_F(GeneratedSounds, AnMp3DecodesWhileTheMixerThreadHoldsTheDevice) {
    // The mixer thread holds the audio device's lock for the whole of each mix: hold it there
    // and decode. SDL_mixer's own mp3 loading would wait out the hold.
    static std::atomic<int> phase{0}; // 1 hold asked, 2 holding, 3 let go, 4 the hold timed out
    phase = 0;
    Mix_SetPostMix(
        [](void*, Uint8*, int) {
            int asked = 1;
            if (!phase.compare_exchange_strong(asked, 2)) return;
            const Uint32 until = SDL_GetTicks() + 3000;
            while (phase.load() == 2 && SDL_GetTicks() < until)
                SDL_Delay(1);
            asked = 2;
            phase.compare_exchange_strong(asked, 4);
        },
        nullptr);
    phase = 1;
    for (int i = 0; i < 2000 && phase.load() != 2; ++i)
        SDL_Delay(1);
    ASSERT_EQ(phase.load(), 2);
    audio->preloadEffect("impact2.mp3");
    const int during = phase.exchange(3);
    Mix_SetPostMix(nullptr, nullptr);
    EXPECT_EQ(during, 2) << "the decode waited for the mixer thread";
    EXPECT_EQ(decodes(), 1);
    EXPECT_TRUE(logs().empty());
}

TEST_F(AudioTest, NoDeviceMeansSilentSaidOnce) {
    const char* before = std::getenv("SDL_AUDIODRIVER");
    std::string saved = before ? before : "";
    setenv("SDL_AUDIODRIVER", "glowpike-no-such-driver", 1);
    startDeviceAudio(*audio);
    if (saved.empty()) {
        unsetenv("SDL_AUDIODRIVER");
    } else {
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    }
    EXPECT_STREQ(audio->getBackend()->name(), "silent");
    auto said = logs();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("log audio : no sound device (", 0), 0u) << said[0];
    EXPECT_NE(said[0].find("sound stays silent"), std::string::npos) << said[0];
    audio->playEffect("swing.wav");
    EXPECT_EQ(trace.untimed().back(), "effect swing.wav");
}

TEST_F(AudioTest, MixerBufferIsShortAndResetGoesBackToSilence) {
    useBackend("sdl2_mixer");
    // 512 frames at the 44.1 kHz the dummy device accepts.
    EXPECT_DOUBLE_EQ(audio->getBackend()->bufferMs(), 512 * 1000.0 / 44100);
    audio->setEffectsVolume(0.f);
    audio->setBackgroundMusicVolume(0.f);
    audio->reset();
    EXPECT_STREQ(audio->getBackend()->name(), "silent");
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 1.f);
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 1.f);
    // The device is free again for the next one.
    useBackend("sdl2_mixer");
}

TEST_F(AudioTest, HostChoosesTheFramesOfOneMix) {
    // A host that mixes on demand (the web page's worklet) asks for shorter mixes; 0 keeps the default.
    for (const auto& [asked, frames] : {std::pair{256, 256}, std::pair{0, 512}}) {
        startDeviceAudio(*audio, asked);
        ASSERT_STREQ(audio->getBackend()->name(), "sdl2_mixer");
        EXPECT_DOUBLE_EQ(audio->getBackend()->bufferMs(), frames * 1000.0 / 44100) << asked;
        audio->reset();
    }
}

} // namespace
