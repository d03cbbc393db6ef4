/*
 * Drives the five-question quiz panel with taps and counted frames, and checks its layout, button
 * looks, timing, scoring and final event. Most tests open the panel on a canvas, tap answers found
 * by position or by text, and then advance an exact number of frames, at 60 frames to the second.
 * An accepted tap adds the answer's value to the score and blocks further taps until the next
 * question is loaded. After the fifth answer the sum decides the side, which is stored and flushed
 * before the event is posted. The expected texts and values stand in one table, so a changed
 * question has to be changed there too.
 */
#include "PanelSupport.h"

#include "data/DataProfile.h"
#include "intro/ButtonAnswer.h"
#include "intro/DataAnswer.h"
#include "intro/DataQuestion.h"
#include "intro/SceneQuestions.h"

#include <engine/core/Ref.h>
#include <engine/scene/Director.h>
#include <engine/scene/EventDispatcher.h>
#include <engine/scene/Node.h>

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::PanelTest;

// The two image names are used both to build single buttons and to check which look a button in
// the panel currently shows.
constexpr const char* kNormal = "test/button-answer";
constexpr const char* kSelected = "test/button-answer-selected";

// The value is what choosing this answer adds to the score. In the table it ranges from 0 to 3.
struct Answer {
    const char* text;
    int value;
};

struct Question {
    const char* text;
    std::array<Answer, 4> answers;
};

// The quiz as the user must see it, top answer first.
const std::array<Question, 5> kTable = {{
    {"Do you see yourself as optimist?",
     {{{"Yes", 0}, {"No", 2}, {"Depends on day", 1}, {"It doesn't concern me", 3}}}},
    {"What is most important to you?",
     {{{"Achieving your goals", 2},
       {"To be in peace", 0},
       {"Find meaning of life", 0},
       {"Gain mighty powers", 3}}}},
    {"Your favorite color?", {{{"Red", 3}, {"Black", 2}, {"White", 0}, {"Green", 0}}}},
    {"Are you often in rage?", {{{"Sometimes", 1}, {"Never", 0}, {"Always", 3}, {"Depends", 2}}}},
    {"Will you help someone in need?",
     {{{"What's there for me?", 2}, {"Depends", 1}, {"Weak cannot survive", 3}, {"If I can", 0}}}},
}};

/// Frames from an accepted tap to the next question being loaded (0.5 s pause, 0.2 s fade-out).
constexpr int kFramesToNextQuestion = 42;
/// Frames from the last accepted tap to "QuestionsDone".
constexpr int kFramesToDone = 30;

// Fixture that opens the panel and offers helpers for its four buttons. The button helpers read
// through panel, so openQuiz() or an equivalent setup has to run first.
class QuizTest : public PanelTest {
protected:
    // Creates the panel, adds it to the scene and only then activates it, since the labels stay
    // empty until activate. A failed assertion in here leaves only this helper and not the test
    // that called it.
    void openQuiz(int pixelsWide = 1080, int pixelsHigh = 1920) {
        startCanvas(pixelsWide, pixelsHigh);
        panel = SceneQuestions::create();
        ASSERT_NE(panel, nullptr);
        scene->addChild(panel, 1);
        panel->activate();
    }

    // Button 0 is the top answer. at() throws on a bad index, where plain indexing would read past
    // the end.
    ButtonAnswer* button(int i) const { return panel->answerButtons.at(std::size_t(i)); }

    // Finds a button by the text on screen right now, so the result depends on the current
    // question. "Depends" is worth 2 in the fourth question and 1 in the fifth. When nothing
    // matches, the test is marked as failed and null is returned, which the caller must check
    // before tapping.
    ButtonAnswer* buttonShowing(const std::string& text) const {
        for (ButtonAnswer* b : panel->answerButtons)
            if (b->label->getString() == text) return b;
        ADD_FAILURE() << "no answer button shows \"" << text << "\"";
        return nullptr;
    }

    /// Taps the centre of the button (the panel and its menu sit at the origin).
    void tapButton(const ButtonAnswer* b) { tap(b->getPositionX(), b->getPositionY()); }

    /// Whether every button shows the unselected look at rest scale.
    bool allUnselected() const {
        for (ButtonAnswer* b : panel->answerButtons)
            if (b->getScale() != 1.f || !shows(b->image, kNormal)) return false;
        return true;
    }

