#pragma once

#include "intro/DataAnswer.h"

#include <engine/scene/Node.h>

#include <cstdint>
#include <string>
#include <vector>

/// One quiz question with its answers in on-screen order; it owns its answers.
class DataQuestion : public engine::Node {
public:
    /// A new record with an empty answer list; the caller owns it.
    static DataQuestion* create(int value, const std::string& text);
    ~DataQuestion() override;

    std::string text;
    /// Every question is made with 1; nothing reads it.
    int32_t value = 0;
    std::vector<DataAnswer*> answers;

private:
    DataQuestion() = default;
};
