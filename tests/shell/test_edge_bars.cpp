// The bars of a screen taller than the play area: each continues the picture's own edge row with
// its specks taken out, read in the frames after each input; the same rows on the desktop and the
// web (which hands them to the page).
#include "BarRow.h"
#include "FramePresenter.h"
#include "PlayArea.h"
#include "TestEngine.h"

#include <engine/core/GLView.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>
#include <engine/scene/DrawNode.h>
#include <engine/scene/Node.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Texture2D.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<uint8_t, 4>;

/// An RGBA row of `width` pixels of `sky`, with [from, to) spans painted on it.
struct Span {
    int from, to;
    Rgba colour;
};
std::vector<uint8_t> row(int width, Rgba sky, const std::vector<Span>& spans) {
    std::vector<uint8_t> r(std::size_t(width) * 4);
    for (int x = 0; x < width; ++x) {
        Rgba c = sky;
        for (const Span& s : spans)
            if (x >= s.from && x < s.to) c = s.colour;
        for (int k = 0; k < 4; ++k)
            r[std::size_t(x) * 4 + std::size_t(k)] = c[std::size_t(k)];
    }
    return r;
}
Rgba pixel(const std::vector<uint8_t>& r, int x) {
    return {r[std::size_t(x) * 4], r[std::size_t(x) * 4 + 1], r[std::size_t(x) * 4 + 2],
            r[std::size_t(x) * 4 + 3]};
}

constexpr Rgba kSky{2, 3, 7, 255}, kStar{250, 250, 255, 255}, kBlade{180, 220, 255, 255},
    kTeal{0, 255, 204, 255};

struct RowCase {
    const char* what;
    std::vector<Span> spans;
    std::vector<std::pair<int, Rgba>> expect;
};

TEST(BarRow, StarsAreGoneWiderShapesAndPlainColoursStayExactly) {
    const RowCase cases[] = {
        {"a one-pixel star", {{40, 41, kStar}}, {{40, kSky}, {39, kSky}, {41, kSky}}},
        {"a three-pixel star beside the edge of the row", {{0, 3, kStar}}, {{0, kSky}, {2, kSky}}},
        {"a six-pixel star", {{30, 36, kStar}}, {{30, kSky}, {33, kSky}, {35, kSky}}},
        {"a blade 20 pixels wide",
         {{50, 70, kBlade}},
         {{50, kBlade}, {60, kBlade}, {69, kBlade}, {49, kSky}, {70, kSky}}},
        {"a teal screen", {{0, 100, kTeal}}, {{0, kTeal}, {50, kTeal}, {99, kTeal}}},
        {"a dark speck on the teal screen", {{0, 100, kTeal}, {20, 22, kSky}}, {{20, kTeal}, {21, kTeal}}},
    };
    for (const RowCase& c : cases) {
        const std::vector<uint8_t> in = row(100, kSky, c.spans);
        const std::vector<uint8_t> out = barRow(in.data(), 100);
        for (const auto& [x, colour] : c.expect)
            EXPECT_EQ(pixel(out, x), colour) << c.what << ", pixel " << x;
    }
    EXPECT_TRUE(barRow(nullptr, 0).empty());
    const std::vector<uint8_t> one = row(1, kStar, {});
    EXPECT_EQ(pixel(barRow(one.data(), 1), 0), kStar) << "a row of one pixel is itself";
}

TEST(BarRow, MeanColourIsEachChannelsRoundedMean) {
    const std::vector<uint8_t> r = row(4, {10, 0, 255, 255}, {{0, 1, {13, 1, 0, 255}}});
    EXPECT_EQ(meanColour(r), (11u << 16) | (0u << 8) | 191u);
    EXPECT_EQ(meanColour({}), 0u);
}

TEST(BarRow, EdgesAreReadOnlyInTheFramesAfterAnInput) {
    std::vector<uint64_t> read;
    for (uint64_t f = 0; f < 400; ++f)
        if (edgesReadAt(f)) read.push_back(f);
    EXPECT_EQ(read, (std::vector<uint64_t>{1, 8, 16, 30, 45, 70, 120}));
}

