/*
 * Sends sound calls to one replaceable backend. Play and preload calls are traced under the short
 * file name, then resolved to a full path, and only a file that was found is handed to the backend
 * for playing or loading. The volumes are kept here as well as in the backend, so a new backend
 * starts with the current ones. A silent backend fills the place when no other is given, which is
 * why the calls use the backend without a null check.
 */
#include "engine/servers/AudioEngine.h"

#include "engine/core/FileUtils.h"
#include "engine/core/Log.h"
#include "engine/core/Numbers.h"
#include "engine/core/Trace.h"

#include "SilentAudioBackend.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

/// Volumes outside 0..1 (or NaN) mean nothing to a mixer; they are held at the nearest end.
float clampVolume(float volume) {
    // NaN is tested first because every comparison with it is false, so std::clamp would hand it
    // straight back.
    return std::isnan(volume) ? 0.f : std::clamp(volume, 0.f, 1.f);
}

// Records the volume as asked for, before clamping: 1.5 is traced as 1.5 while the backend gets 1.
void traceVolume(const char* kind, float volume) {
    if (!Trace::isEnabled()) return;
    Trace::emit(kind, Numbers::general(double(volume)));
}

} // namespace

AudioEngine* AudioEngine::getInstance() {
    // Never destroyed: the output device must not be closed behind the shell's back at exit.
    static AudioEngine* engine = new AudioEngine();
    return engine;
}

AudioEngine::AudioEngine() : backend_(std::make_unique<SilentAudioBackend>()) {}

void AudioEngine::setBackend(std::unique_ptr<AudioBackend> backend) {
    // The old backend is destroyed before the new one gets its first call.
    backend_.reset();
    backend_ = backend ? std::move(backend) : std::make_unique<SilentAudioBackend>();
    backend_->setEffectsVolume(effectsVolume_);
    backend_->setMusicVolume(musicVolume_);
    // Music does not carry over: the new backend has not been asked to play any.
    musicPlaying_ = false;
}

// Returns a reference into the path cache, or to an empty string for a missing file. Misses are
// not cached, so they are looked up again on the next call, but logged only once per name until
// reset.
const std::string& AudioEngine::resolve(const std::string& file) {
    static const std::string none;
    if (auto found = paths_.find(file); found != paths_.end()) return found->second;
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty()) {
        if (reportedMissing_.insert(file).second) log("audio : sound file not found: %s", file.c_str());
        return none;
    }
    return paths_.emplace(file, std::move(path)).first->second;
}

void AudioEngine::preloadEffect(const std::string& file) {
    if (Trace::isEnabled()) Trace::emit("preload", file);
    const std::string& path = resolve(file);
    if (!path.empty()) backend_->preloadEffect(file, path);
}

void AudioEngine::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    if (Trace::isEnabled()) Trace::emit("effect", loop ? file + " loop" : file);
    const std::string& path = resolve(file);
    if (!path.empty()) backend_->playEffect(file, path, loop, pitch, pan, gain);
}

void AudioEngine::stopAllEffects() {
    if (Trace::isEnabled()) Trace::emit("effects-stop");
    backend_->stopAllEffects();
}

void AudioEngine::setEffectsVolume(float volume) {
    traceVolume("effects-volume", volume);
    effectsVolume_ = clampVolume(volume);
    backend_->setEffectsVolume(effectsVolume_);
}

void AudioEngine::playBackgroundMusic(const std::string& file, bool loop) {
    if (Trace::isEnabled()) Trace::emit("music", file + (loop ? " loop" : " once"));
    const std::string& path = resolve(file);
    if (path.empty()) {
        // Nothing can be heard, but whatever played before has been replaced all the same.
        backend_->stopMusic(false);
        musicPlaying_ = false;
        return;
    }
    musicPlaying_ = backend_->playMusic(file, path, loop);
}

void AudioEngine::stopBackgroundMusic(bool releaseData) {
    if (Trace::isEnabled()) Trace::emit("music-stop");
    backend_->stopMusic(releaseData);
    musicPlaying_ = false;
}

void AudioEngine::setBackgroundMusicVolume(float volume) {
    traceVolume("music-volume", volume);
    musicVolume_ = clampVolume(volume);
    backend_->setMusicVolume(musicVolume_);
}

void AudioEngine::reset() {
    effectsVolume_ = 1.f;
    musicVolume_ = 1.f;
    // Comes after the volumes are restored, since setBackend passes them on to the new silent
    // backend.
    setBackend(nullptr);
    paths_.clear();
    reportedMissing_.clear();
}

} // namespace engine
