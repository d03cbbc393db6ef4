/*
 * Builds one answer record, which stays alive until its owner releases it.
 */
#include "intro/DataAnswer.h"

DataAnswer* DataAnswer::create(int value, const std::string& text) {
    auto* answer = new DataAnswer();
    answer->text = text;
    answer->value = value;
    return answer;
}
