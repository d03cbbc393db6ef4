#pragma once

#include "engine/servers/AudioEngine.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

struct Mix_Chunk;

namespace engine {

class SdlMixerAudioBackend;

/// Where a GraphAudioBackend's sounds play: a graph that keeps each decoded sound and plays it on a
/// voice of its own, mixed away from the thread that asks (in the browser, Web Audio's
/// AudioBufferSourceNodes on its audio thread, so a frame that runs long is no hole in the sound).
/// The graph applies the mixer's rules: the oldest of kEffectVoices effects gives way, volumes in
/// the mixer's steps, the music faded out when it stops, a limiter after the mix.
class SoundGraph {
public:
    /// Effects heard at once, as SdlMixerAudioBackend::kChannels.
    static constexpr int kEffectVoices = 16;

    virtual ~SoundGraph() = default;
    /// Called once the mixer's device is open (in the browser, on the page's stand-in for an audio
    /// context); false when the graph cannot play there.
    virtual bool attach() { return true; }
    /// Keeps `frames` interleaved stereo float frames at `rate` under `id` (never 0).
    virtual void upload(int id, const float* samples, std::size_t frames, int rate) = 0;
    /// Lets go of a sound; a voice playing it plays on to its end.
    virtual void release(int id) = 0;
    virtual void playEffect(int id, bool loop, float pitch, float pan, float gain) = 0;
    virtual void stopAllEffects() = 0;
    virtual void setEffectsVolume(float volume) = 0;
    /// Starts the music in place of the current one, which is cut.
    virtual void playMusic(int id, bool loop) = 0;
    /// Fades the music out over `fadeMs` (0 cuts it); a fade under way goes on as it was.
    virtual void stopMusic(int fadeMs) = 0;
    virtual void setMusicVolume(float volume) = 0;
    /// Whether the graph takes preloads' decodes later: true, and the backend keeps them until
    /// GraphAudioBackend::decodeWaiting() is called, one sound a call (in the browser from idle
    /// time, so that a scene's preloads are no single long task); false decodes each at once.
    virtual bool decodeLater() { return false; }
};

/// Real output through a SoundGraph: each file is decoded once by SDL2_mixer, exactly as the
/// SDL backend decodes it (the same decoders, the same gapless trim, the device's rate), and given
/// to the graph, which holds the samples from then on; every call is passed on at once. The
/// mixer's device is opened for its decoders and its format only: nothing is mixed through it.
///
///     std::string why;
///     if (auto web = GraphAudioBackend::open(std::move(graph), &why)) audio->setBackend(std::move(web));
class GraphAudioBackend : public AudioBackend {
public:
    /// How long stopping the music takes to fade it out, as SdlMixerAudioBackend::kMusicFadeMs.
    static constexpr int kMusicFadeMs = 20;

    /// Null, with the reason in *why, when the mixer's device does not open or the graph cannot
    /// attach to it.
    static std::unique_ptr<GraphAudioBackend> open(std::unique_ptr<SoundGraph> graph, std::string* why);
    ~GraphAudioBackend() override;
    GraphAudioBackend(const GraphAudioBackend&) = delete;
    GraphAudioBackend& operator=(const GraphAudioBackend&) = delete;

    const char* name() const override { return "web_audio"; }
    void preloadEffect(const std::string& name, const std::string& path) override;
    /// Where the graph decodes later, the file waits with the preloads (a play of it before its
    /// turn decodes it, or finishes its decode, at once); otherwise the mixer decodes it ahead.
    void prefetch(const std::string& path) override;
    void playEffect(const std::string& name, const std::string& path, bool loop, float pitch, float pan,
                    float gain) override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;
    bool playMusic(const std::string& name, const std::string& path, bool loop) override;
    void stopMusic(bool releaseData) override;
    void setMusicVolume(float volume) override;
    int decodeCount() const override { return decodes_; }
    /// Decodes one preload the graph took for later (a play decodes its sound at once all the
    /// same); true while more wait.
    bool decodeWaiting();
    /// Decodes the preloads the graph took for later until `until` (at least a part of one, a
    /// mix buffer's worth where the decoder steps), going on next time from where it stopped; a
    /// play of the sound under way finishes it at once, with the same samples. True while more wait.
    bool decodeWaiting(std::chrono::steady_clock::time_point until);
    /// The name of the preload whose decode is under way (part done), empty when none is.
    std::string decodingNow() const;

private:
    GraphAudioBackend(std::unique_ptr<SoundGraph> graph, std::unique_ptr<SdlMixerAudioBackend> decoder);

    struct Sound {
        int id = 0;           ///< the graph's name for it; 0 when the file cannot be decoded
        bool effect = false;  ///< played or preloaded as an effect: kept when the music lets go
        bool decoded = false; ///< false until decoded (or found undecodable)
        bool waiting = false; ///< a preload's decode is in waiting_
    };
    /// The sound for `path`, found or made, decoded or not.
    Sound& soundFor(const std::string& name, const std::string& path);
    /// The sound for `path`, decoded and given to the graph on first use; a file that failed stays
    /// failed (said once).
    Sound& decodeOnce(const std::string& name, const std::string& path);
    /// Gives the graph a decoded chunk (null: the file could not be decoded, `why`), and frees it.
    void take(Sound& sound, const std::string& name, Mix_Chunk* chunk, const std::string& why);

    std::unique_ptr<SoundGraph> graph_;
    std::unique_ptr<SdlMixerAudioBackend> decoder_;
    int decodes_ = 0;
    int nextId_ = 1;
    /// By normalised path; nodes stay where they are, so byName_ can point at them.
    std::unordered_map<std::string, Sound> sounds_;
    std::unordered_map<std::string, Sound*> byName_;
    /// The normalised path of the music playing, empty when none.
    std::string currentMusic_;
    /// Preloads whose decode the graph took for later (name, path), oldest first.
    std::deque<std::pair<std::string, std::string>> waiting_;
    /// The decode of the oldest of them, under way, and its normalised path.
    struct Partial;
    std::unique_ptr<Partial> partial_;
};

} // namespace engine
