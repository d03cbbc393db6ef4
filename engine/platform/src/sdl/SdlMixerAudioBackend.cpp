#include "sdl/SdlMixerAudioBackend.h"

#include "engine/core/Log.h"
#include "engine/core/TaskPool.h"
#include "engine/platform/sdl/MixOutput.h"
#include "engine/platform/sdl/Mp3Gapless.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <utility>
#if !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif
#if defined(GLOWPIKE_HAVE_MPG123)
#include <mpg123.h>
#endif
#if defined(GLOWPIKE_MIXER_MUSIC_H)
// SDL_mixer's own music decoders, for decodes that stop between parts (the browser's build only,
// against the SDL_mixer source it was built from).
extern "C" {
#include GLOWPIKE_MIXER_MUSIC_H
}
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

/// The open backend, for the fade at the process's exit; only the main thread sets it.
SdlMixerAudioBackend* openBackend = nullptr;

void fadeOutAtExit() {
    if (openBackend) openBackend->fadeOutEverything();
}

/// What the device was opened with, for decodes on other threads to convert to.
struct OutputSpec {
    SDL_AudioFormat format;
    int channels;
    int frequency;
};

#if defined(GLOWPIKE_HAVE_MPG123)
/// True for the files SDL_mixer would take as mp3: an ID3 tag or an MPEG frame header first.
bool looksLikeMp3(const std::string& path) {
    unsigned char magic[3] = {};
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file) return false;
    const size_t got = SDL_RWread(file, magic, 1, sizeof magic);
    SDL_RWclose(file);
    if (got < 2) return false;
    return (got == 3 && magic[0] == 'I' && magic[1] == 'D' && magic[2] == '3') ||
           (magic[0] == 0xff && (magic[1] & 0xfe) == 0xfa);
}

SDL_AudioFormat sdlFormat(int encoding) {
    switch (encoding) {
    case MPG123_ENC_SIGNED_8:
        return AUDIO_S8;
    case MPG123_ENC_UNSIGNED_8:
        return AUDIO_U8;
    case MPG123_ENC_SIGNED_16:
        return AUDIO_S16SYS;
    case MPG123_ENC_UNSIGNED_16:
        return AUDIO_U16SYS;
    case MPG123_ENC_SIGNED_32:
        return AUDIO_S32SYS;
    case MPG123_ENC_FLOAT_32:
        return AUDIO_F32SYS;
    default:
        return 0;
    }
}

/// Decodes an mp3 with libmpg123 into a chunk of the device's format, as SDL_mixer's own mp3
/// loading does (the same decoder, formats and conversion, so the same samples) but without the
/// audio device's lock, which SDL_mixer holds for the whole decode: under it decodes run one
/// after another and the mixer thread waits. Null when anything fails; the caller then asks
/// SDL_mixer, which says why.
Mix_Chunk* decodeMp3(const std::string& path, const OutputSpec& out) {
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> handle(mpg123_new(nullptr, &error),
                                                                    mpg123_delete);
    if (!handle || error != MPG123_OK) return nullptr;
    mpg123_handle* mh = handle.get();
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO,
                      MPG123_ENC_SIGNED_8 | MPG123_ENC_UNSIGNED_8 | MPG123_ENC_SIGNED_16 |
                          MPG123_ENC_UNSIGNED_16 | MPG123_ENC_SIGNED_32 | MPG123_ENC_FLOAT_32);
    if (mpg123_open(mh, path.c_str()) != MPG123_OK) return nullptr;
    struct Closer {
        mpg123_handle* mh;
        ~Closer() { mpg123_close(mh); }
    } closer{mh};
    std::unique_ptr<SDL_AudioStream, void (*)(SDL_AudioStream*)> stream(nullptr, SDL_FreeAudioStream);
    auto newStream = [&]() {
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || !sdlFormat(encoding))
            return false;
        stream.reset(SDL_NewAudioStream(sdlFormat(encoding), Uint8(channels), int(rate), out.format,
                                        Uint8(out.channels), out.frequency));
        return stream != nullptr;
    };
    if (!newStream()) return nullptr;
    std::vector<unsigned char> buffer(size_t(SdlMixerAudioBackend::kBufferFrames) * 4);
    for (;;) {
        size_t done = 0;
        const int status = mpg123_read(mh, buffer.data(), buffer.size(), &done);
        // The last samples come with MPG123_DONE.
        if ((status == MPG123_OK || status == MPG123_DONE) && done > 0 &&
            SDL_AudioStreamPut(stream.get(), buffer.data(), int(done)) < 0)
            return nullptr;
        if (status == MPG123_OK) {
            continue;
        } else if (status == MPG123_NEW_FORMAT) {
            if (!newStream()) return nullptr;
        } else if (status == MPG123_DONE) {
            break;
        } else {
            return nullptr;
        }
    }
    if (SDL_AudioStreamFlush(stream.get()) < 0) return nullptr;
    const int bytes = SDL_AudioStreamAvailable(stream.get());
    if (bytes <= 0) return nullptr;
    auto* samples = static_cast<Uint8*>(SDL_malloc(size_t(bytes)));
    auto* chunk = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
    if (!samples || !chunk || SDL_AudioStreamGet(stream.get(), samples, bytes) != bytes) {
        SDL_free(samples);
        SDL_free(chunk);
        return nullptr;
    }
    // As SDL_mixer makes a converted chunk: Mix_FreeChunk gives the samples back with SDL_free.
    chunk->allocated = 1;
    chunk->abuf = samples;
    chunk->alen = Uint32(bytes);
    chunk->volume = MIX_MAX_VOLUME;
    return chunk;
}
#endif

