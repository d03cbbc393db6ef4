#pragma once

#include <SDL2/SDL_audio.h>

#include <cstddef>

namespace engine::mixout {

/// What the SDL mixer backend does to its output, kept apart so that a mix can be checked
/// offline exactly as the device would hear it.
///
///     mixout::Limiter limiter(44100);
///     limiter.process(samples, frames); // interleaved stereo floats, in place

/// The mixer works in 32-bit floats (SDL's AUDIO_F32SYS): SDL adds channels of that format
/// without clamping, so however many sounds overlap, the limiter gets their true sum.
constexpr SDL_AudioFormat kFormat = AUDIO_F32SYS;
/// Interleaved stereo.
constexpr int kChannels = 2;

/// Above this fraction of full scale the soft curve bends the output towards kCeiling.
constexpr float kKnee = 0.7f;
/// The loudest the limiter lets out, as a fraction of full scale: never a full-scale sample.
constexpr float kCeiling = 0.97f;
/// Frames of one step of the limiter's gain: 32 frames is 0.7 ms at 44.1 kHz.
constexpr std::size_t kStepFrames = 32;
/// How long the gain takes to come back (to 1/e of the way) after a sum above full scale.
constexpr float kReleaseMs = 100.f;

/// The soft curve alone: unchanged up to the knee, above it a smooth curve that rises all the way
/// and approaches the ceiling without ever reaching it.
float curve(float x);

/// The limiter after the mix. Sums up to full scale only meet the soft curve, so ordinary levels
/// come out as loud as they went in. Above full scale (many sounds at their peaks at once) the
/// gain comes down just enough, in steps of kStepFrames that look ahead within the buffer, so
/// that the curve gets no more than full scale; it comes back up over kReleaseMs. Keeps the gain
/// from one buffer to the next; used on the mixer thread only.
class Limiter {
public:
    explicit Limiter(int frequency);
    /// In place on `frames` interleaved stereo frames.
    void process(float* samples, std::size_t frames);
    float gain() const { return gain_; }

private:
    float gain_ = 1.f;
    float release_; ///< the share of the way back to 1 that the gain makes per step
};

} // namespace engine::mixout
