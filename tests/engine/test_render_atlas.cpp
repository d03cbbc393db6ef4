// Sprite-frame atlases in the packer formats 0 to 3, trimmed and rotated frames on screen, and what
// a broken atlas, a missing frame or a missing image gives.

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

#include <filesystem>

using namespace engine;
using namespace rendertest;

namespace {

// The atlas texture, 16 x 16:
//   "plain" at (0, 0), 4 x 2: top row red red green green, bottom row blue blue white white;
//   "trimmed" at (6, 0), 2 x 2 yellow: the visible part of an 8 x 8 picture, at (5, 1) in it;
//   "turned" at (0, 4), a 3 x 2 picture stored turned 90 degrees clockwise (2 wide, 3 high);
//   "turnedTrimmed" at (4, 4), the same 3 x 2 pixels, the top right of a 6 x 4 picture.
// The upright 3 x 2 picture: top row red green blue, bottom row yellow cyan magenta.
const Color4B kUpright[2][3] = {{kRed, kGreen, kBlue}, {kYellow, kCyan, kMagenta}};

// The rectangles painted here have to agree with the frame rectangles in kFormat0 to kFormat3: the
// drawing tests compare what reaches the screen with these colours, so a move here needs the same
// move in each of the four texts.
Picture atlasPicture() {
    Picture p(16, 16);
    p.fill(0, 0, 2, 1, kRed);
    p.fill(2, 0, 2, 1, kGreen);
    p.fill(0, 1, 2, 1, kBlue);
    p.fill(2, 1, 2, 1, kWhite);
    p.fill(6, 0, 2, 2, kYellow);
    // Turning clockwise puts upright (u, v) of a picture 2 high at column 1 - v, row u.
    for (int v = 0; v < 2; ++v)
        for (int u = 0; u < 3; ++u) {
            // Upright (2, 0), blue, lands at column 1, row 6, and upright (0, 1), yellow, at
            // column 0, row 4. Read downward, the stored column 1 is red green blue and column 0
            // is yellow cyan magenta.
            p.set(0 + 1 - v, 4 + u, kUpright[v][u]);
            // The same pixels again, 4 columns to the right, so that "turned" and "turnedTrimmed"
            // differ only in their place and in what the atlas text says about trimming.
            p.set(4 + 1 - v, 4 + u, kUpright[v][u]);
        }
    return p;
}

// Shared opening of the atlas texts. It ends after the <plist> tag, so whatever is appended has to
// supply the top-level <dict> and the closing </plist>.
const char* const kHeader = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
)";

// Format 0 gives each number its own key and has no rotation flag, so it holds only the two
// upright frames. The offset runs from the centre of the whole picture to the centre of the
// visible part, y up: "trimmed" has its centre at (6, 2) from the top left of an 8 x 8 picture
// whose centre is (4, 4), which gives (2, 2).
const std::string kFormat0 = std::string(kHeader) + R"(<dict>
    <key>frames</key>
    <dict>
        <key>plain</key>
        <dict>
            <key>x</key><integer>0</integer>
            <key>y</key><integer>0</integer>
            <key>width</key><integer>4</integer>
            <key>height</key><integer>2</integer>
            <key>offsetX</key><real>0</real>
            <key>offsetY</key><real>0</real>
            <key>originalWidth</key><integer>4</integer>
            <key>originalHeight</key><integer>2</integer>
        </dict>
        <key>trimmed</key>
        <dict>
            <key>x</key><integer>6</integer>
            <key>y</key><integer>0</integer>
            <key>width</key><integer>2</integer>
            <key>height</key><integer>2</integer>
            <key>offsetX</key><real>2</real>
            <key>offsetY</key><real>2</real>
            <key>originalWidth</key><integer>8</integer>
            <key>originalHeight</key><integer>8</integer>
        </dict>
    </dict>
    <key>metadata</key>
    <dict>
        <key>format</key><integer>0</integer>
    </dict>
</dict>
</plist>
)";

// Format 1 packs the numbers into brace texts and still has no rotation flag. For "trimmed" the
// place is written twice, as offset {2,2} and as sourceColorRect {{5,1},{2,2}}; both describe the
// same spot, so keep them in step when changing one.
const std::string kFormat1 = std::string(kHeader) + R"(<dict>
    <key>frames</key>
    <dict>
        <key>plain</key>
        <dict>
            <key>frame</key><string>{{0,0},{4,2}}</string>
            <key>offset</key><string>{0,0}</string>
            <key>sourceColorRect</key><string>{{0,0},{4,2}}</string>
            <key>sourceSize</key><string>{4,2}</string>
        </dict>
        <key>trimmed</key>
        <dict>
            <key>frame</key><string>{{6,0},{2,2}}</string>
            <key>offset</key><string>{2,2}</string>
            <key>sourceColorRect</key><string>{{5,1},{2,2}}</string>
            <key>sourceSize</key><string>{8,8}</string>
        </dict>
    </dict>
    <key>metadata</key>
    <dict>
        <key>format</key><integer>1</integer>
        <key>textureFileName</key><string>atlas.png</string>
    </dict>
