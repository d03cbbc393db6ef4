#include "SaberSounds.h"

#include "Biquad.h"
#include "Random.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace assetgen {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kRate = static_cast<float>(SaberSounds::kSampleRate);

using Samples = SaberSounds::Samples;

Samples silence(double seconds) {
    return Samples(static_cast<std::size_t>(std::lround(seconds * kRate)), 0.0f);
}

/// The hum's timbre at a phase given in cycles: a buzzy harmonic stack whose upper partials
/// grow with brightness (0 dull .. 1 bright).
float humVoice(double phase, float brightness) {
    static const std::array<float, 12> offsets = {0.0f, 1.3f, 2.1f, 0.4f, 4.0f, 2.9f,
                                                  1.7f, 5.2f, 3.3f, 0.9f, 4.6f, 2.4f};
    float sum = 0.0f;
    for (std::size_t n = 1; n <= offsets.size(); ++n) {
        float weight = 1.0f / std::pow(static_cast<float>(n), 1.25f - 0.45f * brightness);
        // A formant around the 6th to 9th partials gives the projector-motor buzz.
        if (n >= 6 && n <= 9) weight *= 1.0f + 1.2f * brightness;
        sum +=
            weight * static_cast<float>(std::sin(kTwoPi * phase * static_cast<double>(n) + offsets[n - 1]));
    }
    return sum * 0.32f;
}

/// Scales a sound so that its loudest sample reaches the given peak.
void normalise(Samples& s, float peak) {
    float loudest = 0.0f;
    for (float v : s)
        loudest = std::max(loudest, std::fabs(v));
    if (loudest <= 0.0f) return;
    float k = peak / loudest;
    for (float& v : s)
        v *= k;
}

/// Short fades at both ends so that no sound starts or stops with a click.
void fadeEnds(Samples& s, double inSeconds, double outSeconds) {
    auto in = static_cast<std::size_t>(inSeconds * kRate);
    auto out = static_cast<std::size_t>(outSeconds * kRate);
    for (std::size_t i = 0; i < in && i < s.size(); ++i)
        s[i] *= static_cast<float>(i) / static_cast<float>(in);
    for (std::size_t i = 0; i < out && i < s.size(); ++i)
        s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
}

/// Noise that repeats every n samples and is filtered across the seam: two passes of the
/// filter over the circular buffer leave its state continuous where the loop closes.
Samples loopedNoise(std::size_t n, std::uint64_t seed, float lowPassHz) {
    Random random(seed);
    Samples white(n);
    for (float& v : white)
        v = random.signedUnit();
    Biquad filter = Biquad::lowPass(kRate, lowPassHz);
    Samples out(n);
    for (int pass = 0; pass < 3; ++pass)
        for (std::size_t i = 0; i < n; ++i)
            out[i] = filter.process(white[i]);
    return out;
}

/// Crackle: short bursts of bright noise at random moments, each decaying in milliseconds.
/// With wrap set the bursts fold around the end, so a loop keeps crackling across its seam.
void addCrackle(Samples& s, std::uint64_t seed, int bursts, float level, bool wrap) {
    Random random(seed);
    const std::size_t n = s.size();
    for (int b = 0; b < bursts; ++b) {
        auto start = static_cast<std::size_t>(random.uniform() * static_cast<float>(n));
        float length = random.range(0.004f, 0.03f) * kRate;
        float amp = level * random.range(0.3f, 1.0f);
        Biquad tone = Biquad::bandPass(kRate, random.range(1500.0f, 5000.0f), 1.2f);
        auto count = static_cast<std::size_t>(length * 3.0f);
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t at = start + i;
            if (at >= n) {
                if (!wrap) break;
                at -= n;
            }
            float env = std::exp(-static_cast<float>(i) / length);
            s[at] += amp * env * tone.process(random.signedUnit()) * 2.5f;
        }
    }
}

