#include "sdl/SdlMixerAudioBackend.h"

#include "engine/core/Log.h"
#include "engine/core/TaskPool.h"
#include "engine/platform/sdl/MixOutput.h"
#include "engine/platform/sdl/Mp3Gapless.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#if !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

namespace engine {

namespace {

bool mixerOpen = false;

#if !defined(__EMSCRIPTEN__)
void ignoreAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

/// ALSA's library prints each failed step of opening a device on stderr; without a device that is
/// a screenful before the one line that says sound is off. SDL loads the same library by this
/// name, so its error handler is the one set here.
void quietAlsa() {
#if !defined(__EMSCRIPTEN__) // a page has no ALSA, and a dlopen there stops the app
    static bool done = false;
    if (done) return;
    done = true;
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(&ignoreAlsa);
        // Kept loaded: the handler must stay in place for as long as SDL may use the library.
#endif
}

std::string prefetchKey(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

int mixVolume(float volume) {
    return int(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME));
}

/// Mix_LoadWAV's chunk without what an MP3 encoder put around the sound, when the decoder kept
/// it (the web build's does): the hum then loops without a gap and an effect starts at once.
Mix_Chunk* decodeWhole(const std::string& path) {
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk || path.size() < 4 || SDL_strcasecmp(path.c_str() + path.size() - 4, ".mp3") != 0)
        return chunk;
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&frequency, &format, &channels)) return chunk;
    const std::size_t frameBytes = std::size_t(SDL_AUDIO_BITSIZE(format) / 8) * std::size_t(channels);
    unsigned char head[4096];
    std::size_t got = 0;
    if (SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb")) {
        got = SDL_RWread(file, head, 1, sizeof head);
        SDL_RWclose(file);
    }
    const std::optional<mp3::Gapless> gapless = mp3::readGapless(head, got);
    if (!gapless || frameBytes == 0) return chunk;
    if (const auto trim = mp3::trimOf(*gapless, chunk->alen / frameBytes, frequency)) {
        std::memmove(chunk->abuf, chunk->abuf + trim->skip * frameBytes, trim->keep * frameBytes);
        chunk->alen = Uint32(trim->keep * frameBytes);
    }
    return chunk;
}

void limitOutput(void*, Uint8* stream, int bytes) {
    mixout::limit(reinterpret_cast<std::int16_t*>(stream), std::size_t(bytes) / sizeof(std::int16_t));
}

} // namespace

std::unique_ptr<SdlMixerAudioBackend> SdlMixerAudioBackend::open(std::string* why) {
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return std::unique_ptr<SdlMixerAudioBackend>();
    };
    if (mixerOpen) return fail("the mixer is already open");
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(SDL_GetError());
    bool mp3 = (Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) != 0;
    std::string mp3Error = mp3 ? std::string() : std::string(Mix_GetError());
    // Stereo stays fixed so that panning means what it says; the rate may follow the device.
    if (Mix_OpenAudioDevice(kFrequency, AUDIO_S16SYS, 2, kBufferFrames, nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) != 0) {
        std::string reason = Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(reason);
    }
    int frequency = kFrequency;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    Mix_AllocateChannels(kChannels + 1);
    Mix_GroupChannels(0, kChannels - 1, kEffectsGroup);
    if (format == AUDIO_S16SYS) {
        mixout::limit(nullptr, 0); // builds its table here, not on the mixer thread
        Mix_SetPostMix(&limitOutput, nullptr);
    } else {
        log("audio : the device took format %#x, the output is not limited", unsigned(format));
    }
    if (!mp3) log("audio : mp3 decoding is unavailable (%s), mp3 files stay silent", mp3Error.c_str());
    mixerOpen = true;
    return std::unique_ptr<SdlMixerAudioBackend>(new SdlMixerAudioBackend(frequency));
}

SdlMixerAudioBackend::SdlMixerAudioBackend(int frequency) : frequency_(frequency) {
    channelGain_.fill(1.f);
}

