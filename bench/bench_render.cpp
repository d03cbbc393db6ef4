// What one frame of 30 sprites costs through the engine's renderer, next to the same 30 quads
// drawn by a bare SDL2 loop, on the headless software renderer at two screen sizes.
//
//   bench_render --benchmark_repetitions=9
//
// Each pair runs in the same process; the run ends with the ratio of the medians (engine / bare).
// Both draw the same frames of the generated sprite sheet, clear the frame first and flush at
// the end; the engine's frame adds the scene walk and its transform maths. The bare loop scales
// the 4 x art on every frame; the engine draws it resampled once to the screen's scale, so at
// 405 x 720 the pictures differ (differing_px) by the filtering.

#include <engine/core/FileUtils.h>
#include <engine/core/GLView.h>
#include <engine/platform/PngDecoder.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/Node.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/SpriteFrame.h>
#include <engine/scene/SpriteFrameCache.h>
#include <engine/scene/Texture2D.h>

#include <SDL2/SDL.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace engine;

constexpr int kSprites = 30;
const char* const kFrames[] = {"laser-red",        "laser-blue",      "button-close",     "check-on",
                               "check-off",        "button-settings", "light-background", "laser-side",
                               "button-switch-on", "button-duel-off"};

std::string resourceRoot() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "resources").string();
}

/// One quad as a hand-written SDL program would draw it.
struct BareQuad {
    SDL_Rect src;
    SDL_FRect dst;
    SDL_RendererFlip flip;
};

/// The engine set up as the app has it (320 x 480 fixed height, content scale 4) on a w x h
/// offscreen frame, with a scene of 30 sprites; and the same quads for the bare loop.
class RenderScene {
public:
    RenderScene(int w, int h) {
        auto* director = Director::getInstance();
        director->reset();
        SpriteFrameCache::getInstance()->removeAll();
        TextureCache::getInstance()->removeAll();
        auto* files = FileUtils::getInstance();
        files->reset();
        files->setResourceRoot(resourceRoot());
        files->addSearchPath("res/png");
        auto* view = GLView::createWithRect("bench", {0, 0, float(w), float(h)});
        director->setOpenGLView(view);
        view->setDesignResolutionSize(320, 480, ResolutionPolicy::FixedHeight);
        director->setContentScaleFactor(4.f);
        ok = SpriteFrameCache::getInstance()->addSpriteFramesWithFile("textures.plist", "textures.png");

        renderer = SdlRenderer::createOffscreen(w, h);
        scene = Scene::create();
        scene->retain();
        const Size visible = director->getVisibleSize();
        const AffineTransform canvas = renderer->canvasToPixels(view);
        for (int i = 0; i < kSprites; ++i) {
            SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(kFrames[i % 10]);
            if (!frame) {
                ok = false;
                continue;
            }
            texture = frame->getTexture();
            auto* s = Sprite::createWithSpriteFrame(frame);
            s->setPosition(visible.width * float(i % 5 + 0.5f) / 5.f,
                           visible.height * float(i / 5 + 0.5f) / 6.f);
            // Every sixth is mirrored on both axes, as the side lasers are.
            const float k = i % 6 == 5 ? -1.f : 1.f;
            s->setScale(k);
            scene->addChild(s);

            const AffineTransform t = canvas * s->getNodeToWorldTransform();
            const Rect local = frame->getTrimmedRect();
            const Vec2 a = t.apply({local.getMinX(), local.getMinY()});
            const Vec2 b = t.apply({local.getMaxX(), local.getMaxY()});
            const Rect px = frame->getRectInPixels();
            bare.push_back(
                {{int(px.origin.x), int(px.origin.y), int(px.size.width), int(px.size.height)},
                 {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)},
                 k < 0 ? SDL_RendererFlip(SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL) : SDL_FLIP_NONE});
        }

        // The bare loop's own target and upload of the same sheet.
        bareSurface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        bareRenderer = SDL_CreateSoftwareRenderer(bareSurface);
        if (texture) {
            // The art as it is (the engine's copy may be resampled to the screen and released).
            const Texture2D::Decoded full = Texture2D::decode(texture->getPath(), 1.f);
            bareTexture = SDL_CreateTexture(bareRenderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                            full.width, full.height);
            SDL_UpdateTexture(bareTexture, nullptr, full.rgba.data(), full.width * 4);
            SDL_SetTextureBlendMode(bareTexture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(bareTexture, SDL_ScaleModeNearest);
        }
        ok = ok && renderer && bareRenderer && bareTexture;
    }

