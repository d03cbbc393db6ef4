// The mix as the device hears it: the real generated sounds mixed the way the SDL mixer mixes
// them (music first, then each channel, SDL_MixAudioFormat in the backend's format), then the
// backend's limiter. Counted offline, sample by sample, against the exact sum.
#include "TestEngine.h"

#include <engine/platform/sdl/MixOutput.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace mixout = engine::mixout;

constexpr int kRate = 44100;
/// Effect channels of the backend; a seventeenth plays the music.
constexpr int kEffectChannels = 16;

/// One sound decoded to the backend's format, as full-scale fractions.
struct Sound {
    std::vector<float> samples; // interleaved stereo
    std::size_t frames() const { return samples.size() / 2; }
};

class MixTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        Mix_Init(MIX_INIT_MP3);
        // The backend's own format, so that decoded sounds come out as the device gets them.
        ASSERT_EQ(Mix_OpenAudioDevice(kRate, mixout::kFormat, mixout::kChannels, 512, nullptr, 0), 0)
            << Mix_GetError();
    }
    void TearDown() override {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    static Sound load(const std::string& name) {
        Sound sound;
        const std::string path = testsupport::resourceRoot() + "/res/audio/" + name;
        Mix_Chunk* c = Mix_LoadWAV(path.c_str());
        EXPECT_NE(c, nullptr) << path << ": " << Mix_GetError();
        if (!c) return sound;
        const auto* f = reinterpret_cast<const float*>(c->abuf);
        sound.samples.assign(f, f + c->alen / sizeof(float));
        Mix_FreeChunk(c);
        return sound;
    }

    /// The frame of a sound's highest sample.
    static std::size_t peak(const Sound& s) {
        return std::size_t(std::max_element(s.samples.begin(), s.samples.end()) - s.samples.begin()) / 2;
    }
};

/// A mix under way: what SDL makes of it, beside the exact sum of what went in.
struct Mix {
    explicit Mix(double seconds)
        : mixed(std::size_t(seconds * kRate) * 2, 0.f), exact(mixed.size(), 0.0), mixed16(mixed.size(), 0) {}

    /// Adds `frames` of the sound from its frame `from` at the mix's frame `at`, at full volume.
    void add(const Sound& s, std::size_t at, std::size_t from = 0, std::size_t frames = SIZE_MAX) {
        if (at * 2 >= mixed.size() || from >= s.frames()) return;
        frames = std::min({frames, s.frames() - from, mixed.size() / 2 - at});
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(mixed.data() + at * 2),
                           reinterpret_cast<const Uint8*>(s.samples.data() + from * 2), mixout::kFormat,
                           Uint32(frames * 2 * sizeof(float)), MIX_MAX_VOLUME);
        std::vector<std::int16_t> s16(frames * 2);
        for (std::size_t i = 0; i < frames * 2; ++i) {
            exact[at * 2 + i] += double(s.samples[from * 2 + i]);
            s16[i] =
                std::int16_t(std::lround(std::clamp(s.samples[from * 2 + i] * 32768.f, -32768.f, 32767.f)));
        }
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(mixed16.data() + at * 2),
                           reinterpret_cast<const Uint8*>(s16.data()), AUDIO_S16SYS,
                           Uint32(frames * 2 * sizeof(std::int16_t)), MIX_MAX_VOLUME);
    }
    /// Loops the sound from the mix's start to its end, as the hum does.
    void loop(const Sound& s) {
        for (std::size_t at = 0; at < mixed.size() / 2; at += s.frames())
            add(s, at);
    }

    /// Samples the mixer did not add exactly: the ones it clamped.
    int clamped() const {
        int n = 0;
        for (std::size_t i = 0; i < mixed.size(); ++i)
            n += std::fabs(double(mixed[i]) - exact[i]) > 1e-4;
        return n;
    }
    /// The same for the same sounds mixed in 16 bits, where SDL saturates every sum.
    int clamped16() const {
        int n = 0;
        for (std::size_t i = 0; i < mixed.size(); ++i)
            n += std::fabs(double(mixed16[i]) / 32768.0 - exact[i]) > 2.0 / 32768;
        return n;
    }
    double loudest() const {
        double m = 0;
        for (double v : exact)
            m = std::max(m, std::fabs(v));
        return m;
    }

    std::vector<float> mixed;
    std::vector<double> exact;
    std::vector<std::int16_t> mixed16;
};

