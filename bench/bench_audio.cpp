// How late an effect is heard and what starting one costs the frame.
//
//   SDL_AUDIODRIVER=dummy bench_audio
//
// BM_StartupDecode times what the launch asks of the decoders: the generated sounds prefetched
// on the task pool as the shell does (the 17 preloaded effects and both hums), then the preloads
// and both hums played as music, until every one is decoded; mixer_gap_ms is the longest the
// device's mixer thread went without mixing meanwhile (a buffer is 11.6 ms: more is a gap heard).
//
// BM_MixerBuffer reports the mixer's buffer (configured and as the mix callback really receives it)
// and times, with a real device thread, how long a preloaded effect takes from playEffect to the
// first mix that carries it. BM_PlayEffect* time the call itself on a preloaded chunk.

#include "MonoWav.h"

#include <engine/core/FileUtils.h>
#include <engine/core/Trace.h>
#include <engine/platform/DeviceAudio.h>
#include <engine/servers/AudioEngine.h>

#include <SDL2/SDL_mixer.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// A 16-bit mono PCM wav holding a 440 Hz tone that starts at full swing, so its first frame is loud.
void writeWav(const fs::path& path, double seconds) {
    testsupport::writeMonoWav(path, seconds, [](std::uint32_t i) {
        return std::int16_t(8000 * std::cos(2 * M_PI * 440.0 * i / testsupport::kMonoWavRate));
    });
}

/// A resource root with one effect, for the whole run.
struct Sounds {
    fs::path dir;
    Sounds() {
        std::string pattern = (fs::temp_directory_path() / "glowpike-bench-audio-XXXXXX").string();
        dir = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::temp_directory_path();
        writeWav(dir / "swing.wav", 0.5);
    }
    ~Sounds() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void use() const {
        auto* files = engine::FileUtils::getInstance();
        files->reset();
        files->setResourceRoot(dir.string());
        files->addSearchPath(".");
    }
};

Sounds& sounds() {
    static Sounds s;
    s.use();
    return s;
}

/// What the device thread saw in its latest mix: when, how many bytes, and whether any was loud.
std::atomic<std::int64_t> lastMixNs{0};
std::atomic<int> lastMixBytes{0};
std::atomic<std::int64_t> firstLoudNs{0};

void SDLCALL watchMix(void*, Uint8* stream, int len) {
    auto now = Clock::now().time_since_epoch().count();
    lastMixNs.store(now);
    lastMixBytes.store(len);
    const auto* samples = reinterpret_cast<const Sint16*>(stream);
    for (int i = 0; i < len / 2; ++i) {
        if (samples[i] != 0) {
            std::int64_t none = 0;
            firstLoudNs.compare_exchange_strong(none, now);
            return;
        }
    }
}

