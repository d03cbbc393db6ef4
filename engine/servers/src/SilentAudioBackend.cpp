/*
 * Does nothing with any call, and reports music as started so that the player's own playing state
 * is the same as with a device that accepted it.
 */
#include "SilentAudioBackend.h"

namespace engine {

void SilentAudioBackend::preloadEffect(const std::string&, const std::string&) {}

void SilentAudioBackend::playEffect(const std::string&, const std::string&, bool, float, float, float) {}

void SilentAudioBackend::stopAllEffects() {}

void SilentAudioBackend::setEffectsVolume(float) {}

bool SilentAudioBackend::playMusic(const std::string&, const std::string&, bool) {
    return true;
}

void SilentAudioBackend::stopMusic(bool) {}

void SilentAudioBackend::setMusicVolume(float) {}

} // namespace engine
