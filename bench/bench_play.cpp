// The cost of play: one accelerometer sample through the swing detector, and one frame with the
// saber lit, offscreen.
#include "AppHost.h"
#include "play/SceneMain.h"

#include <engine/core/GLView.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/Node.h>
#include <engine/servers/AudioEngine.h>
#include <engine/servers/Renderer.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

std::string binDir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

/// A launched app on a return-visit profile with the saber lit.
std::unique_ptr<AppHost> litApp(int w, int h) {
    static int n = 0;
    const std::string data = std::filesystem::temp_directory_path() /
                             ("glowpike-bench-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    std::filesystem::create_directories(data);
    std::ofstream(data + "/profile.xml")
        << "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n"
           "<string name=\"name\">name</string>\n<int name=\"indexSword\" value=\"0\" />\n"
           "<boolean name=\"soundOn\" value=\"true\" />\n<int name=\"yourSide\" value=\"1\" />\n</map>\n";
    AppHost::Config config;
    config.resRoot = binDir() + "/resources";
    config.dataDir = data;
    config.width = w;
    config.height = h;
    config.javaHost = false;
    auto host = std::make_unique<AppHost>(config);
    host->launch();
    host->wait(0.5);
    host->tap(54.130435f, 190.21739f); // power
    host->wait(0.5);
    return host;
}

AppHost& app() {
    static std::unique_ptr<AppHost> host = litApp(1080, 1920);
    return *host;
}

void BM_SwingDetectorPerSample(benchmark::State& state) {
    AppHost& host = app();
    // A swing, a clash and rest: every branch of the detector is taken in the cycle.
    static const double xs[] = {0.0, 0.02, 0.5, 0.9, 0.95, 2.3, 2.31, 2.3, 0.1, 0.11, 0.1, 0.12};
    std::size_t i = 0;
    for (auto _ : state) {
        host.accel(xs[i % std::size(xs)], 0.0, -1.0);
        ++i;
        if (i % 240 == 0) host.frame(); // lets the 0.2 s re-arm happen now and then
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SwingDetectorPerSample);

/// The detector alone, without the dispatcher's delivery around it.
void BM_SwingDetectorDirect(benchmark::State& state) {
    app();
    auto* layer =
        static_cast<SceneMain*>(engine::Director::getInstance()->getRunningScene()->getChildren().front());
    static const double xs[] = {0.0, 0.02, 0.5, 0.9, 0.95, 2.3, 2.31, 2.3, 0.1, 0.11, 0.1, 0.12};
    std::size_t i = 0;
    for (auto _ : state) {
        layer->onAcceleration({xs[i % std::size(xs)], 0.0, -1.0, 0.0});
        ++i;
        if (i % 240 == 0) engine::Director::getInstance()->drawFrame();
    }
}
BENCHMARK(BM_SwingDetectorDirect);

void BM_LitFrame(benchmark::State& state) {
    AppHost& host = app();
    // Every size here is 9:16: the canvas (270 x 480) and so the scene stay the same; the new
    // renderer uploads the pictures again, resampled to its scale.
    const int w = int(state.range(0)), h = int(state.range(1));
    auto* director = engine::Director::getInstance();
    director->getOpenGLView()->setFrameSize(float(w), float(h));
    host.setRenderer(engine::SdlRenderer::createOffscreen(w, h));
    // Untimed: the first frame uploads the pictures (resampling them to this scale).
    engine::renderScene(*host.renderer(), *director->getRunningScene());
    for (auto _ : state) {
        host.frame();
        engine::renderScene(*host.renderer(), *director->getRunningScene());
    }
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + " offscreen, saber lit");
}
BENCHMARK(BM_LitFrame)
    ->Args({1080, 1920})
    ->Args({405, 720})
    ->Args({720, 1280})
    ->Args({1440, 2560})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
