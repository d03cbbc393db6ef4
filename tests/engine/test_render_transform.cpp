// Drawing through the SDL renderer: where transforms put pixels, drawing order, opacity and tint,
// the canvas mapping of the view, screenshots and texture lifetimes.

#include "RenderTestKit.h"
#include "TestEngine.h"

#include <engine/core/GLView.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/DrawNode.h>
#include <engine/scene/Node.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/SpriteFrame.h>
#include <engine/scene/Texture2D.h>

#include <SDL.h>

#include <filesystem>

using namespace engine;
using namespace rendertest;

namespace {

/// An 8 x 2 picture: its top row is red on the left half and green on the right, its bottom row
/// blue on the left and white on the right, so every flip and turn shows.
Texture2D* quadrantTexture() {
    // At scale 4 each of the four colour fields becomes a block of 16 x 4 pixels, so a probe in
    // the middle rows of a block stays 2 pixels clear of its neighbours.
    Picture p(8, 2);
    p.fill(0, 0, 4, 1, kRed);
    p.fill(4, 0, 4, 1, kGreen);
    p.fill(0, 1, 4, 1, kBlue);
    p.fill(4, 1, 4, 1, kWhite);
    return Texture2D::createWithPixels(p.width, p.height, p.rgba);
}

// The frame covers the whole texture, so the sprite takes the texture's content size: its pixels
// divided by the director's content scale factor. At factor 1 the 8 x 2 picture gives a sprite of
// 8 x 2 units, at factor 4 a texture of 4 x 1920 pixels gives 1 x 480.
Sprite* spriteOf(Texture2D* texture) {
    return Sprite::createWithSpriteFrame(SpriteFrame::createWithTexture(texture));
}

// The corners are in the node's own coordinates with y up, and the node stays at the origin. Added
// straight to the scene, they are therefore canvas coordinates: solid(20, 20, 40, 30, ...) fills
// the pixel rows 70 to 80 of a frame 100 high.
DrawNode* solid(float x0, float y0, float x1, float y1, Color4F color) {
    auto* node = DrawNode::create();
    node->drawSolidRect({x0, y0}, {x1, y1}, color);
    return node;
}

// Float twins of the byte colours used in the probes: drawSolidRect takes a Color4F, while the
// pixels read back are compared with a Color4B.
constexpr Color4F kRedF{1, 0, 0, 1};
constexpr Color4F kGreenF{0, 1, 0, 1};
constexpr Color4F kBlueF{0, 0, 1, 1};
constexpr Color4F kWhiteF{1, 1, 1, 1};

/// Pixel (x, y) with y counted down from the top, as in the frame.
struct Probe {
    int x, y;
    Color4B expected;
};

// Draws a scene into an offscreen surface of 100 x 100 pixels at one pixel per unit. Canvas x is
// then pixel x, and canvas y is counted from the other end: a point at height y lies at pixel row
// 100 - y.
class RenderTransformTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Has to come before a test makes its textures, because their content size is worked out
        // from this factor. With another factor left in place, the sizes in the tests below would
        // no longer equal pixels.
        Director::getInstance()->setContentScaleFactor(1.f);
        // A bare pointer that holds no reference. A test that drains the autorelease pool or runs
        // frames of the director has to retain the scene first if it wants to use it afterwards.
        scene = Scene::create();
        renderer = SdlRenderer::createOffscreen(100, 100);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the
        // renderer without a null check of their own.
        ASSERT_NE(renderer, nullptr);
    }
    void TearDown() override {
        // A renderer that goes away clears the handles on the textures it uploaded and, if it was
        // the current one, the director's pointer to it. It is therefore destroyed while the
        // engine of the base fixture still stands.
        renderer.reset();
        EngineTest::TearDown();
    }

    // Renders the scene afresh on each call, so a test may change a node and probe again. The
    // probes use EXPECT, which lets one run report every wrong pixel with its position instead of
    // stopping at the first.
    void expectPixels(const std::vector<Probe>& probes) {
        renderScene(*renderer, *scene);
        // Pictures are written only when the variable names a folder. The file is called after the
        // running test, so a test that calls this twice leaves the picture of its last call.
        if (const char* dir = std::getenv("RENDER_TEST_SHOTS"))
            renderer->saveScreenshot(std::string(dir) + "/" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                     ".png");
        for (const Probe& p : probes)
            EXPECT_TRUE(near(renderer->readPixel(p.x, p.y), p.expected))
                << "at pixel (" << p.x << ", " << p.y << ")";
    }

    Scene* scene = nullptr;
    std::unique_ptr<SdlRenderer> renderer;
};

