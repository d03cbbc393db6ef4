#include "engine/platform/sdl/MixOutput.h"

#include <algorithm>
#include <cmath>

namespace engine::mixout {

namespace {

/// The gain that brings the step's loudest sample down to full scale, or 1 when none is above it.
float neededGain(const float* samples, std::size_t frames) {
    float peak = 0.f;
    for (std::size_t i = 0; i < frames * kChannels; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak > 1.f ? 1.f / peak : 1.f;
}

} // namespace

float curve(float x) {
    const float a = std::fabs(x);
    if (a <= kKnee) return x;
    // Above the knee: tanh has the slope 1 there and flattens towards the ceiling.
    constexpr float room = kCeiling - kKnee;
    return std::copysign(kKnee + room * std::tanh((a - kKnee) / room), x);
}

Limiter::Limiter(int frequency)
    : release_(1.f - std::exp(-float(kStepFrames) / (kReleaseMs / 1000.f * float(std::max(1, frequency))))) {}

void Limiter::process(float* samples, std::size_t frames) {
    float gain = gain_;
    std::size_t begin = 0;
    float need = neededGain(samples, std::min(frames, kStepFrames));
    while (begin < frames) {
        const std::size_t n = std::min(kStepFrames, frames - begin);
        const std::size_t next = begin + n;
        const float needNext =
            next < frames ? neededGain(samples + next * kChannels, std::min(kStepFrames, frames - next))
                          : 1.f;
        // A sum that rises above full scale right at the start of a buffer could not be seen
        // coming: the gain drops at once there. Everywhere else it has come down a step ahead.
        gain = std::min(gain, need);
        float released = 1.f - (1.f - gain) * (1.f - release_);
        // The last hundred-thousandth is let go at once, where float steps would stall short of 1.
        if (1.f - released < 1e-5f) released = 1.f;
        const float target = std::min({need, needNext, released});
        float* s = samples + begin * kChannels;
        if (gain == 1.f && target == 1.f) {
            for (std::size_t i = 0; i < n * kChannels; ++i)
                s[i] = curve(s[i]);
        } else {
            // Linear between the two gains, both at most `need`: no sample of the step goes
            // into the curve above full scale.
            const float slope = (target - gain) / float(n);
            for (std::size_t f = 0; f < n; ++f) {
                const float g = gain + slope * float(f + 1);
                for (int c = 0; c < kChannels; ++c)
                    s[f * kChannels + std::size_t(c)] = curve(s[f * kChannels + std::size_t(c)] * g);
            }
        }
        gain = target;
        need = needNext;
        begin = next;
    }
    gain_ = gain;
}

} // namespace engine::mixout
