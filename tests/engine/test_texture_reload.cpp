// A picture whose file arrives after it was first read (the web app's full sprite sheet, after the
// first frame drew an early copy) is read again into the same texture: sprites made before and
// after show the new pixels, the old upload is freed, and a file that is gone or no longer fits
// leaves the old pixels with one log line.

#include "RenderTestKit.h"
#include "TestEngine.h"

#include <engine/core/FileUtils.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/Node.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/SpriteFrame.h>
#include <engine/scene/SpriteFrameCache.h>
#include <engine/scene/Texture2D.h>
#include <engine/servers/DrawnPictures.h>

#include <filesystem>

using namespace engine;
using namespace rendertest;

namespace {

// An 8 x 8 sheet with one 4 x 4 frame "tile" at (2, 2).
const std::string kPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
    <key>frames</key>
    <dict>
        <key>tile</key>
        <dict>
            <key>frame</key><string>{{2,2},{4,4}}</string>
            <key>offset</key><string>{0,0}</string>
            <key>rotated</key><false/>
            <key>sourceColorRect</key><string>{{0,0},{4,4}}</string>
            <key>sourceSize</key><string>{4,4}</string>
        </dict>
    </dict>
    <key>metadata</key>
    <dict>
        <key>format</key><integer>2</integer>
        <key>textureFileName</key><string>sheet.png</string>
    </dict>
</dict>
</plist>
)";

Picture sheet(int size, Color4B tile) {
    Picture p(size, size);
    p.fill(2, 2, 4, 4, tile);
    return p;
}

class TextureReloadTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Director::getInstance()->setContentScaleFactor(1.f);
        dir = testsupport::makeTempDir("reload");
        FileUtils::getInstance()->setResourceRoot(dir);
        FileUtils::getInstance()->addSearchPath("");
        writeText(dir + "/sheet.plist", kPlist);
        // The early copy: the tile's pixels are not there yet.
        sheet(8, {0, 0, 0, 0}).writePng(dir + "/sheet.png");
        ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist", "sheet.png"));
        renderer = SdlRenderer::createOffscreen(16, 8);
        ASSERT_NE(renderer, nullptr);
        scene = Scene::create();
        scene->retain();
        before = Sprite::createWithSpriteFrameName("tile");
        before->setPosition({4, 4});
        scene->addChild(before);
    }
    void TearDown() override {
        scene->release();
        renderer.reset();
        EngineTest::TearDown();
        std::filesystem::remove_all(dir);
    }

    /// The colour at the middle of the sprite at x = 4 and of the one at x = 12.
    std::pair<Color4B, Color4B> draw() {
        renderScene(*renderer, *scene);
        return {renderer->readPixel(4, 4), renderer->readPixel(12, 4)};
    }
    Sprite* addAfter() {
        auto* s = Sprite::createWithSpriteFrameName("tile");
        s->setPosition({12, 4});
        scene->addChild(s);
        return s;
    }
    Texture2D* texture() const { return before->getSpriteFrame()->getTexture(); }

    std::string dir;
    std::unique_ptr<SdlRenderer> renderer;
    Scene* scene = nullptr;
    Sprite* before = nullptr;
};

TEST_F(TextureReloadTest, SpritesBeforeAndAfterShowTheNewPixelsOfTheSameTexture) {
    EXPECT_TRUE(near(draw().first, kBlack));
    Texture2D* early = texture();
    const unsigned refs = early->getReferenceCount();
    ASSERT_NE(early->rendererHandle, nullptr);

    sheet(8, kGreen).writePng(dir + "/sheet.png");
    trace.clear();
    TextureCache::getInstance()->reloadImage("sheet.png");
    // The old upload is freed at once, the new pixels are uploaded at the next draw.
    EXPECT_EQ(early->rendererHandle, nullptr);
    Sprite* after = addAfter();
    EXPECT_EQ(after->getSpriteFrame()->getTexture(), early);
    const auto [left, right] = draw();
    EXPECT_TRUE(near(left, kGreen));
    EXPECT_TRUE(near(right, kGreen));
    EXPECT_EQ(texture(), early);
    EXPECT_EQ(early->getReferenceCount(), refs); // the sprites share the cached frame: nothing new holds it
    EXPECT_TRUE(trace.lines().empty()) << trace.lines().front();
}

TEST_F(TextureReloadTest, ReloadingTwiceKeepsOneUploadOfTheLatestPixels) {
    draw();
    for (Color4B c : {kRed, kBlue}) {
        sheet(8, c).writePng(dir + "/sheet.png");
        TextureCache::getInstance()->reloadImage("sheet.png");
        EXPECT_TRUE(near(draw().first, c));
    }
}

struct BadFileCase {
    const char* name;
    void (*spoil)(const std::string& path);
    const char* logged; // what the one log line says after the path
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.name;
}

class TextureReloadBadFileTest : public TextureReloadTest,
                                 public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(TextureReloadBadFileTest, KeepsTheOldPixelsWithOneLogLine) {
    sheet(8, kRed).writePng(dir + "/sheet.png");
    TextureCache::getInstance()->reloadImage("sheet.png");
    EXPECT_TRUE(near(draw().first, kRed));
    GetParam().spoil(dir + "/sheet.png");
    trace.clear();
    TextureCache::getInstance()->reloadImage("sheet.png");
    addAfter();
    const auto [left, right] = draw();
    EXPECT_TRUE(near(left, kRed));
    EXPECT_TRUE(near(right, kRed));
    const auto lines = trace.untimed("log ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(GetParam().logged), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("kept the pixels it had"), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Files, TextureReloadBadFileTest,
    ::testing::Values(BadFileCase{"Missing", [](const std::string& p) { std::filesystem::remove(p); },
                                  "cannot read image file"},
                      BadFileCase{"Undecodable", [](const std::string& p) { writeText(p, "not a png"); },
                                  "cannot decode image file"},
                      BadFileCase{"AnotherSize", [](const std::string& p) { sheet(16, kBlue).writePng(p); },
                                  "is now 16 x 16 pixels, not 8 x 8"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(TextureReloadTest, AFileNeverLoadedIsLoadedWhenFirstAskedFor) {
    trace.clear();
    TextureCache::getInstance()->reloadImage("later.png");
    EXPECT_TRUE(trace.lines().empty());
    EXPECT_EQ(TextureCache::getInstance()->addImage("later.png"), nullptr); // reported once
    sheet(8, kGreen).writePng(dir + "/later.png");
    TextureCache::getInstance()->reloadImage("later.png");
    EXPECT_NE(TextureCache::getInstance()->addImage("later.png"), nullptr);
}

TEST_F(TextureReloadTest, DrawnPicturesNotesEachStoredRegionOnceWhileRecording) {
    draw(); // not recording: nothing noted
    DrawnPictures::start();
    addAfter();
    draw();
    draw();
    const auto regions = DrawnPictures::take();
    ASSERT_EQ(regions.size(), 1u);
    const auto& r = *regions.begin();
    EXPECT_EQ(r.path, dir + "/sheet.png");
    EXPECT_EQ(std::tie(r.x, r.y, r.width, r.height), std::make_tuple(2, 2, 4, 4));
    EXPECT_FALSE(DrawnPictures::recording());
}

} // namespace