void waitFor(const std::atomic<int>& value) {
    while (value.load() == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void BM_MixerBuffer(benchmark::State& state) {
    sounds();
    auto* audio = engine::AudioEngine::getInstance();
    startDeviceAudio(*audio);
    if (std::string(audio->getBackend()->name()) != "sdl2_mixer") {
        state.SkipWithError("no audio device opened");
        return;
    }
    audio->preloadEffect("swing.wav");
    Mix_SetPostMix(watchMix, nullptr);
    waitFor(lastMixBytes);
    for (auto _ : state) {
        audio->stopAllEffects();
        // Let one silent mix pass, so the clock starts with the effect, not with a stale one.
        auto before = lastMixNs.load();
        while (lastMixNs.load() == before)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        firstLoudNs.store(0);
        auto start = Clock::now();
        audio->playEffect("swing.wav");
        while (firstLoudNs.load() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        auto heard = Clock::time_point(Clock::duration(firstLoudNs.load()));
        state.SetIterationTime(std::chrono::duration<double>(heard - start).count());
    }
    Mix_SetPostMix(nullptr, nullptr);
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    double mixFrames = double(lastMixBytes.load()) / (channels * int(SDL_AUDIO_BITSIZE(format) / 8));
    state.counters["buffer_ms"] = audio->getBackend()->bufferMs();
    state.counters["mix_frames"] = mixFrames;
    state.counters["mix_ms"] = mixFrames * 1000.0 / frequency;
    state.counters["rate_hz"] = frequency;
    audio->reset();
}
BENCHMARK(BM_MixerBuffer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

/// The app's preloaded effects and its two hum tracks, beside this program.
const char* const kStartupEffects[] = {
    "start.mp3",    "end.mp3",        "impact1.mp3",         "impact2.mp3",  "impact3.mp3", "impact4.mp3",
    "impact5.mp3",  "random1.mp3",    "random2.mp3",         "random3.mp3",  "random4.mp3", "random5.mp3",
    "opengame.wav", "start_kyle.mp3", "background_kyle.mp3", "end_kyle.mp3", "switch.mp3"};
const char* const kHums[] = {"background.mp3", "background_kyle.mp3"};

void BM_StartupDecode(benchmark::State& state) {
    const fs::path audioDir = fs::read_symlink("/proc/self/exe").parent_path() / "resources/res/audio";
    if (!fs::exists(audioDir / "start.mp3")) {
        state.SkipWithError("no generated sounds beside the program");
        return;
    }
    auto* files = engine::FileUtils::getInstance();
    files->reset();
    files->setResourceRoot(audioDir.string());
    files->addSearchPath(".");
    auto* audio = engine::AudioEngine::getInstance();
    double gaps = 0;
    for (auto _ : state) {
        engine::startDeviceAudio(*audio);
        if (std::string(audio->getBackend()->name()) != "sdl2_mixer") {
            state.SkipWithError("no audio device opened");
            break;
        }
        audio->setBackgroundMusicVolume(0.f);
        static std::atomic<std::int64_t> lastMix{0}, longestGap{0};
        lastMix = Clock::now().time_since_epoch().count();
        longestGap = 0;
        Mix_SetPostMix(
            [](void*, Uint8*, int) {
                const std::int64_t now = Clock::now().time_since_epoch().count();
                const std::int64_t gap = now - lastMix.exchange(now);
                if (gap > longestGap.load()) longestGap = gap;
            },
            nullptr);
        const auto start = Clock::now();
        for (const char* effect : kStartupEffects)
            audio->getBackend()->prefetch((audioDir / effect).string());
        for (const char* hum : kHums)
            audio->getBackend()->prefetch((audioDir / hum).string());
        for (const char* effect : kStartupEffects)
            audio->preloadEffect(effect);
        for (const char* hum : kHums)
            audio->playBackgroundMusic(hum, true);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        Mix_SetPostMix(nullptr, nullptr);
        state.counters["decodes"] = audio->getBackend()->decodeCount();
        // The time since the last mix counts too: a decode may hold the mixer up to the end.
        const std::int64_t sinceLast = Clock::now().time_since_epoch().count() - lastMix.load();
        gaps += double(std::max(longestGap.load(), sinceLast)) / 1e6;
        audio->reset();
    }
    state.counters["mixer_gap_ms"] = benchmark::Counter(gaps, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartupDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

/// One playEffect on a preloaded chunk, as a swing or an impact does; once the 16 channels are busy
/// each call also stops the oldest, which is the steady state of a lively duel.
void playEffectLoop(benchmark::State& state, bool mixer) {
    sounds();
    auto* audio = engine::AudioEngine::getInstance();
    if (mixer) startDeviceAudio(*audio);
    if (mixer && std::string(audio->getBackend()->name()) != "sdl2_mixer") {
        state.SkipWithError("no audio device opened");
        return;
    }
    audio->preloadEffect("swing.wav");
    for (auto _ : state)
        audio->playEffect("swing.wav");
    state.counters["decodes"] = audio->getBackend()->decodeCount();
    audio->reset();
}

void BM_PlayEffectMixer(benchmark::State& state) {
    playEffectLoop(state, true);
}
BENCHMARK(BM_PlayEffectMixer);

void BM_PlayEffectSilent(benchmark::State& state) {
    playEffectLoop(state, false);
}
BENCHMARK(BM_PlayEffectSilent);

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    engine::Trace::setEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