</dict>
</plist>
)";

// Format 2 adds the rotated flag. A rotated frame keeps its upright size in the text: "turned"
// says {3,2} although it covers 2 x 3 pixels of the texture. The offset of "turnedTrimmed" comes
// from its part's centre (4.5, 1) against the picture's centre (3, 2), y up: (1.5, 1).
const std::string kFormat2 = std::string(kHeader) + R"(<dict>
    <key>frames</key>
    <dict>
        <key>plain</key>
        <dict>
            <key>frame</key><string>{{0,0},{4,2}}</string>
            <key>offset</key><string>{0,0}</string>
            <key>rotated</key><false/>
            <key>sourceColorRect</key><string>{{0,0},{4,2}}</string>
            <key>sourceSize</key><string>{4,2}</string>
        </dict>
        <key>trimmed</key>
        <dict>
            <key>frame</key><string>{{6,0},{2,2}}</string>
            <key>offset</key><string>{2,2}</string>
            <key>rotated</key><false/>
            <key>sourceColorRect</key><string>{{5,1},{2,2}}</string>
            <key>sourceSize</key><string>{8,8}</string>
        </dict>
        <key>turned</key>
        <dict>
            <key>frame</key><string>{{0,4},{3,2}}</string>
            <key>offset</key><string>{0,0}</string>
            <key>rotated</key><true/>
            <key>sourceColorRect</key><string>{{0,0},{3,2}}</string>
            <key>sourceSize</key><string>{3,2}</string>
        </dict>
        <key>turnedTrimmed</key>
        <dict>
            <key>frame</key><string>{{4,4},{3,2}}</string>
            <key>offset</key><string>{1.5,1}</string>
            <key>rotated</key><true/>
            <key>sourceColorRect</key><string>{{3,0},{3,2}}</string>
            <key>sourceSize</key><string>{6,4}</string>
        </dict>
    </dict>
    <key>metadata</key>
    <dict>
        <key>format</key><integer>2</integer>
        <key>realTextureFileName</key><string>atlas.png</string>
        <key>size</key><string>{16,16}</string>
        <key>textureFileName</key><string>atlas.png</string>
    </dict>
</dict>
</plist>
)";

// Format 3 says the same as format 2 under other key names and adds aliases, of which only "plain"
// has one. The line feed after </plist> is part of the string, and the test that cuts this text at
// every length counts on it.
const std::string kFormat3 = std::string(kHeader) + R"(<dict>
    <key>frames</key>
    <dict>
        <key>plain</key>
        <dict>
            <key>aliases</key><array><string>plain-alias</string></array>
            <key>spriteOffset</key><string>{0,0}</string>
            <key>spriteSize</key><string>{4,2}</string>
            <key>spriteSourceSize</key><string>{4,2}</string>
            <key>textureRect</key><string>{{0,0},{4,2}}</string>
            <key>textureRotated</key><false/>
        </dict>
        <key>trimmed</key>
        <dict>
            <key>aliases</key><array/>
            <key>spriteOffset</key><string>{2,2}</string>
            <key>spriteSize</key><string>{2,2}</string>
            <key>spriteSourceSize</key><string>{8,8}</string>
            <key>textureRect</key><string>{{6,0},{2,2}}</string>
            <key>textureRotated</key><false/>
        </dict>
        <key>turned</key>
        <dict>
            <key>aliases</key><array/>
            <key>spriteOffset</key><string>{0,0}</string>
            <key>spriteSize</key><string>{3,2}</string>
            <key>spriteSourceSize</key><string>{3,2}</string>
            <key>textureRect</key><string>{{0,4},{3,2}}</string>
            <key>textureRotated</key><true/>
        </dict>
        <key>turnedTrimmed</key>
        <dict>
            <key>aliases</key><array/>
            <key>spriteOffset</key><string>{1.5,1}</string>
            <key>spriteSize</key><string>{3,2}</string>
            <key>spriteSourceSize</key><string>{6,4}</string>
            <key>textureRect</key><string>{{4,4},{3,2}}</string>
            <key>textureRotated</key><true/>
        </dict>
    </dict>
    <key>metadata</key>
    <dict>
        <key>format</key><integer>3</integer>
        <key>pixelFormat</key><string>RGBA8888</string>
        <key>premultiplyAlpha</key><false/>
        <key>realTextureFileName</key><string>atlas.png</string>
        <key>size</key><string>{16,16}</string>
        <key>textureFileName</key><string>atlas.png</string>
    </dict>
</dict>
</plist>
)";

