#pragma once

namespace assetgen {

/// A second-order filter section (RBJ cookbook designs) for shaping noise and tones.
class Biquad {
public:
    static Biquad lowPass(float sampleRate, float frequency, float q = 0.7071f);
    static Biquad highPass(float sampleRate, float frequency, float q = 0.7071f);
    static Biquad bandPass(float sampleRate, float frequency, float q);

    /// Filters one sample.
    float process(float x);

    /// Moves the filter to another frequency keeping its state, for sweeps.
    void retune(float sampleRate, float frequency);

private:
    enum class Kind { LowPass, HighPass, BandPass };
    void design(float sampleRate, float frequency);

    Kind kind_ = Kind::LowPass;
    float q_ = 0.7071f;
    float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

} // namespace assetgen