SdlMixerAudioBackend::~SdlMixerAudioBackend() {
    // Decodes still running need the mixer's format; the ones never taken are freed here.
    for (auto& [path, entry] : prefetched_) {
        entry.first.wait();
        if (entry.second->chunk) Mix_FreeChunk(entry.second->chunk);
    }
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltChannel(-1);
    Mix_UnregisterAllEffects(kMusicChannel);
    for (auto& [name, chunk] : chunks_)
        if (chunk) Mix_FreeChunk(chunk);
    for (auto& [name, music] : musics_)
        if (music) Mix_FreeChunk(music);
    for (Mix_Chunk* music : fading_)
        Mix_FreeChunk(music);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mixerOpen = false;
}

void SdlMixerAudioBackend::reportUndecodable(const std::string& name, const std::string& why) {
    if (undecodable_.insert(name).second) log("audio : cannot decode %s (%s)", name.c_str(), why.c_str());
}

void SdlMixerAudioBackend::prefetch(const std::string& path) {
    const std::string key = prefetchKey(path);
    if (prefetched_.count(key)) return;
    auto result = std::make_shared<Prefetched>();
    // The decoders keep their state per file and SDL keeps its error text per thread, so files
    // decode side by side; only this thread takes the results.
    auto done = TaskPool::shared().submit([path, result] {
        result->chunk = decodeWhole(path);
        if (!result->chunk) result->error = Mix_GetError();
    });
    prefetched_.emplace(key, std::make_pair(std::move(done), std::move(result)));
}

Mix_Chunk* SdlMixerAudioBackend::load(const std::string& path, std::string& why) {
    if (auto found = prefetched_.find(prefetchKey(path)); found != prefetched_.end()) {
        found->second.first.wait();
        const std::shared_ptr<Prefetched> result = std::move(found->second.second);
        prefetched_.erase(found);
        why = result->error;
        return result->chunk;
    }
    Mix_Chunk* decoded = decodeWhole(path);
    if (!decoded) why = Mix_GetError();
    return decoded;
}

Mix_Chunk* SdlMixerAudioBackend::decodeOnce(std::unordered_map<std::string, Mix_Chunk*>& cache,
                                            const std::string& name, const std::string& path) {
    if (auto found = cache.find(name); found != cache.end()) return found->second;
    ++decodes_;
    std::string why;
    Mix_Chunk* decoded = load(path, why);
    if (!decoded) reportUndecodable(name, why);
    cache.emplace(name, decoded);
    return decoded;
}

void SdlMixerAudioBackend::preloadEffect(const std::string& name, const std::string& path) {
    chunk(name, path);
}

int SdlMixerAudioBackend::takeChannel() {
    // Only the mixer thread ends channels and only this thread starts them, so a channel seen
    // free here is still free when the effect starts on it.
    for (int channel = 0; channel < kChannels; ++channel)
        if (!Mix_Playing(channel)) return channel;
    int oldest = Mix_GroupOldest(kEffectsGroup);
    if (oldest < 0) oldest = 0;
    Mix_HaltChannel(oldest);
    return oldest;
}

int SdlMixerAudioBackend::channelVolume(int channel) const {
    return mixVolume(effectsVolume_ * channelGain_[size_t(channel)]);
}

void SdlMixerAudioBackend::playEffect(const std::string& name, const std::string& path, bool loop,
                                      float pitch, float pan, float gain) {
    Mix_Chunk* sound = chunk(name, path);
    if (!sound) return;
    if (pitch != 1.f && !pitchReported_) {
        pitchReported_ = true;
        log("audio : pitch %g is not supported, %s plays at pitch 1", double(pitch), name.c_str());
    }
    int channel = takeChannel();
    channelGain_[size_t(channel)] = std::isnan(gain) ? 0.f : std::clamp(gain, 0.f, 1.f);
    Mix_Volume(channel, channelVolume(channel));
    // A channel loses its panning when it stops, so only a panned effect needs to set it.
    if (pan != 0.f && !std::isnan(pan)) {
        float p = std::clamp(pan, -1.f, 1.f);
        auto left = Uint8(std::lround(255.f * std::min(1.f, 1.f - p)));
        auto right = Uint8(std::lround(255.f * std::min(1.f, 1.f + p)));
        Mix_SetPanning(channel, left, right);
    }
    if (Mix_PlayChannel(channel, sound, loop ? -1 : 0) < 0)
        log("audio : cannot play %s (%s)", name.c_str(), Mix_GetError());
}

