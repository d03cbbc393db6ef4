#pragma once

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

/// Real output through SDL2_mixer: effects are decoded once into a cache by name and mixed on a
/// pool of channels so that swings and impacts overlap; the music is decoded once too and plays
/// on a channel of its own, which fades it out when it stops. After the mix a soft limiter keeps
/// the output below full scale.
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

    /// Opens the default output device; null, with the reason in *why, when none opens.
    static std::unique_ptr<SdlMixerAudioBackend> open(std::string* why);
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
    double bufferMs() const override { return kBufferFrames * 1000.0 / frequency_; }
    int frequency() const { return frequency_; }

private:
    explicit SdlMixerAudioBackend(int frequency);
    /// The cached chunk, decoded on first use; null when the file cannot be decoded.
    Mix_Chunk* chunk(const std::string& name, const std::string& path) {
        return decodeOnce(chunks_, name, path);
    }
    // Music is decoded whole too (a hum loop is a few hundred kilobytes, a few milliseconds to
    // decode) and played on a channel of its own, where the fade at its stop can work sample by sample.
    Mix_Chunk* music(const std::string& name, const std::string& path) {
        return decodeOnce(musics_, name, path);
    }
    /// `name`'s entry in `cache`, decoded from `path` the first time; a file that failed stays
    /// failed, since decoding it again at every play would only stall the frame.
    Mix_Chunk* decodeOnce(std::unordered_map<std::string, Mix_Chunk*>& cache, const std::string& name,
                          const std::string& path);
    int takeChannel();
    int channelVolume(int channel) const;
    void reportUndecodable(const std::string& name, const std::string& why);
    /// Mix_LoadWAV's result for `path`, from a prefetch where there was one for it.
    Mix_Chunk* load(const std::string& path, std::string& why);
    /// Frees the released tracks whose fade-out has ended.
    void releaseFaded();
    /// The music channel's effect: the fade-out, on the mixer thread.
    static void fadeMusic(int channel, void* stream, int bytes, void* self);

    static constexpr int kEffectsGroup = 1;
    struct Fade {
        /// Frames of the fade still to go; 0 once silent, -1 while not fading.
        std::atomic<int> remaining{-1};
        int total = 1;
    };

    int frequency_;
    int decodes_ = 0;
    float effectsVolume_ = 1.f;
    float musicVolume_ = 1.f;
    bool pitchReported_ = false;
    std::unordered_map<std::string, Mix_Chunk*> chunks_;
    std::unordered_map<std::string, Mix_Chunk*> musics_;
    std::unordered_set<std::string> undecodable_;
    struct Prefetched {
        Mix_Chunk* chunk = nullptr;
        std::string error;
    };
    /// By normalised path: decodes started by prefetch, each taken at most once.
    std::unordered_map<std::string, std::pair<std::shared_future<void>, std::shared_ptr<Prefetched>>>
        prefetched_;
    std::array<float, kChannels> channelGain_{};
    std::string currentMusic_;
    /// Released while fading out: freed when the music has gone quiet.
    std::vector<Mix_Chunk*> fading_;
    Fade fade_;
};

} // namespace engine