/// Cuts what an MP3 encoder put around the sound (its LAME tag says how much) from a decode
/// that kept it, as the web build's dr_mp3 does: the hum then loops without a gap and an effect
/// starts at once. mpg123 leaves it out already, and such a decode is left as it is.
void trimEncoderPadding(const std::string& path, Mix_Chunk* chunk, const OutputSpec& out) {
    const std::size_t frameBytes = std::size_t(SDL_AUDIO_BITSIZE(out.format) / 8) * std::size_t(out.channels);
    if (!chunk || frameBytes == 0) return;
    unsigned char head[4096];
    std::size_t got = 0;
    if (SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb")) {
        got = SDL_RWread(file, head, 1, sizeof head);
        SDL_RWclose(file);
    }
    const std::optional<mp3::Gapless> gapless = mp3::readGapless(head, got);
    if (!gapless) return;
    if (const auto trim = mp3::trimOf(*gapless, chunk->alen / frameBytes, out.frequency)) {
        std::memmove(chunk->abuf, chunk->abuf + trim->skip * frameBytes, trim->keep * frameBytes);
        chunk->alen = Uint32(trim->keep * frameBytes);
    }
}

/// The file decoded into a chunk of the device's format; null with SDL_mixer's reason when it
/// cannot be. Safe on any thread while the device is open.
Mix_Chunk* decodeFile(const std::string& path, const OutputSpec& out, std::string& why) {
#if defined(GLOWPIKE_HAVE_MPG123)
    if (looksLikeMp3(path))
        if (Mix_Chunk* chunk = decodeMp3(path, out)) return chunk;
#endif
    // Wav files decode without the device's lock; any other format takes it.
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk) why = Mix_GetError();
    trimEncoderPadding(path, chunk, out);
    return chunk;
}

/// Decodes the whole file in its first step.
class WholeDecode : public SdlMixerAudioBackend::Decode {
public:
    explicit WholeDecode(std::function<Mix_Chunk*(std::string&)> decode) : decode_(std::move(decode)) {}
    ~WholeDecode() override {
        if (chunk_) Mix_FreeChunk(chunk_);
    }
    bool step() override {
        if (decode_) {
            chunk_ = decode_(why_);
            decode_ = nullptr;
        }
        return true;
    }
    Mix_Chunk* finish(std::string& why) override {
        step();
        why = why_;
        return std::exchange(chunk_, nullptr);
    }

private:
    std::function<Mix_Chunk*(std::string&)> decode_;
    Mix_Chunk* chunk_ = nullptr;
    std::string why_;
};