// No anchor is set, so this also pins the default anchor at the middle of the content. The last
// four probes lie 2 pixels outside each edge and catch a picture that is shifted or too large.
TEST_F(RenderTransformTest, UprightSpriteLandsAroundItsAnchorWithYUp) {
    // Content 32 x 8 centred at (50, 50): canvas x 34..66, y 46..54, so pixel rows 46..54.
    auto* s = spriteOf(quadrantTexture());
    s->setScale(4.f);
    s->setPosition(50, 50);
    scene->addChild(s);
    expectPixels({{40, 48, kRed},
                  {60, 48, kGreen},
                  {40, 52, kBlue},
                  {60, 52, kWhite},
                  {32, 50, kBlack},
                  {68, 50, kBlack},
                  {50, 44, kBlack},
                  {50, 56, kBlack}});
}

TEST_F(RenderTransformTest, MinusNinetyWithLeftMiddleAnchorRunsUpwardFromTheAnchor) {
    // The bitmap-font label's set-up: anchor (0, 0.5), rotation -90. The picture's left end sits
    // at the anchor and its length runs up the screen; its top row faces left.
    auto* s = spriteOf(quadrantTexture());
    // On content of 8 x 2 this anchor is the local point (0, 1). The right end (8, 1) is (8, 0)
    // away from it, (32, 0) after the scale and (0, 32) after the turn, which puts it at canvas
    // (50, 62).
    s->setAnchorPoint({0.f, 0.5f});
    s->setRotation(-90.f);
    s->setScale(4.f);
    s->setPosition(50, 30);
    scene->addChild(s);
    // Canvas: x 46..54 (top row at 46..50), y 30..62 (left half at 30..46). Pixel y = 100 - y.
    expectPixels({{48, 62, kRed},
                  {52, 62, kBlue},
                  {48, 46, kGreen},
                  {52, 46, kWhite},
                  {50, 72, kBlack},
                  {50, 36, kBlack},
                  {44, 55, kBlack},
                  {56, 55, kBlack}});
    // The box is in the parent's coordinates with y up, so its origin is the lower left corner of
    // the turned picture, not the first pixel row it covers.
    EXPECT_TRUE(near(s->getBoundingBox().origin, {46.f, 30.f}));
}

// The anchor is the centre, so the picture keeps its place and only its contents turn. The lower
// right corner, (4, -1) from the anchor, goes to (-16, 4), the upper left: white shows where red
// was.
TEST_F(RenderTransformTest, NegativeScaleOnBothAxesTurnsThePictureHalfARound) {
    auto* s = spriteOf(quadrantTexture());
    s->setScale(-4.f);
    s->setPosition(50, 50);
    scene->addChild(s);
    expectPixels({{40, 48, kWhite}, {60, 48, kBlue}, {40, 52, kGreen}, {60, 52, kRed}});
}

TEST_F(RenderTransformTest, NegativeScaleOnOneAxisMirrorsIt) {
    auto* s = spriteOf(quadrantTexture());
    // Only the left and right halves change places; the rows stay. One negative axis gives a
    // mirror image, which no rotation can produce, so this case fails if a renderer treats
    // negative scales as a turn.
    s->setScale(-4.f, 4.f);
    s->setPosition(50, 50);
    scene->addChild(s);
    expectPixels({{40, 48, kGreen}, {60, 48, kRed}, {40, 52, kWhite}, {60, 52, kBlue}});
}

