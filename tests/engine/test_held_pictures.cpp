// Pictures whose pixels stay with the host that decoded them (the browser's bitmaps): one drawn at
// its own size reaches the renderer's texture through the host's upload and is let go after it;
// one stored resized, a renderer without the host's upload, or an upload that fails take the
// decoded pixels instead; a picture the host can give only later keeps its old upload drawn
// scaled, silently, until the host reports it again; one that replaces a drawn upload goes up
// in bands over several frames while the old one is drawn; and a first upload brought forward
// before its first draw goes up in bands as well, finished by a draw that comes before its last.

#include "RenderTestKit.h"
#include "TestEngine.h"

#include <engine/core/FileUtils.h>
#include <engine/platform/PngDecoder.h>
#include <engine/platform/TexturesToDraw.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/Node.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/SpriteFrame.h>
#include <engine/scene/Texture2D.h>
#include <engine/servers/ImageDecoder.h>

#include <SDL.h>

#include <filesystem>

using namespace engine;
using namespace rendertest;

namespace {

/// A host's picture: the PNG's pixels, kept outside the texture.
struct FakeHeld final : HeldPicture {
    FakeHeld(std::vector<uint8_t> rgba, int w, int h, bool opaque)
        : HeldPicture(w, h, opaque), rgba(std::move(rgba)) {
        ++live;
    }
    ~FakeHeld() override { --live; }
    std::vector<uint8_t> rgba;
    static inline int live = 0;
};

/// A table case's name as a test name: gtest takes only letters, digits and '_'.
const auto caseName = [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
};

/// PNGs, held where allowed; `later` makes every decode into memory answer kLater.
struct HoldingDecoder final : ImageDecoder {
    bool readSize(const std::string& head, int& w, int& h, std::string& why) const override {
        return pngDecoder().readSize(head, w, h, why);
    }
    bool decode(const std::string& bytes, Pixels& out, std::string& why) const override {
        ++decodes;
        if (later) {
            why = kLater;
            return false;
        }
        return pngDecoder().decode(bytes, out, why);
    }
    bool decodeHeld(const std::string& bytes, Pixels& out, std::string& why) const override {
        Pixels p;
        if (!pngDecoder().decode(bytes, p, why)) return false;
        out = {};
        out.width = p.width;
        out.height = p.height;
        out.held = std::make_shared<FakeHeld>(std::move(p.rgba), p.width, p.height, claimsOpaque);
        return true;
    }
    mutable int decodes = 0;
    bool later = false;
    bool claimsOpaque = true;
};

int uploads = 0;
bool uploadWorks = true;
bool fakeUpload(SDL_Texture* texture, const HeldPicture& picture) {
    ++uploads;
    const auto& held = static_cast<const FakeHeld&>(picture);
    return uploadWorks && SDL_UpdateTexture(texture, nullptr, held.rgba.data(), held.width * 4) == 0;
}

struct Band {
    int first, rows;
    bool operator==(const Band&) const = default;
};
std::vector<Band> bands;
// The calls of the band upload (by their index) that fail, or that find their band not ready yet.
int bandFails = -1, bandNotYet = -1;
SdlRenderer::Band fakeBand(SDL_Texture* texture, const HeldPicture& picture, int first, int rows) {
    const auto& held = static_cast<const FakeHeld&>(picture);
    bands.push_back({first, rows});
    const int call = int(bands.size()) - 1;
    if (call == bandNotYet) return SdlRenderer::Band::notYet;
    const SDL_Rect rect{0, first, held.width, rows};
    const bool ok = call != bandFails &&
                    SDL_UpdateTexture(texture, &rect, held.rgba.data() + std::size_t(first) * held.width * 4,
                                      held.width * 4) == 0;
    return ok ? SdlRenderer::Band::uploaded : SdlRenderer::Band::failed;
}

constexpr Color4B kColour{200, 40, 90, 255};
constexpr Color4B kLate{30, 160, 220, 255};
constexpr Color4B kLater{250, 250, 20, 255};

class HeldPictureTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ImageDecoder::setCurrent(&decoder);
        Director::getInstance()->setContentScaleFactor(1.f);
        dir = testsupport::makeTempDir("held");
        FileUtils::getInstance()->setResourceRoot(dir);
        FileUtils::getInstance()->addSearchPath("");
        Picture(8, 8, kColour).writePng(dir + "/pic.png");
        renderer = SdlRenderer::createOffscreen(16, 16);
        ASSERT_NE(renderer, nullptr);
        renderer->setHeldUpload(fakeUpload);
        uploads = 0;
        uploadWorks = true;
        bands.clear();
        bandFails = bandNotYet = -1;
        FakeHeld::live = 0;
        scene = Scene::create();
        scene->retain();
    }
    void TearDown() override {
        scene->release();
        renderer.reset();
        EngineTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    Sprite* addSprite() {
        auto* s = Sprite::create("pic.png");
        EXPECT_NE(s, nullptr);
        if (s) {
            s->setPosition({8, 8});
            scene->addChild(s);
        }
        return s;
    }
    Color4B draw() {
        renderScene(*renderer, *scene);
        return renderer->readPixel(8, 8);
    }
    /// Whether every pixel of the 8 x 8 sprite is `c` in the frame drawn last.
    bool spriteIs(Color4B c) const {
        for (int y = 4; y < 12; ++y)
            for (int x = 4; x < 12; ++x)
                if (!near(renderer->readPixel(x, y), c, 0)) return false;
        return true;
    }
    /// Brings forward the uploads of what the next frame draws, as the browser host does before
    /// its first frame: true when none is left.
    bool prepare(double budgetMs) {
        TexturesToDraw toDraw(renderer->getPixelsWide(), renderer->getPixelsHigh());
        scene->visit(toDraw, beginCanvasFrame(toDraw, {0, 0, 0, 255}), 255);
        renderer->setArtRatio(toDraw.getArtRatio());
        bool done = true;
        for (Texture* t : toDraw.textures())
            done = renderer->prepare(*t, budgetMs) && done;
        return done;
    }
    /// The picture's file holds `c` now, and the host says so.
    void arrives(Color4B c) {
        Picture(8, 8, c).writePng(dir + "/pic.png");
        TextureCache::getInstance()->reloadImage("pic.png");
    }

    /// Lets go of `s` (retained) with its upload under way, its renderer first or its texture
    /// first: nothing of the picture may be left; then a fresh renderer if the old one went.
    void letGoMidWay(Sprite* s, bool rendererFirst) {
        Texture2D* texture = s->getSpriteFrame()->getTexture();
        if (rendererFirst) {
            renderer.reset();
            EXPECT_EQ(texture->rendererHandle, nullptr);
        }
        s->removeFromParent();
        s->release();
        TextureCache::getInstance()->removeAll();
        AutoreleasePool::instance().drain();
        EXPECT_EQ(FakeHeld::live, 0);
        if (!renderer) renderer = SdlRenderer::createOffscreen(16, 16);
        renderer->setHeldUpload(fakeUpload);
    }

    HoldingDecoder decoder;
    std::string dir;
    std::unique_ptr<SdlRenderer> renderer;
    Scene* scene = nullptr;
};

