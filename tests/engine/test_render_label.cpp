// Labels: AngelCode text fonts (parsing, layout, kerning, broken files), the saber name's upward
// set-up, and TrueType text rendered at the content scale.

#include "RenderTestKit.h"
#include "TestEngine.h"

#include <engine/core/FileUtils.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/Label.h>
#include <engine/scene/Node.h>
#include <engine/servers/TextDecoder.h>

#include <filesystem>

using namespace engine;
using namespace rendertest;

namespace {

// A 32 x 16 page: 'A' at (0, 0) 6 x 8, its top half red and its bottom half yellow; 'V' at (8, 0)
// 6 x 8 green; 'g' at (16, 0) 5 x 10 blue, hanging below the base line.
Picture fontPage() {
    // Each rectangle matches the x, y, width and height of a char line in kFont. The letter A has
    // two colours so that a drawn letter also shows which way up it is; the other two need only
    // one to be told apart.
    Picture p(32, 16);
    p.fill(0, 0, 6, 4, kRed);
    p.fill(0, 4, 6, 4, kYellow);
    p.fill(8, 0, 6, 8, kGreen);
    p.fill(16, 0, 5, 10, kBlue);
    return p;
}

// All numbers are pixels. xoffset and yoffset place a glyph from the pen and from the top of its
// line, and xadvance moves the pen on. The space has an advance but no area. The one kerning pair
// is ordered: it applies to A followed by V, not to V followed by A.
const std::string kFont =
    R"(info face="Fixture" size=12 bold=0 italic=0 charset="" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=1,1
common lineHeight=12 base=10 scaleW=32 scaleH=16 pages=1 packed=0
page id=0 file="page.png"
chars count=4
char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page=0 chnl=15
char id=65 x=0 y=0 width=6 height=8 xoffset=1 yoffset=2 xadvance=8 page=0 chnl=15
char id=86 x=8 y=0 width=6 height=8 xoffset=0 yoffset=2 xadvance=7 page=0 chnl=15
char id=103 x=16 y=0 width=5 height=10 xoffset=0 yoffset=5 xadvance=6 page=0 chnl=15
kernings count=1
kerning first=65 second=86 amount=-2
)";

// Sets up a directory with a small bitmap font and offers a way to see the rectangles a label
// draws without rasterising them.
class LabelTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // At 2 pixels per unit every expected size is half its pixel value, so code that mixed up
        // the two units would fail.
        Director::getInstance()->setContentScaleFactor(2.f);
        dir = testsupport::makeTempDir("label");
        FileUtils::getInstance()->setResourceRoot(dir);
        FileUtils::getInstance()->addSearchPath("");
        std::filesystem::create_directories(dir + "/fonts");
        // The page lies in the same directory as the .fnt file because the font names it without a
        // path and it is looked for beside the font.
        fontPage().writePng(dir + "/fonts/page.png");
        writeText(dir + "/fonts/fixture.fnt", kFont);
    }
    // The engine goes first, then the files it may still have been using.
    void TearDown() override {
        EngineTest::TearDown();
        std::filesystem::remove_all(dir);
    }

    /// What the label asks the renderer to draw, in its own content space (no parents, no view).
    std::vector<DrawCall> quadsOf(Label* label) {
        auto* scene = Scene::create();
        // Changes the label for good, so a test that checks the default anchor has to do it before
        // calling this. With this anchor and no position, local coordinates start at the box's
        // bottom left.
        label->setAnchorPoint({0, 0});
        scene->addChild(label);
        // Keeps the draw calls instead of painting them, so tests can compare exact rectangles.
        RecordingRenderer recorder(100, 100);
        renderScene(recorder, *scene);
        // Takes the label out of the scene again, so that the same label can be measured a second
        // time after its text or colour has changed.
        label->removeFromParent();
        return recorder.calls;
    }

    // Same form as in the engine's other tests: whole lines with the "log " prefix and without
    // times.
    std::vector<std::string> logs() const { return trace.untimed("log "); }

    std::string dir;
};