void SdlMixerAudioBackend::stopAllEffects() {
    Mix_HaltGroup(kEffectsGroup);
}

void SdlMixerAudioBackend::setEffectsVolume(float volume) {
    effectsVolume_ = volume;
    for (int channel = 0; channel < kChannels; ++channel)
        Mix_Volume(channel, channelVolume(channel));
}

void SdlMixerAudioBackend::fadeMusic(int, void* stream, int bytes, void* self) {
    auto* fade = &static_cast<SdlMixerAudioBackend*>(self)->fade_;
    int left = fade->remaining.load(std::memory_order_acquire);
    if (left < 0) return;
    auto* s = static_cast<std::int16_t*>(stream);
    const int frames = bytes / int(2 * sizeof(std::int16_t));
    const float total = float(fade->total);
    for (int f = 0; f < frames; ++f) {
        const float gain = left > 0 ? float(left) / total : 0.f;
        s[2 * f] = std::int16_t(std::lround(float(s[2 * f]) * gain));
        s[2 * f + 1] = std::int16_t(std::lround(float(s[2 * f + 1]) * gain));
        if (left > 0) --left;
    }
    fade->remaining.store(left, std::memory_order_release);
}

bool SdlMixerAudioBackend::playMusic(const std::string& name, const std::string& path, bool loop) {
    Mix_HaltChannel(kMusicChannel);
    releaseFaded();
    Mix_Chunk* track = music(name, path);
    // The track asked for replaces the old one even when it cannot be heard.
    if (!track) {
        currentMusic_.clear();
        return false;
    }
    fade_.remaining.store(-1, std::memory_order_release);
    Mix_UnregisterAllEffects(kMusicChannel);
    Mix_Volume(kMusicChannel, mixVolume(musicVolume_));
    if (Mix_PlayChannel(kMusicChannel, track, loop ? -1 : 0) < 0) {
        log("audio : cannot play %s (%s)", name.c_str(), Mix_GetError());
        currentMusic_.clear();
        return false;
    }
    Mix_RegisterEffect(kMusicChannel, &SdlMixerAudioBackend::fadeMusic, nullptr, this);
    currentMusic_ = name;
    return true;
}

void SdlMixerAudioBackend::stopMusic(bool releaseData) {
    // A short fade, not a cut: stopping a waveform mid-cycle is heard as a click. The channel
    // ends by itself once the fade has gone silent.
    if (Mix_Playing(kMusicChannel) && fade_.remaining.load(std::memory_order_acquire) < 0) {
        fade_.total = std::max(1, frequency_ * kMusicFadeMs / 1000);
        fade_.remaining.store(fade_.total, std::memory_order_release);
        Mix_ExpireChannel(kMusicChannel, kMusicFadeMs + int(std::ceil(2 * bufferMs())));
    }
    if (releaseData && !currentMusic_.empty()) {
        if (auto found = musics_.find(currentMusic_); found != musics_.end()) {
            // Freeing it now would halt it mid-fade; it is freed once the channel has ended.
            if (found->second) fading_.push_back(found->second);
            musics_.erase(found);
        }
    }
    currentMusic_.clear();
    releaseFaded();
}

void SdlMixerAudioBackend::releaseFaded() {
    if (fading_.empty() || Mix_Playing(kMusicChannel)) return;
    for (Mix_Chunk* track : fading_)
        Mix_FreeChunk(track);
    fading_.clear();
}

void SdlMixerAudioBackend::setMusicVolume(float volume) {
    musicVolume_ = volume;
    Mix_Volume(kMusicChannel, mixVolume(volume));
}

} // namespace engine