TEST_F(HeldPictureTest, APictureAtItsOwnSizeIsUploadedByTheHostAndLetGoAfter) {
    decoder.claimsOpaque = false; // the header's word, not the pixels', decides
    Sprite* s = addSprite();
    Texture2D* texture = s->getSpriteFrame()->getTexture();
    ASSERT_NE(texture->heldPicture(), nullptr);
    EXPECT_TRUE(texture->getPixels().empty());
    EXPECT_FALSE(texture->isOpaque());
    EXPECT_EQ(FakeHeld::live, 1);
    EXPECT_TRUE(near(draw(), kColour, 0));
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(decoder.decodes, 0); // the pixels never came into the engine
    EXPECT_EQ(texture->heldPicture(), nullptr);
    EXPECT_EQ(FakeHeld::live, 0);
    draw();
    EXPECT_EQ(uploads, 1);
    EXPECT_TRUE(trace.lines().empty()) << trace.lines().front();
}

struct FallbackCase {
    const char* name;
    float contentScale; // 2: stored at half size, resized from decoded pixels
    bool hook, works;
    int uploads; // calls of the host's upload
    bool heldAtFirst;
};

void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldPictureFallback : public HeldPictureTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(HeldPictureFallback, TheDecodedPixelsAreUploadedInstead) {
    const FallbackCase& c = GetParam();
    Director::getInstance()->setContentScaleFactor(c.contentScale);
    if (!c.hook) renderer->setHeldUpload(nullptr);
    uploadWorks = c.works;
    Sprite* s = addSprite();
    EXPECT_EQ(s->getSpriteFrame()->getTexture()->heldPicture() != nullptr, c.heldAtFirst);
    EXPECT_TRUE(near(draw(), kColour, 0));
    EXPECT_EQ(uploads, c.uploads);
    EXPECT_EQ(decoder.decodes, 1);
    EXPECT_EQ(FakeHeld::live, 0);
    EXPECT_TRUE(trace.lines().empty()) << trace.lines().front();
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldPictureFallback,
                         ::testing::Values(FallbackCase{"stored resized", 2.f, true, true, 0, false},
                                           FallbackCase{"no upload of the host's", 1.f, false, true, 0, true},
                                           FallbackCase{"the host's upload fails", 1.f, true, false, 1,
                                                        true}),
                         caseName);

