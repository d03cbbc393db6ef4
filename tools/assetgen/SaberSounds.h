#pragma once

#include <vector>

namespace assetgen {

/// The app's sounds, synthesised: the hum and its ignition and retraction (plain and the
/// unstable crackling variant), clashes, swings, the opening chime and the switch click.
/// Every sound is mono at kSampleRate, in -1..1, and the same on every run (fixed seeds).
class SaberSounds {
public:
    static constexpr int kSampleRate = 44100;
    /// The looping hums last exactly this many samples and hold whole periods of every part.
    static constexpr int kHumLoopSamples = kSampleRate * 3;
    static constexpr int kVariants = 5;

    /// Each sound's loudest sample, as a fraction of full scale. The hum plays under everything
    /// and a swing comes with each clash, so together they stay below full scale; what is left
    /// over in a storm of them is the output limiter's.
    static constexpr float kHumPeak = 0.3f;
    static constexpr float kEffectPeak = 0.45f; ///< ignition, retraction, clash
    static constexpr float kSwingPeak = 0.4f;
    static constexpr float kChimePeak = 0.5f;
    static constexpr float kClickPeak = 0.4f;

    using Samples = std::vector<float>;

    static Samples hum();
    static Samples unstableHum();
    static Samples ignition();
    static Samples unstableIgnition();
    static Samples retraction();
    static Samples unstableRetraction();

    /// Clash number 1 to kVariants; throws std::out_of_range for any other number.
    static Samples impact(int variant);

    /// Swing whoosh number 1 to kVariants; throws std::out_of_range for any other number.
    static Samples swing(int variant);

    static Samples chime();
    static Samples click();
};

} // namespace assetgen
