// The art's sets: each picture from the set for the screen's scale, resized once from the next
// larger set between sets, the master's size whichever file gives the pixels; and pictures whose
// header claims a size no decode should try.

#include "CraftedPng.h"
#include "RenderTestKit.h"
#include "TestEngine.h"

#include <engine/core/FileUtils.h>
#include <engine/core/GLView.h>
#include <engine/scene/Director.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/SpriteFrame.h>
#include <engine/scene/SpriteFrameCache.h>
#include <engine/scene/Texture2D.h>
#include <engine/servers/ImageDecoder.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

using namespace engine;
using namespace rendertest;

namespace {

namespace fs = std::filesystem;

Picture noise(int w, int h, unsigned seed) {
    Picture p(w, h);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.set(x, y, {uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random() | 1)});
    return p;
}

/// The ratio the app draws at on a frame `height` pixels high (480 design units, content scale 4).
float frameRatio(int height) {
    return artToScreenRatio(float(height) / 480.f, 4.f);
}

/// A resource root with a 40 x 24 master and sets for 720- and 1280-high frames, each set's copy
/// a picture of its own (not a resize), so that which file gave the pixels shows.
class ArtSets : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        root = dataDir + "/root";
        master.writePng(file("res/png/p.png"));
        set720.writePng(file("sets/720/res/png/p.png"));
        set1280.writePng(file("sets/1280/res/png/p.png"));
        sizes("720", "40 24 res/png/p.png\n");
        sizes("1280", "40 24 res/png/p.png\n");
        FileUtils::getInstance()->setResourceRoot(root);
        FileUtils::getInstance()->addSearchPath("res/png", true);
    }
    std::string file(const std::string& relative) {
        fs::create_directories(fs::path(root + "/" + relative).parent_path());
        return root + "/" + relative;
    }
    void sizes(const std::string& set, const std::string& text) {
        std::ofstream(file("sets/" + set + "/sizes.txt")) << text;
    }
    /// The app's canvas on a frame `height` pixels high: 480 design units high, content scale 4.
    void frame(int height) {
        auto* view = GLView::createWithRect("test", {0, 0, float(height) * 9 / 16, float(height)});
        Director::getInstance()->setOpenGLView(view);
        view->setDesignResolutionSize(270, 480, ResolutionPolicy::FixedHeight);
        Director::getInstance()->setContentScaleFactor(4.f);
    }
    std::string masterPath() const { return root + "/res/png/p.png"; }

    std::string root;
    const Picture master = noise(40, 24, 1);
    // round(40 x 0.375) x round(24 x 0.375), and the same at 2/3.
    const Picture set720 = noise(15, 9, 2);
    const Picture set1280 = noise(27, 16, 3);
};

TEST_F(ArtSets, EachScaleTakesTheSmallestSetAtLeastAsLargeAndResizesItOnceBetweenSets) {
    struct Case {
        float ratio;
        const Picture* from;
        int w, h;
    };
    const Case cases[] = {
        {frameRatio(720), &set720, 15, 9},    // a set's own scale: its pixels as stored
        {frameRatio(1280), &set1280, 27, 16}, //
        {frameRatio(1920), &master, 40, 24},  // the master's
        {0.2f, &set720, 8, 5},                // below the smallest set: from it
        {0.5f, &set1280, 20, 12},             // between sets: from the larger one
        {0.8f, &master, 32, 19},              // above every set: from the master
        {1.5f, &master, 60, 36},              // above the master: up from it
    };
    for (const Case& c : cases) {
        const Texture2D::Decoded d = Texture2D::decode(masterPath(), c.ratio);
        ASSERT_TRUE(d.error.empty()) << d.error;
        EXPECT_EQ(d.width, 40) << c.ratio;
        EXPECT_EQ(d.height, 24) << c.ratio;
        EXPECT_EQ(d.storedWidth, c.w) << c.ratio;
        EXPECT_EQ(d.storedHeight, c.h) << c.ratio;
        EXPECT_TRUE(d.rgba == Texture2D::resample(c.from->rgba, c.from->width, c.from->height, c.w, c.h))
            << c.ratio;
    }
}