/// Soft saturation that roughens a voice without hard clipping.
void saturate(Samples& s, float drive) {
    float norm = std::tanh(drive);
    for (float& v : s)
        v = std::tanh(v * drive) / norm;
}

/// A hum whose pitch and loudness follow the given curves (per-sample time in seconds).
template <typename Pitch, typename Level, typename Bright>
Samples sweptHum(double seconds, float baseHz, Pitch pitch, Level level, Bright bright) {
    Samples s = silence(seconds);
    double phaseA = 0.0, phaseB = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        double f = baseHz * pitch(t);
        phaseA += f / kRate;
        phaseB += f * 1.0037 / kRate;
        float b = bright(t);
        s[i] = level(t) * (0.7f * humVoice(phaseA, b) + 0.3f * humVoice(phaseB, b * 0.7f));
    }
    return s;
}

/// The looping hum: every partial, beat and flutter has a whole number of periods in the loop.
Samples loopHum(float cyclesOfBase, float drive, std::uint64_t noiseSeed, float hiss) {
    const std::size_t n = SaberSounds::kHumLoopSamples;
    const double loopSeconds = static_cast<double>(n) / kRate;
    const double base = cyclesOfBase / loopSeconds;         // e.g. 270 cycles in 3 s = 90 Hz
    const double beat = (cyclesOfBase + 1.0) / loopSeconds; // one beat per loop against the base
    const double sub = cyclesOfBase / 2.0 / loopSeconds;
    Samples noise = loopedNoise(n, noiseSeed, 900.0f);
    Samples s(n);
    for (std::size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double cycle = t / loopSeconds;
        float swell = 1.0f + 0.07f * static_cast<float>(std::sin(kTwoPi * cycle)) +
                      0.04f * static_cast<float>(std::sin(kTwoPi * 2.0 * cycle + 1.0));
        float voice = 0.62f * humVoice(std::fmod(base * t, 1.0), 0.55f) +
                      0.3f * humVoice(std::fmod(beat * t, 1.0), 0.35f) +
                      0.18f * static_cast<float>(std::sin(kTwoPi * std::fmod(sub * t, 1.0)));
        s[i] = swell * voice + hiss * noise[i];
    }
    if (drive > 0.0f) saturate(s, drive);
    return s;
}

/// Turns a loop so that it begins on a rising zero crossing: the music then starts without a
/// click, and since the loop is periodic the turn keeps its seam as smooth as before.
void startAtZeroCrossing(Samples& s) {
    std::size_t best = 0;
    float quietest = 1e9f;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f && s[i] < quietest) {
            quietest = s[i];
            best = i;
        }
    }
    std::rotate(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(best), s.end());
}

float bump(float t, float centre, float width) {
    float x = (t - centre) / width;
    return std::exp(-x * x);
}

struct ImpactShape {
    double seconds;
    float crackHz;
    float ringScale;
    float humLift;
    float crackle;
};

constexpr std::array<ImpactShape, SaberSounds::kVariants> kImpacts = {{
    {0.45, 2400.0f, 1.00f, 1.5f, 0.5f},
    {0.55, 1800.0f, 0.86f, 1.35f, 0.7f},
    {0.50, 3000.0f, 1.13f, 1.6f, 0.4f},
    {0.65, 1500.0f, 0.78f, 1.3f, 0.9f},
    {0.60, 2100.0f, 0.94f, 1.45f, 0.6f},
}};

struct SwingShape {
    double seconds;
    float peak;  // fraction of the length where the blade passes closest
    float depth; // pitch rise at the peak
    float baseHz;
    float airHz; // centre of the whoosh at its peak
};

constexpr std::array<SwingShape, SaberSounds::kVariants> kSwings = {{
    {0.55, 0.40f, 0.22f, 92.0f, 1300.0f},
    {0.65, 0.45f, 0.30f, 88.0f, 1000.0f},
    {0.60, 0.35f, 0.18f, 96.0f, 1600.0f},
    {0.75, 0.50f, 0.35f, 84.0f, 900.0f},
    {0.70, 0.42f, 0.26f, 90.0f, 1200.0f},
}};