#if defined(GLOWPIKE_MIXER_MUSIC_H)
/// What Mix_LoadWAV does with a music file (an mp3 here), a mix buffer at a time: the same
/// decoder asked for the same buffers one after another, their bytes put end to end, the
/// encoder's padding cut as decodeFile does, so that the samples are the very same.
class MusicDecode : public SdlMixerAudioBackend::Decode {
public:
    MusicDecode(std::string path, OutputSpec out, int fragmentBytes, Mix_MusicInterface* decoder, void* music)
        : path_(std::move(path)), out_(out), fragment_(fragmentBytes), decoder_(decoder), music_(music) {
        if (decoder_->Play) decoder_->Play(music_, 1);
    }
    ~MusicDecode() override {
        close();
        SDL_free(bytes_);
    }
    bool step() override {
        if (!music_) return true;
        if (size_ + std::size_t(fragment_) > capacity_) {
            const std::size_t capacity = std::max<std::size_t>(2 * capacity_, 64 * std::size_t(fragment_));
            auto* grown = static_cast<Uint8*>(SDL_realloc(bytes_, capacity));
            if (!grown) { // as SDL_mixer does out of memory: what was decoded so far
                close();
                return true;
            }
            bytes_ = grown;
            capacity_ = capacity;
        }
        const int left = decoder_->GetAudio(music_, bytes_ + size_, fragment_);
        size_ += std::size_t(fragment_ - left);
        ++fragments_;
        if (left > 0 || (decoder_->IsPlaying && !decoder_->IsPlaying(music_))) close();
        return !music_;
    }
    Mix_Chunk* finish(std::string& why) override {
        while (!step()) {
        }
        if (fragments_ == 0) {
            why = "No audio data";
            return nullptr;
        }
        auto* chunk = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
        if (!chunk) {
            why = "Out of memory";
            return nullptr;
        }
        chunk->allocated = 1;
        chunk->abuf = std::exchange(bytes_, nullptr);
        chunk->alen = Uint32(size_);
        chunk->volume = MIX_MAX_VOLUME;
        if (!chunk->abuf) chunk->abuf = static_cast<Uint8*>(SDL_malloc(1)); // a decode of no bytes
        trimEncoderPadding(path_, chunk, out_);
        return chunk;
    }

private:
    void close() {
        if (!music_) return;
        if (decoder_->Stop) decoder_->Stop(music_);
        decoder_->Delete(music_);
        music_ = nullptr;
    }

    std::string path_;
    OutputSpec out_;
    int fragment_;
    Mix_MusicInterface* decoder_;
    void* music_;
    Uint8* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    int fragments_ = 0;
};

/// The music decoder SDL_mixer's Mix_LoadWAV would pick for the file, started on it; null where
/// it takes the file as a wave, voc or aiff, or finds no decoder (it then says why itself).
std::unique_ptr<SdlMixerAudioBackend::Decode> startMusicDecode(const std::string& path, const OutputSpec& out,
                                                               int fragmentBytes) {
    SDL_RWops* src = SDL_RWFromFile(path.c_str(), "rb");
    if (!src) return nullptr;
    Uint8 magic[4];
    if (SDL_RWread(src, magic, 1, 4) != 4 || std::memcmp(magic, "WAVE", 4) == 0 ||
        std::memcmp(magic, "RIFF", 4) == 0 || std::memcmp(magic, "FORM", 4) == 0 ||
        std::memcmp(magic, "Crea", 4) == 0) {
        SDL_RWclose(src);
        return nullptr;
    }
    SDL_RWseek(src, -4, RW_SEEK_CUR);
    const Mix_MusicType type = detect_music_type(src);
    if (!load_music_type(type) || !open_music_type(type)) {
        SDL_RWclose(src);
        return nullptr;
    }
    const Sint64 start = SDL_RWtell(src);
    for (int i = 0; i < get_num_music_interfaces(); ++i) {
        Mix_MusicInterface* decoder = get_music_interface(i);
        if (!decoder->opened || decoder->type != type || !decoder->CreateFromRW || !decoder->GetAudio ||
            decoder->api == MIX_MUSIC_CMD || decoder->api == MIX_MUSIC_NATIVEMIDI)
            continue;
        if (void* music = decoder->CreateFromRW(src, 1))
            return std::make_unique<MusicDecode>(path, out, fragmentBytes, decoder, music);
        SDL_RWseek(src, start, RW_SEEK_SET);
    }
    SDL_RWclose(src);
    return nullptr;
}
#endif

OutputSpec outputSpec() {
    OutputSpec spec{mixout::kFormat, mixout::kChannels, SdlMixerAudioBackend::kFrequency};
    Mix_QuerySpec(&spec.frequency, &spec.format, &spec.channels);
    return spec;
}

} // namespace

std::unique_ptr<SdlMixerAudioBackend> SdlMixerAudioBackend::open(std::string* why, int bufferFrames) {
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return std::unique_ptr<SdlMixerAudioBackend>();
    };
    if (mixerOpen) return fail("the mixer is already open");
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(SDL_GetError());
    bool mp3 = (Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) != 0;
    std::string mp3Error = mp3 ? std::string() : std::string(Mix_GetError());
#if defined(GLOWPIKE_HAVE_MPG123)
    mp3 = mp3 || mpg123_init() == MPG123_OK;