TEST_F(ArtSets, ANewScaleLoadsTheOtherSet) {
    frame(720);
    Texture2D* texture = TextureCache::getInstance()->addImage("p.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->getPixels() == set720.rgba);
    std::vector<uint8_t> scratch;
    int w = 0, h = 0;
    const uint8_t* pixels = texture->pixelsAt(frameRatio(1280), scratch, w, h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 27);
    EXPECT_EQ(h, 16);
    EXPECT_TRUE(std::vector<uint8_t>(pixels, pixels + set1280.rgba.size()) == set1280.rgba);
}

TEST_F(ArtSets, APackageWithoutTheMasterFindsThePictureInItsSetsAtTheMastersSize) {
    fs::remove(masterPath());
    fs::remove_all(root + "/sets/1280");
    frame(720);
    Texture2D* texture = TextureCache::getInstance()->addImage("p.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 40);
    EXPECT_EQ(texture->getPixelsHigh(), 24);
    EXPECT_TRUE(texture->getPixels() == set720.rgba);
    // Larger than any set there is: up from the largest.
    const Texture2D::Decoded d = Texture2D::decode(masterPath(), 1.f);
    ASSERT_TRUE(d.error.empty()) << d.error;
    EXPECT_TRUE(d.rgba == Texture2D::resample(set720.rgba, 15, 9, 40, 24));
}

// The web app's package for a 1280-high screen: the set's pictures alone, the sheet's plist and the
// font's description at the master's paths.
TEST_F(ArtSets, APackageOfOneSetLoadsItsSheetFontPageAndLateArrivalsWithoutAResize) {
    fs::remove(masterPath());
    fs::remove_all(root + "/sets/720/res");
    std::ofstream(file("res/png/p.plist")) << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>frames</key><dict>
<key>tile</key><dict><key>frame</key><string>{{8,4},{12,12}}</string><key>offset</key><string>{0,0}</string>
<key>rotated</key><false/><key>sourceColorRect</key><string>{{0,0},{12,12}}</string>
<key>sourceSize</key><string>{12,12}</string></dict></dict>
<key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key><string>p.png</string>
</dict></dict></plist>
)";
    std::ofstream(file("res/png/f.fnt"))
        << "common lineHeight=12 base=10 scaleW=40 scaleH=24 pages=1\n"
           "page id=0 file=\"p.png\"\n"
           "char id=65 x=0 y=0 width=6 height=8 xoffset=0 yoffset=0 xadvance=7 page=0\n";
    frame(1280);
    const uint64_t resizes = Texture2D::picturesResized();
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("p.plist", "p.png"));
    SpriteFrame* tile = SpriteFrameCache::getInstance()->getSpriteFrameByName("tile");
    ASSERT_NE(tile, nullptr);
    Texture2D* sheet = TextureCache::getInstance()->addImage("p.png");
    EXPECT_EQ(tile->getTexture(), sheet);
    EXPECT_TRUE(sheet->getPixels() == set1280.rgba);
    Label* label = Label::createWithBMFont("f.fnt", "A");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(trace.untimed("log"), std::vector<std::string>{});
    EXPECT_EQ(Texture2D::picturesResized(), resizes);

    // A new copy of the set's file arrives (the full sheet after its early copy): reloaded in place
    // by its full master path, which only the set has.
    const Picture full = noise(27, 16, 4);
    full.writePng(root + "/sets/1280/res/png/p.png");
    TextureCache::getInstance()->reloadImage(masterPath());
    EXPECT_TRUE(sheet->getPixels() == full.rgba);
    EXPECT_EQ(Texture2D::picturesResized(), resizes);
    // Another scale than any set there is: one resize, counted.
    std::vector<uint8_t> scratch;
    int w = 0, h = 0;
    ASSERT_NE(sheet->pixelsAt(frameRatio(720), scratch, w, h), nullptr);
    EXPECT_EQ(Texture2D::picturesResized(), resizes + 1);
}

