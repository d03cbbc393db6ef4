#include "ScenarioRunner.h"

#include "TestEngine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

namespace scenario {

namespace {

std::string slurp(int fd) {
    std::string s;
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, std::size_t(n));
    return s;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

} // namespace

std::vector<std::string> Result::lines() const { return split(out); }

std::vector<std::string> Result::untimed() const { return untimed(""); }

std::vector<std::string> Result::untimed(const std::string& prefix) const {
    std::vector<std::string> r;
    for (const auto& line : lines()) {
        auto space = line.find(' ');
        std::string text = space == std::string::npos ? line : line.substr(space + 1);
        if (text.compare(0, prefix.size(), prefix) == 0) r.push_back(text);
    }
    return r;
}

Result run(const std::vector<std::string>& args, const std::vector<std::string>& env, double stopAfterSeconds) {
    char outName[] = "/tmp/glowpike-out-XXXXXX";
    char errName[] = "/tmp/glowpike-err-XXXXXX";
    int outFd = mkstemp(outName);
    int errFd = mkstemp(errName);
    Result r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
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
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    if (stopAfterSeconds > 0) {
        usleep(useconds_t(stopAfterSeconds * 1e6));
        kill(pid, SIGTERM);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    lseek(outFd, 0, SEEK_SET);
    lseek(errFd, 0, SEEK_SET);
    r.out = slurp(outFd);
    r.err = slurp(errFd);
    close(outFd);
    close(errFd);
    unlink(outName);
    unlink(errName);
    return r;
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
