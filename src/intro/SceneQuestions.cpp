/*
 * Runs a five-question quiz whose summed answer values decide between the light and the dark side.
 * init builds the labels and buttons and copies the question table into records; nothing is asked
 * until activate resets the counters and loads the first question. A tap goes through
 * buttonHandler and a short pause to delayAnswerHandler, which either fades the buttons out and
 * lets loadQuestion refill them, or, after the last question, stores the side and posts
 * kQuestionsDone. The answering flag is up from a tap until the next question is loaded, so taps
 * in between do not count.
 */
#include "intro/SceneQuestions.h"

#include "app/Events.h"
#include "data/DataProfile.h"

#include <engine/scene/Action.h>
#include <engine/scene/Director.h>
#include <engine/scene/EventDispatcher.h>
#include <engine/servers/AudioEngine.h>

#include <string>

namespace {

constexpr const char* kFont = "fonts/MyriadPro-Regular.otf";
constexpr float kQuestionFontSize = 18.f;
constexpr float kHeaderDrop = 43.f;
constexpr float kQuestionDrop = 124.f;
constexpr float kFirstButtonDrop = 204.f;
constexpr float kButtonSpacing = 56.f;
// Fixes both the number of buttons and the answers in a table row. A row with fewer answers would
// still compile, but its missing texts would be null, which cannot be turned into the std::string
// that DataAnswer::create takes.
constexpr int kButtonCount = 4;
constexpr float kFadeSeconds = 0.2f;
/// How long the chosen answer stays on screen before the quiz moves on.
constexpr float kAnswerPause = 0.5f;
/// A sum above this is the dark side.
constexpr int kLightSideMaxScore = 6;

struct AnswerRow {
    const char* text;
    int value;
};

struct QuestionRow {
    const char* text;
    AnswerRow answers[kButtonCount];
};

// Answers in on-screen order, top to bottom; values 0 (light) to 3 (dark).
const QuestionRow kQuestions[] = {
    {"Do you see yourself as optimist?",
     {{"Yes", 0}, {"No", 2}, {"Depends on day", 1}, {"It doesn't concern me", 3}}},
    {"What is most important to you?",
     {{"Achieving your goals", 2},
      {"To be in peace", 0},
      {"Find meaning of life", 0},
      {"Gain mighty powers", 3}}},
    {"Your favorite color?", {{"Red", 3}, {"Black", 2}, {"White", 0}, {"Green", 0}}},
    {"Are you often in rage?", {{"Sometimes", 1}, {"Never", 0}, {"Always", 3}, {"Depends", 2}}},
    {"Will you help someone in need?",
     {{"What's there for me?", 2}, {"Depends", 1}, {"Weak cannot survive", 3}, {"If I can", 0}}},
};

} // namespace

SceneQuestions* SceneQuestions::create() {
    return engine::createInitialised(new SceneQuestions());
}

SceneQuestions::~SceneQuestions() {
    // The questions are never added to the scene graph, so their only references are released
    // here; each one then releases its answers.
    for (DataQuestion* question : questions)
        question->release();
}

bool SceneQuestions::init() {
    if (!engine::Node::init()) return false;

    auto* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 top{origin.x + visible.width / 2.f, origin.y + visible.height};

    std::vector<engine::MenuItem*> items;
    for (int i = 0; i < kButtonCount; ++i) {
        // The callback captures a bare this, so a button must not take taps after the panel is
        // gone.
        auto* button = ButtonAnswer::createButton("test/button-answer", "test/button-answer-selected",
                                                  [this](engine::Ref* sender) { buttonHandler(sender); });
        if (!button) return false;
        answerButtons.push_back(button);
        items.push_back(button);
    }

    answerMenu = engine::Menu::createWithArray(items);
    // With the menu at the origin, the buttons can be placed in the same coordinates as the label
    // and the header.
    answerMenu->setPosition(0.f, 0.f);
    addChild(answerMenu, 1);

    questionLabel = engine::Label::createWithTTF("", kFont, kQuestionFontSize);
    questionLabel->setAnchorPoint({0.5f, 0.5f});
    questionLabel->setTextColor({255, 255, 255, 255});
    addChild(questionLabel, 1);
    questionLabel->setPosition(top.x, top.y - kQuestionDrop);

    header = engine::Sprite::createWithSpriteFrameName("test/header-chooseyourside");
    addChild(header, 2);
    header->setPosition(top.x, top.y - kHeaderDrop);

    // The buttons stand 204, 260, 316 and 372 below the top edge, so the order of answerButtons is
    // the order on screen.
    for (int i = 0; i < kButtonCount; ++i)
        answerButtons[std::size_t(i)]->setPosition(top.x,
                                                   top.y - kFirstButtonDrop - kButtonSpacing * float(i));

    initContent();
    return true;
}