TEST_F(LabelTest, GlyphsFollowOffsetsAdvancesAndKerningInDesignUnits) {
    auto* label = Label::createWithBMFont("fonts/fixture.fnt", "AV");
    // Pen: A at 0, advance 8, kerning -2, V at 6, advance 7: 13 pixels wide, one line of 12.
    EXPECT_EQ(label->getContentSize(), Size(6.5f, 6.f));
    // Has to stand before quadsOf, which sets the anchor to (0, 0).
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0.5f, 0.5f));
    const auto quads = quadsOf(label);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].texRect, Rect(0, 0, 6, 8));
    // In pixels the glyph's bottom is 12 - 2 - 8 = 2 above the bottom of the line, hence y 1 in
    // units; y grows upward.
    EXPECT_EQ(quads[0].local, Rect(0.5f, 1.f, 3.f, 4.f)); // x 1, top 2 below the line's top
    EXPECT_EQ(quads[1].texRect, Rect(8, 0, 6, 8));
    // The pen is at 8 - 2 = 6 pixels when V is drawn, and V has no xoffset, hence x 3. Without the
    // kerning it would be 4.
    EXPECT_EQ(quads[1].local, Rect(3.f, 1.f, 3.f, 4.f));
    EXPECT_TRUE(logs().empty());
}

TEST_F(LabelTest, NewlinesStackLinesFromTheTopAndAlignmentShiftsEachLine) {
    // Only the first line's place depends on the alignment; "Vg" is the longest line and fills the
    // box in all three cases.
    struct Case {
        TextHAlignment align;
        float firstX; // the 'A' of the narrower first line
    };
    // Lines "A" (8 wide) and "Vg" (13 wide): the first line has 5 pixels to spare.
    for (const Case c : {Case{TextHAlignment::Left, 0.5f}, Case{TextHAlignment::Center, 1.5f},
                         Case{TextHAlignment::Right, 3.f}}) {
        auto* label = Label::createWithBMFont("fonts/fixture.fnt", "A\nVg", c.align);
        // Two lines of 12 pixels make 24, or 12 units. The box is made from line heights, so the
        // part of 'g' that hangs below does not enlarge it.
        EXPECT_EQ(label->getContentSize(), Size(6.5f, 12.f));
        const auto quads = quadsOf(label);
        ASSERT_EQ(quads.size(), 3u);
        // The x is the shift plus the xoffset of 1, halved: left (0 + 1) / 2, right (5 + 1) / 2 =
        // 3. Centred, half of 5 is rounded down to a whole 2 pixels, giving 1.5 and not 1.75. The
        // first line lies 12 pixels higher than the second, so its y is (12 + 2) / 2 = 7.
        EXPECT_EQ(quads[0].local, Rect(c.firstX, 7.f, 3.f, 4.f));
        EXPECT_EQ(quads[1].local, Rect(0.f, 1.f, 3.f, 4.f));
        // 'g' hangs 5 below its line's top and is 10 high: it reaches below the box.
        EXPECT_EQ(quads[2].local, Rect(3.5f, -1.5f, 2.5f, 5.f));
    }
}

TEST_F(LabelTest, SpacesAdvanceWithoutDrawing) {
    auto* label = Label::createWithBMFont("fonts/fixture.fnt", "A A");
    EXPECT_EQ(label->getContentSize(), Size((8 + 4 + 8) / 2.f, 6.f));
    const auto quads = quadsOf(label);
    // Three characters but two quads, since a space has nothing to show.
    ASSERT_EQ(quads.size(), 2u);
    // The pen stands at 8 + 4 = 12 after the space, and A adds its xoffset of 1.
    EXPECT_EQ(quads[1].local.origin.x, (12 + 1) / 2.f);
}

