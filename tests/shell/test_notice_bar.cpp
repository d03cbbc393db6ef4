// The window's notice bar: shown while the store keeps nothing, gone while every change is stored.
#include "NoticeBar.h"
#include "TestEngine.h"

#include <engine/core/GLView.h>
#include <engine/core/KeyValueStore.h>
#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/scene/Director.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Draws the notice bar alone into an offscreen frame and judges it by pixel colours, and checks
// the wording separately. One NoticeBar lives through the whole sequence of a keeping store, a
// store in memory only and a reopened file. Before each frame is judged, update() takes in the
// store's state and drawn() then renders it. The canvas must be set up first, since both the bar
// and drawn() take the Director's view.
class NoticeBarTest : public testsupport::EngineTest {
protected:
    // The canvas and the offscreen frame share this size in pixels, so the view's scale fits the
    // frame drawn.
    static constexpr int kW = 405, kH = 720;

    /// The frame as the window draws it: the scene (none here) and the bar over it.
    std::unique_ptr<engine::SdlRenderer> drawn(NoticeBar& notice) {
        auto screen = engine::SdlRenderer::createOffscreen(kW, kH);
        const engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
        const float scale = view->getScaleX();
        const engine::Vec2 o = view->getVisibleOrigin();
        // Scene y points up and frame y points down, hence the negative scale. The visible origin
        // lands on the frame's bottom left corner: x gives o.x * scale - o.x * scale = 0, and y
        // gives kH.
        const engine::AffineTransform toFrame{scale, 0.f, 0.f, -scale, -o.x * scale, float(kH) + o.y * scale};
        // Opaque black, so a pixel that still reads black was not drawn on.
        screen->beginFrame({0, 0, 0, 255});
        notice.draw(*screen, toFrame, kW);
        screen->endFrame();
        return screen;
    }
};

TEST_F(NoticeBarTest, SaysWhyAcrossTheTopWhileNothingIsKept) {
    setUpAppCanvas(kW, kH);
    NoticeBar notice(engine::Director::getInstance()->getOpenGLView());
    EXPECT_EQ(notice.update(), 0u) << "every change is stored";
    EXPECT_EQ(drawn(notice)->readPixel(kW / 2, 2), (engine::Color4B{0, 0, 0, 255}));

    engine::KeyValueStore::getInstance()->keepInMemory("cannot open /d/glowpike.lock: Read-only file system");
    const uint32_t shown = notice.update();
    EXPECT_NE(shown, 0u);
    EXPECT_EQ(notice.update(), shown) << "the same text, the same frame";
    const auto screen = drawn(notice);
    if (const char* dir = std::getenv("GLOWPIKE_NOTICE_SHOT"))
        screen->saveScreenshot(std::string(dir) + "/notice.png");
    // Sampled near the left edge, this colour is the reference for counting the band's rows below,
    // by exact match.
    const engine::Color4B band = screen->readPixel(2, 2);
    EXPECT_GT(band.r, 40);
    EXPECT_GT(band.r, band.g + 20) << "dark red, as the web host's bar";
    int white = 0, bandRows = 0;
    for (int y = 0; y < kH / 4; ++y) {
        bandRows += screen->readPixel(2, y) == band;
        for (int x = 0; x < kW; ++x)
            white += screen->readPixel(x, y).g > 200;
    }
    EXPECT_GT(white, 100) << "the text is drawn on it";
    EXPECT_GT(bandRows, 20);
    EXPECT_LT(bandRows, kH / 4) << "a band, not the whole picture";
    EXPECT_EQ(screen->readPixel(kW / 2, kH - 2), (engine::Color4B{0, 0, 0, 255}))
        << "the picture stays below";

    // The same bar object has to drop its text again, not just start without one.
    engine::KeyValueStore::getInstance()->open(dataDir + "/profile.xml"); // a run that writes again
    EXPECT_EQ(notice.update(), 0u);
    EXPECT_EQ(drawn(notice)->readPixel(2, 2), (engine::Color4B{0, 0, 0, 255}));
}

TEST(NoticeBarText, NamesWhatIsLostAndWhy) {
    EXPECT_EQ(NoticeBar::textFor(""), "");
    EXPECT_EQ(NoticeBar::textFor("cannot open /d/glowpike.lock: Read-only file system"),
              "Nothing you change will be kept: settings are kept in memory only (cannot open "
              "/d/glowpike.lock: Read-only file system).");
}

} // namespace
