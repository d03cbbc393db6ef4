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

#include <gtest/gtest.h>

#include <array>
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
    paint({1, 0, 0, 1});
    std::vector<int> due;
    for (int f = 0; f < 20; ++f) {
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