TEST_F(HeldPictureTest, APictureGivenOnlyLaterKeepsItsOldUploadDrawnScaledUntilTheHostReportsIt) {
    Sprite* s = addSprite();
    Texture2D* texture = s->getSpriteFrame()->getTexture();
    EXPECT_TRUE(near(draw(), kColour, 0));
    void* upload = texture->rendererHandle;
    // The frame's scale changes while the host has let the bitmap go.
    decoder.later = true;
    Director::getInstance()->setContentScaleFactor(2.f);
    EXPECT_TRUE(near(draw(), kColour, 0));
    EXPECT_EQ(texture->rendererHandle, upload);
    draw();
    EXPECT_EQ(decoder.decodes, 1); // asked once at that scale, not at every frame
    EXPECT_TRUE(trace.lines().empty()) << trace.lines().front();
    // The host has decoded it again and says so: it is stored at the new scale.
    decoder.later = false;
    TextureCache::getInstance()->reloadImage("pic.png");
    EXPECT_TRUE(near(draw(), kColour, 0));
    EXPECT_NE(texture->rendererHandle, nullptr);
    EXPECT_EQ(decoder.decodes, 2);
    EXPECT_EQ(FakeHeld::live, 0);
    EXPECT_TRUE(trace.lines().empty()) << trace.lines().front();
}

struct BandCase {
    const char* name;
    double budgetMs;
    std::vector<Band> bands; // as they are asked for, a frame each but with a budget for them all
    int framesOld;           // frames that still draw the old pixels
    int notYet = -1;         // the call that finds its band not ready
};

