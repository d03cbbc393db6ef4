#include "web/WebSoundGraph.h"

#include <emscripten.h>

// Each call goes straight to the page's graph (Module.glowpikeSound, hosts/web/glowpike-page.js).
EM_JS(int, glowpike_sound_present, (), { return Module["glowpikeSound"] ? 1 : 0; });
EM_JS(int, glowpike_sound_attach, (), { return Module["glowpikeSound"].attach(Module["SDL2"]) ? 1 : 0; });
EM_JS(void, glowpike_sound_upload, (int id, const float* samples, int frames, int rate), {
    Module["glowpikeSound"].upload(id, HEAPF32.subarray(samples >> 2, (samples >> 2) + 2 * frames), frames,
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

namespace engine {

namespace {

class WebSoundGraph : public SoundGraph {
public:
    bool attach() override { return glowpike_sound_attach() != 0; }
    void upload(int id, const float* samples, std::size_t frames, int rate) override {
        glowpike_sound_upload(id, samples, int(frames), rate);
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
};

} // namespace

std::unique_ptr<SoundGraph> webSoundGraph() {
    if (!glowpike_sound_present()) return nullptr;
    return std::make_unique<WebSoundGraph>();
}

} // namespace engine
