#include "engine/platform/DeviceAudio.h"

#include "sdl/SdlMixerAudioBackend.h"

#include "engine/core/Log.h"
#include "engine/servers/AudioEngine.h"

#if defined(__EMSCRIPTEN__)
#include "engine/platform/sdl/GraphAudioBackend.h"
#include "web/WebSoundGraph.h"
#endif

namespace engine {

void startDeviceAudio(AudioEngine& audio, int bufferFrames) {
    audio.setBackend(nullptr);
    std::string why;
#if defined(__EMSCRIPTEN__)
    // In the browser the page's graph plays every sound on the audio thread: SDL's own output is
    // fed on the main thread, so a frame that runs long would be a hole in the hum. SDL's output
    // plays only for a page without that graph.
    if (auto graph = webSoundGraph()) {
        if (auto web = GraphAudioBackend::open(std::move(graph), &why)) {
            audio.setBackend(std::move(web));
            return;
        }
        log("audio : no sound device (%s), sound stays silent", why.c_str());
        return;
    }
#endif
    if (auto mixer = SdlMixerAudioBackend::open(&why, bufferFrames)) {
        audio.setBackend(std::move(mixer));
        return;
    }
    log("audio : no sound device (%s), sound stays silent", why.c_str());
}

} // namespace engine