    ~RenderScene() {
        if (bareTexture) SDL_DestroyTexture(bareTexture);
        if (bareRenderer) SDL_DestroyRenderer(bareRenderer);
        if (bareSurface) SDL_FreeSurface(bareSurface);
        scene->release();
        renderer.reset();
        Director::getInstance()->reset();
        SpriteFrameCache::getInstance()->removeAll();
        TextureCache::getInstance()->removeAll();
    }

    void engineFrame() { renderScene(*renderer, *scene); }

    /// Pixels in which the two frames differ (both drawn once): the loops draw the same picture.
    long differingPixels() {
        engineFrame();
        bareFrame();
        const std::vector<uint8_t> a = renderer->readPixels();
        std::vector<uint8_t> b(a.size());
        SDL_RenderReadPixels(bareRenderer, nullptr, SDL_PIXELFORMAT_RGBA32, b.data(),
                             renderer->getPixelsWide() * 4);
        long n = 0;
        for (std::size_t i = 0; i < a.size(); i += 4)
            n += std::abs(int(a[i]) - int(b[i])) + std::abs(int(a[i + 1]) - int(b[i + 1])) +
                     std::abs(int(a[i + 2]) - int(b[i + 2])) >
                 6;
        return n;
    }

    void bareFrame() {
        SDL_SetRenderDrawColor(bareRenderer, 0, 0, 0, 255);
        SDL_RenderClear(bareRenderer);
        for (const BareQuad& q : bare) {
            SDL_SetTextureColorMod(bareTexture, 255, 255, 255);
            SDL_SetTextureAlphaMod(bareTexture, 255);
            SDL_RenderCopyExF(bareRenderer, bareTexture, &q.src, &q.dst, 0.0, nullptr, q.flip);
        }
        SDL_RenderFlush(bareRenderer);
    }

    bool ok = false;
    std::unique_ptr<SdlRenderer> renderer;
    Scene* scene = nullptr;
    Texture2D* texture = nullptr;
    std::vector<BareQuad> bare;
    SDL_Surface* bareSurface = nullptr;
    SDL_Renderer* bareRenderer = nullptr;
    SDL_Texture* bareTexture = nullptr;
};

void BM_EngineFrame(benchmark::State& state) {
    RenderScene s(int(state.range(0)), int(state.range(1)));
    if (!s.ok) {
        state.SkipWithError("the generated sprite sheet did not load");
        return;
    }
    state.counters["differing_px"] = double(s.differingPixels()); // also uploads the sheet, untimed
    for (auto _ : state)
        s.engineFrame();
    state.counters["sprites"] = kSprites;
}

void BM_BareSdlFrame(benchmark::State& state) {
    RenderScene s(int(state.range(0)), int(state.range(1)));
    if (!s.ok) {
        state.SkipWithError("the generated sprite sheet did not load");
        return;
    }
    s.bareFrame();
    for (auto _ : state)
        s.bareFrame();
    state.counters["sprites"] = kSprites;
}

BENCHMARK(BM_EngineFrame)->Args({1080, 1920})->Args({405, 720})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSdlFrame)->Args({1080, 1920})->Args({405, 720})->Unit(benchmark::kMicrosecond);

/// Prints as usual and keeps each benchmark's median (or its only run) for the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            if (run.aggregate_name == "median" || (run.aggregate_name.empty() && !medians_.count(name)))
                medians_[name] = run.GetAdjustedRealTime();
        }
    }

    void printRatios() const {
        for (const char* size : {"1080/1920", "405/720"}) {
            auto engine = medians_.find(std::string("BM_EngineFrame/") + size);
            auto bare = medians_.find(std::string("BM_BareSdlFrame/") + size);
            if (engine == medians_.end() || bare == medians_.end() || bare->second <= 0) continue;
            std::printf("ratio engine/bare at %s: %.2f (%.1f us vs %.1f us)\n", size,
                        engine->second / bare->second, engine->second, bare->second);
        }
    }

private:
    std::map<std::string, double> medians_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    engine::ImageDecoder::setCurrent(&engine::pngDecoder());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
