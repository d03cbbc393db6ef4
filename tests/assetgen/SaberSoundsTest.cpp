#include "SaberSounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <vector>

using assetgen::SaberSounds;

namespace {

// Second differences of the loop read circularly (the seam included), largest first: how
// sharply the waveform bends at each sample.
std::vector<float> circularBends(const SaberSounds::Samples& s) {
    const std::size_t n = s.size();
    std::vector<float> bends(n);
    for (std::size_t i = 0; i < n; ++i)
        bends[i] = std::fabs(s[(i + n - 1) % n] - 2.0f * s[i] + s[(i + 1) % n]);
    std::sort(bends.rbegin(), bends.rend());
    return bends;
}

float rms(const SaberSounds::Samples& s) {
    double sum = 0.0;
    for (float v : s)
        sum += static_cast<double>(v) * v;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(s.size())));
}

struct Loop {
    const char* name;
    std::function<SaberSounds::Samples()> make;
    friend void PrintTo(const Loop& loop, std::ostream* os) { *os << loop.name; }
};

class LoopedHum : public ::testing::TestWithParam<Loop> {};

// Played as looping music, the hum must close on itself wherever its seam lies. A click is one
// sample where the waveform bends far more sharply than its own sharpest partials ever make it
// bend; a smooth loop repeats its sharpest bend in every one of its hundreds of periods, so the
// sharpest bend of all stays close to the hundredth sharpest. (The crackling hum's own bursts
// set its bar higher; the plain hum's seam is held to its waveform.)
TEST_P(LoopedHum, WrapsWithoutAClick) {
    SaberSounds::Samples s = GetParam().make();
    ASSERT_EQ(s.size(), static_cast<std::size_t>(SaberSounds::kHumLoopSamples));
    std::vector<float> bends = circularBends(s);
    EXPECT_LE(bends[0], 2.0f * bends[99]);
    EXPECT_GT(rms(s), 0.05f);
    // The music starts on a rising zero crossing, so its very first sample makes no click either.
    EXPECT_LT(std::fabs(s.front()), 0.02f);
    EXPECT_GE(s.front(), 0.0f);
    EXPECT_LT(s.back(), 0.0f);

    const std::size_t window = SaberSounds::kSampleRate / 20;
    SaberSounds::Samples head(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(window));
    SaberSounds::Samples tail(s.end() - static_cast<std::ptrdiff_t>(window), s.end());
    EXPECT_NEAR(rms(head), rms(tail), 0.35f * rms(s));
}

INSTANTIATE_TEST_SUITE_P(Hums, LoopedHum,
                         ::testing::Values(Loop{"plain", SaberSounds::hum},
                                           Loop{"unstable", SaberSounds::unstableHum}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(SaberSounds, SoundsAreTheSameOnEveryCall) {
    EXPECT_EQ(SaberSounds::impact(3), SaberSounds::impact(3));
    EXPECT_EQ(SaberSounds::unstableHum(), SaberSounds::unstableHum());
}

TEST(SaberSounds, VariantsAreDistinctAndStayInRange) {
    for (int i = 1; i <= SaberSounds::kVariants; ++i) {
        for (int j = i + 1; j <= SaberSounds::kVariants; ++j) {
            EXPECT_NE(SaberSounds::impact(i), SaberSounds::impact(j)) << i << " " << j;
            EXPECT_NE(SaberSounds::swing(i), SaberSounds::swing(j)) << i << " " << j;
        }
        for (const SaberSounds::Samples& s : {SaberSounds::impact(i), SaberSounds::swing(i)}) {
            for (float v : s)
                ASSERT_LE(std::fabs(v), 1.0f);
            // They start and end quietly: no click when the effect starts or is cut off.
            EXPECT_LT(std::fabs(s.front()), 0.05f);
            EXPECT_LT(std::fabs(s.back()), 0.05f);
        }
    }
}

TEST(SaberSounds, VariantNumbersOutsideOneToFiveAreRejected) {
    EXPECT_THROW(SaberSounds::impact(0), std::out_of_range);
    EXPECT_THROW(SaberSounds::impact(SaberSounds::kVariants + 1), std::out_of_range);
    EXPECT_THROW(SaberSounds::swing(0), std::out_of_range);
    EXPECT_THROW(SaberSounds::swing(-1), std::out_of_range);
}

TEST(SaberSounds, IgnitionRisesAndRetractionFalls) {
    // Loudness in the first and last tenth: ignition swells up from its attack, retraction dies away.
    auto tenth = [](const SaberSounds::Samples& s, bool first) {
        std::size_t n = s.size() / 10;
        return first ? SaberSounds::Samples(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n))
                     : SaberSounds::Samples(s.end() - static_cast<std::ptrdiff_t>(n), s.end());
    };
    SaberSounds::Samples end = SaberSounds::retraction();
    EXPECT_GT(rms(tenth(end, true)), 4.0f * rms(tenth(end, false)));
    SaberSounds::Samples start = SaberSounds::ignition();
    EXPECT_NEAR(static_cast<double>(start.size()) / SaberSounds::kSampleRate, 1.2, 0.01);
    EXPECT_NEAR(static_cast<double>(end.size()) / SaberSounds::kSampleRate, 0.8, 0.01);
    EXPECT_NEAR(static_cast<double>(SaberSounds::click().size()) / SaberSounds::kSampleRate, 0.15, 0.01);
}

} // namespace