TEST_F(LabelTest, WrapsAtSpacesWithinTheMaximumLineWidth) {
    // "AV AV" is 13 + 4 + 13 = 30 pixels; at most 10 units (20 pixels) it breaks after the space.
    auto* label = Label::createWithBMFont("fonts/fixture.fnt", "AV AV", TextHAlignment::Left, 10);
    // 13 pixels wide, not 17: the space at the break does not count towards the line's width.
    EXPECT_EQ(label->getContentSize(), Size(6.5f, 12.f));
    const auto quads = quadsOf(label);
    ASSERT_EQ(quads.size(), 4u);
    // The A of the second line starts at the left edge like the first one, so the space is not
    // carried over to the new line either.
    EXPECT_EQ(quads[2].local, Rect(0.5f, 1.f, 3.f, 4.f));
}

TEST_F(LabelTest, SetStringLaysTheTextOutAgain) {
    // The font has no '0', so the label starts out with nothing to draw and the later text has to
    // build everything anew.
    auto* label = Label::createWithBMFont("fonts/fixture.fnt", "0");
    label->setString("A");
    EXPECT_EQ(label->getString(), "A");
    EXPECT_EQ(label->getContentSize(), Size(4.f, 6.f));
    label->setString("AVA");
    EXPECT_EQ(quadsOf(label).size(), 3u);
    // Advances 8 - 2, 7 and 8. The pair V, A has no kerning entry, so only the first gap is
    // narrowed.
    EXPECT_EQ(label->getContentSize(), Size((6 + 7 + 8) / 2.f, 6.f));
}

TEST_F(LabelTest, CharactersTheFontLacksAreSkippedAndLoggedOncePerCharacter) {
    auto* label = Label::createWithBMFont("fonts/fixture.fnt", "AZ");
    // Three requests for Z over two texts, and still one line: the font remembers which characters
    // it has reported.
    label->setString("ZZV");
    EXPECT_EQ(logs(), std::vector<std::string>{"log Label: bitmap font '" + dir +
                                               "/fonts/fixture.fnt' has no character U+005A"});
    // Only the V of the second text is left; nothing of the first text remains.
    EXPECT_EQ(quadsOf(label).size(), 1u);
}

TEST_F(LabelTest, IllFormedUtf8DrawsNothingAndIsLoggedAsTheReplacementCharacter) {
    // An overlong 'V', a surrogate and a code point above U+10FFFF between 'A' and 'V': none of them
    // is a character, so none may be drawn as one.
    auto* label = Label::createWithBMFont("fonts/fixture.fnt", "A\xC1\x96\xED\xA0\x80\xF4\x90\x80\x80V");
    // Decoded carelessly, the bytes C1 96 give 1 x 64 + 22 = 86, which is 'V', a glyph this font
    // has. A third quad would give that away.
    const auto quads = quadsOf(label);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].texRect, Rect(0, 0, 6, 8));
    EXPECT_EQ(quads[1].texRect, Rect(8, 0, 6, 8));
    // All ill-formed bytes turn into the same character U+FFFD, so the once-per-character rule
    // leaves one line for the three sequences.
    EXPECT_EQ(logs(), std::vector<std::string>{"log Label: bitmap font '" + dir +
                                               "/fonts/fixture.fnt' has no character U+FFFD"});
}

TEST_F(LabelTest, FontNumbersReadTheSameUnderADecimalCommaLocale) {
    // In force while the font is read and laid out. The expected values are those of the test with
    // the ordinary locale, so any difference comes from number reading.
    const testsupport::CommaLocale comma;
    ASSERT_TRUE(comma.active()) << "the de_DE.UTF-8 locale is not generated (scripts/setup.sh makes it)";
    auto* label = Label::createWithBMFont("fonts/fixture.fnt", "AV");
    EXPECT_EQ(label->getContentSize(), Size(6.5f, 6.f));
    const auto quads = quadsOf(label);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].local, Rect(0.5f, 1.f, 3.f, 4.f));
    EXPECT_EQ(quads[1].local, Rect(3.f, 1.f, 3.f, 4.f));
    EXPECT_TRUE(logs().empty());
}