    // Reads the opacity of each button itself, not the displayed opacity of its parts. A fully
    // faded-in button therefore reports 255, although its bar image is drawn at 150.
    std::vector<uint8_t> opacities() const {
        std::vector<uint8_t> out;
        for (ButtonAnswer* b : panel->answerButtons)
            out.push_back(b->getOpacity());
        return out;
    }

    int doneEvents() const { return trace.count("event QuestionsDone"); }

    // Not an owning pointer: the scene holds the panel once it is added. A test that lets the
    // panel be removed sets this to null first.
    SceneQuestions* panel = nullptr;
};

// --- Layout ---------------------------------------------------------------------------------------

struct LayoutCase {
    // Both expected centres fit a canvas 480 units high. 1080 x 480 / 1920 gives a width of 270
    // and a centre of 135, and 1536 x 480 / 2048 gives 360 and 180.
    int pixelsWide, pixelsHigh;
    float centreX;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.pixelsWide << "x" << c.pixelsHigh;
}

class QuizLayoutTest : public QuizTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(QuizLayoutTest, PlacesHeaderQuestionAndButtonsFromTheTopCentre) {
    const LayoutCase c = GetParam();
    // The setup is repeated here instead of calling openQuiz(), because that would activate the
    // panel and fill the labels that must still be empty below.
    startCanvas(c.pixelsWide, c.pixelsHigh);
    panel = SceneQuestions::create();
    ASSERT_NE(panel, nullptr);
    scene->addChild(panel, 1);

