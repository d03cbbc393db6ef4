// Pictures on screens of another scale than the art's: resampled once at load and drawn 1:1, the
// CPU copy dropped after upload, tints applied once, an opaque full-screen picture in place of
// the clear, the start-up prefetch, and the one rule for the art-to-screen ratio.

#include "RenderTestKit.h"
#include "TestEngine.h"

#include <engine/core/FileUtils.h>
#include <engine/core/GLView.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/Node.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/SpriteFrame.h>
#include <engine/scene/Texture2D.h>
#include <engine/servers/Texture.h>

#include <SDL2/SDL.h>
#include <stb/stb_image_resize.h>

#include <filesystem>
#include <random>

using namespace engine;
using namespace rendertest;

namespace {

namespace fs = std::filesystem;

/// One-pixel columns alternating red and blue: nearest sampling at a quarter shows only one of
/// the two colours, a filter their mix.
Picture stripes(int w, int h) {
    Picture p(w, h);
    for (int x = 0; x < w; ++x)
        p.fill(x, 0, 1, h, x % 2 ? kBlue : kRed);
    return p;
}

class RenderScaleTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        folder = dataDir + "/art";
        fs::create_directories(folder);
        FileUtils::getInstance()->addSearchPath(folder);
        scene = Scene::create();
    }
    void TearDown() override {
        renderer.reset();
        EngineTest::TearDown();
    }

    /// A w x h screen showing a w x h canvas, with art made for `artScale` pixels per unit.
    void screen(int w, int h, float artScale) {
        auto* view = GLView::createWithRect("test", {0, 0, float(w), float(h)});
        Director::getInstance()->setOpenGLView(view);
        view->setDesignResolutionSize(float(w), float(h), ResolutionPolicy::FixedHeight);
        Director::getInstance()->setContentScaleFactor(artScale);
        renderer = SdlRenderer::createOffscreen(w, h);
        ASSERT_NE(renderer, nullptr);
    }

    std::string art(const std::string& name, const Picture& p) {
        p.writePng(folder + "/" + name);
        return name;
    }

    Sprite* place(Sprite* s, float x, float y) {
        s->setAnchorPoint({0.f, 0.f});
        s->setPosition(x, y);
        scene->addChild(s);
        return s;
    }

    std::string folder;
    Scene* scene = nullptr;
    std::unique_ptr<SdlRenderer> renderer;
};

TEST_F(RenderScaleTest, ArtAtFourTimesIsFilteredOnceAndDrawnOneToOne) {
    screen(40, 40, 4.f);
    Sprite* s = place(Sprite::create(art("stripes.png", stripes(64, 32))), 4.f, 4.f);
    Texture2D* texture = s->getSpriteFrame()->getTexture();
    // Sizes stay in the art's pixels and design units; only the stored pixels are smaller.
    EXPECT_EQ(texture->getPixelsWide(), 64);
    EXPECT_EQ(texture->getPixelsHigh(), 32);
    EXPECT_EQ(texture->getStoredWide(), 16);
    EXPECT_EQ(texture->getStoredHigh(), 8);
    EXPECT_EQ(s->getContentSize().width, 16.f);
    EXPECT_EQ(s->getContentSize().height, 8.f);
    EXPECT_EQ(s->getSpriteFrame()->getRectInPixels().size.width, 64.f);

    renderScene(*renderer, *scene);
    // Every pixel of the 16 x 8 quad (rows 28..35 from the top) mixes the stripes, none shows one
    // colour; inside, the mix is even (the first and last columns lean to the colour at the edge).
    for (int y = 28; y < 36; ++y)
        for (int x = 4; x < 20; ++x) {
            const Color4B c = renderer->readPixel(x, y);
            ASSERT_TRUE(c.r > 80 && c.b > 80 && c.g == 0 && c.a == 255) << x << "," << y;
            if (x > 4 && x < 19) {
                ASSERT_TRUE(near(c, {128, 0, 128, 255}, 3)) << x << "," << y;
            }
        }
    EXPECT_TRUE(near(renderer->readPixel(3, 30), kBlack, 0));
    EXPECT_TRUE(near(renderer->readPixel(20, 30), kBlack, 0));
    EXPECT_TRUE(near(renderer->readPixel(10, 27), kBlack, 0));
    EXPECT_TRUE(near(renderer->readPixel(10, 36), kBlack, 0));
}

TEST_F(RenderScaleTest, ArtAtTheScreensScaleIsDrawnExactlyAsItIs) {
    screen(40, 40, 1.f);
    Sprite* s = place(Sprite::create(art("stripes.png", stripes(8, 4))), 0.f, 0.f);
    EXPECT_EQ(s->getSpriteFrame()->getTexture()->getStoredWide(), 8);
    renderScene(*renderer, *scene);
    for (int x = 0; x < 8; ++x)
        EXPECT_TRUE(near(renderer->readPixel(x, 38), x % 2 ? kBlue : kRed, 0)) << x;
}

