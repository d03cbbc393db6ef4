#pragma once

#include <cstdint>

namespace assetgen {

/// Smooth value noise from an integer hash: the same coordinates and seed always give the same
/// value, which keeps weathering, nebulae and scratches repeatable.
class Noise {
public:
    /// Hash of a lattice point to [0, 1).
    static float lattice(int x, int y, std::uint32_t seed);

    /// Smoothly interpolated noise in [0, 1) at a real position (one unit per lattice cell).
    static float value(float x, float y, std::uint32_t seed);

    /// Several octaves of value noise, each half the size and weight of the last; in [0, 1).
    static float fractal(float x, float y, std::uint32_t seed, int octaves);
};

} // namespace assetgen