TEST_F(LabelTest, TextColourAndNodeColourTintTogetherAndOpacityIsTheAlpha) {
    auto* label = Label::createWithBMFont("fonts/fixture.fnt", "A");
    label->setTextColor({113, 148, 176, 255});
    label->setOpacity(128);
    auto quads = quadsOf(label);
    ASSERT_EQ(quads.size(), 1u);
    // The text colour is opaque, so the alpha is the opacity alone.
    EXPECT_EQ(quads[0].color, (Color4B{113, 148, 176, 128}));
    label->setColor({255, 0, 255});
    quads = quadsOf(label);
    // The two colours multiply per channel: green is 148 x 0 = 0, while red and blue keep their
    // values because 255 stands for 1.
    EXPECT_EQ(quads[0].color, (Color4B{113, 0, 176, 128}));
}

TEST_F(LabelTest, SaberNameSetUpReadsUpwardFromItsAnchor) {
    // Anchor (0, 0.5), rotation -90: the first letter sits at the anchor, the next above it, and
    // each letter's top faces left.
    Director::getInstance()->setContentScaleFactor(1.f);
    auto* label = Label::createWithBMFont("fonts/fixture.fnt", "AV");
    label->setAnchorPoint({0.f, 0.5f});
    label->setRotation(-90.f);
    label->setScale(2.f);
    // With scale 2 and this turn, local (x, y) goes to canvas (20 - 2 (y - 6), 10 + 2 x), 6 being
    // the anchor's height in a line of 12. The A spans local x 1..7 and y 2..10, which gives
    // canvas y 12..24 and x from 28 down to 12.
    label->setPosition(20, 10);
    auto* scene = Scene::create();
    scene->addChild(label);
    auto renderer = SdlRenderer::createOffscreen(40, 60);
    renderScene(*renderer, *scene);
    // 'A' covers canvas x 12..28 (its top half at 12..20) and y 12..24; 'V' covers y 22..34.
    EXPECT_TRUE(near(renderer->readPixel(15, 60 - 16), kRed));
    // Red left of yellow shows that the letter's top faces left; a turn the other way would swap
    // them.
    EXPECT_TRUE(near(renderer->readPixel(25, 60 - 16), kYellow));
    EXPECT_TRUE(near(renderer->readPixel(20, 60 - 30), kGreen));
    // Below the first letter, then above the last one, then right of the letters' feet: the name
    // must not spill over in any of these directions.
    EXPECT_TRUE(near(renderer->readPixel(20, 60 - 8), kBlack));
    EXPECT_TRUE(near(renderer->readPixel(20, 60 - 38), kBlack));
    EXPECT_TRUE(near(renderer->readPixel(30, 60 - 16), kBlack));
}

// --- Broken fonts ------------------------------------------------------------------------------

struct BrokenFontCase {
    const char* name;
    // A std::string because one case contains zero bytes, at which a plain C string would end.
    std::string fnt;
    std::string message; // after "Label: bitmap font '<path>': "
};