// Gives each test its own directory holding atlas.png, and helpers to load an atlas text from it,
// draw one node and read the log.
class AtlasTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // At scale 1 pixels and design units are the same number, so expected sizes can be read
        // straight from the atlas texts. The tests about scaling set 4 themselves before they make
        // a frame or sprite.
        Director::getInstance()->setContentScaleFactor(1.f);
        dir = testsupport::makeTempDir("atlas");
        FileUtils::getInstance()->setResourceRoot(dir);
        FileUtils::getInstance()->addSearchPath("");
        atlasPicture().writePng(dir + "/atlas.png");
    }
    // Reverse order of the set-up: the engine is taken down while the directory it reads from
    // still exists, and only then are the files removed.
    void TearDown() override {
        EngineTest::TearDown();
        std::filesystem::remove_all(dir);
    }

    // Writes the text to the same atlas.plist on every call, replacing the one before, and hands
    // back the cache's verdict. The cache is not emptied here, so a test that loads twice and
    // wants a fresh start calls removeAll itself.
    bool load(const std::string& plist, const std::string& texture = "atlas.png") {
        writeText(dir + "/atlas.plist", plist);
        return SpriteFrameCache::getInstance()->addSpriteFramesWithFile("atlas.plist", texture);
    }

    /// Renders `sprite` alone into a w x h frame (1 unit = 1 pixel, y up from the bottom).
    std::unique_ptr<SdlRenderer> render(Node* sprite, int w, int h) {
        // The node gets a scene of its own, so nothing else can colour the frame and every pixel
        // outside the sprite shows the background, which the tests expect to be black.
        auto* scene = Scene::create();
        scene->addChild(sprite);
        auto renderer = SdlRenderer::createOffscreen(w, h);
        renderScene(*renderer, *scene);
        // The scene is already drawn when the renderer is returned, so callers only read pixels.
        // readPixel counts rows from the top while nodes are placed from the bottom: in a frame 32
        // high, height 20..28 is rows 4..12.
        return renderer;
    }

    // The lines keep their "log " prefix but carry no time, so tests can compare them as whole
    // strings. They pile up over a test until trace.clear() is called.
    std::vector<std::string> logs() const { return trace.untimed("log "); }

    // Also part of the expected log lines, since the engine reports a file it found by its full
    // path.
    std::string dir;
};

// One atlas text to run the shared checks on.
struct FormatCase {
    // Becomes the last part of the test's name through the generator lambda below, so it must be
    // unique within its list and made of letters and digits only, as GoogleTest demands.
    const char* name;
    // Points at one of the constants above and owns nothing; those live as long as the program, so
    // copies of the case stay valid.
    const std::string* plist;
    // False for formats 0 and 1, whose texts have no "turned" and "turnedTrimmed" to look up.
    bool hasRotated;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FormatCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

// Kept apart from AtlasDrawTest because an instantiation applies to every TEST_P of its class:
// these checks run on all four formats, the drawing ones only on formats with rotated frames.
class AtlasFormatTest : public AtlasTest, public ::testing::WithParamInterface<FormatCase> {};

// The four texts describe the same pictures in different ways, so one set of expected values must
// hold for them all.
TEST_P(AtlasFormatTest, FramesKeepTheirRectangleOffsetAndOriginalSize) {
    ASSERT_TRUE(load(*GetParam().plist));
    EXPECT_TRUE(logs().empty());
    auto* cache = SpriteFrameCache::getInstance();

    SpriteFrame* plain = cache->getSpriteFrameByName("plain");
    // ASSERT rather than EXPECT, as the next lines dereference the pointer and a missing frame
    // would crash the whole run instead of failing one test.
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getRectInPixels(), Rect(0, 0, 4, 2));
    EXPECT_FALSE(plain->isRotated());
    EXPECT_EQ(plain->getOriginalSize(), Size(4, 2));
    EXPECT_EQ(plain->getTrimmedRect(), Rect(0, 0, 4, 2));

    SpriteFrame* trimmed = cache->getSpriteFrameByName("trimmed");
    ASSERT_NE(trimmed, nullptr);
    EXPECT_EQ(trimmed->getRectInPixels(), Rect(6, 0, 2, 2));
    EXPECT_EQ(trimmed->getOffsetInPixels(), Vec2(2, 2));
    EXPECT_EQ(trimmed->getOriginalSizeInPixels(), Size(8, 8));
    // (5, 1) from the top left of the 8 x 8 picture is (5, 5) from its bottom left.
    EXPECT_EQ(trimmed->getTrimmedRect(), Rect(5, 5, 2, 2));

