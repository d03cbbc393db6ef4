#include "engine/platform/DeviceAudio.h"

#include "sdl/SdlMixerAudioBackend.h"

#include "engine/core/Log.h"

namespace engine {

void startDeviceAudio(AudioEngine& audio, int bufferFrames) {
    audio.setBackend(nullptr);
    std::string why;
    if (auto mixer = SdlMixerAudioBackend::open(&why, bufferFrames)) {
        audio.setBackend(std::move(mixer));
        return;
    }
    log("audio : no sound device (%s), sound stays silent", why.c_str());
}

} // namespace engine