void PrintTo(const BrokenFontCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kCommon = "common lineHeight=12 base=10 scaleW=32 scaleH=16 pages=1\n";
const std::string kPage = "page id=0 file=\"page.png\"\n";
const std::string kCharA = "char id=65 x=0 y=0 width=6 height=8 xoffset=1 yoffset=2 xadvance=8 page=0\n";

// Inherits the good page image, so a case is refused for its own fault and not for a missing
// picture.
class BrokenFontTest : public LabelTest, public ::testing::WithParamInterface<BrokenFontCase> {};

// A broken font still yields a label that can be used; it just never shows anything.
TEST_P(BrokenFontTest, OneLogLineNamesTheFileAndTheFaultAndTheLabelIsEmpty) {
    writeText(dir + "/fonts/broken.fnt", GetParam().fnt);
    auto* label = Label::createWithBMFont("fonts/broken.fnt", "AV");
    ASSERT_NE(label, nullptr);
    // Setting a text again, and making another label from the same file, must not repeat the
    // complaint.
    label->setString("VA");
    Label::createWithBMFont("fonts/broken.fnt", "A");
    EXPECT_EQ(logs(), std::vector<std::string>{"log Label: bitmap font '" + dir +
                                               "/fonts/broken.fnt': " + GetParam().message});
    // The font has no usable line height, so even the height is 0.
    EXPECT_EQ(label->getContentSize(), Size(0, 0));
    EXPECT_TRUE(quadsOf(label).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenFontTest,
    ::testing::Values(
        BrokenFontCase{"NoCommon", kPage + kCharA, "no common line"},
        BrokenFontCase{"NoChars", kCommon + kPage, "no char lines"},
        BrokenFontCase{"BadInteger", "common lineHeight=twelve base=10\n" + kPage + kCharA,
                       "line 1: common lineHeight='twelve' is not an integer"},
        BrokenFontCase{"ZeroLineHeight", "common lineHeight=0 base=0\n" + kPage + kCharA,
                       "line 1: common lineHeight must be positive"},
        BrokenFontCase{"UnclosedQuote", kCommon + "page id=0 file=\"page.png\n" + kCharA,
                       "line 2: a quoted value is not closed"},
        BrokenFontCase{"CharWithoutId",
                       kCommon + kPage + "char x=0 y=0 width=6 height=8 xoffset=0 yoffset=0 xadvance=8\n",
                       "line 3: char has no id"},
        BrokenFontCase{"CharWithoutAdvance",
                       kCommon + kPage + "char id=65 x=0 y=0 width=6 height=8 xoffset=0 yoffset=0\n",
                       "line 3: char has no xadvance"},
        BrokenFontCase{"PageWithoutFile", kCommon + "page id=0\n" + kCharA, "line 2: page has no file"},
        BrokenFontCase{"PageImageMissing", kCommon + "page id=0 file=\"nothere.png\"\n" + kCharA,
                       "page 0 image 'nothere.png' not found beside the font"},
        BrokenFontCase{"CharOnAPageWithoutImage",
                       kCommon + kPage +
                           "char id=65 x=0 y=0 width=6 height=8 xoffset=1 yoffset=2 xadvance=8 page=1\n",
                       "char 65 is on page 1, which has no image"},
        BrokenFontCase{"CharOutsideItsPage",
                       kCommon + kPage +
                           "char id=65 x=30 y=0 width=6 height=8 xoffset=1 yoffset=2 xadvance=8\n",
                       "char 65 lies outside its 32 x 16 page"},
        BrokenFontCase{"Binary", std::string("BMF\x03\x01\x10\x00\x00\x00", 9),
                       "a binary description; only the text format is read"}),
    [](const auto& p) { return std::string(p.param.name); });

// Unlike a cut atlas, a cut font may still be usable: ending between two char lines leaves a
// shorter but complete description. The test therefore allows both outcomes and checks that each
// is reported properly.
TEST_F(LabelTest, EveryCutOfAFontLoadsOrIsRefusedInOneLine) {
    int refused = 0;
    for (std::size_t cut = 0; cut <= kFont.size(); ++cut) {
        // A new name for every cut, because a font file already refused is not reported again and
        // the later cuts would look silent.
        const std::string file = "fonts/cut-" + std::to_string(cut) + ".fnt";
        writeText(dir + "/" + file, kFont.substr(0, cut));
        trace.clear();
        auto* label = Label::createWithBMFont(file, "AVg");
        ASSERT_NE(label, nullptr) << "cut at " << cut;
        // A cut font is refused in one line and draws nothing, or lays out the characters it kept
        // (saying once for each one it lost).
        int refusals = 0;
        // Both permitted messages contain the path; what follows the closing quote tells them
        // apart, a colon for a refusal and "has no character" for a lost glyph. Any other line
        // fails the test.
        for (const std::string& line : logs()) {
            if (line.find("/" + file + "': ") != std::string::npos) {
                ++refusals;
            } else {
                EXPECT_NE(line.find("/" + file + "' has no character U+"), std::string::npos) << line;
            }
        }
        ASSERT_LE(refusals, 1) << "cut at " << cut;
        if (refusals == 1) {
            ++refused;
            EXPECT_TRUE(quadsOf(label).empty()) << "cut at " << cut;
        }
    }
    // Makes sure that the branch for refused fonts ran at least once. The exact number depends on
    // where the lines of kFont happen to end, so it is not pinned.
    EXPECT_GT(refused, 0);
}

TEST_F(LabelTest, MissingFontFileIsOneLogLineAndAnEmptyLabel) {
    auto* label = Label::createWithBMFont("fonts/nothere.fnt", "AV");
    // The name appears as it was asked for, because the search gave no path to show.
    EXPECT_EQ(logs(), std::vector<std::string>{
                          "log Label: no bitmap font file 'fonts/nothere.fnt' in the search paths"});
    EXPECT_EQ(label->getContentSize(), Size(0, 0));
    EXPECT_TRUE(quadsOf(label).empty());
}

// --- TrueType ----------------------------------------------------------------------------------

const char* const kTrueTypeFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// For tests that draw with a real TrueType font installed on the machine.
class TrueTypeLabelTest : public LabelTest {
protected:
    void SetUp() override {
        LabelTest::SetUp();
        Director::getInstance()->setContentScaleFactor(4.f);
        // A fatal failure in SetUp keeps the test body from running, so a machine without the font
        // gives this one clear message and not a string of odd sizes.
        ASSERT_TRUE(std::filesystem::exists(kTrueTypeFont)) << "fonts-dejavu-core provides the test font";
    }
};

TEST_F(TrueTypeLabelTest, GlyphsAreRenderedAtTheScreensPixelSizeAndDrawnAtTheDesignSize) {
    auto* label = Label::createWithTTF("settings", kTrueTypeFont, 25);
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0.5f, 0.5f));
    const auto quads = quadsOf(label);
    // The whole text is one picture and one quad, whereas a bitmap font draws a quad for each
    // glyph.
    ASSERT_EQ(quads.size(), 1u);
    const DrawCall& q = quads[0];
    // Rendered at 25 x 4 = 100 pixels: a line of DejaVu Sans is about 1.16 em high.
    EXPECT_GE(q.texRect.size.height, 100.f);
    EXPECT_LE(q.texRect.size.height, 130.f);
    // 4 texture pixels for each design unit, so at this scale a text pixel falls on one screen
    // pixel.
    EXPECT_EQ(q.local.size.width * 4.f, q.texRect.size.width);
    EXPECT_EQ(q.local.size.height * 4.f, q.texRect.size.height);
    EXPECT_EQ(label->getContentSize(), q.local.size);
    EXPECT_TRUE(logs().empty());
}

