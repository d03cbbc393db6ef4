/*
 * Checks the screen that shows the side stored in DataProfile and posts EnterGame when its button
 * is tapped. Most tests open the panel alone on a test canvas, set the stored side, call
 * activate() and then read the node tree and the trace of sounds, events and stores. The trace
 * collects the set-up too, so it is cleared just before the step under test. The last group
 * launches the whole app and answers the quiz by tapping, so that the side reaches the panel
 * through the profile.
 */
#include "PanelSupport.h"

#include "data/DataProfile.h"
#include "intro/SceneResult.h"
#include "play/SceneMain.h"

#include <engine/scene/Director.h>
#include <engine/scene/EventDispatcher.h>
#include <engine/scene/Label.h>
#include <engine/scene/Node.h>
#include <engine/scene/SpriteFrame.h>

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

namespace {

using testsupport::PanelTest;

class ResultTest : public PanelTest {
protected:
    // The canvas must be started before create(), because the panel lays itself out from the
    // visible area. A failed ASSERT returns from this helper alone, and it requires the helper to
    // return void.
    void openResult(int pixelsWide = 1080, int pixelsHigh = 1920) {
        startCanvas(pixelsWide, pixelsHigh);
        panel = SceneResult::create();
        ASSERT_NE(panel, nullptr);
        scene->addChild(panel, 3);
    }

    // Counts the posted events in the trace, so it does not depend on a listener being registered.
    int enterEvents() const { return trace.count("event EnterGame"); }

    // A plain pointer that owns nothing: once the panel has been added, the scene keeps it alive.
    SceneResult* panel = nullptr;
};

// --- Layout -----------------------------------------------------------------------------------------

struct LayoutCase {
    int pixelsWide, pixelsHigh;
    // Visible width on a canvas 480 units high: 480 * pixelsWide / pixelsHigh, so 1080x1920 gives
    // 480 * 1080 / 1920 = 270.
    float width;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the parameter in failure
// messages.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.pixelsWide << "x" << c.pixelsHigh;
}

class ResultLayoutTest : public ResultTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ResultLayoutTest, PlacesTheImagesAndTheButtonFromTheVisibleArea) {
    const LayoutCase c = GetParam();
    openResult(c.pixelsWide, c.pixelsHigh);
    // Heights are fixed numbers on the 480-high canvas; the horizontal centre is the one
    // coordinate here that follows the width.
    const float cx = c.width / 2.f;

    EXPECT_EQ(panel->title->getPosition(), engine::Vec2(cx, 403.f));
    EXPECT_EQ(panel->title->getLocalZOrder(), 1);
    EXPECT_TRUE(shows(panel->title, "test/text-youchoose"));
    EXPECT_EQ(panel->sidePicture->getPosition(), engine::Vec2(cx, 287.f));
    EXPECT_EQ(panel->sidePicture->getLocalZOrder(), 1);
    EXPECT_FLOAT_EQ(panel->sidePicture->getScaleX(), 3.f);
    EXPECT_FLOAT_EQ(panel->sidePicture->getScaleY(), 3.f);
    EXPECT_EQ(panel->sideText->getPosition(), engine::Vec2(cx, 160.f));
    EXPECT_EQ(panel->sideText->getLocalZOrder(), 2);
    EXPECT_EQ(panel->resultMenu->getPosition(), engine::Vec2(0.f, 0.f));
    EXPECT_EQ(panel->resultMenu->getLocalZOrder(), 1);
    ASSERT_EQ(panel->resultMenu->getChildren().size(), 1u);
    EXPECT_EQ(panel->resultMenu->getChildren()[0], panel->takeButton);
    EXPECT_EQ(panel->takeButton->getPosition(), engine::Vec2(cx, 70.f));
    EXPECT_FLOAT_EQ(panel->takeButton->baseScale, 1.f);
    EXPECT_TRUE(shows(panel->takeButton->image, "test/button-answer"));

    // Blank until activate.
    EXPECT_EQ(panel->sidePicture->getSpriteFrame(), nullptr);
    EXPECT_EQ(panel->sideText->getSpriteFrame(), nullptr);
    // With no sprite frame the picture has zero size, although its scale of 3 is already set for
    // the frame to come.
    EXPECT_EQ(panel->sidePicture->getContentSize(), engine::Size());

