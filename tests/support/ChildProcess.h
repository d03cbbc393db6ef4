#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

/// How a child process ended.
struct ChildResult {
    int status = -1;       ///< its exit status, or 128 + the signal that ended it
    bool timedOut = false; ///< it was still running at its deadline and was killed
    std::string out;       ///< its standard output (when captured)
    std::string err;       ///< its standard error (when captured)
};

/// A child process a test starts, in a process group of its own, which never outlives its deadline:
/// `finish` waits for it up to a bound, then kills the whole group and fails the test with what the
/// child printed. A child still running when this goes is killed as well, and so is one whose test
/// process dies.
///
///     testsupport::ChildProcess app({GLOWPIKE_EXE, "--script", path}, {"SDL_AUDIODRIVER=dummy"});
///     const auto r = app.finish(120, "the script run");
///     EXPECT_EQ(r.status, 0) << r.err;
class ChildProcess {
public:
    /// Runs argv[0] (a path) with `argv`, and `env` ("NAME=value") added to this environment;
    /// `beforeExec` runs in the child just before (to take another user's identity, say).
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                 bool capture = true, const std::function<void()>& beforeExec = {});
    /// Forks a child that runs `body` and exits with what it returns.
    explicit ChildProcess(const std::function<int()>& body, bool capture = true);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    /// Standard output and error so far (empty when not captured).
    std::string out() const;
    std::string err() const;
    /// Waits until standard output holds `text`; false when it does not within `seconds`.
    bool waitForOutput(const std::string& text, double seconds) const;
    /// True once the child has ended (it is reaped then, and `finish` returns at once).
    bool ended();
    /// Sends `signal` to the child alone.
    void signal(int signal) const;
    /// Waits up to `seconds` for the child to end. One still running then is killed with its whole
    /// process group, and the test fails naming `what`, with the child's output.
    ChildResult finish(double seconds, const std::string& what = "a child process");

private:
    void start(const std::function<void()>& inChild, bool capture);
    void killGroup();
    pid_t pid_ = -1;
    bool reaped_ = false;
    int rawStatus_ = 0;
    std::string outName_, errName_;
};

} // namespace testsupport