TEST_F(RenderTransformTest, NestedParentsComposeTranslationRotationAndScale) {
    // Parent at (50, 50), turned 90 degrees clockwise, scale 2; the child's rectangle 10 x 5 at
    // (10, 0) in the parent. Clockwise turns +x to -y: the rectangle covers x 50..60, y 10..30.
    auto* parent = Node::create();
    parent->setPosition(50, 50);
    parent->setRotation(90.f);
    parent->setScale(2.f);
    // A point is moved by the child first, then scaled, turned and moved by the parent. The corner
    // (10, 5) becomes (20, 5) in the parent, (40, 10) after the scale, (10, -40) after the
    // clockwise turn and (60, 10) on the canvas, which is pixel (60, 90).
    auto* child = solid(0, 0, 10, 5, kGreenF);
    child->setPosition(10, 0);
    parent->addChild(child);
    scene->addChild(parent);
    expectPixels({{55, 80, kGreen},
                  {51, 71, kGreen},
                  {59, 89, kGreen},
                  {45, 80, kBlack},
                  {55, 65, kBlack},
                  {55, 95, kBlack},
                  {65, 80, kBlack}});

    // The pixels of a one-coloured rectangle cannot tell which corner went where. The recorder
    // keeps the corners handed to the renderer, so a mirrored or differently turned quad with the
    // same outline shows up here.
    RecordingRenderer recorder(100, 100);
    renderScene(recorder, *scene);
    // Stops the test before calls[0] is read from an empty list, and checks that the parent, which
    // has nothing of its own to draw, adds no call.
    ASSERT_EQ(recorder.calls.size(), 1u);
    const DrawCall& c = recorder.calls[0];
    EXPECT_TRUE(c.solid);
    // Local (0,0), (10,0), (10,5), (0,5) in pixels (y down).
    EXPECT_TRUE(near(c.corners[0], {50.f, 70.f}));
    EXPECT_TRUE(near(c.corners[1], {50.f, 90.f}));
    EXPECT_TRUE(near(c.corners[2], {60.f, 90.f}));
    EXPECT_TRUE(near(c.corners[3], {60.f, 70.f}));
}

TEST_F(RenderTransformTest, SolidRectangleHasItsColourAtItsCentre) {
    // A half becomes 127.5 of 255, expected as 128. The centre (30, 25) is pixel (30, 75); the
    // other two probes lie just below the rectangle and to its right.
    scene->addChild(solid(20, 20, 40, 30, {0.f, 0.5f, 1.f, 1.f}));
    expectPixels({{30, 75, {0, 128, 255, 255}}, {30, 85, kBlack}, {45, 75, kBlack}});
}

TEST_F(RenderTransformTest, TranslucentBlackBackdropDarkensWhatLiesBelow) {
    // The settings backdrop: black at 0.9 alpha over white leaves a tenth of the white.
    scene->addChild(solid(0, 0, 100, 100, kWhiteF));
    // An alpha of 0.9 is about 230 in a byte, which lets 255 - 230 = 25 of the white through in
    // each channel. The frame itself stays opaque.
    scene->addChild(solid(0, 0, 100, 100, {0.f, 0.f, 0.f, 0.9f}));
    expectPixels({{50, 50, {25, 25, 25, 255}}});
}

// The three z orders belong to the red, the green and the blue square, in the order in which they
// are added.
struct OrderCase {
    const char* name;
    int zFirst, zSecond, zThird;
    Color4B expected; // the pixel where all three overlap
};

// gtest calls this to print the parameter of a failing case; without it the struct would be shown
// as raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one of the fixture.
class RenderOrderTest : public RenderTransformTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(RenderOrderTest, HigherZThenLaterArrivalWinsThePixel) {
    const OrderCase& c = GetParam();
    scene->addChild(solid(10, 10, 60, 60, kRedF), c.zFirst);
    scene->addChild(solid(20, 20, 70, 70, kGreenF), c.zSecond);
    scene->addChild(solid(30, 30, 80, 80, kBlueF), c.zThird);
    // The squares span 10..60, 20..70 and 30..80, so they share 30..60 in both directions. Its
    // middle (45, 45) is pixel (45, 55), where one probe tells which square was drawn last.
    expectPixels({{45, 55, c.expected}});
}