/// Runs the limiter over the mix in device-sized buffers, as the mixer thread does.
std::vector<float> limited(const std::vector<float>& mixed) {
    std::vector<float> out = mixed;
    mixout::Limiter limiter(kRate);
    for (std::size_t at = 0; at < out.size(); at += 512 * 2)
        limiter.process(out.data() + at, std::min<std::size_t>(512, (out.size() - at) / 2));
    return out;
}

/// Runs of 3 or more 16-bit samples of one side held at the limiter's ceiling: what a sum clamped
/// before the limiter turns into.
int flatTops(const std::vector<float>& out) {
    const long ceiling = std::lround(mixout::kCeiling * 32767) - 1;
    int runs = 0;
    for (int side = 0; side < 2; ++side) {
        int run = 0;
        for (std::size_t i = std::size_t(side); i < out.size(); i += 2) {
            run = std::lround(std::fabs(out[i]) * 32767) >= ceiling ? run + 1 : 0;
            runs += run == 3;
        }
    }
    return runs;
}

TEST_F(MixTest, TheWorstOverlapTheDetectorAllowsIsNeverClampedBeforeTheLimiter) {
    // The detector lets an impact sound at most every 0.2 s (the longest, impact4, lasts 0.65 s:
    // four overlap) and a swing at most every other sample, since a swing needs a sample at rest
    // before the next; at one sample per 60 Hz frame that is a swing every 1/30 s, far more than
    // the 16 effect channels hold. So the worst is every channel busy, the oldest giving way, under
    // the hum. Worse still than any timing can give: all 16 at their loudest sample at once.
    const Sound hum = load("background.mp3");
    const Sound start = load("start.mp3");
    std::vector<Sound> impacts, swings;
    for (int i = 1; i <= 5; ++i) {
        impacts.push_back(load("impact" + std::to_string(i) + ".mp3"));
        swings.push_back(load("random" + std::to_string(i) + ".mp3"));
    }
    ASSERT_FALSE(hum.samples.empty());

    // The densest burst: ignition, then for 2 s an impact every 12 frames and a swing every 2,
    // each taking a channel from the oldest when all 16 are busy.
    Mix burst(3.0);
    burst.loop(hum);
    struct Playing {
        const Sound* sound;
        std::size_t at;
    };
    std::vector<Playing> channels; // oldest first
    auto play = [&](const Sound& s, std::size_t at) {
        for (auto p = channels.begin(); p != channels.end();) {
            if (p->at + p->sound->frames() > at) {
                ++p;
                continue;
            }
            burst.add(*p->sound, p->at);
            p = channels.erase(p);
        }
        if (channels.size() == kEffectChannels) {
            burst.add(*channels.front().sound, channels.front().at, 0, at - channels.front().at);
            channels.erase(channels.begin());
        }
        channels.push_back({&s, at});
    };
    const std::size_t frame = kRate / 60;
    play(start, 0);
    for (int f = 0; f < 120; ++f) {
        if (f % 12 == 0) play(impacts[std::size_t(f / 12 % 5)], std::size_t(f) * frame);
        if (f % 2 == 0) play(swings[std::size_t(f / 2 % 5)], std::size_t(f) * frame);
    }
    for (const Playing& p : channels)
        burst.add(*p.sound, p.at);

    // Every channel's loudest sample on the same frame, the hum's too.
    Mix aligned(2.0);
    const std::size_t meet = std::size_t(kRate);
    auto addAligned = [&](const Sound& s) { aligned.add(s, meet - peak(s)); };
    addAligned(hum);
    for (int i = 0; i < kEffectChannels; ++i)
        addAligned(i < 4 ? impacts[3] : i < 15 ? swings[std::size_t(i % 5)] : start);

    for (const Mix* mix : {&burst, &aligned}) {
        std::printf("loudest sum %.2f of full scale, clamped before the limiter: %d (mixed in 16 bits: %d)\n",
                    mix->loudest(), mix->clamped(), mix->clamped16());
        EXPECT_GT(mix->loudest(), 1.5) << "a sum well above full scale";
        EXPECT_GT(mix->clamped16(), 0) << "which a 16-bit mix clamps";
        EXPECT_EQ(mix->clamped(), 0);
        const std::vector<float> out = limited(mix->mixed);
        float top = 0.f;
        for (float v : out)
            top = std::max(top, std::fabs(v));
        EXPECT_LE(top, mixout::curve(1.f)) << "the gain brought every sum down to full scale first";
        EXPECT_LT(top, mixout::kCeiling);
        EXPECT_EQ(flatTops(out), 0);
    }
}

