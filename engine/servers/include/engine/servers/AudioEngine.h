#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace engine {

/// Where sound really goes. The engine ships two: SDL2_mixer for real output (in the platform
/// layer) and a silent one for machines without a sound device (the player's default). Paths are
/// full paths; names are the bare names the app used.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* name() const = 0;
    virtual void preloadEffect(const std::string& name, const std::string& path) = 0;
    /// Starts decoding the file off this thread, for a preload or a play of the same path to take
    /// up later; a backend that decodes nothing ignores it.
    virtual void prefetch(const std::string& /*path*/) {}
    virtual void playEffect(const std::string& name, const std::string& path, bool loop, float pitch,
                            float pan, float gain) = 0;
    virtual void stopAllEffects() = 0;
    virtual void setEffectsVolume(float volume) = 0;
    /// Starts the track in place of the current one; false when it could not be decoded or started
    /// (what played before is stopped all the same, and the backend has said why).
    virtual bool playMusic(const std::string& name, const std::string& path, bool loop) = 0;
    virtual void stopMusic(bool releaseData) = 0;
    virtual void setMusicVolume(float volume) = 0;

    /// How many times a sound file was decoded or opened, failures included: the caches are meant
    /// to keep this at one per file however often it plays.
    virtual int decodeCount() const { return 0; }
    /// Length of one output buffer in milliseconds, the longest an effect waits before it is
    /// heard; 0 when nothing is played.
    virtual double bufferMs() const { return 0.0; }
};

/// The audio player the app uses: effects played once or looping under the effects volume, one
/// background music track. Every call is traced ("preload", "effect", "effects-stop",
/// "effects-volume", "music", "music-stop", "music-volume") whichever backend plays it.
///
///     auto* audio = AudioEngine::getInstance();
///     audio->preloadEffect("start.mp3");
///     audio->playEffect("start.mp3");
///     audio->playBackgroundMusic("background.mp3", true);
class AudioEngine {
public:
    static AudioEngine* getInstance();

    /// Where the sound goes, chosen by the host (see startDeviceAudio); null is the silent backend.
    void setBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend* getBackend() const { return backend_.get(); }

    void preloadEffect(const std::string& file);
    void playEffect(const std::string& file, bool loop = false, float pitch = 1.f, float pan = 0.f,
                    float gain = 1.f);
    void stopAllEffects();
    void setEffectsVolume(float volume);
    float getEffectsVolume() const { return effectsVolume_; }

    void playBackgroundMusic(const std::string& file, bool loop = false);
    /// Stops the music; its data stays loaded unless releaseData.
    void stopBackgroundMusic(bool releaseData = false);
    void setBackgroundMusicVolume(float volume);
    float getBackgroundMusicVolume() const { return musicVolume_; }
    /// True after a play that the backend started, until the next stop or a play that failed.
    bool isBackgroundMusicPlaying() const { return musicPlaying_; }

    /// Back to the silent backend and default volumes (tests).
    void reset();

private:
    AudioEngine();
    /// The full path of a sound file, remembered once found; empty (and said once) when missing.
    const std::string& resolve(const std::string& file);

    std::unique_ptr<AudioBackend> backend_;
    std::unordered_map<std::string, std::string> paths_;
    std::unordered_set<std::string> reportedMissing_;
    float effectsVolume_ = 1.f;
    float musicVolume_ = 1.f;
    bool musicPlaying_ = false;
};

} // namespace engine