TEST_F(TrueTypeLabelTest, NoWrapWithoutAWidthAndWrapWithinOne) {
    const std::string text = "Take your lightsaber and go, it is a long way home";
    auto* line = Label::createWithTTF(text, kTrueTypeFont, 12);
    auto* one = Label::createWithTTF("T", kTrueTypeFont, 12);
    // As high as a single letter, so the long text stayed on one line.
    EXPECT_EQ(line->getContentSize().height, one->getContentSize().height);
    EXPECT_GT(line->getContentSize().width, 200.f);

    auto* wrapped = Label::createWithTTF(text, kTrueTypeFont, 12, {100, 0}, TextHAlignment::Center);
    // Exactly the width asked for, not that of the longest line, which leaves room to centre the
    // lines in.
    EXPECT_EQ(wrapped->getContentSize().width, 100.f);
    // The text was found to be wider than 200, so it cannot fit into two lines of 100.
    EXPECT_GE(wrapped->getContentSize().height, 3 * one->getContentSize().height);
}

TEST_F(TrueTypeLabelTest, TextColourTintsTheGlyphs) {
    // One pixel per unit, so the 200 x 100 frame is also the size of the scene and (100, 50) its
    // middle.
    Director::getInstance()->setContentScaleFactor(1.f);
    auto* label = Label::createWithTTF("settings", kTrueTypeFont, 40);
    label->setTextColor({255, 216, 0, 255});
    label->setPosition(100, 50);
    auto* scene = Scene::create();
    scene->addChild(label);
    auto renderer = SdlRenderer::createOffscreen(200, 100);
    renderScene(*renderer, *scene);
    const std::vector<uint8_t> px = renderer->readPixels();
    int lit = 0;
    Color4B brightest{0, 0, 0, 255};
    // Four bytes per pixel in the order red, green, blue, alpha.
    for (std::size_t i = 0; i < px.size(); i += 4) {
        if (px[i] == 0 && px[i + 1] == 0 && px[i + 2] == 0) continue;
        ++lit;
        // Each channel is multiplied by the tint, so any blue here would mean a glyph pixel was
        // drawn without it.
        EXPECT_EQ(px[i + 2], 0) << "blue where the tint has none";
        // Pixels at the glyph edges are mixed with the black background; only the brightest one
        // shows the tint at full strength.
        if (px[i] > brightest.r) brightest = {px[i], px[i + 1], px[i + 2], 255};
    }
    // Guards the loop: with nothing drawn, its checks would never have run.
    EXPECT_GT(lit, 500);
    EXPECT_TRUE(near(brightest, {255, 216, 0, 255}));
}

