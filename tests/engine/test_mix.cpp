// The mix as the device hears it: the real generated sounds mixed the way the SDL mixer mixes
// them (music first, then each channel, saturating at each step), then the backend's post-mix
// limiter. Counted offline, sample by sample.
#include "TestEngine.h"

#include <engine/platform/sdl/MixOutput.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;

class MixTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        Mix_Init(MIX_INIT_MP3);
        // The backend's own format, so that decoded sounds come out as the device gets them.
        ASSERT_EQ(Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, 512, nullptr, 0), 0) << Mix_GetError();
        mix.assign(std::size_t(kRate) * 2 * 4, 0); // 4 s, stereo
    }
    void TearDown() override {
        for (Mix_Chunk* c : chunks)
            Mix_FreeChunk(c);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    const Mix_Chunk* load(const std::string& name) {
        const std::string path = testsupport::resourceRoot() + "/res/audio/" + name;
        Mix_Chunk* c = Mix_LoadWAV(path.c_str());
        EXPECT_NE(c, nullptr) << path << ": " << Mix_GetError();
        if (c) chunks.push_back(c);
        return c;
    }

    /// Adds the sound at full volume from `at` seconds, `loops` extra times over, as SDL mixes.
    void add(const std::string& name, double at, int loops = 0) {
        const Mix_Chunk* c = load(name);
        if (!c) return;
        std::size_t offset = std::size_t(at * kRate) * 2 * sizeof(std::int16_t);
        auto* bytes = reinterpret_cast<Uint8*>(mix.data());
        const std::size_t total = mix.size() * sizeof(std::int16_t);
        for (int i = 0; i <= loops && offset < total; ++i) {
            const std::size_t n = std::min<std::size_t>(c->alen, total - offset);
            SDL_MixAudioFormat(bytes + offset, c->abuf, AUDIO_S16SYS, Uint32(n), MIX_MAX_VOLUME);
            offset += n;
        }
    }

    static int fullScale(const std::vector<std::int16_t>& s, std::size_t from = 0,
                         std::size_t to = SIZE_MAX) {
        const auto begin = s.begin() + std::ptrdiff_t(std::min(from, s.size()));
        const auto end = s.begin() + std::ptrdiff_t(std::min(to, s.size()));
        return int(std::count_if(begin, end, [](std::int16_t v) { return v >= 32767 || v <= -32767; }));
    }

    std::vector<std::int16_t> mix;
    std::vector<Mix_Chunk*> chunks;
};

TEST_F(MixTest, HumSwingClashAndAStormStayBelowFullScaleAfterTheLimiter) {
    add("background.mp3", 0.0, 1); // the hum, looping under everything
    add("start.mp3", 0.0);         // ignition
    for (int i = 1; i <= 5; ++i) {
        add("random" + std::to_string(i) + ".mp3", 0.4 * i); // a swing ...
        add("impact" + std::to_string(i) + ".mp3", 0.4 * i); // ... with a clash on it
    }
    // A storm: every clash and swing at once, as fast shaking with the duel's vibration gives.
    for (int i = 1; i <= 5; ++i) {
        add("impact" + std::to_string(i) + ".mp3", 2.6);
        add("random" + std::to_string(i) + ".mp3", 2.6);
    }
    const int beforeLimiter = fullScale(mix);
    const std::size_t stormStart = std::size_t(2.6 * kRate) * 2;
    std::printf(
        "full-scale samples before the limiter: %d (ignition and swings with clashes: %d, storm: %d)\n",
        beforeLimiter, fullScale(mix, 0, stormStart), fullScale(mix, stormStart));

    engine::mixout::limit(mix.data(), mix.size());
    EXPECT_EQ(fullScale(mix), 0);
}

TEST_F(MixTest, TheHumAndOneSwingWithItsClashNeedNoLimiter) {
    // The generated sounds leave room for what plays together in ordinary use.
    add("background.mp3", 0.0, 1);
    add("start.mp3", 0.0);
    add("random1.mp3", 1.5);
    add("impact1.mp3", 1.5);
    EXPECT_EQ(fullScale(mix), 0);
}

TEST(MixLimiter, LeavesQuietSamplesAloneAndNeverReachesFullScale) {
    std::vector<std::int16_t> s = {0, 1000, -1000, 22000, -22000, 30000, -30000, 32767, -32768};
    const std::vector<std::int16_t> in = s;
    engine::mixout::limit(s.data(), s.size());
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(s[i], in[i]) << "below the knee nothing changes";
    EXPECT_LT(s[5], in[5]);
    EXPECT_GT(s[5], 22000);
    EXPECT_EQ(s[6], -s[5]) << "symmetric";
    EXPECT_LT(s[7], 32767);
    EXPECT_GT(s[7], s[5]) << "still rising: the curve keeps the order of loudness";
    EXPECT_GT(s[8], -32767);
    // The curve rises throughout, so no loud sample is folded back below a quieter one.
    std::vector<std::int16_t> ramp(65536);
    for (int i = 0; i < 65536; ++i)
        ramp[std::size_t(i)] = std::int16_t(i - 32768);
    engine::mixout::limit(ramp.data(), ramp.size());
    for (std::size_t i = 1; i < ramp.size(); ++i)
        ASSERT_LE(ramp[i - 1], ramp[i]) << i;
}

} // namespace