void PrintTo(const BandCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldPictureBands : public HeldPictureTest, public ::testing::WithParamInterface<BandCase> {};

TEST_P(HeldPictureBands, AReplacingPictureGoesUpInBandsAndIsDrawnOnlyWhole) {
    const BandCase& c = GetParam();
    bandNotYet = c.notYet;
    Sprite* s = addSprite();
    Texture2D* texture = s->getSpriteFrame()->getTexture();
    EXPECT_TRUE(near(draw(), kColour, 0));
    // What tells a signature of the drawing that other pixels are drawn: only the whole one.
    const uint64_t version = texture->drawnVersion;
    renderer->setHeldBands(fakeBand, 8 * 3, c.budgetMs); // 3 rows a band: the last one is short
    arrives(kLate);
    for (int f = 0; f < c.framesOld; ++f) {
        draw();
        EXPECT_TRUE(spriteIs(kColour)) << "frame " << f;
        EXPECT_NE(texture->heldPicture(), nullptr); // kept until its last band
        EXPECT_EQ(texture->drawnVersion, version) << "frame " << f;
    }
    draw();
    EXPECT_TRUE(spriteIs(kLate));
    EXPECT_EQ(texture->drawnVersion, version + 1);
    EXPECT_EQ(bands, c.bands);
    EXPECT_EQ(uploads, 1); // the first upload, whole: nothing it replaced
    EXPECT_EQ(texture->heldPicture(), nullptr);
    EXPECT_EQ(FakeHeld::live, 0);
    draw();
    EXPECT_TRUE(spriteIs(kLate));
    EXPECT_EQ(bands.size(), c.bands.size());
    EXPECT_EQ(texture->drawnVersion, version + 1);
    EXPECT_TRUE(trace.lines().empty()) << trace.lines().front();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldPictureBands,
    ::testing::Values(
        BandCase{"a band a frame", 0.0, {{0, 3}, {3, 3}, {6, 2}}, 2},
        BandCase{"all within the budget", 1e6, {{0, 3}, {3, 3}, {6, 2}}, 0},
        BandCase{"a band not ready waits for the next frame", 1e6, {{0, 3}, {3, 3}, {3, 3}, {6, 2}}, 1, 1}),
    caseName);

TEST_F(HeldPictureTest, APictureReplacedAgainMidWayStartsOverFromItsNewPixels) {
    addSprite();
    draw();
    renderer->setHeldBands(fakeBand, 8 * 3, 0.0);
    arrives(kLate);
    draw();
    arrives(kLater);
    EXPECT_EQ(FakeHeld::live, 1); // the first replacement's picture is gone
    draw();
    draw();
    EXPECT_TRUE(spriteIs(kColour));
    draw();
    EXPECT_TRUE(spriteIs(kLater));
    EXPECT_EQ(bands, (std::vector<Band>{{0, 3}, {0, 3}, {3, 3}, {6, 2}}));
    EXPECT_EQ(FakeHeld::live, 0);
}

TEST_F(HeldPictureTest, AFailedBandUploadsThePictureAsBefore) {
    addSprite();
    draw();
    renderer->setHeldBands(fakeBand, 8 * 3, 0.0);
    bandFails = 1;
    arrives(kLate);
    draw();
    EXPECT_TRUE(spriteIs(kColour));
    draw();
    EXPECT_TRUE(spriteIs(kLate)); // whole, in the frame whose band failed
    EXPECT_EQ(uploads, 2);
    EXPECT_EQ(bands.size(), 2u);
    draw();
    EXPECT_EQ(bands.size(), 2u);
    EXPECT_EQ(FakeHeld::live, 0);
}

TEST_F(HeldPictureTest, APictureNotHeldAtItsSizeReplacesTheOldOneAtOnce) {
    Director::getInstance()->setContentScaleFactor(2.f); // stored at half size, from decoded pixels
    addSprite();
    draw();
    renderer->setHeldBands(fakeBand, 8 * 3, 0.0);
    arrives(kLate);
    EXPECT_TRUE(near(draw(), kLate, 0));
    EXPECT_TRUE(bands.empty());
}

TEST_F(HeldPictureTest, ATextureOrRendererLetGoMidWayFreesTheUploadUnderWay) {
    for (const bool rendererFirst : {false, true}) {
        SCOPED_TRACE(rendererFirst ? "the renderer goes first" : "the texture goes first");
        Sprite* s = addSprite();
        s->retain();
        draw();
        renderer->setHeldBands(fakeBand, 8 * 3, 0.0);
        arrives(kLate);
        draw();
        ASSERT_EQ(bands.size(), 1u);
        letGoMidWay(s, rendererFirst);
        bands.clear();
    }
}

/// A picture whose every row has a colour of its own, so that a band in the wrong rows shows.
Color4B rowColour(int y) {
    return {uint8_t(20 + 29 * y), uint8_t(230 - 23 * y), uint8_t(y % 2 ? 200 : 60), 255};
}

class HeldPictureFirstBands : public HeldPictureTest {
protected:
    void SetUp() override {
        HeldPictureTest::SetUp();
        Picture striped(8, 8);
        for (int y = 0; y < 8; ++y)
            striped.fill(0, y, 8, 1, rowColour(y));
        striped.writePng(dir + "/pic.png");
        renderer->setHeldBands(fakeBand, 8 * 3, 0.0); // 3 rows a band: the last one is short
    }
    /// Whether the sprite shows the striped picture, row by row, in the frame drawn last.
    bool striped() const {
        for (int y = 0; y < 8; ++y)
            for (int x = 4; x < 12; ++x)
                if (!near(renderer->readPixel(x, 4 + y), rowColour(y), 0)) return false;
        return true;
    }
    const std::vector<Band> allBands{{0, 3}, {3, 3}, {6, 2}};
};

TEST_F(HeldPictureFirstBands, PreparedOverSeveralCallsWithinTheBudgetThenDrawnWithNoUpload) {
    for (const double budgetMs : {0.0, 1e6}) {
        SCOPED_TRACE(budgetMs);
        Sprite* s = addSprite();
        Texture2D* texture = s->getSpriteFrame()->getTexture();
        const int calls = budgetMs > 0 ? 1 : 3; // one band a call at least, all that the budget allows
        for (int call = 1; call < calls; ++call) {
            EXPECT_FALSE(prepare(budgetMs)) << "call " << call;
            EXPECT_EQ(bands.size(), std::size_t(call));
            EXPECT_NE(texture->heldPicture(), nullptr); // kept until its last band
        }
        EXPECT_TRUE(prepare(budgetMs));
        EXPECT_EQ(bands, allBands);
        EXPECT_EQ(texture->heldPicture(), nullptr);
        EXPECT_EQ(FakeHeld::live, 0);
        EXPECT_TRUE(prepare(budgetMs)); // nothing left: nothing asked
        draw();
        EXPECT_TRUE(striped());
        EXPECT_EQ(bands, allBands);
        EXPECT_EQ(uploads, 0); // never whole
        EXPECT_EQ(decoder.decodes, 0);
        EXPECT_TRUE(trace.lines().empty()) << trace.lines().front();
        s->removeFromParent();
        TextureCache::getInstance()->removeAll();
        AutoreleasePool::instance().drain();
        bands.clear();
    }
}

struct MidWayCase {
    const char* name;
    int notYet, fails;       // the band calls that find their band not ready, or fail
    std::vector<Band> bands; // as they are asked for: one prepared, the rest at the draw
    int uploads;             // whole uploads by the host
};

void PrintTo(const MidWayCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldPictureMidWay : public HeldPictureFirstBands, public ::testing::WithParamInterface<MidWayCase> {};

TEST_P(HeldPictureMidWay, ADrawBeforeTheLastBandFinishesTheUploadInItsFrame) {
    const MidWayCase& c = GetParam();
    bandNotYet = c.notYet;
    bandFails = c.fails;
    Sprite* s = addSprite();
    EXPECT_FALSE(prepare(0.0));
    draw();
    EXPECT_TRUE(striped()); // never a frame without the picture
    EXPECT_EQ(bands, c.bands);
    EXPECT_EQ(uploads, c.uploads);
    EXPECT_EQ(s->getSpriteFrame()->getTexture()->heldPicture(), nullptr);
    EXPECT_EQ(FakeHeld::live, 0);
    draw();
    EXPECT_TRUE(striped());
    EXPECT_EQ(bands, c.bands);
    EXPECT_TRUE(prepare(0.0));
    EXPECT_TRUE(trace.lines().empty()) << trace.lines().front();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldPictureMidWay,
    ::testing::Values(MidWayCase{"the bands left, all in that frame", -1, -1, {{0, 3}, {3, 3}, {6, 2}}, 0},
                      MidWayCase{"a band not ready: whole in that frame", 1, -1, {{0, 3}, {3, 3}}, 1},
                      MidWayCase{"a band that fails: whole in that frame", -1, 1, {{0, 3}, {3, 3}}, 1}),
    caseName);

struct WholeCase {
    const char* name;
    float contentScale; // 2: stored at half size, resized from decoded pixels
    bool bandHook;
    int uploads, decodes;
};

void PrintTo(const WholeCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldPictureWhole : public HeldPictureTest, public ::testing::WithParamInterface<WholeCase> {};

TEST_P(HeldPictureWhole, APictureThatCannotGoInBandsIsPreparedWhole) {
    const WholeCase& c = GetParam();
    Director::getInstance()->setContentScaleFactor(c.contentScale);
    if (c.bandHook) renderer->setHeldBands(fakeBand, 8 * 3, 0.0);
    addSprite();
    EXPECT_TRUE(prepare(0.0));
    EXPECT_TRUE(bands.empty());
    EXPECT_EQ(uploads, c.uploads);
    EXPECT_EQ(decoder.decodes, c.decodes);
    EXPECT_TRUE(near(draw(), kColour, 0));
    EXPECT_EQ(uploads, c.uploads); // the frame found it uploaded
    EXPECT_EQ(decoder.decodes, c.decodes);
    EXPECT_EQ(FakeHeld::live, 0);
    EXPECT_TRUE(trace.lines().empty()) << trace.lines().front();
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldPictureWhole,
                         ::testing::Values(WholeCase{"not held: stored resized", 2.f, true, 0, 1},
                                           WholeCase{"held, no bands of the host's", 1.f, false, 1, 0}),
                         caseName);

TEST_F(HeldPictureFirstBands, APictureThatArrivesMidWayStartsOverFromItsNewPixels) {
    addSprite();
    EXPECT_FALSE(prepare(0.0));
    arrives(kLate);
    EXPECT_EQ(FakeHeld::live, 1); // the old picture is gone
    EXPECT_FALSE(prepare(0.0));
    EXPECT_FALSE(prepare(0.0));
    EXPECT_TRUE(prepare(0.0));
    EXPECT_TRUE(near(draw(), kLate, 0));
    EXPECT_TRUE(spriteIs(kLate));
    EXPECT_EQ(bands, (std::vector<Band>{{0, 3}, {0, 3}, {3, 3}, {6, 2}}));
    EXPECT_EQ(uploads, 0);
    EXPECT_EQ(FakeHeld::live, 0);
}

TEST_F(HeldPictureFirstBands, ATextureOrRendererLetGoMidWayFreesTheUploadUnderWay) {
    for (const bool rendererFirst : {false, true}) {
        SCOPED_TRACE(rendererFirst ? "the renderer goes first" : "the texture goes first");
        Sprite* s = addSprite();
        s->retain();
        EXPECT_FALSE(prepare(0.0));
        ASSERT_EQ(bands.size(), 1u);
        letGoMidWay(s, rendererFirst);
        renderer->setHeldBands(fakeBand, 8 * 3, 0.0);
        bands.clear();
    }
}

} // namespace