TEST_F(TrueTypeLabelTest, EmptyTextHasALineHeightAndNoWidth) {
    auto* label = Label::createWithTTF("", kTrueTypeFont, 18);
    EXPECT_EQ(label->getContentSize().width, 0.f);
    // A line is higher than the font size of 18, and an empty text keeps that height so that a
    // layout does not jump when text arrives.
    EXPECT_GT(label->getContentSize().height, 18.f);
    EXPECT_TRUE(quadsOf(label).empty());
    label->setString("Yes");
    EXPECT_GT(label->getContentSize().width, 0.f);
    // The label went from no quad to one, so an empty start does not keep it from drawing later.
    EXPECT_EQ(quadsOf(label).size(), 1u);
}

TEST_F(TrueTypeLabelTest, MissingFontIsOneLogLineAndAnEmptyLabel) {
    auto* label = Label::createWithTTF("settings", "fonts/nothere.ttf", 25);
    // Another text and another size, but the same missing file, which is reported once.
    Label::createWithTTF("sound", "fonts/nothere.ttf", 15);
    EXPECT_EQ(logs(),
              std::vector<std::string>{"log Label: no font file 'fonts/nothere.ttf' in the search paths"});
    EXPECT_EQ(label->getContentSize(), Size(0, 0));
    EXPECT_TRUE(quadsOf(label).empty());
}

// --- The text decoder the labels draw through ------------------------------------------------

/// Makes a block of `width` x `lineHeight` pixels per line and remembers what it was asked.
class FakeTextDecoder : public TextDecoder {
public:
    bool ready(std::string&) override { return true; }
    // Succeeds for any path without "broken" in it, and otherwise returns -1 with a reason, which
    // the label is expected to log.
    int openFace(const std::string& path, int pixelSize, std::string& why) override {
        // Noted before the refusal, so attempts that fail are listed too.
        opened.push_back(path + " " + std::to_string(pixelSize));
        if (path.find("broken") != std::string::npos) {
            why = "not a font";
            return -1;
        }
        // An arbitrary handle; render checks that it gets the same one back.
        return 7;
    }
    int lineHeight(int) const override { return 20; }
    // Gives the same opaque white block of 40 x 20 pixels for any text, so expected sizes do not
    // depend on a real font. At the scale of 4 used here that is 10 x 5 units.
    bool render(int face, const std::string& text, Align align, uint32_t wrapWidth, Pixels& out,
                std::string&) override {
        EXPECT_EQ(face, 7);
        rendered = text;
        lastAlign = align;
        lastWrap = wrapWidth;
        out.width = 40;
        out.height = 20;
        out.rgba.assign(40 * 20 * 4, 255);
        return true;
    }
    // One entry for each openFace call, as path and pixel size, which shows whether a face was
    // opened more than once. The three fields below hold only the latest render call.
    std::vector<std::string> opened;
    std::string rendered;
    Align lastAlign = Align::Left;
    uint32_t lastWrap = 0;
};

