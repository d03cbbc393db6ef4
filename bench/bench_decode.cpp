// The cost of a picture before its first frame: the largest sheet read and decoded at the scale of
// a frame so many pixels high (720: a 405 x 720 window, from its set; 1920: the art's own; 900:
// between sets, the 1280 set resized), and the resize alone.
#include <engine/platform/PngDecoder.h>
#include <engine/scene/Texture2D.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

/// The sheet's path, with the hosts' picture decoder made current.
std::string sheetPath() {
    engine::ImageDecoder::setCurrent(&engine::pngDecoder());
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "resources/res/png/textures.png")
        .string();
}

/// The ratio the app draws at on a frame `height` pixels high (480 design units, content scale 4).
float frameRatio(int64_t height) {
    return engine::artToScreenRatio(float(height) / 480.f, 4.f);
}

void BM_DecodeSheet(benchmark::State& state) {
    const float ratio = frameRatio(state.range(0));
    const std::string path = sheetPath();
    for (auto _ : state) {
        engine::Texture2D::Decoded d = engine::Texture2D::decode(path, ratio);
        if (!d.error.empty()) state.SkipWithError(d.error.c_str());
        benchmark::DoNotOptimize(d.rgba.data());
    }
}
BENCHMARK(BM_DecodeSheet)
    ->Arg(720)
    ->Arg(900)
    ->Arg(1280)
    ->Arg(1920)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ResampleSheet(benchmark::State& state) {
    const float ratio = frameRatio(state.range(0));
    const engine::Texture2D::Decoded d = engine::Texture2D::decode(sheetPath(), 1.f);
    const int w = engine::Texture2D::scaledSize(d.width, ratio),
              h = engine::Texture2D::scaledSize(d.height, ratio);
    for (auto _ : state) {
        auto out = engine::Texture2D::resample(d.rgba, d.width, d.height, w, h);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ResampleSheet)->Arg(720)->Arg(1280)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