TEST_F(ArtSets, ASetMadeFromAnotherMasterOrLackingThePictureIsPassedOver) {
    sizes("720", "41 24 res/png/p.png\n");
    fs::remove(root + "/sets/1280/res/png/p.png");
    const Texture2D::Decoded d = Texture2D::decode(masterPath(), frameRatio(720));
    ASSERT_TRUE(d.error.empty()) << d.error;
    EXPECT_TRUE(d.rgba == Texture2D::resample(master.rgba, 40, 24, 15, 9));
}

TEST_F(ArtSets, APictureClaimingAHugeSizeIsRefusedBeforeAnythingIsAllocatedAndNamed) {
    const struct { uint32_t w, h; } claims[] = {{1000000, 1000000}, {16385, 1}, {1, 16385}, {100000, 2}};
    for (const auto& claim : claims) {
        const std::string path = file("res/png/huge.png");
        std::ofstream(path, std::ios::binary) << testsupport::pngClaiming(claim.w, claim.h);
        TextureCache::getInstance()->removeAll();
        trace.clear();
        EXPECT_EQ(TextureCache::getInstance()->addImage("huge.png"), nullptr);
        const std::string why =
            std::to_string(claim.w) + " x " + std::to_string(claim.h) + " pixels, more than 16384 a side";
        EXPECT_EQ(trace.count("log Texture2D: cannot decode image file '" + path + "': " + why), 1) << why;
        EXPECT_EQ(Texture2D::decode(path, 0.375f).error, "cannot decode image file '" + path + "': " + why);
    }
}

/// A decoder that reads any file as a picture of its own, counting the calls and the threads.
class FakeImageDecoder : public ImageDecoder {
public:
    bool readSize(const std::string& head, int& width, int& height, std::string& why) const override {
        if (head.rfind("fake", 0) != 0) {
            why = "not fake";
            return false;
        }
        width = 4;
        height = 2;
        return true;
    }
    bool decode(const std::string& bytes, Pixels& out, std::string& why) const override {
        ++decodes;
        if (!readSize(bytes, out.width, out.height, why)) return false;
        out.rgba.assign(4 * 2 * 4, 255);
        out.rgba[0] = uint8_t(bytes.size());
        return true;
    }
    mutable std::atomic<int> decodes{0};
};

TEST_F(ArtSets, TexturesDecodeWithTheImageDecoderTheHostChosePrefetchesOnThePoolToo) {
    FakeImageDecoder fake;
    ImageDecoder::setCurrent(&fake);
    std::ofstream(file("res/png/f.png"), std::ios::binary) << "fake picture";
    std::ofstream(file("res/png/g.png"), std::ios::binary) << "no picture";
    Texture2D::prefetch({root + "/res/png/f.png"}, 1.f);
    Texture2D* texture = TextureCache::getInstance()->addImage("f.png");
    ImageDecoder::setCurrent(nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(fake.decodes, 1); // the prefetched pixels, not a second decode
    EXPECT_EQ(texture->getPixelsWide(), 4);
    EXPECT_EQ(texture->getPixels()[0], 12);
    ImageDecoder::setCurrent(&fake);
    EXPECT_EQ(TextureCache::getInstance()->addImage("g.png"), nullptr);
    ImageDecoder::setCurrent(nullptr);
    EXPECT_EQ(trace.count("log Texture2D: cannot decode image file '" + root + "/res/png/g.png': not fake"),
              1);
}

TEST_F(ArtSets, WithoutAnImageDecoderEachPictureIsOneLogLineAndAPlaceholder) {
    ImageDecoder::setCurrent(nullptr);
    trace.clear();
    for (int i = 0; i < 2; ++i) {
        Sprite* sprite = Sprite::create("p.png");
        EXPECT_TRUE(sprite->isPlaceholder());
    }
    EXPECT_EQ(Texture2D::decode(masterPath(), 1.f).error,
              "cannot decode image file '" + masterPath() + "': no image decoder");
    EXPECT_EQ(trace.count("log Texture2D: cannot decode image file '" + masterPath() + "': no image decoder"),
              1);
    EXPECT_EQ(trace.untimed("log").size(), 1u);
}

} // namespace