    // Formats 0 and 1 are finished here; looking for rotated frames in them would find nothing.
    if (!GetParam().hasRotated) return;
    SpriteFrame* turned = cache->getSpriteFrameByName("turned");
    ASSERT_NE(turned, nullptr);
    EXPECT_TRUE(turned->isRotated());
    // The rectangle has its origin where the turned pixels start in the texture but keeps the
    // upright size, 3 x 2, not the 2 x 3 it covers there. Code that works out texture coordinates
    // has to swap the sides itself.
    EXPECT_EQ(turned->getRectInPixels(), Rect(0, 4, 3, 2));
    EXPECT_EQ(turned->getOriginalSize(), Size(3, 2));
    SpriteFrame* turnedTrimmed = cache->getSpriteFrameByName("turnedTrimmed");
    ASSERT_NE(turnedTrimmed, nullptr);
    // The part sits at (3, 0) from the top left, is 2 high and belongs to a picture 4 high, so its
    // bottom is at 4 - 0 - 2 = 2.
    EXPECT_EQ(turnedTrimmed->getTrimmedRect(), Rect(3, 2, 3, 2));
}

INSTANTIATE_TEST_SUITE_P(Formats, AtlasFormatTest,
                         ::testing::Values(FormatCase{"Format0", &kFormat0, false},
                                           FormatCase{"Format1", &kFormat1, false},
                                           FormatCase{"Format2", &kFormat2, true},
                                           FormatCase{"Format3", &kFormat3, true}),
                         [](const auto& p) { return std::string(p.param.name); });

class AtlasDrawTest : public AtlasTest, public ::testing::WithParamInterface<FormatCase> {};

// Checks all six pixels, each in its own colour, so a quarter turn the wrong way, a half turn or a
// mirror image would each put a wrong colour somewhere.
TEST_P(AtlasDrawTest, RotatedFrameDrawsUpright) {
    ASSERT_TRUE(load(*GetParam().plist));
    auto* s = Sprite::createWithSpriteFrameName("turned");
    EXPECT_EQ(s->getContentSize(), Size(3, 2));
    // With the anchor at the bottom left and no position set, the sprite starts at the corner of
    // the frame and fills it exactly: 3 x 2 units times 10 are 30 x 20 pixels.
    s->setAnchorPoint({0, 0});
    s->setScale(10.f);
    auto r = render(s, 30, 20);
    // Each picture pixel becomes a block of 10 x 10, read at its middle so that blending at block
    // edges cannot matter. For example u = 2, v = 1 reads (25, 15) and expects magenta.
    for (int v = 0; v < 2; ++v)
        for (int u = 0; u < 3; ++u)
            EXPECT_TRUE(near(r->readPixel(10 * u + 5, 10 * v + 5), kUpright[v][u]))
                << "upright pixel " << u << ", " << v;
}

TEST_P(AtlasDrawTest, TrimmedRotatedFrameDrawsAtItsPlaceInTheOriginal) {
    ASSERT_TRUE(load(*GetParam().plist));
    auto* s = Sprite::createWithSpriteFrameName("turnedTrimmed");
    // The size is that of the whole picture, not of the 3 x 2 part kept in the texture; layout and
    // anchors go by it.
    EXPECT_EQ(s->getContentSize(), Size(6, 4));
    s->setAnchorPoint({0, 0});
    s->setScale(10.f);
    auto r = render(s, 60, 40);
    // The 3 x 2 part fills the top right of the 6 x 4 box: pixels x 30..60, y 0..20.
    for (int v = 0; v < 2; ++v)
        for (int u = 0; u < 3; ++u)
            EXPECT_TRUE(near(r->readPixel(30 + 10 * u + 5, 10 * v + 5), kUpright[v][u]))
                << "upright pixel " << u << ", " << v;
    // The next two points lie inside the sprite's 60 x 40 box but where the packer cut empty space
    // away: left of the visible part, and below it. Drawing the part stretched over the whole box
    // would colour them.
    EXPECT_TRUE(near(r->readPixel(15, 10), kBlack));
    EXPECT_TRUE(near(r->readPixel(45, 30), kBlack));
}

