#pragma once

#include <sys/types.h>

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

/// A glowpike running beside the test (a window): what it printed so far, and its end. One that
/// is still running when this goes is killed.
class Running {
public:
    Running(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    pid_t pid() const { return pid_; }
    /// Standard output so far.
    std::string out() const;
    /// Waits until standard output holds `text`; false when it does not within `seconds`.
    bool waitForOutput(const std::string& text, double seconds) const;
    /// Waits for the process to end; after `seconds` (0: no limit) it is killed and the status
    /// says so (128 + SIGKILL).
    Result finish(double seconds = 0);

private:
    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1;
    std::string outName_, errName_;
};

} // namespace scenario