// Puts FakeTextDecoder in place of a real one, so tests can check exactly what a label asks for.
class DecoderLabelTest : public LabelTest {
protected:
    void SetUp() override {
        LabelTest::SetUp();
        Director::getInstance()->setContentScaleFactor(4.f);
        // The two files only have to exist, so that their names are found; the fake goes by the
        // path and does not read them.
        writeText(dir + "/fonts/face.ttf", "");
        writeText(dir + "/fonts/broken.ttf", "");
        TextDecoder::setCurrent(&decoder);
    }
    void TearDown() override {
        // Comes first, because the decoder is a member of this fixture and the global pointer must
        // not outlive it.
        TextDecoder::setCurrent(nullptr);
        LabelTest::TearDown();
    }
    FakeTextDecoder decoder;
};

TEST_F(DecoderLabelTest, TextIsRenderedAtTheScreensPixelSizeWrappedAndAlignedAndOpenedOnce) {
    auto* label = Label::createWithTTF("a\xff", "fonts/face.ttf", 10.f, {30.f, 0.f}, TextHAlignment::Right);
    Label::createWithTTF("b", "fonts/face.ttf", 10.f);
    // 10 units x 4 are 40 pixels, and the second label uses the face that the first one opened.
    EXPECT_EQ(decoder.opened, std::vector<std::string>{dir + "/fonts/face.ttf 40"});
    EXPECT_EQ(decoder.rendered, "b");
    label->setString("a\xff");
    // The width is that of the box; the height is 20 pixels / 4.
    EXPECT_EQ(label->getContentSize(), Size(30.f, 5.f));
    // A new text makes this label render once more, so the alignment and wrap width checked below
    // are its own and not those of the label "b".
    label->setString("c\xff");
    EXPECT_EQ(decoder.rendered, "c\xef\xbf\xbd"); // ill-formed bytes arrive as U+FFFD
    EXPECT_EQ(decoder.lastAlign, TextDecoder::Align::Right);
    // The wrap width reaches the decoder in pixels: 30 x 4.
    EXPECT_EQ(decoder.lastWrap, 120u);
    const auto calls = quadsOf(label);
    ASSERT_EQ(calls.size(), 1u);
    // The block is 10 units wide in a box of 30, so aligned right it starts at 20.
    EXPECT_EQ(calls[0].local, Rect(20.f, 0.f, 10.f, 5.f)); // the 40-pixel line at the box's right
    EXPECT_TRUE(logs().empty());
}

TEST_F(DecoderLabelTest, AFontTheDecoderRefusesIsOneLogLineWithItsReason) {
    auto* label = Label::createWithTTF("x", "fonts/broken.ttf", 10.f);
    Label::createWithTTF("y", "fonts/broken.ttf", 10.f);
    // The decoder's own reason ends the line, and the second label adds nothing to the log.
    EXPECT_EQ(logs(), std::vector<std::string>{"log Label: cannot open font '" + dir +
                                               "/fonts/broken.ttf': not a font"});
    EXPECT_EQ(label->getContentSize(), Size(0, 0));
}

TEST_F(DecoderLabelTest, WithoutADecoderTrueTypeTextIsOneLogLineAndEmptyLabels) {
    // Takes away the fake that SetUp installed. The face file is there, so the missing decoder is
    // the only cause of failure.
    TextDecoder::setCurrent(nullptr);
    auto* label = Label::createWithTTF("x", "fonts/face.ttf", 10.f);
    // A different size changes nothing: the message is about the decoder and appears once, not
    // once per font or size.
    Label::createWithTTF("y", "fonts/face.ttf", 12.f);
    EXPECT_EQ(logs(), std::vector<std::string>{"log Label: TrueType fonts are unavailable: no text decoder"});
    EXPECT_EQ(label->getContentSize(), Size(0, 0));
    EXPECT_TRUE(quadsOf(label).empty());
}

} // namespace
