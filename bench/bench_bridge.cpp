// The cost of one device-bridge call into the desktop Java host, and the cost of starting its VM.
//
//     bench_bridge --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
//
// The VM start time is measured once, before the benchmarks, and shown in the context header.
#include "JavaHost.h"

#include "device/DeviceHelper.h"

#include <engine/core/Trace.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

void BM_SetFlashLightOn(benchmark::State& state) {
    for (auto _ : state)
        DeviceHelper::SetFlashLightOn(true);
}
BENCHMARK(BM_SetFlashLightOn);

void BM_SetFlashLightToggle(benchmark::State& state) {
    // A change of state also reports back to the native window.
    bool on = false;
    for (auto _ : state)
        DeviceHelper::SetFlashLightOn(on = !on);
}
BENCHMARK(BM_SetFlashLightToggle);

void BM_Vibrate(benchmark::State& state) {
    for (auto _ : state)
        DeviceHelper::Vibrate();
}
BENCHMARK(BM_Vibrate);

void BM_SetFlashLightOnTraced(benchmark::State& state) {
    // With the trace on (the script runner's --trace), the host's report comes back as one line.
    engine::Trace::setSink([](const std::string& line) { benchmark::DoNotOptimize(line.data()); });
    engine::Trace::setEnabled(true);
    for (auto _ : state)
        DeviceHelper::SetFlashLightOn(true);
    engine::Trace::setEnabled(false);
    engine::Trace::setSink(nullptr);
}
BENCHMARK(BM_SetFlashLightOnTraced);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // No data folder: the analytics host writes nothing, so only the bridge is measured.
    JavaHost::Options options;
    const auto begin = std::chrono::steady_clock::now();
    JNIEnv* env = JavaHost::start(options);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (env == nullptr) {
        std::fprintf(stderr, "bench_bridge: no Java VM, nothing to measure\n");
        return 1;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ms);
    benchmark::AddCustomContext("jvm_start", text);
    std::fprintf(stderr, "bench_bridge: Java VM started in %s\n", text);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
