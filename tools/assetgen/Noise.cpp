/*
 * Hashes integer lattice points, blends the four around a position, and sums such layers at
 * doubling frequencies. No state is kept, so calls may come in any order.
 */
#include "Noise.h"

#include <cmath>

namespace assetgen {

float Noise::lattice(int x, int y, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^
                      static_cast<std::uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    // Keeping the top 24 bits lets a float hold the number exactly, so the result stays below 1.
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

float Noise::value(float x, float y, std::uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    float tx = x - fx, ty = y - fy;
    // This easing is flat at both ends, which hides creases at cell borders; 0.25 becomes 0.15625.
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    float a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    float c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) * (1.0f - ty) + (c + (d - c) * tx) * ty;
}

float Noise::fractal(float x, float y, std::uint32_t seed, int octaves) {
    float sum = 0.0f, weight = 0.5f, total = 0.0f, frequency = 1.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += value(x * frequency, y * frequency, seed + static_cast<std::uint32_t>(i) * 101u) * weight;
        total += weight;
        weight *= 0.5f;
        frequency *= 2.0f;
    }
    // Three octaves weigh 0.5, 0.25 and 0.125, so the sum is divided by 0.875. At least one octave
    // is needed, or this is 0 / 0.
    return sum / total;
}

} // namespace assetgen
