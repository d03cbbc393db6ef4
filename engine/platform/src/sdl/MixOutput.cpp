#include "engine/platform/sdl/MixOutput.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine::mixout {

namespace {

/// The limiter's curve for every input sample, made once: the mixer thread only looks it up.
const std::array<std::int16_t, 65536>& curve() {
    static const std::array<std::int16_t, 65536> table = [] {
        std::array<std::int16_t, 65536> t{};
        const double knee = kKnee, room = kCeiling - kKnee;
        for (int i = 0; i < 65536; ++i) {
            const double x = double(i - 32768) / 32768.0;
            const double a = std::fabs(x);
            // Above the knee: tanh has the slope 1 there and flattens towards the ceiling.
            const double y = a <= knee ? a : knee + room * std::tanh((a - knee) / room);
            t[std::size_t(i)] = std::int16_t(std::lround(std::copysign(y, x) * 32768.0));
        }
        return t;
    }();
    return table;
}

} // namespace

void limit(std::int16_t* samples, std::size_t count) {
    const auto& table = curve();
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = table[std::size_t(int(samples[i]) + 32768)];
}

} // namespace engine::mixout