/// The desktop window's frame on a phone screen 90 x 200: the 90 x 160 play area 20 pixels down.
class EdgeBarsTest : public testsupport::EngineTest {
protected:
    static constexpr int kScreenW = 90, kScreenH = 200;
    const PixelRect area = playArea(kScreenW, kScreenH);
    engine::DrawNode* picture = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        setUpAppCanvas(area.w, area.h);
        auto* scene = engine::Scene::create();
        picture = engine::DrawNode::create();
        scene->addChild(picture);
        engine::Director::getInstance()->runWithScene(scene);
    }

    /// The canvas in one colour, a star of one pixel and a blade 20 pixels wide at both edges
    /// (the canvas is 270 design units across the frame's 90 pixels: 3 units a pixel).
    void paint(engine::Color4F colour) {
        const float x = engine::Director::getInstance()->getVisibleOrigin().x;
        picture->clear();
        picture->drawSolidRect({-500, -500}, {1000, 1000}, colour);
        for (const float y : {0.f, 477.f}) {
            picture->drawSolidRect({x + 30, y}, {x + 33, y + 3}, {1, 1, 1, 1});
            picture->drawSolidRect({x + 150, y}, {x + 210, y + 3}, {0, 0, 1, 1});
        }
    }

    /// The canvas into the area, `top` pixels down the target.
    engine::AffineTransform toArea(int top) const {
        engine::AffineTransform t = canvasToFrame(engine::Director::getInstance()->getOpenGLView(), area.h);
        t.ty += float(top);
        return t;
    }
};

TEST_F(EdgeBarsTest, BarsContinueTheEdgeRowsFromTheFrameAfterEachInput) {
    ASSERT_EQ(area, (PixelRect{0, 20, 90, 160}));
    auto screen = engine::SdlRenderer::createOffscreen(kScreenW, kScreenH);
    ASSERT_TRUE(screen);
    FramePresenter presenter(*screen, toArea(area.y), false);
    presenter.setBars(area, kScreenW, kScreenH);
    paint({1, 0, 0, 1});
    uint64_t inputs = 0;
    const auto present = [&] { presenter.present({0, false, 0, inputs}, true, 0, {}); };
    const auto bars = [&](int x) {
        return std::pair{screen->readPixel(x, 5), screen->readPixel(x, kScreenH - 5)};
    };
    const engine::Color4B black{0, 0, 0, 255}, red{255, 0, 0, 255}, green{0, 255, 0, 255},
        blue{0, 0, 255, 255};

    present(); // the launch's first frame: nothing read yet
    EXPECT_EQ(bars(45), std::pair(black, black));
    EXPECT_EQ(screen->readPixel(45, area.y + 80), red) << "the scene in its area";
    present();
    EXPECT_EQ(bars(45), std::pair(red, red));
    EXPECT_EQ(bars(10), std::pair(red, red)) << "the star on the edge is no line down the bar";
    EXPECT_EQ(bars(55), std::pair(blue, blue)) << "the blade goes on into the bars";
    EXPECT_EQ(screen->readPixel(10, area.y), (engine::Color4B{255, 255, 255, 255})) << "the star is drawn";

    // The screen changes with a tap: the bars follow from the next frame read, not before.
    paint({0, 1, 0, 1});
    ++inputs;
    present();
    EXPECT_EQ(bars(45), std::pair(red, red)) << "the tap's own frame keeps the bars it had";
    EXPECT_EQ(screen->readPixel(45, area.y + 80), green);
    present();
    EXPECT_EQ(bars(45), std::pair(green, green));
    EXPECT_EQ(bars(55), std::pair(blue, blue));

    // Between the frames read the bars stay as read.
    paint({0, 0, 1, 1});
    for (int i = 0; i < 6; ++i) // the 2nd to the 7th after the tap
        present();
    EXPECT_EQ(bars(45), std::pair(green, green));
    present(); // the 8th after the tap
    EXPECT_EQ(bars(45), std::pair(blue, blue));
}