void mixInto(Samples& target, const Samples& source, float gain, std::size_t offset = 0) {
    for (std::size_t i = 0; i < source.size() && offset + i < target.size(); ++i)
        target[offset + i] += gain * source[i];
}

Samples ignitionWith(bool unstable) {
    const double seconds = 1.2;
    auto pitch = [](float t) {
        // From a low growl up past the hum, settling on it.
        float rise = 1.0f - std::exp(-t / 0.11f);
        float overshoot = 0.1f * bump(t, 0.3f, 0.12f);
        return 0.22f + 0.78f * rise + overshoot;
    };
    auto level = [seconds](float t) {
        float attack = std::min(1.0f, t / 0.02f);
        float swell = 0.75f + 0.35f * bump(t, 0.28f, 0.16f);
        float tail = std::clamp((static_cast<float>(seconds) - t) / 0.45f, 0.0f, 1.0f);
        return attack * swell * tail;
    };
    auto bright = [](float t) { return std::clamp(1.0f - t * 1.2f, 0.35f, 1.0f); };
    Samples s = sweptHum(seconds, unstable ? 80.0f : 90.0f, pitch, level, bright);

    // The snap-hiss of the blade leaving the emitter.
    Random random(unstable ? 0x5157ULL : 0x1617ULL);
    Biquad hiss = Biquad::bandPass(kRate, 3500.0f, 0.8f);
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        float env = std::min(1.0f, t / 0.004f) * std::exp(-t / 0.09f);
        hiss.retune(kRate, 5000.0f - 3000.0f * std::min(1.0f, t / 0.3f));
        s[i] += 0.9f * env * hiss.process(random.signedUnit());
    }
    if (unstable) {
        saturate(s, 2.6f);
        addCrackle(s, 0x6b31ULL, 55, 0.55f, false);
    }
    normalise(s, SaberSounds::kEffectPeak);
    fadeEnds(s, 0.001, 0.05);
    return s;
}

Samples retractionWith(bool unstable) {
    const double seconds = 0.8;
    auto pitch = [](float t) { return 0.28f + 0.72f * std::exp(-t / 0.22f) + 0.06f * bump(t, 0.05f, 0.04f); };
    auto level = [seconds](float t) {
        float attack = std::min(1.0f, t / 0.015f);
        return attack * std::pow(std::clamp(1.0f - t / static_cast<float>(seconds), 0.0f, 1.0f), 1.6f);
    };
    auto bright = [](float t) { return std::clamp(0.8f - t, 0.2f, 0.8f); };
    Samples s = sweptHum(seconds, unstable ? 80.0f : 90.0f, pitch, level, bright);
    Random random(unstable ? 0xe4d2ULL : 0xe4d1ULL);
    Biquad air = Biquad::lowPass(kRate, 3000.0f);
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        air.retune(kRate, 3200.0f * std::exp(-t / 0.25f) + 200.0f);
        s[i] += 0.35f * std::exp(-t / 0.2f) * air.process(random.signedUnit());
    }
    if (unstable) {
        saturate(s, 2.4f);
        addCrackle(s, 0x6b32ULL, 30, 0.5f, false);
    }
    normalise(s, SaberSounds::kEffectPeak);
    fadeEnds(s, 0.001, 0.04);
    return s;
}

} // namespace

Samples SaberSounds::hum() {
    Samples s = loopHum(270.0f, 0.0f, 0x4855ULL, 0.05f);
    normalise(s, SaberSounds::kHumPeak);
    startAtZeroCrossing(s);
    return s;
}