// Only the formats that can store a rotated frame, because both tests ask for one by name.
// AtlasDrawTest does not look at hasRotated.
INSTANTIATE_TEST_SUITE_P(RotatingFormats, AtlasDrawTest,
                         ::testing::Values(FormatCase{"Format2", &kFormat2, true},
                                           FormatCase{"Format3", &kFormat3, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(AtlasTest, TrimmedFrameDrawsInsideItsOriginalBox) {
    ASSERT_TRUE(load(kFormat2));
    auto* s = Sprite::createWithSpriteFrameName("trimmed");
    EXPECT_EQ(s->getContentSize(), Size(8, 8));
    s->setPosition(16, 16); // centred: the 8 x 8 box scaled by 4 covers 0..32
    s->setScale(4.f);
    auto r = render(s, 32, 32);
    // Units 5..7 of the box from the bottom left: pixels x 20..28, rows 4..12.
    EXPECT_TRUE(near(r->readPixel(24, 8), kYellow));
    // One pixel inside two opposite corners of the yellow block, which pins its size as well as
    // its place.
    EXPECT_TRUE(near(r->readPixel(21, 5), kYellow));
    EXPECT_TRUE(near(r->readPixel(27, 11), kYellow));
    // Two pixels left of the block, and on the next line two pixels below it: both must stay
    // empty.
    EXPECT_TRUE(near(r->readPixel(18, 8), kBlack));
    EXPECT_TRUE(near(r->readPixel(24, 14), kBlack));
    // The middle of where the block would land if the offset were applied with both signs
    // reversed: (16 - 8, 16 + 8).
    EXPECT_TRUE(near(r->readPixel(8, 24), kBlack));
}

// Covers both ways of changing a frame, by name and by pointer, and going from a larger to a
// smaller size and back up.
TEST_F(AtlasTest, ChangingFrameTakesTheFramesSize) {
    ASSERT_TRUE(load(kFormat2));
    auto* s = Sprite::createWithSpriteFrameName("trimmed");
    s->setSpriteFrame("plain");
    // The sprite was 8 x 8 before; keeping the old size would leave its anchor and its children's
    // places wrong for the new picture.
    EXPECT_EQ(s->getContentSize(), Size(4, 2));
    s->setSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName("turnedTrimmed"));
    EXPECT_EQ(s->getContentSize(), Size(6, 4));
    EXPECT_EQ(s->getSpriteFrame(), SpriteFrameCache::getInstance()->getSpriteFrameByName("turnedTrimmed"));
}

// Compares pointers, not contents: an alias has to lead to the very same frame object, not to a
// copy of it.
TEST_F(AtlasTest, AliasesNameTheSameFrame) {
    ASSERT_TRUE(load(kFormat3));
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("plain-alias"),
              SpriteFrameCache::getInstance()->getSpriteFrameByName("plain"));
}

TEST_F(AtlasTest, TextureNamedByTheAtlasIsFoundBesideIt) {
    std::filesystem::create_directories(dir + "/sheets");
    // Moving the image, rather than copying it, leaves none in the resource root, so the test
    // cannot pass by finding it there.
    std::filesystem::rename(dir + "/atlas.png", dir + "/sheets/atlas.png");
    // Written directly because load() always puts its file in the root, and here the atlas has to
    // lie next to its texture. kFormat2 names atlas.png in its metadata, without a directory.
    writeText(dir + "/sheets/atlas.plist", kFormat2);
    EXPECT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheets/atlas.plist", ""));
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName("turned"), nullptr);
}

TEST_F(AtlasTest, SizesInDesignUnitsDivideByTheContentScaleWhenTheFrameIsMade) {
    // Has to come before the load, since the frames take their design sizes from the scale in
    // force when they are made.
    Director::getInstance()->setContentScaleFactor(4.f);
    ASSERT_TRUE(load(kFormat2));
    SpriteFrame* trimmed = SpriteFrameCache::getInstance()->getSpriteFrameByName("trimmed");
    // 8 pixels / 4 = 2 units.
    EXPECT_EQ(trimmed->getOriginalSize(), Size(2, 2));
    // The pixel rectangle (5, 5, 2, 2) from the format test, each number divided by 4. Quarters
    // are exact in binary floating point, so plain equality works.
    EXPECT_EQ(trimmed->getTrimmedRect(), Rect(1.25f, 1.25f, 0.5f, 0.5f));
    EXPECT_EQ(Sprite::createWithSpriteFrame(trimmed)->getContentSize(), Size(2, 2));
}

// --- Broken atlases ----------------------------------------------------------------------------

struct BrokenCase {
    const char* name;
    // Held by value, unlike the pointer in FormatCase, because most of these texts are put
    // together while the list of cases is built.
    std::string plist;
    // What load() is asked to use as the texture; only the MissingTexture case names a file that
    // is not there.
    std::string texture;
    std::string message; // the log line after "SpriteFrameCache: atlas '<path>': "
};

// Builds a format 2 atlas with a faultless frame "good" followed by a frame "a" with the given
// body, so a fault in "a" is met after another frame has been described. The format is passed as
// text, which lets a case use values that are no valid number.
std::string format2With(const std::string& frameBody, const std::string& format = "2") {
    return std::string(kHeader) + "<dict><key>frames</key><dict>" +
           "<key>good</key><dict><key>frame</key><string>{{0,0},{4,2}}</string><key>offset</"
           "key><string>{0,0}</string>"
           "<key>rotated</key><false/><key>sourceColorRect</key><string>{{0,0},{4,2}}</string>"
           "<key>sourceSize</key><string>{4,2}</string></dict>" +
           "<key>a</key><dict>" + frameBody +
           "</dict></dict><key>metadata</key><dict><key>format</key><integer>" + format +
           "</integer></dict></dict></plist>";
}

