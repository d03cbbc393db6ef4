/*
 * Builds a question without answers; the creator pushes them in afterwards.
 */
#include "intro/DataQuestion.h"

DataQuestion* DataQuestion::create(int value, const std::string& text) {
    auto* question = new DataQuestion();
    question->text = text;
    question->value = value;
    return question;
}

DataQuestion::~DataQuestion() {
    // Gives up the reference DataAnswer::create returned, so nobody else may release a pushed
    // answer.
    for (DataAnswer* answer : answers)
        answer->release();
}