Samples SaberSounds::unstableHum() {
    Samples s = loopHum(240.0f, 2.2f, 0x4b48ULL, 0.08f);
    // A wavering level, itself periodic in the loop, and crackle folded across the seam.
    Samples flutter = loopedNoise(s.size(), 0x464cULL, 6.0f);
    normalise(flutter, 1.0f);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] *= 0.82f + 0.18f * flutter[i];
    addCrackle(s, 0x4b43ULL, 70, 0.3f, true);
    normalise(s, SaberSounds::kHumPeak);
    startAtZeroCrossing(s);
    return s;
}

Samples SaberSounds::ignition() {
    return ignitionWith(false);
}
Samples SaberSounds::unstableIgnition() {
    return ignitionWith(true);
}
Samples SaberSounds::retraction() {
    return retractionWith(false);
}
Samples SaberSounds::unstableRetraction() {
    return retractionWith(true);
}

Samples SaberSounds::impact(int variant) {
    if (variant < 1 || variant > kVariants) throw std::out_of_range("impact variant out of range");
    const ImpactShape& shape = kImpacts[static_cast<std::size_t>(variant - 1)];
    const auto seed = static_cast<std::uint64_t>(0x1a70 + variant);
    // The hum jolted upwards and falling back.
    Samples s = sweptHum(
        shape.seconds, 90.0f,
        [&shape](float t) { return 1.0f + (shape.humLift - 1.0f) * std::exp(-t / 0.08f); },
        [](float t) { return std::min(1.0f, t / 0.003f) * (0.25f + 0.75f * std::exp(-t / 0.18f)); },
        [](float) { return 0.9f; });

    Random random(seed);
    Biquad crack = Biquad::bandPass(kRate, shape.crackHz, 0.9f);
    Biquad body = Biquad::lowPass(kRate, 900.0f);
    // Metal ringing: a handful of inharmonic partials, each with its own decay.
    std::array<float, 5> ringHz{};
    std::array<float, 5> ringDecay{};
    std::array<float, 5> ringAmp{};
    for (std::size_t k = 0; k < ringHz.size(); ++k) {
        ringHz[k] = shape.ringScale * (480.0f + 620.0f * static_cast<float>(k) * random.range(0.85f, 1.25f));
        ringDecay[k] = random.range(0.05f, 0.22f);
        ringAmp[k] = random.range(0.08f, 0.2f) / (1.0f + 0.3f * static_cast<float>(k));
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        float white = random.signedUnit();
        float burst = std::min(1.0f, t / 0.001f) * std::exp(-t / 0.045f);
        float thump = std::exp(-t / 0.07f);
        float ring = 0.0f;
        for (std::size_t k = 0; k < ringHz.size(); ++k)
            ring += ringAmp[k] * std::exp(-t / ringDecay[k]) *
                    static_cast<float>(std::sin(kTwoPi * ringHz[k] * t));
        s[i] += 1.6f * burst * crack.process(white) + 0.8f * thump * body.process(white) + ring;
    }
    // Sizzle that dies away after the hit.
    Samples sizzle = silence(shape.seconds);
    addCrackle(sizzle, seed * 31u, 40, shape.crackle, false);
    for (std::size_t i = 0; i < sizzle.size(); ++i)
        sizzle[i] *= std::exp(-static_cast<float>(i) / kRate / 0.15f);
    mixInto(s, sizzle, 1.0f);
    saturate(s, 1.8f);
    normalise(s, SaberSounds::kEffectPeak);
    fadeEnds(s, 0.0005, 0.08);
    return s;
}