// The labels become part of the test names, so they must be unique and hold nothing but letters,
// digits and underscores. In the last case red and green share z 2 above blue at 1, and green wins
// because it arrived after red.
INSTANTIATE_TEST_SUITE_P(Orders, RenderOrderTest,
                         ::testing::Values(OrderCase{"ArrivalAmongEquals", 0, 0, 0, kBlue},
                                           OrderCase{"HigherFirstChild", 5, 0, 0, kRed},
                                           OrderCase{"LowerLastChild", 0, 0, -1, kGreen},
                                           OrderCase{"EqualHighestLaterWins", 2, 2, 1, kGreen}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(RenderTransformTest, ReorderingAChildChangesWhoWins) {
    auto* red = solid(10, 10, 60, 60, kRedF);
    scene->addChild(red);
    scene->addChild(solid(10, 10, 60, 60, kGreenF));
    expectPixels({{30, 70, kGreen}});
    // Both squares cover the same area, so only the order decides the pixel. The second rendering
    // has to pick up the new z although no child was added or removed in between.
    red->setLocalZOrder(1);
    expectPixels({{30, 70, kRed}});
}

// The parent is drawn after its children with negative z and before those from 0 up. At canvas
// (15, 15) red covers the green child, at (5, 5) green sticks out beyond the parent, and at (40,
// 40) blue lies over red.
TEST_F(RenderTransformTest, NegativeZChildrenDrawBeneathTheirParent) {
    auto* parent = solid(10, 10, 60, 60, kRedF);
    parent->addChild(solid(0, 0, 30, 30, kGreenF), -1);
    parent->addChild(solid(20, 20, 70, 70, kBlueF), 0);
    scene->addChild(parent);
    expectPixels({{15, 85, kRed}, {5, 95, kGreen}, {40, 60, kBlue}});
}

struct OpacityCase {
    const char* name;
    bool cascade;
    uint8_t parentOpacity, childOpacity;
    // White over black shows the displayed opacity directly as a grey value: 128 from the parent
    // and 150 from the child give 128 * 150 / 255, about 75.
    uint8_t expectedGrey; // white child over black
};

void PrintTo(const OpacityCase& c, std::ostream* os) {
    *os << c.name;
}

class RenderOpacityTest : public RenderTransformTest, public ::testing::WithParamInterface<OpacityCase> {};

TEST_P(RenderOpacityTest, DisplayedOpacityFadesTheChild) {
    const OpacityCase& c = GetParam();
    auto* parent = Node::create();
    parent->setCascadeOpacityEnabled(c.cascade);
    parent->setOpacity(c.parentOpacity);
    Picture white(2, 2, kWhite);
    auto* child = spriteOf(Texture2D::createWithPixels(2, 2, white.rgba));
    child->setOpacity(c.childOpacity);
    // The 2 x 2 picture becomes 40 x 40 pixels around the probe. Its texels are all white, so it
    // does not matter that the probe falls where four of them meet.
    child->setScale(20.f);
    child->setPosition(50, 50);
    parent->addChild(child);
    scene->addChild(parent);
    const uint8_t g = c.expectedGrey;
    expectPixels({{50, 50, {g, g, g, 255}}});
}

INSTANTIATE_TEST_SUITE_P(Cascades, RenderOpacityTest,
                         ::testing::Values(OpacityCase{"CascadingParentAtHalf", true, 128, 255, 128},
                                           OpacityCase{"ParentWithoutCascade", false, 128, 255, 255},
                                           OpacityCase{"BothMultiply", true, 128, 150, 75},
                                           OpacityCase{"ChildAlone", false, 255, 150, 150},
                                           OpacityCase{"FadedOut", true, 0, 255, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(RenderTransformTest, CascadeReachesGrandchildrenThroughCascadingParents) {
    auto* top = Node::create();
    top->setCascadeOpacityEnabled(true);
    top->setOpacity(128);
    auto* middle = Node::create();
    // The middle node keeps its own full opacity and only hands the 128 on. Cascading is switched
    // on per node, so it is needed here as well as on the top node for the rectangle to fade.
    middle->setCascadeOpacityEnabled(true);
    top->addChild(middle);
    middle->addChild(solid(0, 0, 100, 100, kWhiteF));
    scene->addChild(top);
    expectPixels({{50, 50, {128, 128, 128, 255}}});
}

TEST_F(RenderTransformTest, TintMultipliesTheTexture) {
    auto* s = spriteOf(quadrantTexture());
    s->setScale(4.f);
    s->setPosition(50, 50);
    // Each channel is multiplied by tint / 255. Red keeps its 255, green falls to 0, blue becomes
    // 54, and white turns into the tint itself.
    s->setColor({255, 0, 54});
    scene->addChild(s);
    expectPixels({{40, 48, kRed}, {60, 48, kBlack}, {40, 52, {0, 0, 54, 255}}, {60, 52, {255, 0, 54, 255}}});
}

TEST_F(RenderTransformTest, TextureAlphaBlendsOverWhatIsBelow) {
    Picture half(2, 2, {255, 255, 255, 128});
    auto* s = spriteOf(Texture2D::createWithPixels(2, 2, half.rgba));
    s->setScale(20.f);
    s->setPosition(50, 50);
    scene->addChild(solid(0, 0, 100, 100, kBlueF));
    scene->addChild(s);
    // Red and green get 128 from the white and nothing from the blue below. The blue channel gets
    // 128 from the white and 127 from the backdrop, which adds up to 255.
    expectPixels({{50, 50, {128, 128, 255, 255}}});
}

TEST_F(RenderTransformTest, InvisibleNodesAndTheirChildrenDrawNothing) {
    auto* parent = solid(0, 0, 50, 50, kRedF);
    // The child lies wholly outside its parent's rectangle, so the probe at (75, 25) can only be
    // lit by the child and shows that it is hidden along with the parent.
    parent->addChild(solid(50, 50, 100, 100, kGreenF));
    parent->setVisible(false);
    scene->addChild(parent);
    expectPixels({{25, 75, kBlack}, {75, 25, kBlack}});
}

TEST_F(RenderTransformTest, EmptySpriteDrawsNothing) {
    auto* s = Sprite::create();
    EXPECT_EQ(s->getContentSize(), Size(0, 0));
    EXPECT_FALSE(s->isPlaceholder());
    s->setPosition(50, 50);
    s->setScale(10.f);
    scene->addChild(s);
    // Recorded calls are stricter than pixels: a call with an empty or unseen quad would leave the
    // frame black and still fail here.
    RecordingRenderer recorder(100, 100);
    renderScene(recorder, *scene);
    EXPECT_TRUE(recorder.calls.empty());
}

// --- The view's canvas -------------------------------------------------------------------------

class RenderCanvasTest : public testsupport::EngineTest {
protected:
    // The screen is set before the design size, which is fitted to it: 1920 pixels for 480 units
    // are 4 pixels per unit, and 1080 / 4 leaves 270 units of width. With the same factor for
    // content, one texture pixel covers one screen pixel.
    void SetUp() override {
        EngineTest::SetUp();
        setScreen(1080, 1920);
        Director::getInstance()->getOpenGLView()->setDesignResolutionSize(320, 480,
                                                                          ResolutionPolicy::FixedHeight);
        Director::getInstance()->setContentScaleFactor(4.f);
    }
};

TEST_F(RenderCanvasTest, CanvasMapsOntoTheFrameAtFourPixelsPerUnitWithYDown) {
    RecordingRenderer recorder(1080, 1920);
    // The mapping works out as pixel x = 4x and pixel y = 1920 - 4y. The point (135, 240)
    // therefore lands at (540, 960), the middle of the frame.
    const AffineTransform t = recorder.canvasToPixels(Director::getInstance()->getOpenGLView());
    EXPECT_TRUE(near(t.apply({0, 0}), {0, 1920}));
    EXPECT_TRUE(near(t.apply({270, 480}), {1080, 0}));
    EXPECT_TRUE(near(t.apply({135, 240}), {540, 960}));
}

TEST_F(RenderCanvasTest, ATexture1920PixelsHighSpansTheDesignHeight) {
    Picture tall(4, 1920, kWhite);
    auto* texture = Texture2D::createWithPixels(4, 1920, tall.rgba);
    EXPECT_EQ(texture->getContentSize(), Size(1, 480));
    auto* s = spriteOf(texture);
    EXPECT_EQ(s->getContentSize(), Size(1, 480));
}

TEST_F(RenderCanvasTest, FramesOfTheDirectorDrawTheRunningSceneAndScreenshotsKeepThem) {
    auto renderer = SdlRenderer::createOffscreen(1080, 1920);
    ASSERT_NE(renderer, nullptr);
    // Makes this the renderer the director draws its frames with; the checks below read what such
    // a frame left on its surface.
    renderer->makeCurrent();
    auto* scene = Scene::create();
    // A texture at content scale: 40 x 40 pixels are 10 x 10 units, 40 x 40 pixels again on screen.
    Picture pic(40, 40, kYellow);
    auto* s = spriteOf(Texture2D::createWithPixels(40, 40, pic.rgba));
    s->setAnchorPoint({0.f, 0.f});
    s->setPosition(10, 20);
    scene->addChild(s);
    // Reaches the upper right corner of the visible canvas, (270, 480), so the very last pixel of
    // the first row must be red.
    scene->addChild(solid(200, 400, 270, 480, kRedF));
    Director::getInstance()->runWithScene(scene);
    Director::getInstance()->runFrames(1);

    // Units x 10..20, y 20..30 are pixels x 40..80, y 1800..1840.
    EXPECT_TRUE(near(renderer->readPixel(41, 1839), kYellow));
    EXPECT_TRUE(near(renderer->readPixel(78, 1801), kYellow));
    EXPECT_TRUE(near(renderer->readPixel(82, 1820), kBlack));
    EXPECT_TRUE(near(renderer->readPixel(60, 1845), kBlack));
    EXPECT_TRUE(near(renderer->readPixel(1079, 0), kRed));

    const std::string shots = testsupport::makeTempDir("shots");
    const std::string path = shots + "/frame.png";
    ASSERT_TRUE(renderer->saveScreenshot(path));
    // Reads the file back from disk, so the size, the row order and the colours of the written
    // picture are checked, not just the return value.
    const Picture png = Picture::readPng(path);
    ASSERT_EQ(png.width, 1080);
    ASSERT_EQ(png.height, 1920);
    EXPECT_TRUE(near(png.at(41, 1839), kYellow));
    EXPECT_TRUE(near(png.at(1079, 0), kRed));
    EXPECT_TRUE(near(png.at(500, 1000), kBlack));
    std::filesystem::remove_all(shots);
}

TEST_F(RenderCanvasTest, ScreenshotIntoAMissingFolderFailsWithOneLogLine) {
    auto renderer = SdlRenderer::createOffscreen(8, 8);
    ASSERT_NE(renderer, nullptr);
    // Drops what creating the renderer may have logged, since the comparison below is with the
    // complete list of log lines.
    trace.clear();
    EXPECT_FALSE(renderer->saveScreenshot("/nonexistent-folder/shot.png"));
    EXPECT_EQ(trace.untimed("log"),
              std::vector<std::string>{
                  "log SdlRenderer: cannot write the screenshot '/nonexistent-folder/shot.png'"});
}

TEST_F(RenderCanvasTest, AFrameThatCannotBeReadBackWritesNoPicture) {
    auto renderer = SdlRenderer::createOffscreen(8, 8);
    ASSERT_NE(renderer, nullptr);
    // A viewport reaching past the surface: SDL refuses to read the frame back.
    const SDL_Rect outside{4, 4, 8, 8};
    // Set on the SDL renderer directly, past the wrapper. The rectangle runs from 4 to 12 on a
    // surface 8 pixels wide and high.
    ASSERT_EQ(SDL_RenderSetViewport(renderer->getSdlRenderer(), &outside), 0) << SDL_GetError();
    const std::string shots = testsupport::makeTempDir("shots");
    const std::string path = shots + "/frame.png";
    trace.clear();
    EXPECT_FALSE(renderer->saveScreenshot(path));
    EXPECT_FALSE(std::filesystem::exists(path)) << "no black picture in its place";
    const std::vector<std::string> logs = trace.untimed("log");
    ASSERT_EQ(logs.size(), 1u);
    // rfind with position 0 tests for a prefix. The text in the brackets comes from SDL and may
    // differ, so only the parts before and after it are compared.
    EXPECT_EQ(logs[0].rfind("log SdlRenderer: cannot read the frame back (", 0), 0u) << logs[0];
    EXPECT_NE(logs[0].find("): the screenshot '" + path + "' is not written"), std::string::npos) << logs[0];
    std::filesystem::remove_all(shots);
}

TEST_F(RenderCanvasTest, ARendererThatGoesAwayLeavesTheDirector) {
    {
        auto renderer = SdlRenderer::createOffscreen(8, 8);
        renderer->makeCurrent();
        EXPECT_EQ(Director::getInstance()->getRenderer(), renderer.get());
    }
    // Without this a later frame of the director would draw through a pointer to a destroyed
    // renderer.
    EXPECT_EQ(Director::getInstance()->getRenderer(), nullptr);
}

// --- Texture uploads ---------------------------------------------------------------------------

TEST_F(RenderTransformTest, TexturesOutliveOrPredeceaseTheirRendererSafely) {
    Picture pic(2, 2, kGreen);
    // The reference held here carries the texture over the pool drain further down, where an
    // autoreleased texture would otherwise go.
    RefPtr<Texture2D> kept(Texture2D::createWithPixels(2, 2, pic.rgba));
    {
        auto first = SdlRenderer::createOffscreen(10, 10);
        first->beginFrame(kBlack);
        first->drawTexturedQuad(*kept, {0, 0, 2, 2}, false, {0, 0, 10, 10}, {}, kWhite);
        first->endFrame();
        EXPECT_NE(kept->rendererHandle, nullptr);
    }
    // The first renderer is gone: its upload went with it, and another renderer uploads again.
    EXPECT_EQ(kept->rendererHandle, nullptr);
    auto second = SdlRenderer::createOffscreen(10, 10);
    second->beginFrame(kBlack);
    second->drawTexturedQuad(*kept, {0, 0, 2, 2}, false, {0, 0, 10, 10}, {}, kWhite);
    second->endFrame();
    EXPECT_TRUE(near(second->readPixel(5, 5), kGreen));

    // A texture released before its renderer takes its upload away without disturbing others.
    {
        Picture red(2, 2, kRed);
        RefPtr<Texture2D> brief(Texture2D::createWithPixels(2, 2, red.rgba));
        second->drawTexturedQuad(*brief, {0, 0, 2, 2}, false, {0, 0, 5, 5}, {}, kWhite);
        // Gives up the pool's reference, so the one held by brief is the last. The texture then
        // dies at the closing brace, while the renderer that holds its upload is still alive.
        AutoreleasePool::instance().drain();
    }
    second->beginFrame(kBlack);
    second->drawTexturedQuad(*kept, {0, 0, 2, 2}, false, {0, 0, 10, 10}, {}, kWhite);
    second->endFrame();
    // This pixel lies in the corner where the red texture was drawn, so green shows that the
    // surviving upload is still intact and drawn over it.
    EXPECT_TRUE(near(second->readPixel(2, 2), kGreen));
}

} // namespace
