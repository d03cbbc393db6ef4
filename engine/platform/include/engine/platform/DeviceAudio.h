#pragma once

namespace engine {

class AudioEngine;

/// The hosts' choice of sound: `audio` plays through SDL2_mixer when an audio device opens, else
/// through the silent backend (said once). The device held before is released first, since the
/// mixer is one per process. `bufferFrames` is the frames of one mix, 0 for the backend's default.
void startDeviceAudio(AudioEngine& audio, int bufferFrames = 0);

} // namespace engine