TEST_F(EdgeBarsTest, AWindowThatSkipsUnchangedFramesReadsThePictureItSettlesOn) {
    auto screen = engine::SdlRenderer::createOffscreen(kScreenW, kScreenH);
    ASSERT_TRUE(screen);
    FramePresenter presenter(*screen, toArea(area.y)); // as the desktop window draws
    presenter.setBars(area, kScreenW, kScreenH);
    paint({1, 0, 0, 1});
    const auto present = [&] { return presenter.present({0, false, 0, 0}, false, 0, {}); };
    std::vector<int> drawn;
    for (int f = 0; f < 40; ++f) {
        // The picture changes by itself in the 3rd frame (a screen's fade ending), read in none
        // of the frames after the launch.
        if (f == 3) paint({0, 1, 0, 1});
        if (present()) drawn.push_back(f);
    }
    EXPECT_EQ(drawn, (std::vector<int>{0, 1, 3, 4})) << "the settled picture drawn once more, then no more";
    EXPECT_EQ(screen->readPixel(45, 5), (engine::Color4B{0, 255, 0, 255}));
    EXPECT_EQ(screen->readPixel(45, kScreenH - 5), (engine::Color4B{0, 255, 0, 255}));
}

TEST_F(EdgeBarsTest, AHostShowingItsOwnBarsIsToldWhichFramesToRead) {
    auto screen = engine::SdlRenderer::createOffscreen(area.w, area.h);
    ASSERT_TRUE(screen);
    FramePresenter presenter(*screen, toArea(0), false);
    std::vector<int> due;
    for (int f = 0; f < 20; ++f) {
        // A new colour before each frame it reads, which reads only what has changed.
        paint(f < 5    ? engine::Color4F{0, 0, 1, 1}
              : f < 10 ? engine::Color4F{0, 1, 0, 1}
                       : engine::Color4F{1, 0, 0, 1});
        presenter.watchEdges(f < 12); // bars gone (a resize) from the 12th frame
        presenter.present({0, false, 0, f < 10 ? 0u : 1u}, true, 0, {});
        if (presenter.edgesDue()) due.push_back(f);
    }
    EXPECT_EQ(due, (std::vector<int>{1, 8, 11}));

    const FramePresenter::Edges edges = FramePresenter::readEdges(*screen);
    ASSERT_EQ(edges.topRow.size(), std::size_t(area.w) * 4);
    EXPECT_EQ(pixel(edges.topRow, 10), (Rgba{255, 0, 0, 255})) << "the star taken out";
    EXPECT_EQ(pixel(edges.bottomRow, 55), (Rgba{0, 0, 255, 255}));
    // The means are of the rows as drawn: 69 red pixels, the white star and 20 blue ones.
    EXPECT_EQ(edges.top, 0xC6033Cu);
    EXPECT_EQ(edges.bottom, 0xC6033Cu);
}

/// A picture file of one colour, written through a renderer of its own.
void writePicture(const std::string& path, engine::Color4B colour) {
    auto maker = engine::SdlRenderer::createOffscreen(4, 4);
    ASSERT_TRUE(maker);
    maker->beginFrame(colour);
    maker->endFrame();
    ASSERT_TRUE(maker->saveScreenshot(path));
}

/// What happens to the picture in a frame, with the inputs had so far.
struct EdgeChangeCase {
    const char* what;
    std::function<void(class EdgeReadsTest&, int frame)> beforeFrame;
    int inputAt; // the frame of the one input, or -1
    std::vector<int> due;
};

class EdgeReadsTest : public EdgeBarsTest {
public:
    engine::DrawNode* block = nullptr; // 10 pixels square, in the middle until moved
    engine::Sprite* sprite = nullptr;  // from a file, over the top row
    std::string dir, file;
    float x0 = 0;
    engine::SdlRenderer* screen = nullptr; // the case's
    using EdgeBarsTest::paint;

    void SetUp() override {
        EdgeBarsTest::SetUp();
        paint({1, 0, 0, 1});
        x0 = engine::Director::getInstance()->getVisibleOrigin().x;
        block = engine::DrawNode::create();
        block->drawSolidRect({0, 0}, {30, 30}, {1, 1, 0, 1});
        block->setPosition({x0 + 120, 225});
        picture->getParent()->addChild(block);
        dir = testsupport::makeTempDir("edges");
        file = dir + "/edge.png";
        writePicture(file, {0, 0, 255, 255});
        sprite = engine::Sprite::create(file);
        ASSERT_TRUE(sprite);
        sprite->setScale(6);
        sprite->setPosition({x0 + 60, 480});
        picture->getParent()->addChild(sprite);
    }
    void TearDown() override {
        EdgeBarsTest::TearDown();
        std::filesystem::remove_all(dir);
    }
};