    EXPECT_EQ(panel->header->getPosition(), engine::Vec2(c.centreX, 437.f));
    EXPECT_EQ(panel->header->getLocalZOrder(), 2);
    EXPECT_TRUE(shows(panel->header, "test/header-chooseyourside"));
    EXPECT_EQ(panel->questionLabel->getPosition(), engine::Vec2(c.centreX, 356.f));
    EXPECT_EQ(panel->questionLabel->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    EXPECT_EQ(panel->questionLabel->getLocalZOrder(), 1);
    EXPECT_EQ(panel->answerMenu->getPosition(), engine::Vec2(0.f, 0.f));
    EXPECT_EQ(panel->answerMenu->getLocalZOrder(), 1);
    EXPECT_EQ(panel->answerMenu->getParent(), panel);

    ASSERT_EQ(panel->answerButtons.size(), 4u);
    // The buttons are 56 units apart from top to bottom, and the heights are the same on both
    // canvases. Only the horizontal centre moves.
    const float ys[] = {276.f, 220.f, 164.f, 108.f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(button(i)->getPosition(), engine::Vec2(c.centreX, ys[i])) << "button " << i;
        EXPECT_EQ(button(i)->getParent(), panel->answerMenu);
    }
    const auto& menuChildren = panel->answerMenu->getChildren();
    ASSERT_EQ(menuChildren.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(menuChildren[std::size_t(i)], button(i)) << "menu order " << i;

    // Nothing is shown until activate.
    EXPECT_EQ(panel->questionLabel->getString(), "");
    for (ButtonAnswer* b : panel->answerButtons)
        EXPECT_EQ(b->label->getString(), "");
    // The questions are already loaded at creation, so activate only has to show the first one.
    EXPECT_EQ(panel->questions.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Canvases, QuizLayoutTest,
                         ::testing::Values(LayoutCase{1080, 1920, 135.f}, LayoutCase{1536, 2048, 180.f}));

TEST_F(QuizTest, AnswerButtonIsAHalfSeeThroughBarWhoseTextFadesWithIt) {
    startCanvas();
    ButtonAnswer* b = ButtonAnswer::createButton(kNormal, kSelected, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->normalFrame, kNormal);
    EXPECT_EQ(b->selectedFrame, kSelected);
    EXPECT_TRUE(shows(b->image, kNormal));
    EXPECT_EQ(b->getNormalImage(), b->image);
    // There is no separate selected image. The button changes its look by giving its one image
    // another frame, so a null here is expected.
    EXPECT_EQ(b->getSelectedImage(), nullptr);
    EXPECT_EQ(b->image->getOpacity(), 150);
    EXPECT_TRUE(b->isCascadeOpacityEnabled());

    const engine::Size size = b->image->getContentSize();
    EXPECT_EQ(b->getContentSize(), size);
    EXPECT_EQ(b->label->getParent(), b);
    EXPECT_EQ(b->label->getLocalZOrder(), 1);
    EXPECT_EQ(b->label->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    EXPECT_EQ(b->label->getPosition(), engine::Vec2(size.width / 2.f, size.height / 2.f - 3.f));
    EXPECT_EQ(b->label->getString(), "");

    // Opacity cascades from the button to its parts as a product. At 0 both vanish, and at 255 the
    // image returns to its own 150 while the text is fully opaque, so a fade needs to change only
    // the button.
    b->setOpacity(0);
    EXPECT_EQ(b->image->getDisplayedOpacity(), 0);
    EXPECT_EQ(b->label->getDisplayedOpacity(), 0);
    b->setOpacity(255);
    EXPECT_EQ(b->image->getDisplayedOpacity(), 150);
    EXPECT_EQ(b->label->getDisplayedOpacity(), 255);
}

TEST_F(QuizTest, AnswerButtonLooks) {
    startCanvas();
    ButtonAnswer* b = ButtonAnswer::createButton(kNormal, kSelected, nullptr);
    ASSERT_NE(b, nullptr);
    // select() and selected() are different things. select(true) marks the chosen answer with
    // scale 1.05 and the other frame, while selected() and unselected() react to the finger and
    // change only the scale, to 1.1 and back to 1.
    b->select(true);
    EXPECT_FLOAT_EQ(b->getScale(), 1.05f);
    EXPECT_FLOAT_EQ(b->getScaleY(), 1.05f);
    EXPECT_TRUE(shows(b->image, kSelected));
    b->selected();
    EXPECT_FLOAT_EQ(b->getScale(), 1.1f);
    b->unselected();
    EXPECT_FLOAT_EQ(b->getScale(), 1.f);
    EXPECT_TRUE(shows(b->image, kSelected)) << "the pressed hooks leave the image alone";

    // The button is marked again so that setValue has something to reset. Without this line the
    // last two checks could not tell whether it clears an old choice.
    b->select(true);
    b->setValue("Never", 0);
    EXPECT_EQ(b->value, 0);
    EXPECT_EQ(b->label->getString(), "Never");
    EXPECT_FLOAT_EQ(b->getScale(), 1.f);
    EXPECT_TRUE(shows(b->image, kNormal));
}

TEST(QuizRecords, FactoriesHandOwnershipToTheCaller) {
    DataQuestion* q = DataQuestion::create(1, "Your favorite color?");
    DataAnswer* a = DataAnswer::create(3, "Red");
    EXPECT_EQ(q->text, "Your favorite color?");
    EXPECT_EQ(q->value, 1);
    EXPECT_TRUE(q->answers.empty());
    EXPECT_EQ(a->text, "Red");
    EXPECT_EQ(a->value, 3);
    // Not pooled: nothing else will drop them, the question and its answers go with release.
    EXPECT_FALSE(engine::AutoreleasePool::instance().contains(q));
    EXPECT_FALSE(engine::AutoreleasePool::instance().contains(a));
    EXPECT_EQ(a->getReferenceCount(), 1u);
    // The answer's single reference passes to the question here, which is why only the question is
    // released and the answer is not.
    q->answers.push_back(a);
    q->release();
}

// --- The question table -----------------------------------------------------------------------------

TEST_F(QuizTest, ShowsEveryQuestionWithItsFourAnswersUnselected) {
    openQuiz();
    for (std::size_t qi = 0; qi < kTable.size(); ++qi) {
        SCOPED_TRACE("question " + std::to_string(qi + 1));
        EXPECT_EQ(panel->questionIndex, int(qi));
        EXPECT_EQ(panel->questionLabel->getString(), kTable[qi].text);
        EXPECT_EQ(panel->questions[qi]->text, kTable[qi].text);
        EXPECT_EQ(panel->questions[qi]->value, 1);
        ASSERT_EQ(panel->questions[qi]->answers.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(button(i)->label->getString(), kTable[qi].answers[std::size_t(i)].text)
                << "answer " << i;
            EXPECT_EQ(button(i)->value, kTable[qi].answers[std::size_t(i)].value) << "answer " << i;
        }
        EXPECT_TRUE(allUnselected());
        EXPECT_FALSE(panel->answering);
        // The loop stops before tapping on the last question, as no further question would follow
        // it.
        if (qi + 1 == kTable.size()) break;
        // The top answer is chosen, and must not stay chosen on the next question.
        tapButton(button(0));
        frames(kFramesToNextQuestion);
    }
}

// --- Scores and the side ------------------------------------------------------------------------------

struct ScoreCase {
    // One answer text for each question, in the order they are asked, with the expected sum and
    // the resulting side.
    const char* name;
    std::array<const char*, 5> answers;
    int sum;
    int side;
};

void PrintTo(const ScoreCase& c, std::ostream* os) {
    *os << c.name;
}

class QuizScoreTest : public QuizTest, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(QuizScoreTest, SumOfTheChosenValuesDecidesTheSide) {
    const ScoreCase c = GetParam();
    openQuiz();
    // A start value that no case expects, so a listener that never ran cannot pass for a stored
    // side.
    int sideAtPost = -2;
    engine::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        "QuestionsDone", [&](engine::EventCustom*) { sideAtPost = DataProfile::Instance()->side; });

    for (std::size_t qi = 0; qi < c.answers.size(); ++qi) {
        ButtonAnswer* b = buttonShowing(c.answers[qi]);
        ASSERT_NE(b, nullptr);
        tapButton(b);
        // The last wait is one frame short, 29 instead of 30, so the check below can show that the
        // event is not early. The single frame after it completes the pause.
        frames(qi + 1 < c.answers.size() ? kFramesToNextQuestion : kFramesToDone - 1);
    }
    EXPECT_EQ(doneEvents(), 0) << "posted before the 0.5 s pause ended";
    frames(1);
    EXPECT_EQ(panel->score, c.sum);
    EXPECT_EQ(doneEvents(), 1);
    EXPECT_EQ(sideAtPost, c.side) << "the side is stored before the post";
    EXPECT_EQ(DataProfile::Instance()->side, c.side);

    // Stored and flushed before the event goes out.
    const auto lines = trace.untimed();
    const std::string stored = "store set yourSide int " + std::to_string(c.side);
    // The line count stands for "not found" in all three positions. The scan takes the first flush
    // that follows the stored side, which skips an earlier flush such as the one from seeding. If
    // no such flush exists, flushAt keeps the line count and the comparison with postAt fails.
    std::size_t storedAt = lines.size(), flushAt = lines.size(), postAt = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == stored) storedAt = i;
        if (lines[i] == "store flush" && storedAt < lines.size() && flushAt == lines.size()) flushAt = i;
        if (lines[i] == "event QuestionsDone") postAt = i;
    }
    ASSERT_LT(storedAt, lines.size()) << "missing: " << stored;
    EXPECT_LT(storedAt, flushAt);
    EXPECT_LT(flushAt, postAt);

    // Never posted twice, even when nobody removes the panel.
    frames(120);
    EXPECT_EQ(doneEvents(), 1);
}

// The first two cases mark the border. 2 + 0 + 2 + 1 + 1 = 6 still gives side 0, and changing the
// fourth answer from "Sometimes" (1) to "Depends" (2) makes 7 and gives side 1. Lowest and Highest
// cover both ends of the range, 0 and 15.
INSTANTIATE_TEST_SUITE_P(
    Sums, QuizScoreTest,
    ::testing::Values(
        ScoreCase{"SixIsLight", {"No", "To be in peace", "Black", "Sometimes", "Depends"}, 6, 0},
        ScoreCase{"SevenIsDark", {"No", "To be in peace", "Black", "Depends", "Depends"}, 7, 1},
        ScoreCase{
            "AllFirst", {"Yes", "Achieving your goals", "Red", "Sometimes", "What's there for me?"}, 8, 1},
        ScoreCase{"AllSecond", {"No", "To be in peace", "Black", "Never", "Depends"}, 5, 0},
        ScoreCase{
            "AllLast", {"It doesn't concern me", "Gain mighty powers", "Green", "Depends", "If I can"}, 8, 1},
        ScoreCase{"Lowest", {"Yes", "Find meaning of life", "White", "Never", "If I can"}, 0, 0},
        ScoreCase{"Highest",
                  {"It doesn't concern me", "Gain mighty powers", "Red", "Always", "Weak cannot survive"},
                  15,
                  1}),
    [](const ::testing::TestParamInfo<ScoreCase>& p) { return std::string(p.param.name); });

// --- Timing -----------------------------------------------------------------------------------------------

TEST_F(QuizTest, IgnoresTapsUntilTheNextQuestionIsLoadedAndTakesOneDuringItsFadeIn) {
    openQuiz();
    frames(12);
    EXPECT_EQ(opacities(), std::vector<uint8_t>(4, 255)) << "faded in after 0.2 s";
    trace.clear();

    ButtonAnswer* no = button(1); // "No", 2
    // Press and release are split to catch both looks: 1.1 while the finger is down, then 1.05
    // with the selected image once the answer is accepted.
    down(no->getPositionX(), no->getPositionY());
    EXPECT_FLOAT_EQ(no->getScale(), 1.1f);
    up();
    EXPECT_FLOAT_EQ(no->getScale(), 1.05f);
    EXPECT_TRUE(shows(no->image, kSelected));
    EXPECT_TRUE(panel->answering);
    EXPECT_EQ(panel->score, 2);
    EXPECT_EQ(effects(), std::vector<std::string>{"effect random3.mp3"});

    for (int frame = 1; frame <= kFramesToNextQuestion; ++frame) {
        frames(1);
        SCOPED_TRACE("frame " + std::to_string(frame));
        if (frame < kFramesToNextQuestion) {
            EXPECT_EQ(panel->questionLabel->getString(), kTable[0].text);
            EXPECT_FLOAT_EQ(no->getScale(), 1.05f) << "the choice stays marked while the answers fade";
            // Taps on other answers change nothing, silently.
            if (frame % 7 == 0) {
                // Multiples of 7 below 42 are 7, 14, 21, 28 and 35. The odd ones tap the top
                // button and the even ones the bottom button, so ignored taps are tried both in
                // the pause and during the fade-out.
                tapButton(button(frame % 2 == 0 ? 3 : 0));
                EXPECT_EQ(panel->score, 2);
                EXPECT_EQ(effects().size(), 1u);
                for (int i : {0, 3}) {
                    EXPECT_FLOAT_EQ(button(i)->getScale(), 1.f);
                    EXPECT_TRUE(shows(button(i)->image, kNormal));
                }
            }
            // Nor does one on the chosen answer, in the last frame before the next question.
            if (frame == kFramesToNextQuestion - 1) {
                tapButton(no);
                EXPECT_EQ(panel->score, 2);
                EXPECT_EQ(effects().size(), 1u);
            }
        }
        // Frames 1 to 30 are the 0.5 s pause at full opacity. Frames 31 to 41 are the fade-out,
        // and frame 42 loads the next question.
        if (frame <= 30) {
            EXPECT_EQ(opacities(), std::vector<uint8_t>(4, 255)) << "the fade starts at 0.5 s";
        } else if (frame < kFramesToNextQuestion) {
            for (uint8_t o : opacities())
                EXPECT_LT(o, 255);
        }
    }

    // 0.7 s: the next question is on screen, its answers transparent and unselected, taps open.
    EXPECT_EQ(panel->questionLabel->getString(), kTable[1].text);
    EXPECT_EQ(opacities(), std::vector<uint8_t>(4, 0));
    EXPECT_TRUE(allUnselected());
    EXPECT_FALSE(panel->answering);

    // The fade-in lasts 12 frames: 3 before the tap, 8 after it with the buttons still not opaque,
    // and 1 to finish. The accepted tap therefore neither restarts nor cuts short the running
    // fade, and 42 + 12 = 54 frames make the 0.9 s.
    frames(3);
    for (uint8_t o : opacities()) {
        EXPECT_GT(o, 0);
        EXPECT_LT(o, 255);
    }
    tapButton(button(0)); // "Achieving your goals", 2, while still fading in
    EXPECT_EQ(panel->score, 4);
    EXPECT_EQ(effects().size(), 2u);
    EXPECT_TRUE(panel->answering);
    frames(8);
    for (uint8_t o : opacities())
        EXPECT_LT(o, 255);
    frames(1);
    EXPECT_EQ(opacities(), std::vector<uint8_t>(4, 255)) << "the fade-in ends at 0.9 s";
}

TEST_F(QuizTest, FingerSlidOffAnAnswerCountsNothing) {
    openQuiz();
    frames(12);
    trace.clear();
    ButtonAnswer* b = button(2);
    down(b->getPositionX(), b->getPositionY());
    EXPECT_FLOAT_EQ(b->getScale(), 1.1f);
    // Moves the finger to a point away from the answers. The button drops back to scale 1 at once,
    // before the finger is lifted.
    move(4.f, 470.f);
    EXPECT_FLOAT_EQ(b->getScale(), 1.f);
    up();
    EXPECT_FLOAT_EQ(b->getScale(), 1.f);
    EXPECT_TRUE(shows(b->image, kNormal));
    EXPECT_EQ(panel->score, 0);
    EXPECT_FALSE(panel->answering);
    EXPECT_TRUE(effects().empty());
    // 60 frames are more than the 42 an accepted tap needs, so an answer taken by mistake would
    // have loaded the second question by now.
    frames(60);
    EXPECT_EQ(panel->questionIndex, 0);
    EXPECT_EQ(panel->questionLabel->getString(), kTable[0].text);

    // The quiz still takes the next real tap.
    tapButton(b);
    EXPECT_EQ(panel->score, 1);
}

TEST_F(QuizTest, AfterTheLastAnswerTheChoiceStaysMarkedAndTheButtonsStayInert) {
    openQuiz();
    for (int qi = 0; qi < 4; ++qi) {
        tapButton(button(1));
        frames(kFramesToNextQuestion);
    }
    trace.clear();
    tapButton(button(2)); // "Weak cannot survive", 3
    // Waits 30 frames beyond the event, enough for a wrongly started fade-out of 12 frames to show
    // in the opacities.
    frames(kFramesToDone + 30);
    EXPECT_EQ(doneEvents(), 1);
    EXPECT_EQ(opacities(), std::vector<uint8_t>(4, 255)) << "no fade after the last answer";
    EXPECT_FLOAT_EQ(button(2)->getScale(), 1.05f);
    EXPECT_TRUE(shows(button(2)->image, kSelected));
    EXPECT_TRUE(panel->answering);
    EXPECT_EQ(panel->questionLabel->getString(), kTable[4].text);

    tapButton(button(3));
    frames(60);
    EXPECT_EQ(effects().size(), 1u);
    EXPECT_EQ(doneEvents(), 1);
    // The values chosen one by one. The late tap on the fourth button would have added 0, so it is
    // the effect count above that shows it was ignored.
    EXPECT_EQ(panel->score, 2 + 0 + 2 + 0 + 3);
}

TEST_F(QuizTest, LeavingBeforeTheFifthAnswerStoresNothing) {
    openQuiz();
    // Creates the profile before the trace is cleared, so that the first-run seeding is not
    // counted as something the quiz stored.
    DataProfile::Instance();
    trace.clear();
    for (int qi = 0; qi < 4; ++qi) {
        tapButton(button(3));
        frames(kFramesToNextQuestion);
    }
    frames(120);
    EXPECT_TRUE(trace.untimed("store").empty());
    EXPECT_EQ(DataProfile::Instance()->side, -1);
    EXPECT_EQ(doneEvents(), 0);
}

// --- Removal during the post ------------------------------------------------------------------------------

TEST_F(QuizTest, ListenerMayRemoveThePanelWhileItPosts) {
    openQuiz();
    // The listener needs its own pointer because panel is set to null. From here on the helpers
    // that read through panel cannot be used.
    engine::Node* quiz = panel;
    panel = nullptr; // the scene is the only owner from here on
    int heard = 0;
    engine::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        "QuestionsDone", [&](engine::EventCustom*) {
            ++heard;
            // Removes the panel while its own call that posts the event is still running. The
            // scene held the last reference, so the panel must not depend on that reference alone
            // to finish the call.
            quiz->removeFromParent();
        });
    frames(1); // drains the factory's autorelease
    for (int qi = 0; qi < 5; ++qi) {
        // Fixed coordinates are used because button() would read through the null panel. They are
        // the centre of the top button on the default 1080 x 1920 canvas.
        tap(135.f, 276.f); // the top answer
        frames(kFramesToNextQuestion);
    }
    // The 42 frames waited after the fifth tap cover the 30 until the event, so it has been posted
    // once and the panel has left the scene.
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(scene->getChildren().empty());
    // Taps where the answers were reach nothing now.
    trace.clear();
    tap(135.f, 276.f);
    frames(60);
    EXPECT_TRUE(effects().empty());
}

} // namespace
