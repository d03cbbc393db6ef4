#pragma once

#include "engine/platform/sdl/MixOutput.h"
#include "engine/servers/AudioEngine.h"

#include <SDL_mixer.h>

#include <array>
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

/// Real output through SDL2_mixer: each sound file is decoded once into a cache by path (a file
/// that is both an effect and music is decoded once for both), effects are mixed on a pool of
/// channels so that swings and impacts overlap, and the music plays on a channel of its own,
/// which fades it out when it stops. The mix is in floats, so no sum is clamped, and a limiter
/// after it keeps the output below full scale. Everything fades out in a few milliseconds when
/// the backend closes or the process exits, so the output never stops mid-waveform.
///
///     std::string why;
///     if (auto mixer = SdlMixerAudioBackend::open(&why)) audio->setBackend(std::move(mixer));
///
/// Only one can be open at a time, since the mixer's device is one per process.
class SdlMixerAudioBackend : public AudioBackend {
public:
    static constexpr int kFrequency = 44100;
    /// Frames per mix: 512 at 44.1 kHz is 11.6 ms, short enough for a clash to land with the motion.
    static constexpr int kBufferFrames = 512;
    /// Effects heard at once; the oldest gives way when all are busy.
    static constexpr int kChannels = 16;
    /// The music's channel, after the effects' ones.
    static constexpr int kMusicChannel = kChannels;
    /// How long stopping the music takes to fade it out (a cut would click).
    static constexpr int kMusicFadeMs = 20;
    /// How long the whole output takes to fade out when the backend closes or the process exits.
    static constexpr int kCloseFadeMs = 5;

    /// Opens the default output device, mixing `bufferFrames` frames at a time; null, with the
    /// reason in *why, when none opens.
    static std::unique_ptr<SdlMixerAudioBackend> open(std::string* why, int bufferFrames = kBufferFrames);
    ~SdlMixerAudioBackend() override;
    SdlMixerAudioBackend(const SdlMixerAudioBackend&) = delete;
    SdlMixerAudioBackend& operator=(const SdlMixerAudioBackend&) = delete;

    const char* name() const override { return "sdl2_mixer"; }
    void preloadEffect(const std::string& name, const std::string& path) override;
    void prefetch(const std::string& path) override;
    void playEffect(const std::string& name, const std::string& path, bool loop, float pitch, float pan,
                    float gain) override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;
    bool playMusic(const std::string& name, const std::string& path, bool loop) override;
    void stopMusic(bool releaseData) override;
    void setMusicVolume(float volume) override;

    int decodeCount() const override { return decodes_; }
    double bufferMs() const override { return bufferFrames_ * 1000.0 / frequency_; }
    int frequency() const { return frequency_; }

    /// The file decoded in the device's format exactly as a play decodes it (taking up its
    /// prefetch), for a backend that plays the samples elsewhere: not cached, not counted, the
    /// caller frees it (Mix_FreeChunk). Null, with the reason in `why`, when it cannot be decoded.
    Mix_Chunk* decodeUncached(const std::string& path, std::string& why) { return load(path, why); }

    /// A decode as decodeUncached's, done a part at a time, for a host that has slices of idle
    /// time to give it: the same samples however it is split. Where the decoder cannot be
    /// stepped (a wave file, a prefetched one, the desktop's decoders) the first step does it all.
    class Decode {
    public:
        virtual ~Decode() = default;
        /// Decodes a part (a mix buffer's worth of frames, where it steps); true once all is done.
        virtual bool step() = 0;
        /// The rest at once, then the chunk, as decodeUncached gives it (taken once).
        virtual Mix_Chunk* finish(std::string& why) = 0;
    };
    std::unique_ptr<Decode> beginDecode(const std::string& path);

    /// Fades the whole output to silence over kCloseFadeMs of frames and waits (a bounded time)
    /// until the mixer has played them; the output stays silent after it. The process's exit does
    /// this for the open backend.
    void fadeOutEverything();

private:
    SdlMixerAudioBackend(int frequency, int bufferFrames);

    struct Sound {
        Mix_Chunk* chunk = nullptr; ///< null when the file cannot be decoded
        bool effect = false;        ///< played or preloaded as an effect: kept when the music lets go
    };
    /// The cached sound for `path`, decoded on first use, whether an effect or the music asks; a
    /// file that failed stays failed, since decoding it again at every play would only stall the frame.
    Sound& decodeOnce(const std::string& name, const std::string& path);
    int takeChannel();
    int channelVolume(int channel) const;
    void reportUndecodable(const std::string& name, const std::string& why);
    /// The decoded sound for `path`, from a prefetch where there was one for it.
    Mix_Chunk* load(const std::string& path, std::string& why);
    /// Frees the released tracks whose fade-out has ended.
    void releaseFaded();

    /// A fade to silence counted in frames, run on the mixer thread; silent from its end on.
    struct Fade {
        /// Frames of the fade still to go; 0 once silent, -1 while not fading.
        std::atomic<int> remaining{-1};
        int total = 1;
        void start(int frames);
        /// In place on interleaved stereo floats; true once silent.
        bool apply(float* samples, int frames);
    };
    /// The music channel's effect: its fade-out, which ends the channel once silent.
    static void fadeMusic(int channel, void* stream, int bytes, void* self);
    /// The effect on the whole mix: the limiter, then the closing fade.
    static void finishOutput(int channel, void* stream, int bytes, void* self);

    static constexpr int kEffectsGroup = 1;

    int frequency_;
    int bufferFrames_;
    int decodes_ = 0;
    float effectsVolume_ = 1.f;
    float musicVolume_ = 1.f;
    bool pitchReported_ = false;
    /// By normalised path; nodes stay where they are, so byName_ can point at them.
    std::unordered_map<std::string, Sound> sounds_;
    /// The same sounds by the names they were asked for by.
    std::unordered_map<std::string, Sound*> byName_;
    std::unordered_set<std::string> undecodable_;
    struct Prefetched {
        Mix_Chunk* chunk = nullptr;
        std::string error;
    };
    /// By normalised path: decodes started by prefetch, each taken at most once.
    std::unordered_map<std::string, std::pair<std::shared_future<void>, std::shared_ptr<Prefetched>>>
        prefetched_;
    std::array<float, kChannels> channelGain_{};
    /// The normalised path of the music playing, empty when none.
    std::string currentMusic_;
    /// Released while fading out: freed when the music has gone quiet.
    std::vector<Mix_Chunk*> fading_;
    Fade musicFade_;
    Fade closeFade_;
    mixout::Limiter limiter_;
};

} // namespace engine