// For cases whose fault is in the metadata: with both frames in order, the format is the only
// thing left to complain about.
const std::string kGoodBody =
    "<key>frame</key><string>{{0,0},{4,2}}</string><key>offset</key><string>{0,0}</string>"
    "<key>rotated</key><false/><key>sourceColorRect</key><string>{{0,0},{4,2}}</string>"
    "<key>sourceSize</key><string>{4,2}</string>";

void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

class AtlasBrokenTest : public AtlasTest, public ::testing::WithParamInterface<BrokenCase> {};

// Whatever the fault, a refused atlas must leave the cache as empty as it was, "good" included,
// and must be reported exactly once.
TEST_P(AtlasBrokenTest, OneLogLineNamesTheFileAndTheFaultAndNoFrameIsKept) {
    const BrokenCase& c = GetParam();
    EXPECT_FALSE(load(c.plist, c.texture));
    // Comparing the whole list rules out a second line as well as a wrong one.
    EXPECT_EQ(logs(), std::vector<std::string>{"log SpriteFrameCache: atlas '" + dir +
                                               "/atlas.plist': " + c.message});
    EXPECT_EQ(SpriteFrameCache::getInstance()->size(), 0u);
}

// Some values sit on an edge. 4294967298 is 2^32 + 2 and would pass for format 2 if cut to 32
// bits. 1e39 is beyond the largest float, about 3.4e38. OutsideTheTexture ends at 10 + 8 = 18 of
// 16 rows. RotatedOutsideTheTexture would fit if it were upright, 2 wide from x 10, but turned it
// is 8 wide and ends at 18. Texts given to format2With without a rotated key show that the missing
// flag alone is not the fault reported.
INSTANTIATE_TEST_SUITE_P(
    Faults, AtlasBrokenTest,
    ::testing::Values(
        BrokenCase{"NotXml", "<plist><dict><key>frames</key>", "atlas.png",
                   "not valid XML (Start-end tags mismatch at byte 29)"},
        BrokenCase{"NotAPlist", "<html><body/></html>", "atlas.png",
                   "not a property list with a top-level <dict>"},
        BrokenCase{"NoFrames",
                   std::string(kHeader) +
                       "<dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
                       "</dict></dict></plist>",
                   "atlas.png", "no <dict> of frames"},
        BrokenCase{
            "BadRectangle",
            format2With("<key>frame</key><string>{{0,0},{4}}</string><key>offset</key><string>{0,0}</string>"
                        "<key>sourceSize</key><string>{4,2}</string>"),
            "atlas.png", "frame 'a': frame is not a rectangle {{x,y},{w,h}}"},
        BrokenCase{
            "MissingKey",
            format2With(
                "<key>frame</key><string>{{0,0},{4,2}}</string><key>offset</key><string>{0,0}</string>"),
            "atlas.png", "frame 'a': sourceSize is missing"},
        BrokenCase{"RotatedNotABoolean",
                   format2With(
                       "<key>frame</key><string>{{0,0},{4,2}}</string><key>offset</key><string>{0,0}</string>"
                       "<key>rotated</key><string>yes</string><key>sourceSize</key><string>{4,2}</string>"),
                   "atlas.png", "frame 'a': rotated is not <true/> or <false/>"},
        BrokenCase{"NumberAsText",
                   std::string(kHeader) +
                       "<dict><key>frames</key><dict><key>a</key><dict><key>x</key><string>0"
                       "</string></dict></dict><key>metadata</key><dict><key>format</key>"
                       "<integer>0</integer></dict></dict></plist>",
                   "atlas.png", "frame 'a': x is not a number"},
        BrokenCase{"UnknownFormat", format2With(kGoodBody, "7"), "atlas.png",
                   "format 7 is not one of 0 to 3"},
        BrokenCase{"FormatBeyondInt", format2With(kGoodBody, "4294967298"), "atlas.png",
                   "metadata format '4294967298' is not an integer"},
        BrokenCase{"FormatWithTrailingText", format2With(kGoodBody, "2x"), "atlas.png",
                   "metadata format '2x' is not an integer"},
        BrokenCase{"NumberWithTrailingText",
                   std::string(kHeader) +
                       "<dict><key>frames</key><dict><key>a</key><dict><key>x</key><integer>0px"
                       "</integer></dict></dict><key>metadata</key><dict><key>format</key>"
                       "<integer>0</integer></dict></dict></plist>",
                   "atlas.png", "frame 'a': x is not a number"},
        BrokenCase{"NumberBeyondFloat",
                   format2With("<key>frame</key><string>{{0,0},{1e39,2}}</string><key>offset</key>"
                               "<string>{0,0}</string><key>sourceSize</key><string>{4,2}</string>"),
                   "atlas.png", "frame 'a': frame is not a rectangle {{x,y},{w,h}}"},
        BrokenCase{"LargerThanItsSource",
                   format2With(
                       "<key>frame</key><string>{{0,0},{4,2}}</string><key>offset</key><string>{0,0}</string>"
                       "<key>sourceSize</key><string>{2,2}</string>"),
                   "atlas.png", "frame 'a' is larger than its source size"},
        BrokenCase{
            "OutsideTheTexture",
            format2With(
                "<key>frame</key><string>{{10,10},{4,8}}</string><key>offset</key><string>{0,0}</string>"
                "<key>sourceSize</key><string>{4,8}</string>"),
            "atlas.png", "frame 'a' lies outside the 16 x 16 texture 'atlas.png'"},
        BrokenCase{
            "RotatedOutsideTheTexture",
            format2With(
                "<key>frame</key><string>{{10,0},{2,8}}</string><key>offset</key><string>{0,0}</string>"
                "<key>rotated</key><true/><key>sourceSize</key><string>{2,8}</string>"),
            "atlas.png", "frame 'a' lies outside the 16 x 16 texture 'atlas.png'"},
        BrokenCase{"MissingTexture", kFormat2, "nothere.png", "texture 'nothere.png' not found"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(AtlasTest, NumbersReadTheSameUnderADecimalCommaLocale) {
    // A named object, so that it lasts until the end of the test; a temporary would be gone before
    // the first load.
    const testsupport::CommaLocale comma;
    // Fails loudly where the locale is not installed. Going on would run the checks under an
    // ordinary decimal point and prove nothing.
    ASSERT_TRUE(comma.active()) << "the de_DE.UTF-8 locale is not generated (scripts/setup.sh makes it)";
    auto* cache = SpriteFrameCache::getInstance();

    // Brace texts: "{4,2}" is two numbers, not 4.2; fractions are written with a point.
    ASSERT_TRUE(
        load(format2With("<key>frame</key><string>{{4,4},{4,2}}</string><key>offset</key>"
                         "<string>{0.5,-1.25}</string><key>sourceSize</key><string>{6.5,3}</string>")));
    ASSERT_NE(cache->getSpriteFrameByName("a"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("a")->getRectInPixels(), Rect(4, 4, 4, 2));
    // Both fractions, and the minus sign, have to survive; they are exact in binary, so equality
    // is fair.
    EXPECT_EQ(cache->getSpriteFrameByName("a")->getOffsetInPixels(), Vec2(0.5f, -1.25f));
    EXPECT_EQ(cache->getSpriteFrameByName("a")->getOriginalSizeInPixels(), Size(6.5f, 3.f));

    // Format 0's <real> and <integer> values.
    std::string format0 = kFormat0;
    const std::string offsetX = "<key>offsetX</key><real>2</real>";
    // Only "trimmed" has an offsetX of 2, so the right frame is changed. If kFormat0 stops
    // containing this exact text, find returns npos and replace throws, which shows up as a failed
    // test.
    format0.replace(format0.find(offsetX), offsetX.size(), "<key>offsetX</key><real>1.5</real>");
    // Empties the cache so that the second half starts without the frames of the first.
    cache->removeAll();
    ASSERT_TRUE(load(format0));
    ASSERT_NE(cache->getSpriteFrameByName("trimmed"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("trimmed")->getOffsetInPixels(), Vec2(1.5f, 2.f));
    EXPECT_EQ(cache->getSpriteFrameByName("trimmed")->getRectInPixels(), Rect(6, 0, 2, 2));
    EXPECT_TRUE(logs().empty());
}

// Stands in for files cut short while being copied. At every length the load must either take the
// whole atlas silently or refuse it with a single line and an empty cache; half an atlas is never
// acceptable.
TEST_F(AtlasTest, EveryCutOfAnAtlasLoadsWholeOrIsRefusedInOneLine) {
    auto* cache = SpriteFrameCache::getInstance();
    int loaded = 0;
    // From the empty text up to and including the full one, hence <= and not <.
    for (std::size_t cut = 0; cut <= kFormat3.size(); ++cut) {
        // Both resets are needed: frames or log lines left from the previous cut would be counted
        // for this one.
        cache->removeAll();
        trace.clear();
        if (load(kFormat3.substr(0, cut))) {
            ++loaded;
            EXPECT_TRUE(logs().empty()) << "cut at " << cut;
            // The last frame in the text, so finding it shows that reading did not stop early.
            EXPECT_NE(cache->getSpriteFrameByName("turnedTrimmed"), nullptr) << "cut at " << cut;
        } else {
            EXPECT_EQ(logs().size(), 1u) << "cut at " << cut;
            EXPECT_EQ(cache->size(), 0u) << "cut at " << cut;
        }
    }
    // The two lengths are size() and size() - 1. One character less already takes the > off
    // </plist>.
    EXPECT_EQ(loaded, 2) << "the whole atlas, and the whole without its last line feed";
}

// Asks the cache directly, as load() would create the file first. The line shows the name as it
// was asked for, there being no full path to show.
TEST_F(AtlasTest, MissingAtlasFileIsOneLogLine) {
    EXPECT_FALSE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("nothere.plist", "atlas.png"));
    EXPECT_EQ(logs(), std::vector<std::string>{
                          "log SpriteFrameCache: no atlas file 'nothere.plist' in the search paths"});
}

TEST_F(AtlasTest, ABrokenAtlasLeavesFramesLoadedBefore) {
    ASSERT_TRUE(load(kFormat2));
    // kFormat2 has no frame called "good", so if the refused atlas added its valid frame, this
    // count would no longer match.
    const std::size_t before = SpriteFrameCache::getInstance()->size();
    EXPECT_FALSE(load(format2With("<key>frame</key><string>bad</string>")));
    EXPECT_EQ(SpriteFrameCache::getInstance()->size(), before);
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName("turned"), nullptr);
}

// --- Missing frames and images -----------------------------------------------------------------

TEST_F(AtlasTest, MissingFrameShowsAPlaceholderAndIsLoggedOnce) {
    // With an atlas loaded, the lookup fails because of the name and not because the cache is
    // empty.
    ASSERT_TRUE(load(kFormat2));
    auto* s = Sprite::createWithSpriteFrameName("laser-nothere");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isPlaceholder());
    EXPECT_EQ(s->getSpriteFrame(), nullptr);
    EXPECT_EQ(s->getContentSize(), Size(32, 32));
    // A second sprite and then a frame change ask for the same missing name again; neither may add
    // a log line.
    Sprite::createWithSpriteFrameName("laser-nothere");
    s->setSpriteFrame("laser-nothere");
    EXPECT_EQ(logs(),
              std::vector<std::string>{"log SpriteFrameCache: no sprite frame named 'laser-nothere'"});

    // A magenta and black checker, visible on a black frame.
    s->setAnchorPoint({0, 0});
    // The placeholder is 32 x 32 units at scale 1, so it fills the frame.
    auto r = render(s, 32, 32);
    // The three points see the colour change from left to right and change back further down, as a
    // checker does. The magenta ones prove that something was drawn; black alone would look like
    // an empty frame.
    EXPECT_TRUE(near(r->readPixel(4, 4), kMagenta));
    EXPECT_TRUE(near(r->readPixel(20, 4), kBlack));
    EXPECT_TRUE(near(r->readPixel(20, 20), kMagenta));

    // A real frame replaces the placeholder.
    s->setSpriteFrame("plain");
    EXPECT_FALSE(s->isPlaceholder());
    EXPECT_EQ(s->getContentSize(), Size(4, 2));
}

TEST_F(AtlasTest, NullFrameShowsAPlaceholderWithOneLogLine) {
    // There is no name to report here, so the sprite itself logs the line rather than the frame
    // cache.
    auto* s = Sprite::createWithSpriteFrame(nullptr);
    EXPECT_TRUE(s->isPlaceholder());
    EXPECT_EQ(logs(), std::vector<std::string>{"log Sprite: no sprite frame given, showing a placeholder"});
}

TEST_F(AtlasTest, MissingImageFileShowsAPlaceholderWithOneLogLine) {
    auto* s = Sprite::create("sabers/nothere.png");
    EXPECT_TRUE(s->isPlaceholder());
    // The second request for the same missing file must stay silent.
    Sprite::create("sabers/nothere.png");
    EXPECT_EQ(logs(), std::vector<std::string>{
                          "log TextureCache: no image file 'sabers/nothere.png' in the search paths"});
}

TEST_F(AtlasTest, UndecodableImageShowsAPlaceholderWithOneLogLine) {
    // The file exists, so the search succeeds and the failure comes from decoding, which has a
    // message of its own.
    writeText(dir + "/broken.png", "not a png at all");
    auto* s = Sprite::create("broken.png");
    EXPECT_TRUE(s->isPlaceholder());
    Sprite::create("broken.png");
    const auto lines = logs();
    // Stops here if the count is wrong, since lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 tests for a prefix. The text after the colon is the reason for the
    // failed decoding, and the test leaves its wording open.
    EXPECT_EQ(lines[0].rfind("log Texture2D: cannot decode image file '" + dir + "/broken.png': ", 0), 0u)
        << lines[0];
}

TEST_F(AtlasTest, ImageFileSpriteTakesTheImagesSize) {
    Director::getInstance()->setContentScaleFactor(4.f);
    auto* s = Sprite::create("atlas.png");
    EXPECT_FALSE(s->isPlaceholder());
    // 16 pixels / 4 = 4 units each way.
    EXPECT_EQ(s->getContentSize(), Size(4, 4));
    EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
    // Loaded once: a second sprite shares the texture.
    EXPECT_EQ(Sprite::create("atlas.png")->getSpriteFrame()->getTexture(), s->getSpriteFrame()->getTexture());
}

} // namespace
