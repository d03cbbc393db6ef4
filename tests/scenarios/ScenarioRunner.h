#pragma once

#include "ChildProcess.h"

#include <sys/types.h>

#include <functional>
#include <memory>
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

/// How long a run of glowpike may take before it counts as hung (the sanitizer build's demo takes
/// the longest, well under a minute).
constexpr double kRunSeconds = 180;

/// Runs glowpike with `args` and the script text (written to a file in `dir`), with extra
/// environment assignments ("NAME=value").
Result runScript(const std::string& dir, const std::string& script, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {});
/// Runs glowpike with just `args`; with stopAfterSeconds > 0 it is sent SIGTERM after that long
/// (a window runs until it is closed).
Result run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
           double stopAfterSeconds = 0);
/// Runs glowpike with `args` as the user `uid` (group `gid`): this process must be root.
Result runAs(uid_t uid, gid_t gid, const std::vector<std::string>& args,
             const std::vector<std::string>& env = {});

/// A glowpike running beside the test (a window): what it printed so far, and its end. One that
/// is still running when this goes is killed, with whatever it started.
class Running {
public:
    Running(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
            const std::function<void()>& beforeExec = {});
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    pid_t pid() const;
    /// Standard output so far.
    std::string out() const;
    /// Waits until standard output holds `text`; false when it does not within `seconds`.
    bool waitForOutput(const std::string& text, double seconds) const;
    /// Waits for the process to end; after `seconds` it is killed, the status says so (128 +
    /// SIGKILL) and the test fails with its output.
    Result finish(double seconds = kRunSeconds);

private:
    std::unique_ptr<testsupport::ChildProcess> child_;
};

} // namespace scenario