void SceneQuestions::activate() {
    // loadQuestion advances the index before using it, so starting at -1 makes the first call show
    // question 0.
    questionIndex = -1;
    score = 0;
    answering = false;
    loadQuestion();
}

void SceneQuestions::initContent() {
    for (const QuestionRow& row : kQuestions) {
        DataQuestion* question = DataQuestion::create(1, row.text);
        for (const AnswerRow& answer : row.answers)
            question->answers.push_back(DataAnswer::create(answer.value, answer.text));
        questions.push_back(question);
    }
}

void SceneQuestions::loadQuestion() {
    // Only the end of an answer's fade calls this, and never past the last question.
    if (questionIndex + 1 >= int32_t(questions.size())) return;
    ++questionIndex;
    DataQuestion* question = questions[std::size_t(questionIndex)];
    questionLabel->setString(question->text);
    // Stops at the shorter of the two lists; a button without an answer would keep its previous
    // text and value.
    for (std::size_t i = 0; i < question->answers.size() && i < answerButtons.size(); ++i) {
        ButtonAnswer* button = answerButtons[i];
        const DataAnswer* answer = question->answers[i];
        // Drops a fade still running, for example when activate restarts the quiz, so that it
        // cannot change the opacity against the new fade-in.
        button->stopAllActions();
        // Besides the text and value, this takes away the chosen look that buttonHandler gave the
        // tapped button.
        button->setValue(answer->text, answer->value);
        // The buttons take taps from here on, while still fading in.
        button->setOpacity(0);
        button->runAction(engine::FadeIn::create(kFadeSeconds));
    }
    answering = false;
}

void SceneQuestions::buttonHandler(engine::Ref* sender) {
    if (answering) return;
    auto* button = dynamic_cast<ButtonAnswer*>(sender);
    if (!button) return;
    engine::AudioEngine::getInstance()->playEffect("random3.mp3");
    answering = true;
    score += button->value;
    button->select(true);
    // The action runs on the panel, not on the tapped button, so stopping a button's actions does
    // not cancel the step to the next question.
    runAction(engine::Sequence::create({engine::DelayTime::create(kAnswerPause),
                                        engine::CallFunc::create([this] { delayAnswerHandler(); })}));
}

void SceneQuestions::delayAnswerHandler() {
    // Only loadQuestion advances the index, so here it still names the question just answered: 4
    // is the last of five.
    if (questionIndex == int32_t(questions.size()) - 1) {
        // Five answers worth 0 to 3 sum to 0 to 15; 6 is still light and 7 is dark. For example,
        // "No", "To be in peace", "Red", "Sometimes" and "Depends" give 2 + 0 + 3 + 1 + 1 = 7, so
        // side 1 is stored. This happens before the post, so a listener already reads the new
        // side.
        DataProfile::Instance()->setSide(score > kLightSideMaxScore ? 1 : 0);
        // The listener removes this panel while the post runs; hold it until the post returns, and
        // touch nothing of it afterwards.
        engine::RefPtr<SceneQuestions> keep(this);
        engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(events::kQuestionsDone);
        return;
    }
    for (std::size_t i = 0; i < answerButtons.size(); ++i) {
        ButtonAnswer* button = answerButtons[i];
        // All the buttons fade together, but only the last one carries the callback. If each of
        // the four had it, loadQuestion would run four times and skip three questions.
        if (i + 1 < answerButtons.size()) {
            button->runAction(engine::FadeOut::create(kFadeSeconds));
        } else {
            button->runAction(
                engine::Sequence::create({engine::FadeOut::create(kFadeSeconds),
                                          engine::CallFunc::create([this] { loadQuestion(); })}));
        }
    }
}
