#pragma once

#include "engine/servers/AudioEngine.h"

namespace engine {

/// The backend for machines without a sound device: every call is accepted and nothing is heard.
/// The audio player traces the calls itself, so a silent run reports what a loud one would.
class SilentAudioBackend : public AudioBackend {
public:
    const char* name() const override { return "silent"; }
    void preloadEffect(const std::string& name, const std::string& path) override;
    void playEffect(const std::string& name, const std::string& path, bool loop, float pitch, float pan,
                    float gain) override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;
    /// Always true: a file that was found counts as playing, as it would on a device.
    bool playMusic(const std::string& name, const std::string& path, bool loop) override;
    void stopMusic(bool releaseData) override;
    void setMusicVolume(float volume) override;
};

} // namespace engine
