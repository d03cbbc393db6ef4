// Pictures whose pixels stay with the host that decoded them (the browser's bitmaps): one drawn at
// its own size reaches the renderer's texture through the host's upload and is let go after it;
// one stored resized, a renderer without the host's upload, or an upload that fails take the
// decoded pixels instead; and a picture the host can give only later keeps its old upload drawn
// scaled, silently, until the host reports it again.

#include "RenderTestKit.h"
#include "TestEngine.h"

#include <engine/core/FileUtils.h>
#include <engine/platform/PngDecoder.h>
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

constexpr Color4B kColour{200, 40, 90, 255};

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
                         [](const auto& param) {
                             std::string n = param.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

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

} // namespace
