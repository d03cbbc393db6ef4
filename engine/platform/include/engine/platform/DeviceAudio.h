#pragma once

namespace engine {

class AudioEngine;

/// The hosts' choice of sound: `audio` plays through SDL2_mixer when an audio device opens, else
/// through the silent backend (said once). The device held before is released first, since the
/// mixer is one per process.
void startDeviceAudio(AudioEngine& audio);

} // namespace engine