#endif
    // Stereo floats stay fixed (SDL converts for the device if it wants another format), so that
    // panning means what it says and sums are never clamped; the rate may follow the device.
    if (bufferFrames <= 0) bufferFrames = kBufferFrames;
    if (Mix_OpenAudioDevice(kFrequency, mixout::kFormat, mixout::kChannels, bufferFrames, nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) != 0) {
        std::string reason = Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(reason);
    }
    const OutputSpec spec = outputSpec();
    // SDL picks its sample converters on the first conversion it builds, unguarded: built here, on
    // the opening thread, so that two decodes on the pool never race to pick them (one then finds
    // no converter and its sound stays silent).
    SDL_AudioCVT cvt;
    SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, spec.frequency, spec.format, spec.channels, spec.frequency);
    Mix_AllocateChannels(kChannels + 1);
    Mix_GroupChannels(0, kChannels - 1, kEffectsGroup);
    if (!mp3) log("audio : mp3 decoding is unavailable (%s), mp3 files stay silent", mp3Error.c_str());
    mixerOpen = true;
    std::unique_ptr<SdlMixerAudioBackend> backend(new SdlMixerAudioBackend(spec.frequency, bufferFrames));
    Mix_RegisterEffect(MIX_CHANNEL_POST, &SdlMixerAudioBackend::finishOutput, nullptr, backend.get());
    static const bool exitHook = std::atexit(&fadeOutAtExit) == 0;
    (void)exitHook;
    openBackend = backend.get();
    return backend;
}

SdlMixerAudioBackend::SdlMixerAudioBackend(int frequency, int bufferFrames)
    : frequency_(frequency), bufferFrames_(bufferFrames), limiter_(frequency) {
    channelGain_.fill(1.f);
}

SdlMixerAudioBackend::~SdlMixerAudioBackend() {
    openBackend = nullptr;
    fadeOutEverything();
    // Decodes still running need the mixer's format; the ones never taken are freed here.
    for (auto& [path, entry] : prefetched_) {
        entry.first.wait();
        if (entry.second->chunk) Mix_FreeChunk(entry.second->chunk);
    }
    Mix_HaltChannel(-1);
    Mix_UnregisterAllEffects(MIX_CHANNEL_POST);
    Mix_UnregisterAllEffects(kMusicChannel);
    for (auto& [path, sound] : sounds_)
        if (sound.chunk) Mix_FreeChunk(sound.chunk);
    for (Mix_Chunk* music : fading_)
        Mix_FreeChunk(music);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mixerOpen = false;
}

void SdlMixerAudioBackend::Fade::start(int frames) {
    total = std::max(1, frames);
    remaining.store(total, std::memory_order_release);
}

bool SdlMixerAudioBackend::Fade::apply(float* samples, int frames) {
    int left = remaining.load(std::memory_order_acquire);
    if (left < 0) return false;
    const float whole = float(total);
    for (int f = 0; f < frames; ++f) {
        const float gain = left > 0 ? float(left) / whole : 0.f;
        samples[2 * f] *= gain;
        samples[2 * f + 1] *= gain;
        if (left > 0) --left;
    }
    remaining.store(left, std::memory_order_release);
    return left == 0;
}

void SdlMixerAudioBackend::fadeOutEverything() {
#if !defined(__EMSCRIPTEN__) // a page mixes on this very thread, between frames: nothing to wait for
    if (closeFade_.remaining.load(std::memory_order_acquire) >= 0) return;
    if (Mix_Playing(-1) == 0) {
        closeFade_.remaining.store(0, std::memory_order_release); // silent already: stays so
        return;
    }
    closeFade_.start(frequency_ * kCloseFadeMs / 1000);
    // The fade ends by frames mixed; the clock only bounds the wait, for a device that stopped
    // asking for sound.
    const Uint32 bound = Uint32(kCloseFadeMs + 4 * bufferMs() + 50);
    const Uint32 start = SDL_GetTicks();
    while (closeFade_.remaining.load(std::memory_order_acquire) > 0 && SDL_GetTicks() - start < bound)
        SDL_Delay(1);
#endif
}

void SdlMixerAudioBackend::finishOutput(int, void* stream, int bytes, void* self) {
    auto* backend = static_cast<SdlMixerAudioBackend*>(self);
    auto* samples = static_cast<float*>(stream);
    const int frames = bytes / int(mixout::kChannels * sizeof(float));
    backend->limiter_.process(samples, std::size_t(frames));
    backend->closeFade_.apply(samples, frames);
}

void SdlMixerAudioBackend::reportUndecodable(const std::string& name, const std::string& why) {
    if (undecodable_.insert(name).second) log("audio : cannot decode %s (%s)", name.c_str(), why.c_str());
}

