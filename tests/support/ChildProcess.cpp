/*
 * Forks a child for a program or a function and sends its output to temporary files instead of
 * pipes, so the child cannot block on a full pipe and the parent can read the text as often as it
 * likes. Both constructors pass the child's work to one common start. From then on everything
 * depends on whether the child has been reaped: signals go out only before that, because the
 * system may give a reaped pid to another process.
 */
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {

namespace {

// mkstemp fills in the X's in place and creates the file, which the child later reopens by name.
// An empty result means that this stream is not captured.
std::string makeOutputFile(const char* tag) {
    std::string name = std::string("/tmp/glowpike-") + tag + "-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return {};
    close(fd);
    return name;
}

std::string contentsOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void redirect(const std::string& file, int to) {
    if (file.empty()) return;
    const int fd = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd >= 0) dup2(fd, to); // dup2 clears close-on-exec on the copy
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           bool capture, const std::function<void()>& beforeExec) {
    start(
        [&] {
            for (const std::string& e : env) {
                // Split at the first equals sign, so "A=b=c" sets A to "b=c". An entry without one
                // is skipped.
                const auto eq = e.find('=');
                if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
            }
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            if (beforeExec) beforeExec();
            if (!argv.empty()) execv(argv[0].c_str(), args.data());
            // Reached only when there was nothing to run or execv failed, since a successful execv
            // does not return.
            std::perror(argv.empty() ? "exec" : argv[0].c_str());
            _exit(127);
        },
        capture);
}

ChildProcess::ChildProcess(const std::function<int()>& body, bool capture) {
    start(
        [&] {
            const int status = body();
            // _exit does not flush stdio, so without this the body's buffered output would be
            // lost. _exit also keeps the exit handlers copied from the test process from running.
            std::fflush(nullptr);
            _exit(status);
        },
        capture);
}

void ChildProcess::start(const std::function<void()>& inChild, bool capture) {
    if (capture) {
        outName_ = makeOutputFile("child-out");
        errName_ = makeOutputFile("child-err");
    }
    // Text still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    pid_ = fork();
    // The negative pid stays: ended() is then true, and finish returns a default result with
    // status -1.
    if (pid_ < 0) {
        ADD_FAILURE() << "cannot fork";
        return;
    }
    if (pid_ == 0) {
        // A group of its own, so that whatever it starts in turn ends with it; and it ends when the
        // test process does, however that ends.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        redirect(outName_, STDOUT_FILENO);
        redirect(errName_, STDERR_FILENO);
        if (const int devnull = open("/dev/null", O_RDONLY); devnull >= 0) dup2(devnull, STDIN_FILENO);
        inChild();
        // A fallback for work that returns, so that the child can't run on into the test's own
        // code.
        _exit(127);
    }
    setpgid(pid_, pid_); // either side may run first
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_) killGroup();
    if (!outName_.empty()) unlink(outName_.c_str());
    if (!errName_.empty()) unlink(errName_.c_str());
}

std::string ChildProcess::out() const {
    return outName_.empty() ? std::string() : contentsOf(outName_);
}

std::string ChildProcess::err() const {
    return errName_.empty() ? std::string() : contentsOf(errName_);
}

// Looks before it checks the time, so even a wait of zero seconds reads the output once. It does
// not notice the child ending and then waits out its time.
bool ChildProcess::waitForOutput(const std::string& text, double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (out().find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool ChildProcess::ended() {
    if (pid_ <= 0 || reaped_) return true;
    // With WNOHANG the call returns 0 while the child runs. Once it returns the pid, the status is
    // kept in rawStatus_ for finish.
    if (waitpid(pid_, &rawStatus_, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
}

void ChildProcess::signal(int signal) const {
    if (pid_ > 0 && !reaped_) kill(pid_, signal);
}

void ChildProcess::killGroup() {
    // A negative pid addresses the whole process group.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL); // in case it had not made its group yet
    while (waitpid(pid_, &rawStatus_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

ChildResult ChildProcess::finish(double seconds, const std::string& what) {
    ChildResult r;
    if (pid_ <= 0) return r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ended()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            killGroup();
            r.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Exit code 3 gives 3, while a child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
    r.status = WIFEXITED(rawStatus_) ? WEXITSTATUS(rawStatus_) : 128 + WTERMSIG(rawStatus_);
    r.out = out();
    r.err = err();
    if (r.timedOut) {
        ADD_FAILURE() << what << " (pid " << pid_ << ") was still running after " << seconds
                      << " s and was killed with its process group.\n--- its standard output:\n"
                      << r.out << "\n--- its standard error:\n"
                      << r.err;
    }
    return r;
}

} // namespace testsupport