const EdgeChangeCase kEdgeChanges[] = {
    {"a still picture", [](EdgeReadsTest&, int) {}, -1, {1}},
    {"a block moved onto the top row",
     [](EdgeReadsTest& t, int f) {
         if (f == 20) t.block->setPosition({t.x0 + 120, 460});
     },
     -1,
     {1, 30}},
    {"a block moved to a pixel below the top row, within its filtering",
     [](EdgeReadsTest& t, int f) {
         if (f == 20) t.block->setPosition({t.x0 + 120, 480 - 30 - 4});
     },
     -1,
     {1, 30}},
    {"a block moved onto the bottom row",
     [](EdgeReadsTest& t, int f) {
         if (f == 20) t.block->setPosition({t.x0 + 120, -10});
     },
     -1,
     {1, 30}},
    {"the edges' colour changed",
     [](EdgeReadsTest& t, int f) {
         if (f == 50) t.paint({0, 1, 0, 1});
     },
     -1,
     {1, 70}},
    {"the picture of a sprite over the edge replaced by its file's new pixels",
     [](EdgeReadsTest& t, int f) {
         if (f == 20) {
             writePicture(t.file, {0, 255, 0, 255});
             engine::TextureCache::getInstance()->reloadImage(t.file);
         } else if (f == 21) {
             EXPECT_EQ(t.screen->readPixel(20, 0), (engine::Color4B{0, 255, 0, 255})) << "drawn from then on";
         }
     },
     -1,
     {1, 30}},
    {"a block in the middle moving every frame",
     [](EdgeReadsTest& t, int f) {
         t.block->setPosition({t.x0 + 60 + float(f % 30) * 3, 225 + float(f % 7) * 3});
     },
     -1,
     {1}},
    {"a change over the edge after the frames read, then an input",
     [](EdgeReadsTest& t, int f) {
         if (f == 200) t.paint({0, 1, 0, 1});
     },
     250,
     {1, 251}},
    {"an input over a still picture", [](EdgeReadsTest&, int) {}, 250, {1}},
};

TEST_F(EdgeReadsTest, AHostShowingItsOwnBarsReadsOnlyEdgesThatMayHaveChanged) {
    for (const EdgeChangeCase& c : kEdgeChanges) {
        auto target = engine::SdlRenderer::createOffscreen(area.w, area.h);
        ASSERT_TRUE(target);
        screen = target.get();
        FramePresenter presenter(*target, toArea(0), false); // as the web draws
        presenter.watchEdges(true);
        paint({1, 0, 0, 1});
        block->setPosition({x0 + 120, 225});
        writePicture(file, {0, 0, 255, 255});
        engine::TextureCache::getInstance()->reloadImage(file);
        std::vector<int> due;
        for (int f = 0; f < 300; ++f) {
            c.beforeFrame(*this, f);
            presenter.present({0, false, 0, c.inputAt >= 0 && f >= c.inputAt ? 1u : 0u}, true, 0, {});
            if (presenter.edgesDue()) due.push_back(f);
        }
        EXPECT_EQ(due, c.due) << c.what;
    }
}

TEST_F(EdgeBarsTest, AScreenThatIsItsPlayAreaHasNoBars) {
    auto screen = engine::SdlRenderer::createOffscreen(area.w, area.h);
    ASSERT_TRUE(screen);
    FramePresenter presenter(*screen, toArea(0), false);
    presenter.setBars({0, 0, area.w, area.h}, area.w, area.h);
    paint({1, 0, 0, 1});
    for (int f = 0; f < 3; ++f) {
        presenter.present({0, false, 0, 0}, true, 0, {});
        EXPECT_FALSE(presenter.edgesDue());
    }
    EXPECT_EQ(screen->readPixel(10, 0), (engine::Color4B{255, 255, 255, 255}))
        << "the picture's own edge, whole";
}

} // namespace