TEST_F(MixTest, TheHumAndOneSwingWithItsClashComeOutAsLoudAsTheyWentIn) {
    // What plays together in ordinary use stays below full scale, so the limiter's gain never
    // comes down: below the knee every sample leaves as it came.
    Mix mix(3.0);
    mix.loop(load("background.mp3"));
    mix.add(load("start.mp3"), 0);
    mix.add(load("random1.mp3"), std::size_t(1.5 * kRate));
    mix.add(load("impact1.mp3"), std::size_t(1.5 * kRate));
    EXPECT_LT(mix.loudest(), 1.0);
    EXPECT_EQ(mix.clamped(), 0);
    const std::vector<float> out = limited(mix.mixed);
    int changed = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
        changed += out[i] != mixout::curve(mix.mixed[i]);
    EXPECT_EQ(changed, 0) << "the gain stayed at 1";
}

TEST(MixLimiter, TheCurveLeavesQuietSamplesAloneAndNeverReachesTheCeiling) {
    for (float x : {0.f, 0.03f, -0.03f, 0.5f, -0.5f, mixout::kKnee})
        EXPECT_EQ(mixout::curve(x), x) << "below the knee nothing changes";
    EXPECT_LT(mixout::curve(0.9f), 0.9f);
    EXPECT_GT(mixout::curve(0.9f), mixout::kKnee);
    EXPECT_EQ(mixout::curve(-0.9f), -mixout::curve(0.9f)) << "symmetric";
    EXPECT_LT(mixout::curve(1.f), mixout::kCeiling);
    EXPECT_GT(mixout::curve(1.f), mixout::curve(0.9f))
        << "still rising: the curve keeps the order of loudness";
    // It rises throughout up to full scale, so no loud sample is folded back below a quieter one,
    // and no two 16-bit levels there meet.
    for (int i = -32767; i < 32767; ++i)
        ASSERT_LT(mixout::curve(float(i) / 32768.f), mixout::curve(float(i + 1) / 32768.f)) << i;
}

TEST(MixLimiter, ASumAboveFullScaleIsBroughtDownAheadAndReleasedSlowly) {
    // Silence, then a 90 Hz tone at 5 times full scale from frame `onset`, for 0.2 s, then silence.
    for (std::size_t onset : {std::size_t(700), std::size_t(1024), std::size_t(1030)}) {
        SCOPED_TRACE(onset);
        std::vector<float> s(std::size_t(kRate) * 2, 0.f);
        const std::size_t end = onset + std::size_t(0.2 * kRate);
        for (std::size_t f = onset; f < end; ++f)
            s[2 * f] = s[2 * f + 1] =
                5.f * float(std::sin(2 * M_PI * 90.0 * double(f - onset) / kRate + 0.3));
        const std::vector<float> out = limited(s);
        float top = 0.f;
        for (float v : out)
            top = std::max(top, std::fabs(v));
        EXPECT_LE(top, mixout::curve(1.f)) << "not even the first loud step gets past full scale";
        EXPECT_GT(top, mixout::kKnee) << "as loud as the limiter lets through";
        EXPECT_EQ(flatTops(out), 0) << "no tops held at the ceiling";
    }
    // Afterwards a quiet tone comes back to its own level as the gain is released.
    mixout::Limiter limiter(kRate);
    std::vector<float> loud(512 * 2, 4.f), quiet(512 * 2, 0.1f);
    limiter.process(loud.data(), 512);
    EXPECT_NEAR(limiter.gain(), 0.25f, 1e-6f);
    for (int i = 0; i < 8; ++i) { // 93 ms
        quiet.assign(512 * 2, 0.1f);
        limiter.process(quiet.data(), 512);
    }
    EXPECT_GT(limiter.gain(), 0.6f);
    EXPECT_LT(limiter.gain(), 0.8f) << "released over about 100 ms, not at once";
    for (int i = 0; i < 150; ++i) {
        quiet.assign(512 * 2, 0.1f);
        limiter.process(quiet.data(), 512);
    }
    EXPECT_EQ(limiter.gain(), 1.f);
    EXPECT_EQ(quiet[0], 0.1f);
}

} // namespace
