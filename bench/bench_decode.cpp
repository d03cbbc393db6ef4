// The cost of a picture before its first frame: the largest sheet read, decoded and resampled to
// the screen's scale, as the start-up's pool does it (0.375 is a 405 x 720 window, 1 the art's own
// 1080 x 1920).
#include <engine/scene/Texture2D.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

std::string sheetPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "resources/res/png/textures.png")
        .string();
}

void BM_DecodeSheet(benchmark::State& state) {
    const float ratio = float(state.range(0)) / 1000.f;
    const std::string path = sheetPath();
    for (auto _ : state) {
        engine::Texture2D::Decoded d = engine::Texture2D::decode(path, ratio);
        if (!d.error.empty()) state.SkipWithError(d.error.c_str());
        benchmark::DoNotOptimize(d.rgba.data());
    }
}
BENCHMARK(BM_DecodeSheet)->Arg(375)->Arg(667)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResampleSheet(benchmark::State& state) {
    const float ratio = float(state.range(0)) / 1000.f;
    const engine::Texture2D::Decoded d = engine::Texture2D::decode(sheetPath(), 1.f);
    const int w = engine::Texture2D::scaledSize(d.width, ratio),
              h = engine::Texture2D::scaledSize(d.height, ratio);
    for (auto _ : state) {
        auto out = engine::Texture2D::resample(d.rgba, d.width, d.height, w, h);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ResampleSheet)->Arg(375)->Arg(667)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