TEST_F(RenderScaleTest, TheCpuCopyOfAFileIsDroppedAfterUploadAndReadAgainForAnotherScale) {
    screen(40, 40, 4.f);
    Picture green(32, 32, kGreen);
    Sprite* s = place(Sprite::create(art("green.png", green)), 0.f, 0.f);
    RefPtr<Texture2D> texture(s->getSpriteFrame()->getTexture());
    EXPECT_FALSE(texture->getPixels().empty());
    renderScene(*renderer, *scene);
    EXPECT_TRUE(texture->getPixels().empty());
    EXPECT_EQ(texture->getPixelsWide(), 32); // the size stays for layout and hit tests

    // The same picture on a screen twice as dense: uploaded again from the file.
    auto* view = GLView::createWithRect("test", {0, 0, 80, 80});
    Director::getInstance()->setOpenGLView(view);
    view->setDesignResolutionSize(40, 40, ResolutionPolicy::FixedHeight);
    renderer = SdlRenderer::createOffscreen(80, 80);
    renderScene(*renderer, *scene);
    EXPECT_TRUE(near(renderer->readPixel(0, 79), kGreen, 0));
    EXPECT_TRUE(near(renderer->readPixel(15, 64), kGreen, 0));
    EXPECT_TRUE(near(renderer->readPixel(16, 64), kBlack, 0));
    EXPECT_TRUE(near(renderer->readPixel(15, 63), kBlack, 0));
}

TEST_F(RenderScaleTest, PixelsMadeInMemoryAreKeptAndResampledFromThemselves) {
    screen(40, 40, 2.f);
    Picture p = stripes(16, 16);
    Texture2D* texture = Texture2D::createWithPixels(16, 16, p.rgba);
    place(Sprite::createWithSpriteFrame(SpriteFrame::createWithTexture(texture)), 0.f, 0.f);
    renderScene(*renderer, *scene);
    EXPECT_EQ(texture->getPixels().size(), p.rgba.size());
    EXPECT_TRUE(near(renderer->readPixel(3, 36), {128, 0, 128, 255}, 3));
}

