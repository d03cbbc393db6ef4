#pragma once

#include "intro/ButtonAnswer.h"
#include "intro/DataQuestion.h"

#include <engine/scene/Label.h>
#include <engine/scene/Menu.h>
#include <engine/scene/Node.h>
#include <engine/scene/Sprite.h>

#include <cstdint>
#include <vector>

/// The first-run quiz: five questions, four answers each; the summed answer values decide the
/// side, which is stored before "QuestionsDone" is posted.
class SceneQuestions : public engine::Node {
public:
    static SceneQuestions* create();
    ~SceneQuestions() override;
    bool init() override;

    void activate();
    void initContent();
    void loadQuestion();
    void buttonHandler(engine::Ref* sender);
    void delayAnswerHandler();

    std::vector<ButtonAnswer*> answerButtons;
    std::vector<DataQuestion*> questions;
    engine::Menu* answerMenu = nullptr;
    engine::Label* questionLabel = nullptr;
    bool answering = false;
    engine::Sprite* header = nullptr;
    int32_t questionIndex = -1;
    int32_t score = 0;

private:
    SceneQuestions() = default;
};
