/*
 * Plays sounds through a sound graph, using the SDL mixer backend only to decode files. Every file
 * has one entry, keyed by its normalized path, and the names that refer to it point at that entry.
 * A sound is decoded once, uploaded to the graph under a number and from then on played by that
 * number. Preloads either decode at once or, when the graph asks for it, wait in a queue that
 * decodeWaiting works off in steps; a play that comes first finishes the decode itself.
 */
#include "engine/platform/sdl/GraphAudioBackend.h"

#include "sdl/SdlMixerAudioBackend.h"

#include "engine/core/Log.h"
#include "engine/platform/sdl/MixOutput.h"

#include <filesystem>
#include <iterator>

namespace engine {

namespace {

std::string soundKey(const std::string& path) {
    // Spellings such as "a/./b.mp3" and "a/b.mp3" give the same key, so the file is decoded once.
    return std::filesystem::path(path).lexically_normal().string();
}

} // namespace

// A decode begun by decodeWaiting and kept between calls, with the key that lets decodeOnce
// recognise it.
struct GraphAudioBackend::Partial {
    std::unique_ptr<SdlMixerAudioBackend::Decode> decode;
    std::string key;
    std::string name;
};

std::unique_ptr<GraphAudioBackend> GraphAudioBackend::open(std::unique_ptr<SoundGraph> graph,
                                                           std::string* why) {
    if (!graph) {
        if (why) *why = "no sound graph";
        return nullptr;
    }
    // The mixer opens before the graph attaches, since the graph is to play on the mixer's device.
    auto decoder = SdlMixerAudioBackend::open(why);
    if (!decoder) return nullptr;
    if (!graph->attach()) {
        if (why) *why = "the sound graph cannot play on the mixer's device";
        return nullptr;
    }
    return std::unique_ptr<GraphAudioBackend>(new GraphAudioBackend(std::move(graph), std::move(decoder)));
}

GraphAudioBackend::GraphAudioBackend(std::unique_ptr<SoundGraph> graph,
                                     std::unique_ptr<SdlMixerAudioBackend> decoder)
    : graph_(std::move(graph)), decoder_(std::move(decoder)) {}

GraphAudioBackend::~GraphAudioBackend() = default;

// A known name wins and its path is not looked at again. byName_ holds pointers into sounds_, so
// that container must keep its elements in place as it grows.
GraphAudioBackend::Sound& GraphAudioBackend::soundFor(const std::string& name, const std::string& path) {
    if (auto named = byName_.find(name); named != byName_.end()) return *named->second;
    Sound& sound = sounds_.try_emplace(soundKey(path)).first->second;
    byName_.emplace(name, &sound);
    return sound;
}

GraphAudioBackend::Sound& GraphAudioBackend::decodeOnce(const std::string& name, const std::string& path) {
    Sound& sound = soundFor(name, path);
    if (sound.decoded) return sound;
    // Set before the attempt, so a file that fails is not tried again at each play; its id stays
    // unset and the plays skip it.
    sound.decoded = true;
    sound.waiting = false;
    ++decodes_;
    std::string why;
    Mix_Chunk* chunk = nullptr;
    if (partial_ && partial_->key == soundKey(path)) {
        // A preload's decode under way: the rest of it now, the same samples as from the start.
        chunk = partial_->decode->finish(why);
        partial_.reset();
    } else {
        chunk = decoder_->decodeUncached(path, why);
    }
    take(sound, name, chunk, why);
    return sound;
}

void GraphAudioBackend::take(Sound& sound, const std::string& name, Mix_Chunk* chunk,
                             const std::string& why) {
    if (chunk) {
        // The number is given only to a decoded sound, so a zero id means there is nothing to
        // play.
        sound.id = nextId_++;
        // The graph copies the samples: the chunk's are not needed from here on.
        const std::size_t frames = chunk->alen / (mixout::kChannels * sizeof(float));
        graph_->upload(sound.id, reinterpret_cast<const float*>(chunk->abuf), frames, decoder_->frequency());
        Mix_FreeChunk(chunk);
    } else {
        log("audio : cannot decode %s (%s)", name.c_str(), why.c_str());
    }
}

void GraphAudioBackend::preloadEffect(const std::string& name, const std::string& path) {
    Sound& sound = soundFor(name, path);
    // Marked even when already decoded, so that stopMusic does not release a music file that is
    // also an effect.
    sound.effect = true;
    if (sound.decoded || sound.waiting) return;
    if (graph_->decodeLater()) {
        sound.waiting = true;
        waiting_.emplace_back(name, path);
    } else {
        decodeOnce(name, path);
    }
}

bool GraphAudioBackend::decodeWaiting() {
    return decodeWaiting(std::chrono::steady_clock::time_point::max());
}

// Takes at least one step per call, even past `until`, so the queue moves on. With 4 ms to spend
// and steps of 3 ms, a first sound done in one step leaves time to begin the second; that one's
// step ends at 6 ms, and the unfinished decode stays in partial_ for the next call. Returns
// whether sounds still wait.
bool GraphAudioBackend::decodeWaiting(std::chrono::steady_clock::time_point until) {
    bool stepped = false;
    while (!waiting_.empty()) {
        const auto& [name, path] = waiting_.front();
        Sound& sound = soundFor(name, path);
        if (sound.decoded) { // played meanwhile
            waiting_.pop_front();
            continue;
        }
        if (stepped && std::chrono::steady_clock::now() >= until) break;
        if (!partial_ || partial_->key != soundKey(path))
            partial_ = std::make_unique<Partial>(Partial{decoder_->beginDecode(path), soundKey(path), name});
        stepped = true;
        bool done = partial_->decode->step();
        while (!done && std::chrono::steady_clock::now() < until)
            done = partial_->decode->step();
        if (!done) break;
        // Moved out first: `name` and `path` refer into the queue's front and are gone after the
        // pop.
        const auto [named, at] = std::move(waiting_.front());
        waiting_.pop_front();
        decodeOnce(named, at); // takes the finished decode
        // One sound a call when the time is not counted, as before.
        if (until == std::chrono::steady_clock::time_point::max()) break;
    }
    return !waiting_.empty();
}

std::string GraphAudioBackend::decodingNow() const {
    return partial_ ? partial_->name : std::string();
}

void GraphAudioBackend::prefetch(const std::string& path) {
    // A plain lookup, so that no entry is made when the decoder does the prefetch.
    const auto found = sounds_.find(soundKey(path));
    if (found != sounds_.end() && (found->second.decoded || found->second.waiting)) return;
    if (graph_->decodeLater()) {
        // With the preloads, in the graph's later time: a play then finds it decoded, or finishes it.
        Sound& sound = soundFor(path, path);
        sound.waiting = true;
        waiting_.emplace_back(path, path);
    } else {
        decoder_->prefetch(path);
    }
}

void GraphAudioBackend::playEffect(const std::string& name, const std::string& path, bool loop, float pitch,
                                   float pan, float gain) {
    Sound& sound = decodeOnce(name, path);
    sound.effect = true;
    if (sound.id) graph_->playEffect(sound.id, loop, pitch, pan, gain);
}

void GraphAudioBackend::stopAllEffects() {
    graph_->stopAllEffects();
}

void GraphAudioBackend::setEffectsVolume(float volume) {
    graph_->setEffectsVolume(volume);
}

bool GraphAudioBackend::playMusic(const std::string& name, const std::string& path, bool loop) {
    const Sound& track = decodeOnce(name, path);
    // The track asked for replaces the old one even when it cannot be heard.
    if (!track.id) {
        // Zero fade: the old track ends at once, where stopMusic fades it out.
        graph_->stopMusic(0);
        currentMusic_.clear();
        return false;
    }
    graph_->playMusic(track.id, loop);
    currentMusic_ = soundKey(path);
    return true;
}

// Forgets the current track whether or not it releases it, so a second stop with releaseData has
// nothing left to release.
void GraphAudioBackend::stopMusic(bool releaseData) {
    graph_->stopMusic(kMusicFadeMs);
    if (releaseData && !currentMusic_.empty()) {
        // A file that is an effect too stays for the effect.
        if (auto found = sounds_.find(currentMusic_); found != sounds_.end() && !found->second.effect) {
            graph_->release(found->second.id);
            // Every name of the file goes before its entry, or byName_ would keep dangling
            // pointers. A later play makes a new entry and decodes again.
            for (auto named = byName_.begin(); named != byName_.end();)
                named = named->second == &found->second ? byName_.erase(named) : std::next(named);
            sounds_.erase(found);
        }
    }
    currentMusic_.clear();
}

void GraphAudioBackend::setMusicVolume(float volume) {
    graph_->setMusicVolume(volume);
}

} // namespace engine