TEST_F(RenderScaleTest, ATintFollowsEveryChangeOfColourAndOpacity) {
    screen(40, 40, 1.f);
    Picture grey(4, 4, {200, 100, 50, 255});
    grey.fill(0, 0, 2, 4, {200, 100, 50, 128});
    Sprite* s = place(Sprite::create(art("grey.png", grey)), 0.f, 0.f);
    s->setScale(2.f); // scaled, as the glow is
    // The tint multiplies each channel, the alpha of texel and opacity blends over black.
    struct Case {
        Color3B tint;
        uint8_t opacity;
        Color4B right, left;
    };
    const Case cases[] = {
        {{255, 0, 0}, 255, {200, 0, 0, 255}, {100, 0, 0, 255}},
        {{0, 255, 255}, 255, {0, 100, 50, 255}, {0, 50, 25, 255}},
        {{255, 0, 0}, 180, {141, 0, 0, 255}, {71, 0, 0, 255}},
        {{128, 128, 128}, 255, {100, 50, 25, 255}, {50, 25, 13, 255}},
        {{255, 255, 255}, 255, {200, 100, 50, 255}, {100, 50, 25, 255}},
        {{255, 0, 0}, 255, {200, 0, 0, 255}, {100, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        s->setColor(c.tint);
        s->setOpacity(c.opacity);
        renderScene(*renderer, *scene);
        EXPECT_TRUE(near(renderer->readPixel(6, 36), c.right, 2))
            << int(c.tint.r) << "," << int(c.tint.g) << "," << int(c.tint.b) << " @" << int(c.opacity);
        EXPECT_TRUE(near(renderer->readPixel(1, 36), c.left, 2))
            << int(c.tint.r) << "," << int(c.tint.g) << "," << int(c.tint.b) << " @" << int(c.opacity);
    }
}

TEST_F(RenderScaleTest, ATintedFadedQuadIsExactlyWhatSdlsOwnModulateAndBlendGives) {
    // Random texels over a random opaque background: every rounding of the blend shows.
    constexpr int kSide = 24;
    std::mt19937 random(7);
    auto byte = [&] { return uint8_t(random() & 0xff); };
    Picture under(kSide, kSide), over(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            under.set(x, y, {byte(), byte(), byte(), 255});
            over.set(x, y, {byte(), byte(), byte(), x < 3 ? uint8_t(x * 255 / 2) : byte()});
        }
    screen(kSide, kSide, 1.f);
    place(Sprite::create(art("under.png", under)), 0.f, 0.f);
    Sprite* glow = place(Sprite::create(art("over.png", over)), 0.f, 0.f);
    const Color3B tint{223, 52, 106};
    glow->setColor(tint);

    auto surfaceOf = [](Picture& p) {
        return SDL_CreateRGBSurfaceWithFormatFrom(p.rgba.data(), p.width, p.height, 32, p.width * 4,
                                                  SDL_PIXELFORMAT_RGBA32);
    };
    for (const uint8_t opacity : {uint8_t(1), uint8_t(77), uint8_t(180), uint8_t(254), uint8_t(255)}) {
        glow->setOpacity(opacity);
        renderScene(*renderer, *scene);
        const std::vector<uint8_t> drawn = renderer->readPixels();

        // What SDL itself draws for the same quads, modulating and blending per pixel.
        SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface* u = surfaceOf(under);
        SDL_Surface* o = surfaceOf(over);
        SDL_SetSurfaceBlendMode(u, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(u, nullptr, target, nullptr);
        SDL_SetSurfaceBlendMode(o, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceColorMod(o, tint.r, tint.g, tint.b);
        SDL_SetSurfaceAlphaMod(o, opacity);
        SDL_BlitSurface(o, nullptr, target, nullptr);
        std::vector<uint8_t> expected(drawn.size());
        SDL_ConvertPixels(kSide, kSide, SDL_PIXELFORMAT_ARGB8888, target->pixels, target->pitch,
                          SDL_PIXELFORMAT_RGBA32, expected.data(), kSide * 4);
        SDL_FreeSurface(o);
        SDL_FreeSurface(u);
        SDL_FreeSurface(target);
        EXPECT_EQ(drawn, expected) << "opacity " << int(opacity);
    }
}

TEST_F(RenderScaleTest, AnOpaquePictureOverTheWholeFrameReplacesTheClearOnlyWhenItCoversIt) {
    screen(20, 20, 1.f);
    Sprite* s = place(Sprite::create(art("white.png", Picture(20, 20, kWhite))), 0.f, 0.f);
    renderScene(*renderer, *scene);
    EXPECT_TRUE(near(renderer->readPixel(0, 0), kWhite, 0));
    EXPECT_TRUE(near(renderer->readPixel(19, 19), kWhite, 0));
    // Moved off one column: that column shows the clear, not the last frame.
    s->setPosition(1.f, 0.f);
    renderScene(*renderer, *scene);
    EXPECT_TRUE(near(renderer->readPixel(0, 10), kBlack, 0));
    EXPECT_TRUE(near(renderer->readPixel(1, 10), kWhite, 0));
    // Faded, it blends with the clear.
    s->setPosition(0.f, 0.f);
    s->setOpacity(128);
    renderScene(*renderer, *scene);
    EXPECT_TRUE(near(renderer->readPixel(0, 10), {128, 128, 128, 255}, 1));
    // A frame with nothing drawn is the clear.
    s->setVisible(false);
    renderScene(*renderer, *scene);
    EXPECT_TRUE(near(renderer->readPixel(5, 5), kBlack, 0));
}

TEST_F(RenderScaleTest, APrefetchedPictureIsTheOneAFileLoadGives) {
    screen(40, 40, 4.f);
    const std::string path = folder + "/" + art("stripes.png", stripes(64, 32));
    const Texture2D::Decoded direct = Texture2D::decode(path, 0.25f);
    Texture2D::prefetch({path, folder + "/missing.png"}, Texture2D::preferredRatio());
    Texture2D* texture = TextureCache::getInstance()->addImage("stripes.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getStoredWide(), 16);
    EXPECT_EQ(texture->getPixels(), direct.rgba);
    // A prefetched file that cannot be read says so when it is asked for, as without a prefetch.
    trace.clear();
    EXPECT_EQ(Texture2D::createWithFile(folder + "/missing.png"), nullptr);
    EXPECT_EQ(trace.count("log Texture2D: cannot read image file '" + folder + "/missing.png'"), 1);
}

TEST_F(RenderScaleTest, EveryShippedPictureDecodesToTheSamePixelsAsStbReadsThem) {
    // Whichever decoder the build uses, the pixels are the ones the art was made with.
    namespace fs = std::filesystem;
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(testsupport::resourceRoot() + "/res")) {
        if (entry.path().extension() != ".png") continue;
        const Picture expected = Picture::readPng(entry.path().string());
        const Texture2D::Decoded decoded = Texture2D::decode(entry.path().string(), 1.f);
        ASSERT_TRUE(decoded.error.empty()) << decoded.error;
        EXPECT_EQ(decoded.width, expected.width) << entry.path();
        EXPECT_EQ(decoded.height, expected.height) << entry.path();
        EXPECT_TRUE(decoded.rgba == expected.rgba) << entry.path();
        ++checked;
    }
    EXPECT_GT(checked, 3);
}

TEST_F(RenderScaleTest, AFileThatIsNoPictureIsNamedWithWhatIsWrong) {
    rendertest::writeText(folder + "/bad.png", "\x89PNG\r\n\x1a\n not really");
    trace.clear();
    EXPECT_EQ(TextureCache::getInstance()->addImage("bad.png"), nullptr);
    const auto lines = trace.untimed("log Texture2D: cannot decode image file '" + folder + "/bad.png': ");
    EXPECT_EQ(lines.size(), 1u);
}

/// Noise over patches of colour with holes of every opacity: what a resampler can get wrong shows.
Picture noisy(int w, int h, unsigned seed) {
    Picture p(w, h);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t a = (x / 7 + y / 5) % 3 == 0 ? 0 : uint8_t(random());
            p.set(x, y, {uint8_t(x * 3 + random() % 16), uint8_t(y + random() % 32), uint8_t(random()), a});
        }
    return p;
}

std::vector<uint8_t> wholeResize(const Picture& p, int outW, int outH) {
    std::vector<uint8_t> out(std::size_t(outW) * std::size_t(outH) * 4);
    stbir_resize_uint8_generic(p.rgba.data(), p.width, p.height, p.width * 4, out.data(), outW, outH,
                               outW * 4, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
                               STBIR_COLORSPACE_LINEAR, nullptr);
    return out;
}

struct ResizeCase {
    int w, h, outW, outH;
};

TEST(Resample, InBandsOnThePoolItIsByteForByteTheWholeResize) {
    const ResizeCase cases[] = {
        {2048, 2140, 768, 803},  // the sheet in a 405 x 720 window
        {1080, 1920, 720, 1280}, // the background in a 720 x 1280 one
        {300, 400, 400, 533},    // up, for a screen larger than the art
        {37, 301, 14, 113},      // odd sizes, bands that end part way
        {50, 97, 50, 31},        // only the height changes
        {8, 10, 3, 1},           // one output row
        {5, 3, 9, 200},          // far more rows than the picture has
    };
    for (const ResizeCase& c : cases) {
        const Picture p = noisy(c.w, c.h, unsigned(c.w * 31 + c.h));
        const std::vector<uint8_t> banded = Texture2D::resample(p.rgba, c.w, c.h, c.outW, c.outH);
        EXPECT_TRUE(banded == wholeResize(p, c.outW, c.outH))
            << c.w << "x" << c.h << " to " << c.outW << "x" << c.outH;
    }
}

TEST_F(RenderScaleTest, APictureResampledWhileItDecodesIsTheWholeResizeOfItsPixels) {
    // Tall enough for many bands to start before the last rows are read.
    const Picture p = noisy(300, 2000, 7);
    const std::string path = folder + "/" + art("tall.png", p);
    for (const float ratio : {0.375f, 0.6667f, 1.3333f}) {
        const Texture2D::Decoded d = Texture2D::decode(path, ratio);
        ASSERT_TRUE(d.error.empty()) << d.error;
        EXPECT_TRUE(d.rgba == wholeResize(p, d.storedWidth, d.storedHeight)) << ratio;
    }
}

TEST_F(RenderScaleTest, APictureCutShortIsRefusedWhileItsFirstBandsResample) {
    // The bands already running read rows of a buffer the failed decode must not free under them
    // (the sanitizer build shows it).
    const std::string whole = folder + "/" + art("tall.png", noisy(300, 2000, 9));
    std::string bytes = testsupport::readFile(whole);
    bytes.resize(bytes.size() * 7 / 10);
    rendertest::writeText(folder + "/cut.png", bytes);
    const Texture2D::Decoded d = Texture2D::decode(folder + "/cut.png", 0.375f);
    EXPECT_TRUE(d.rgba.empty());
    EXPECT_EQ(d.error.rfind("cannot decode image file '" + folder + "/cut.png': ", 0), 0u) << d.error;
}

// --- The art-to-screen rule ---------------------------------------------------------------------

TEST(ArtToScreenRatio, ScreenPixelsPerArtPixelWithOneAndTheDegenerateCasesAsTheArtItself) {
    struct Case {
        float pixelsPerUnit, contentScale, ratio;
    };
    const Case cases[] = {
        {4.f, 4.f, 1.f},         {1.5f, 4.f, 0.375f},
        {6.f, 4.f, 1.5f},        {4.0002f, 4.f, 1.f}, // within 1e-4 of 1
        {4.001f, 4.f, 1.00025f}, {0.f, 4.f, 1.f},
        {2.f, 0.f, 1.f},         {-2.f, 4.f, 1.f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(artToScreenRatio(c.pixelsPerUnit, c.contentScale), c.ratio)
            << c.pixelsPerUnit << " px per unit at content scale " << c.contentScale;
}

} // namespace
