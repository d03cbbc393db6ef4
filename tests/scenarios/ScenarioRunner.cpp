#include "ScenarioRunner.h"

#include "TestEngine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

namespace scenario {

namespace {

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace

std::vector<std::string> Result::lines() const {
    return split(out);
}

std::vector<std::string> Result::untimed() const {
    return untimed("");
}

std::vector<std::string> Result::untimed(const std::string& prefix) const {
    std::vector<std::string> r;
    for (const auto& line : lines()) {
        auto space = line.find(' ');
        std::string text = space == std::string::npos ? line : line.substr(space + 1);
        if (text.compare(0, prefix.size(), prefix) == 0) r.push_back(text);
    }
    return r;
}

Running::Running(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    char outName[] = "/tmp/glowpike-out-XXXXXX";
    char errName[] = "/tmp/glowpike-err-XXXXXX";
    outFd_ = mkstemp(outName);
    errFd_ = mkstemp(errName);
    outName_ = outName;
    errName_ = errName;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(outFd_, 1);
        dup2(errFd_, 2);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        for (const auto& e : env)
            putenv(const_cast<char*>(e.c_str()));
        // glowpike hosts a Java VM: whatever sanitizer options the suite runs with, the VM needs
        // its SIGSEGV and the leak scan cannot read its threads (its defaults say the same).
        if (const char* asan = getenv("ASAN_OPTIONS")) {
            static std::string merged;
            merged = std::string("ASAN_OPTIONS=") + asan + ":handle_segv=0:detect_leaks=0";
            putenv(merged.data());
        }
        std::vector<char*> argv;
        std::string exe = GLOWPIKE_EXE;
        argv.push_back(exe.data());
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
}

Running::~Running() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
    unlink(outName_.c_str());
    unlink(errName_.c_str());
}

std::string Running::out() const {
    return testsupport::readFile(outName_);
}

bool Running::waitForOutput(const std::string& text, double seconds) const {
    for (int i = 0; i < int(seconds * 50); ++i) {
        if (out().find(text) != std::string::npos) return true;
        usleep(20000);
    }
    return out().find(text) != std::string::npos;
}

Result Running::finish(double seconds) {
    Result r;
    int status = 0;
    if (seconds > 0) {
        bool ended = false;
        for (int i = 0; i < int(seconds * 200) && !ended; ++i) {
            ended = waitpid(pid_, &status, WNOHANG) == pid_;
            if (!ended) usleep(5000);
        }
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    } else {
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = testsupport::readFile(outName_);
    r.err = testsupport::readFile(errName_);
    return r;
}

Result run(const std::vector<std::string>& args, const std::vector<std::string>& env,
           double stopAfterSeconds) {
    Running running(args, env);
    if (stopAfterSeconds > 0) {
        usleep(useconds_t(stopAfterSeconds * 1e6));
        kill(running.pid(), SIGTERM);
    }
    return running.finish();
}

Result runScript(const std::string& dir, const std::string& script, const std::vector<std::string>& args,
                 const std::vector<std::string>& env) {
    const std::string path = dir + "/script.scn";
    testsupport::writeFile(path, script);
    std::vector<std::string> all{"--script", path};
    all.insert(all.end(), args.begin(), args.end());
    return run(all, env);
}

} // namespace scenario
