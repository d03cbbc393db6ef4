#pragma once

#include <cstddef>
#include <cstdint>

namespace engine::mixout {

/// What the SDL mixer backend does to its output, kept apart so that a mix can be checked
/// offline exactly as the device would hear it.
///
///     Mix_SetPostMix([](void*, Uint8* s, int n) { mixout::limit(reinterpret_cast<int16_t*>(s), n / 2); },
///     nullptr);

/// Above this fraction of full scale the limiter bends the output smoothly towards kCeiling.
constexpr float kKnee = 0.7f;
/// The loudest the limiter lets out, as a fraction of full scale: never a full-scale sample.
constexpr float kCeiling = 0.97f;

/// The soft limiter after the mix, in place on signed 16-bit samples: unchanged up to the knee,
/// above it a smooth curve that approaches the ceiling and never reaches it.
void limit(std::int16_t* samples, std::size_t count);

} // namespace engine::mixout
