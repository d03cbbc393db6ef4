/*
 * Builds second-order filters and runs them one sample at a time. The factories fix the kind and
 * Q, then design turns a frequency into coefficients; process applies these to the last two inputs
 * and outputs. Because design leaves that history alone, retune can be called between samples
 * without restarting the filter.
 */
#include "Biquad.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

Biquad Biquad::lowPass(float sampleRate, float frequency, float q) {
    Biquad f;
    f.kind_ = Kind::LowPass;
    f.q_ = q;
    f.design(sampleRate, frequency);
    return f;
}

Biquad Biquad::highPass(float sampleRate, float frequency, float q) {
    Biquad f;
    f.kind_ = Kind::HighPass;
    f.q_ = q;
    f.design(sampleRate, frequency);
    return f;
}

Biquad Biquad::bandPass(float sampleRate, float frequency, float q) {
    Biquad f;
    f.kind_ = Kind::BandPass;
    f.q_ = q;
    f.design(sampleRate, frequency);
    return f;
}

void Biquad::retune(float sampleRate, float frequency) {
    design(sampleRate, frequency);
}

void Biquad::design(float sampleRate, float frequency) {
    // The upper bound stays below half the sample rate, where sin(w) would reach zero; at 44100 it
    // is 19845 Hz.
    float f = std::clamp(frequency, 10.0f, sampleRate * 0.45f);
    double w = 2.0 * 3.14159265358979 * f / sampleRate;
    double cw = std::cos(w), sw = std::sin(w);
    double alpha = sw / (2.0 * q_);
    double b0 = 0, b1 = 0, b2 = 0;
    switch (kind_) {
    case Kind::LowPass:
        b0 = (1 - cw) / 2;
        b1 = 1 - cw;
        b2 = (1 - cw) / 2;
        break;
    case Kind::HighPass:
        b0 = (1 + cw) / 2;
        b1 = -(1 + cw);
        b2 = (1 + cw) / 2;
        break;
    case Kind::BandPass:
        b0 = alpha;
        b1 = 0;
        b2 = -alpha;
        break;
    }
    // Dividing by a0 here saves process a division per sample.
    double a0 = 1 + alpha;
    b0_ = static_cast<float>(b0 / a0);
    b1_ = static_cast<float>(b1 / a0);
    b2_ = static_cast<float>(b2 / a0);
    a1_ = static_cast<float>(-2 * cw / a0);
    a2_ = static_cast<float>((1 - alpha) / a0);
}

float Biquad::process(float x) {
    float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    // The older value must move first, or both slots would hold the newest sample.
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
}

} // namespace assetgen
