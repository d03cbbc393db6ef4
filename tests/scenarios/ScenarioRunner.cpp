/*
 * Starts the glowpike executable as a child process and hands back its exit status and captured
 * output. runScript saves the script text to a file and passes its path to run; run and runAs
 * build a Running, which owns the child, and then call finish, which copies the child's result
 * into a Result. The Result's helpers split the standard output into lines and cut off the time
 * stamps, so tests can compare the trace text alone.
 */
#include "ScenarioRunner.h"

#include "TestEngine.h"

#include <fcntl.h>
#include <grp.h>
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
        // The cut falls after the first space, so "1.000 store flush" becomes "store flush"; a
        // line without a space is kept whole.
        std::string text = space == std::string::npos ? line : line.substr(space + 1);
        // The prefix is compared after the time is gone, and an empty prefix matches every line,
        // which is what the overload without arguments relies on.
        if (text.compare(0, prefix.size(), prefix) == 0) r.push_back(text);
    }
    return r;
}

Running::Running(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::function<void()>& beforeExec) {
    std::vector<std::string> argv{GLOWPIKE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> environment = env;
    // glowpike hosts a Java VM: whatever sanitizer options the suite runs with, the VM needs its
    // SIGSEGV and the leak scan cannot read its threads (its defaults say the same).
    if (const char* asan = getenv("ASAN_OPTIONS"))
        environment.push_back(std::string("ASAN_OPTIONS=") + asan + ":handle_segv=0:detect_leaks=0");
    child_ = std::make_unique<testsupport::ChildProcess>(argv, environment, true, beforeExec);
}

Running::~Running() = default;

pid_t Running::pid() const {
    return child_->pid();
}

std::string Running::out() const {
    return child_->out();
}

bool Running::waitForOutput(const std::string& text, double seconds) const {
    return child_->waitForOutput(text, seconds);
}

Result Running::finish(double seconds) {
    const testsupport::ChildResult ended = child_->finish(seconds, "glowpike");
    Result r;
    r.status = ended.status;
    r.out = ended.out;
    r.err = ended.err;
    return r;
}

Result run(const std::vector<std::string>& args, const std::vector<std::string>& env,
           double stopAfterSeconds) {
    Running running(args, env);
    // With the default of 0 no signal is sent and finish alone limits how long the child may run.
    if (stopAfterSeconds > 0) {
        usleep(useconds_t(stopAfterSeconds * 1e6));
        kill(running.pid(), SIGTERM);
    }
    return running.finish();
}

Result runAs(uid_t uid, gid_t gid, const std::vector<std::string>& args,
             const std::vector<std::string>& env) {
    Running running(args, env, [uid, gid] {
        // The order matters: only root may drop the supplementary groups and change to any group,
        // so setuid comes last. A failed step exits with 126 instead of going on with root's
        // rights.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(126);
    });
    return running.finish();
}

Result runScript(const std::string& dir, const std::string& script, const std::vector<std::string>& args,
                 const std::vector<std::string>& env) {
    const std::string path = dir + "/script.scn";
    testsupport::writeFile(path, script);
    // Every script run in the same dir shares this path, so the error texts that tests expect name
    // script.scn.
    std::vector<std::string> all{"--script", path};
    all.insert(all.end(), args.begin(), args.end());
    return run(all, env);
}

} // namespace scenario