Samples SaberSounds::swing(int variant) {
    if (variant < 1 || variant > kVariants) throw std::out_of_range("swing variant out of range");
    const SwingShape& shape = kSwings[static_cast<std::size_t>(variant - 1)];
    const auto total = static_cast<float>(shape.seconds);
    const float peakAt = shape.peak * total;
    // The blade sweeping past: its hum rises in pitch and loudness as it approaches and falls
    // away after, with the air rushing in the same arc.
    auto closeness = [peakAt, total](float t) {
        float width = t < peakAt ? peakAt * 0.55f : (total - peakAt) * 0.45f;
        return bump(t, peakAt, std::max(width, 0.02f));
    };
    Samples s = sweptHum(
        shape.seconds, shape.baseHz, [&](float t) { return 1.0f + shape.depth * (closeness(t) - 0.3f); },
        [&](float t) { return 0.15f + 0.85f * closeness(t); },
        [&](float t) { return 0.4f + 0.5f * closeness(t); });
    Random random(static_cast<std::uint64_t>(0x5a17 + variant));
    Biquad air = Biquad::bandPass(kRate, shape.airHz, 1.4f);
    Biquad rumble = Biquad::lowPass(kRate, 300.0f);
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        float c = closeness(t);
        air.retune(kRate, shape.airHz * (0.45f + 0.75f * c));
        float white = random.signedUnit();
        s[i] += 0.9f * c * c * air.process(white) + 0.6f * c * rumble.process(white);
    }
    normalise(s, SaberSounds::kSwingPeak);
    fadeEnds(s, 0.01, 0.06);
    return s;
}

Samples SaberSounds::chime() {
    Samples s = silence(1.2);
    // A rising fifth and octave, bell-like, over a faint swell of the hum.
    const std::array<float, 3> notes = {659.25f, 987.77f, 1318.51f};
    const std::array<float, 4> partials = {1.0f, 2.01f, 2.99f, 4.13f};
    const std::array<float, 4> weights = {1.0f, 0.35f, 0.16f, 0.07f};
    for (std::size_t n = 0; n < notes.size(); ++n) {
        auto start = static_cast<std::size_t>((0.11f * static_cast<float>(n)) * kRate);
        for (std::size_t i = start; i < s.size(); ++i) {
            float t = static_cast<float>(i - start) / kRate;
            float attack = std::min(1.0f, t / 0.004f);
            float v = 0.0f;
            for (std::size_t p = 0; p < partials.size(); ++p) {
                float decay = 0.55f / (1.0f + static_cast<float>(p));
                v += weights[p] * std::exp(-t / decay) *
                     static_cast<float>(std::sin(kTwoPi * notes[n] * partials[p] * t));
            }
            s[i] += attack * v * (1.0f - 0.15f * static_cast<float>(n));
        }
    }
    double phase = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        phase += 90.0 / kRate;
        s[i] += 0.25f * bump(t, 0.45f, 0.3f) * humVoice(phase, 0.3f);
    }
    normalise(s, SaberSounds::kChimePeak);
    fadeEnds(s, 0.001, 0.15);
    return s;
}

Samples SaberSounds::click() {
    Samples s = silence(0.15);
    Random random(0xc11cULL);
    Biquad snap = Biquad::highPass(kRate, 2500.0f);
    // Two clicks of the switch mechanism, the second softer, over a short low thunk.
    const std::array<float, 2> at = {0.0f, 0.034f};
    const std::array<float, 2> pingHz = {3200.0f, 2400.0f};
    const std::array<float, 2> gain = {1.0f, 0.55f};
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        float white = random.signedUnit();
        float v = 0.0f;
        for (std::size_t k = 0; k < at.size(); ++k) {
            float local = t - at[k];
            if (local < 0.0f) continue;
            v += gain[k] * (0.9f * std::exp(-local / 0.0015f) * white +
                            0.5f * std::exp(-local / 0.008f) *
                                static_cast<float>(std::sin(kTwoPi * pingHz[k] * local)));
        }
        v += 0.5f * std::exp(-t / 0.02f) * static_cast<float>(std::sin(kTwoPi * 180.0 * t));
        s[i] = snap.process(v) * 0.6f + v * 0.4f;
    }
    normalise(s, SaberSounds::kClickPeak);
    fadeEnds(s, 0.0002, 0.03);
    return s;
}

} // namespace assetgen