    // The background covers the visible area exactly, stretched if need be.
    EXPECT_TRUE(shows(panel->background, "resultlightback"));
    EXPECT_EQ(panel->background->getLocalZOrder(), 0);
    EXPECT_EQ(panel->background->getAnchorPoint(), engine::Vec2(0.f, 1.f));
    // Anchored by its top-left corner at the top of the canvas, so the image hangs down from y 480
    // to y 0.
    EXPECT_EQ(panel->background->getPosition(), engine::Vec2(0.f, 480.f));
    const engine::Rect box = panel->background->getBoundingBox();
    // The box comes out of a scale multiplied by an image size, so a small tolerance absorbs float
    // rounding.
    EXPECT_NEAR(box.getMinX(), 0.f, 1e-3f);
    EXPECT_NEAR(box.getMinY(), 0.f, 1e-3f);
    EXPECT_NEAR(box.getMaxX(), c.width, 1e-3f);
    EXPECT_NEAR(box.getMaxY(), 480.f, 1e-3f);
}

// The last two canvases differ in pixels but share the ratio 3:4, and both must give 360: the
// layout follows the shape, not the pixel count.
INSTANTIATE_TEST_SUITE_P(Canvases, ResultLayoutTest,
                         ::testing::Values(LayoutCase{1080, 1920, 270.f}, LayoutCase{1536, 2048, 360.f},
                                           LayoutCase{1440, 1920, 360.f}));

TEST_F(ResultTest, ButtonCaptionSitsJustBelowTheImageCentre) {
    openResult();
    engine::Node* content = panel->takeButton->content;
    ASSERT_EQ(content->getChildren().size(), 1u);
    auto* caption = dynamic_cast<engine::Label*>(content->getChildren()[0]);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getString(), "Take your lightsaber!");
    EXPECT_EQ(caption->getLocalZOrder(), 1);
    EXPECT_EQ(caption->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    EXPECT_EQ(caption->getPosition(), engine::Vec2(0.f, -2.f));
    const engine::Size image = panel->takeButton->image->getContentSize();
    // The content node stands at the middle of the image, which makes the caption's own (0, -2)
    // mean two units below that middle.
    EXPECT_EQ(content->getPosition(), engine::Vec2(image.width / 2.f, image.height / 2.f));
}

// --- The side shown -----------------------------------------------------------------------------------

struct SideCase {
    const char* name;
    int side;
    const char* picture;
    const char* text;
    engine::Color3B tint;
};

void PrintTo(const SideCase& c, std::ostream* os) {
    *os << c.name;
}

class ResultSideTest : public ResultTest, public ::testing::WithParamInterface<SideCase> {};

TEST_P(ResultSideTest, ActivateShowsTheStoredSide) {
    const SideCase c = GetParam();
    openResult();
    DataProfile::Instance()->setSide(c.side);
    // Drops whatever the set-up logged, so the checks below see the effects of activate() alone.
    trace.clear();
    panel->activate();

    // Compares the whole list, so a second or a different sound fails as well as a missing one.
    EXPECT_EQ(effects(), std::vector<std::string>{"effect opengame.wav"});
    EXPECT_TRUE(shows(panel->sidePicture, c.picture));
    EXPECT_TRUE(shows(panel->sideText, c.text));
    EXPECT_EQ(panel->background->getColor(), c.tint);
    // A frame brings its own size; the picture keeps its scale.
    if (engine::SpriteFrame* f = frame(c.picture)) {
        EXPECT_EQ(panel->sidePicture->getContentSize(), f->getOriginalSize());
    }
    if (engine::SpriteFrame* f = frame(c.text)) {
        EXPECT_EQ(panel->sideText->getContentSize(), f->getOriginalSize());
    }
    EXPECT_FLOAT_EQ(panel->sidePicture->getScale(), 3.f);
    // Only the background is tinted.
    EXPECT_EQ(panel->sidePicture->getColor(), engine::Color3B::WHITE);
    EXPECT_EQ(panel->title->getColor(), engine::Color3B::WHITE);
    EXPECT_TRUE(trace.untimed("store").empty()) << "the result changes no stored state";
}

// Side -1 expects the same look as side 1: light belongs to 0, and an unchosen side is shown as
// dark.
INSTANTIATE_TEST_SUITE_P(
    Sides, ResultSideTest,
    ::testing::Values(SideCase{"Light", 0, "test/side-light", "test/text-light", {0, 255, 204}},
                      SideCase{"Dark", 1, "test/side-dark", "test/text-dark", {255, 0, 54}},
                      SideCase{"Unchosen", -1, "test/side-dark", "test/text-dark", {255, 0, 54}}),
    [](const ::testing::TestParamInfo<SideCase>& p) { return std::string(p.param.name); });

// --- Entering the game ------------------------------------------------------------------------------------

