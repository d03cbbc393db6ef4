#include "web/WebSoundGraph.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

// Each call goes straight to the page's graph (Module.glowpikeSound, hosts/web/glowpike-page.js).
EM_JS(int, glowpike_sound_present, (), { return Module["glowpikeSound"] ? 1 : 0; });
EM_JS(int, glowpike_sound_attach, (), { return Module["glowpikeSound"].attach(Module["SDL2"]) ? 1 : 0; });
EM_JS(void, glowpike_sound_upload, (int id, const float* channels, int frames, int rate), {
    const at = channels >> 2;
    Module["glowpikeSound"].upload(
        id, [ HEAPF32.subarray(at, at + frames), HEAPF32.subarray(at + frames, at + 2 * frames) ], frames,
        rate);
});
EM_JS(void, glowpike_sound_release, (int id), { Module["glowpikeSound"].release(id); });
EM_JS(void, glowpike_sound_effect, (int id, int loop, float pitch, float pan, float gain),
      { Module["glowpikeSound"].effect(id, loop != 0, pitch, pan, gain); });
EM_JS(void, glowpike_sound_effects_stop, (), { Module["glowpikeSound"].stopEffects(); });
EM_JS(void, glowpike_sound_effects_volume, (float volume),
      { Module["glowpikeSound"].effectsVolume(volume); });
EM_JS(void, glowpike_sound_music, (int id, int loop), { Module["glowpikeSound"].music(id, loop != 0); });
EM_JS(void, glowpike_sound_music_stop, (int fadeMs), { Module["glowpikeSound"].stopMusic(fadeMs); });
EM_JS(void, glowpike_sound_music_volume, (float volume), { Module["glowpikeSound"].musicVolume(volume); });
EM_JS(int, glowpike_sound_decode_later, (), { return Module["glowpikeSound"].decodeLater() ? 1 : 0; });

/// From the page's idle time, while it was told that preloads wait: decodes for `ms` (at least a
/// part of a sound), going on next time where it stopped; 1 while more wait.
extern "C" EMSCRIPTEN_KEEPALIVE int glowpike_sound_decode(double ms) {
    auto* graph = dynamic_cast<engine::GraphAudioBackend*>(engine::AudioEngine::getInstance()->getBackend());
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double, std::milli>(std::max(0.0, ms)));
    return graph && graph->decodeWaiting(until) ? 1 : 0;
}

/// The name of the preload whose decode is under way, empty when none is (for the tests).
extern "C" EMSCRIPTEN_KEEPALIVE const char* glowpike_sound_decoding() {
    static std::string name;
    auto* graph = dynamic_cast<engine::GraphAudioBackend*>(engine::AudioEngine::getInstance()->getBackend());
    name = graph ? graph->decodingNow() : std::string();
    return name.c_str();
}

namespace engine {

namespace {

class WebSoundGraph : public SoundGraph {
public:
    bool attach() override { return glowpike_sound_attach() != 0; }
    void upload(int id, const float* samples, std::size_t frames, int rate) override {
        // Split into channels here, at the wasm's speed: the page copies each one whole, where a
        // loop of its own over the samples ran for tens of ms before the browser compiled it.
        std::vector<float> channels(2 * frames);
        for (std::size_t i = 0; i < frames; ++i) {
            channels[i] = samples[2 * i];
            channels[frames + i] = samples[2 * i + 1];
        }
        glowpike_sound_upload(id, channels.data(), int(frames), rate);
    }
    void release(int id) override { glowpike_sound_release(id); }
    void playEffect(int id, bool loop, float pitch, float pan, float gain) override {
        glowpike_sound_effect(id, loop, pitch, pan, gain);
    }
    void stopAllEffects() override { glowpike_sound_effects_stop(); }
    void setEffectsVolume(float volume) override { glowpike_sound_effects_volume(volume); }
    void playMusic(int id, bool loop) override { glowpike_sound_music(id, loop); }
    void stopMusic(int fadeMs) override { glowpike_sound_music_stop(fadeMs); }
    void setMusicVolume(float volume) override { glowpike_sound_music_volume(volume); }
    bool decodeLater() override { return glowpike_sound_decode_later() != 0; }
};

} // namespace

std::unique_ptr<SoundGraph> webSoundGraph() {
    if (!glowpike_sound_present()) return nullptr;
    return std::make_unique<WebSoundGraph>();
}

} // namespace engine
