// One durable flush of a profile-sized store (six keys): serialise, write a temporary file, fsync,
// rename over the old file, fsync the folder. Wall time, since most of it is waiting for the disk.
// The folder is under the system's temporary folder (TMPDIR), so point TMPDIR at the disk to measure.
//
//     bench_store --benchmark_repetitions=20 --benchmark_report_aggregates_only=true

#include <engine/core/KeyValueStore.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

void StoreFlushProfile(benchmark::State& state) {
    std::string folder = (fs::temp_directory_path() / "glowpike-bench-store-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("cannot create a temporary folder");
        return;
    }
    {
        engine::KeyValueStore store;
        store.open(folder + "/profile.xml");
        store.setStringForKey("name", "name");
        store.setIntegerForKey("indexSword", 3);
        store.setBoolForKey("soundOn", true);
        store.setBoolForKey("vibrationOn", true);
        store.setBoolForKey("lightOn", true);
        store.setIntegerForKey("yourSide", 1);
        // The steady state: the file exists and each flush replaces it.
        if (!store.flush()) state.SkipWithError("flush failed");
        for (auto _ : state) {
            if (!store.flush()) {
                state.SkipWithError("flush failed");
                break;
            }
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(StoreFlushProfile)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