TEST_F(ResultTest, OneTapPostsEnterGameOnceAndTheRemovedPanelTakesNoMore) {
    openResult();
    DataProfile::Instance()->setSide(1);
    panel->activate();
    // A second pointer for the listener, since the fixture's own is cleared before the panel goes
    // away.
    engine::Node* result = panel;
    panel = nullptr; // the scene is the only owner from here on
    int heard = 0;
    // The listener removes the panel while the tap is still being handled, so the button must
    // survive losing its parent in its own callback.
    engine::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        "EnterGame", [&](engine::EventCustom*) {
            ++heard;
            result->removeFromParent();
        });
    frames(1); // drains the factory's autorelease
    trace.clear();

    tap(135.f, 70.f);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(enterEvents(), 1);
    EXPECT_TRUE(scene->getChildren().empty());
    // Gives actions or callbacks left over from the first tap time to run before the same spot is
    // tapped again.
    frames(30);
    tap(135.f, 70.f);
    frames(30);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(enterEvents(), 1);
}

TEST_F(ResultTest, StaysUntilTheButtonIsTapped) {
    openResult();
    DataProfile::Instance()->setSide(0);
    panel->activate();
    trace.clear();
    // A long idle stretch shows that no timer enters the game or hides the panel.
    frames(600);
    EXPECT_EQ(enterEvents(), 0);
    EXPECT_EQ(panel->getParent(), scene);
    EXPECT_TRUE(panel->isVisible());
    // A finger that slides off the button enters nothing.
    down(135.f, 70.f);
    // The touch starts on the button at (135, 70) and is released 230 units above it, which must
    // cancel the press.
    move(135.f, 300.f);
    up();
    EXPECT_EQ(enterEvents(), 0);
    // The cancelled touch must leave the button usable, so a plain tap still enters the game
    // exactly once.
    tap(135.f, 70.f);
    EXPECT_EQ(enterEvents(), 1);
}

// --- In the app, after the quiz ------------------------------------------------------------------------

struct QuizRunCase {
    const char* name;
    // The two runs differ in the fourth entry alone, 276 against 108, which moves the sum from 6
    // to 7 and the side from light to dark.
    std::array<float, 5> answerYs; // the tapped answer of each question, by its y on the 480 canvas
    int side;
    const char* picture;
    engine::Color3B tint;
};

void PrintTo(const QuizRunCase& c, std::ostream* os) {
    *os << c.name;
}

class ResultAfterQuizTest : public ResultTest, public ::testing::WithParamInterface<QuizRunCase> {};

TEST_P(ResultAfterQuizTest, ShowsTheSideTheQuizJustStored) {
    const QuizRunCase c = GetParam();
    launchApp(); // an empty profile: the first run
    SceneMain* main = nullptr;
    // The app builds its own scene, so the main node is looked up by type among the running
    // scene's children.
    for (engine::Node* child : engine::Director::getInstance()->getRunningScene()->getChildren())
        if (auto* found = dynamic_cast<SceneMain*>(child)) main = found;
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->questionsPanel, nullptr);
    wait(0.2);
    for (std::size_t i = 0; i < c.answerYs.size(); ++i) {
        tap(135.f, c.answerYs[i]);
        // The pause after a tap lets the next question, or after the last one the result panel,
        // come up before the test goes on.
        wait(i + 1 < c.answerYs.size() ? 0.7 : 0.5);
    }
    ASSERT_NE(main->resultPanel, nullptr);
    SceneResult* result = main->resultPanel;
    EXPECT_EQ(DataProfile::Instance()->side, c.side);
    EXPECT_TRUE(shows(result->sidePicture, c.picture));
    EXPECT_EQ(result->background->getColor(), c.tint);
    // The trace is not cleared in this test, so the sound may occur once in the entire run, from
    // launch to result.
    EXPECT_EQ(trace.untimed("effect opengame.wav").size(), 1u);
}

// 6: "No", "To be in peace", "Black", "Sometimes", "Depends"; 7: "Depends" in place of "Sometimes".
INSTANTIATE_TEST_SUITE_P(
    Sums, ResultAfterQuizTest,
    ::testing::Values(
        QuizRunCase{"SixIsLight", {220.f, 220.f, 220.f, 276.f, 220.f}, 0, "test/side-light", {0, 255, 204}},
        QuizRunCase{"SevenIsDark", {220.f, 220.f, 220.f, 108.f, 220.f}, 1, "test/side-dark", {255, 0, 54}}),
    [](const ::testing::TestParamInfo<QuizRunCase>& p) { return std::string(p.param.name); });

} // namespace
