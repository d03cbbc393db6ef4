#pragma once

#include <string>
#include <string_view>
#include <vector>

/// One command of a glowpike script.
struct ScriptCommand {
    enum class Kind { Launch, Tap, Down, Move, Up, Accel, Wait, Background, Foreground, Dump, Shot };
    Kind kind;
    int line = 0; ///< 1-based line number in the file
    double args[3] = {0, 0, 0};
    std::string text; ///< the file name of `shot`
};

/// A whole script, checked before anything runs: either commands or one error line
/// "FILE:LINE: what is wrong".
struct Script {
    std::vector<ScriptCommand> commands;
    std::string error;
    bool ok() const { return error.empty(); }
};

Script parseScript(std::string_view source, const std::string& fileName);
