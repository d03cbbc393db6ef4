#pragma once

#include <cstdint>

namespace assetgen {

/// PCG32: a small, fast generator whose sequence depends only on its seed, so every run of the
/// generator draws the same stars, crackles and scratches.
class Random {
public:
    explicit Random(std::uint64_t seed, std::uint64_t stream = 0x5851f42d4c957f2dULL)
        : increment_((stream << 1u) | 1u) {
        next();
        state_ += seed;
        next();
    }

    /// The next 32 random bits.
    std::uint32_t next() {
        std::uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + increment_;
        auto xorShifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
        auto rotation = static_cast<std::uint32_t>(old >> 59u);
        return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
    }

    /// Uniform in [0, 1).
    float uniform() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }

    /// Uniform in [lo, hi).
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

    /// Uniform in [-1, 1): white noise for the sound synthesis.
    float signedUnit() { return uniform() * 2.0f - 1.0f; }

    /// Uniform integer in [lo, hi], both included.
    int between(int lo, int hi) {
        return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1));
    }

private:
    std::uint64_t state_ = 0;
    std::uint64_t increment_;
};

} // namespace assetgen
