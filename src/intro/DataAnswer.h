#pragma once

#include <engine/scene/Node.h>

#include <cstdint>
#include <string>

/// One quiz answer: its text and score value. Never added to the scene graph.
class DataAnswer : public engine::Node {
public:
    /// A new record; the caller owns it.
    static DataAnswer* create(int value, const std::string& text);

    std::string text;
    int32_t value = 0;

private:
    DataAnswer() = default;
};
