#pragma once

#include <string>
#include <vector>

namespace scenario {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
    /// stdout lines without their time prefix.
    std::vector<std::string> untimed() const;
    std::vector<std::string> untimed(const std::string& prefix) const;
    std::vector<std::string> lines() const;
};

/// Runs glowpike with `args` and the script text (written to a file in `dir`), with extra
/// environment assignments ("NAME=value").
Result runScript(const std::string& dir, const std::string& script, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {});
/// Runs glowpike with just `args`; with stopAfterSeconds > 0 it is sent SIGTERM after that long
/// (a window runs until it is closed).
Result run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
           double stopAfterSeconds = 0);

} // namespace scenario