void SdlMixerAudioBackend::prefetch(const std::string& path) {
    const std::string key = prefetchKey(path);
    if (prefetched_.count(key) || sounds_.count(key)) return;
    auto result = std::make_shared<Prefetched>();
    // The decoders keep their state per file and SDL keeps its error text per thread, so files
    // decode side by side; only this thread takes the results.
    auto done = TaskPool::shared().submit(
        [path, result, spec = outputSpec()] { result->chunk = decodeFile(path, spec, result->error); });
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
    return decodeFile(path, outputSpec(), why);
}

std::unique_ptr<SdlMixerAudioBackend::Decode> SdlMixerAudioBackend::beginDecode(const std::string& path) {
#if defined(GLOWPIKE_MIXER_MUSIC_H)
    if (!prefetched_.count(prefetchKey(path))) {
        const OutputSpec spec = outputSpec();
        // SDL_mixer's own buffers: a mix buffer's bytes of the device's format.
        const int fragment = bufferFrames_ * spec.channels * int(SDL_AUDIO_BITSIZE(spec.format) / 8);
        if (auto music = startMusicDecode(path, spec, fragment)) return music;
    }
#endif
    return std::make_unique<WholeDecode>([this, path](std::string& why) { return load(path, why); });
}

SdlMixerAudioBackend::Sound& SdlMixerAudioBackend::decodeOnce(const std::string& name,
                                                              const std::string& path) {
    // By name first: a play must not pay for normalising its path.
    if (auto named = byName_.find(name); named != byName_.end()) return *named->second;
    const std::string key = prefetchKey(path);
    auto found = sounds_.find(key);
    if (found == sounds_.end()) {
        ++decodes_;
        std::string why;
        Sound sound;
        sound.chunk = load(path, why);
        if (!sound.chunk) reportUndecodable(name, why);
        found = sounds_.emplace(key, sound).first;
    }
    byName_.emplace(name, &found->second);
    return found->second;
}

void SdlMixerAudioBackend::preloadEffect(const std::string& name, const std::string& path) {
    decodeOnce(name, path).effect = true;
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
    Sound& entry = decodeOnce(name, path);
    entry.effect = true;
    Mix_Chunk* sound = entry.chunk;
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

void SdlMixerAudioBackend::fadeMusic(int channel, void* stream, int bytes, void* self) {
    auto* backend = static_cast<SdlMixerAudioBackend*>(self);
    const int frames = bytes / int(mixout::kChannels * sizeof(float));
    // Ended by the frames faded, never by the clock: a late mix still plays the whole fade. The
    // channel ends at the next mix, which the silence left here has already covered.
    if (backend->musicFade_.apply(static_cast<float*>(stream), frames)) Mix_ExpireChannel(channel, 1);
}

bool SdlMixerAudioBackend::playMusic(const std::string& name, const std::string& path, bool loop) {
    Mix_HaltChannel(kMusicChannel);
    releaseFaded();
    Mix_Chunk* track = decodeOnce(name, path).chunk;
    // The track asked for replaces the old one even when it cannot be heard.
    if (!track) {
        currentMusic_.clear();
        return false;
    }
    musicFade_.remaining.store(-1, std::memory_order_release);
    Mix_UnregisterAllEffects(kMusicChannel);
    Mix_Volume(kMusicChannel, mixVolume(musicVolume_));
    if (Mix_PlayChannel(kMusicChannel, track, loop ? -1 : 0) < 0) {
        log("audio : cannot play %s (%s)", name.c_str(), Mix_GetError());
        currentMusic_.clear();
        return false;
    }
    Mix_RegisterEffect(kMusicChannel, &SdlMixerAudioBackend::fadeMusic, nullptr, this);
    currentMusic_ = prefetchKey(path);
    return true;
}

void SdlMixerAudioBackend::stopMusic(bool releaseData) {
    // A short fade, not a cut: stopping a waveform mid-cycle is heard as a click. The channel
    // ends by itself once the fade has gone silent.
    if (Mix_Playing(kMusicChannel) && musicFade_.remaining.load(std::memory_order_acquire) < 0)
        musicFade_.start(frequency_ * kMusicFadeMs / 1000);
    if (releaseData && !currentMusic_.empty()) {
        // A file that is an effect too stays for the effect.
        if (auto found = sounds_.find(currentMusic_); found != sounds_.end() && !found->second.effect) {
            // Freeing it now would halt it mid-fade; it is freed once the channel has ended.
            if (found->second.chunk) fading_.push_back(found->second.chunk);
            for (auto named = byName_.begin(); named != byName_.end();)
                named = named->second == &found->second ? byName_.erase(named) : std::next(named);
            sounds_.erase(found);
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
