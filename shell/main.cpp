// glowpike: the desktop and headless shell of the app.
#include "AppHost.h"
#include "Demo.h"
#include "DesktopWindow.h"
#include "Options.h"
#include "Script.h"
#include "ScriptRunner.h"

#include <engine/core/FileUtils.h>
#include <engine/core/Trace.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The folder of the running binary, read from the Linux link /proc/self/exe, so it does not depend
// on where the program was started. If the link cannot be read, the current folder is used.
std::string executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

std::string makeTempDir(const char* tag) {
    std::string pattern = (fs::temp_directory_path() / (std::string("glowpike-") + tag + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so the buffer must be writable. It returns
    // null on failure, which becomes an empty string for the caller.
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

// The whole script is read and parsed before the host is made, so an error on its last line
// returns 2 with no command run.
int runScript(const Options& options, const std::string& resRoot) {
    std::ifstream in(options.script, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "glowpike: cannot read script %s\n", options.script.c_str());
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    const Script script = parseScript(text.str(), options.script);
    if (!script.ok()) {
        std::fprintf(stderr, "%s\n", script.error.c_str());
        return 2;
    }
    engine::Trace::setEnabled(options.trace);
    AppHost::Config config;
    config.resRoot = resRoot;
    config.dataDir = options.dataDir.empty() ? engine::FileUtils::defaultDataDir() : options.dataDir;
    config.width = options.screenWidth ? options.screenWidth : 1080;
    config.height = options.screenHeight ? options.screenHeight : 1920;
    AppHost host(config);
    ScriptRunner runner(host, options.shotsDir);
    return runner.run(script);
}

int runDemoPart(const Options& options, const std::string& resRoot, const DemoPart& part,
                const std::string& shots) {
    AppHost::Config config;
    config.resRoot = resRoot;
    config.dataDir = makeTempDir("demo-data");
    config.width = options.screenWidth ? options.screenWidth : 1080;
    config.height = options.screenHeight ? options.screenHeight : 1920;
    std::printf("demo: %s, a first run on a fresh profile in %s\n", part.name.c_str(),
                config.dataDir.c_str());
    std::fflush(stdout);
    AppHost host(config);
    ScriptRunner runner(host, shots);
    const int status = runner.run(parseScript(part.script, "demo"));
    for (const auto& s : runner.shots())
        std::printf("  %s\n", s.c_str());
    // A child leaves through _Exit, which does not flush stdio, so without this its list would be
    // lost when stdout is a pipe or a file.
    std::fflush(stdout);
    return status;
}

// Plays the parts one at a time. With three parts, 0 and 1 run in children and 2 in this process;
// there must be at least one, as back() is called on the list. A part that fails sets the result
// to 1 and the rest still run.
int runDemo(const Options& options, const std::string& resRoot) {
    // Settled before the first fork so that the parts share one folder.
    const std::string shots = options.shotsDir.empty() ? makeTempDir("demo-shots") : options.shotsDir;
    engine::Trace::setEnabled(options.trace);
    const auto& parts = demoParts();
    int status = 0;
    // The app lives once per process, as on a phone: every part but the last runs in a child.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const pid_t child = fork();
        if (child == 0) {
            // _Exit skips the exit handlers and static destructors that the child copied from its
            // parent.
            std::_Exit(runDemoPart(options, resRoot, parts[i], shots));
        }
        int childStatus = 0;
        // Waiting here keeps the parts in order. A failed fork, a failed wait, a child killed by a
        // signal and a nonzero exit code each count as a failed part.
        if (child < 0 || waitpid(child, &childStatus, 0) < 0 || !WIFEXITED(childStatus) ||
            WEXITSTATUS(childStatus) != 0)
            status = 1;
    }
    status |= runDemoPart(options, resRoot, parts.back(), shots);
    std::printf("demo: screenshots in %s\n", shots.c_str());
    return status;
}

// The size fallbacks repeat those main() opened the window with, so both pairs must change
// together. The window belongs to main() and outlives the host made here.
int runWindow(const Options& options, const std::string& resRoot, DesktopWindow& window) {
    AppHost::Config config;
    config.resRoot = resRoot;
    config.dataDir = options.dataDir.empty() ? engine::FileUtils::defaultDataDir() : options.dataDir;
    config.width = options.screenWidth ? options.screenWidth : 405;
    config.height = options.screenHeight ? options.screenHeight : 720;
    engine::Trace::setEnabled(options.trace);
    AppHost host(config);
    window.run(host);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parseOptions(argc - 1, argv + 1, options, error)) {
        std::fprintf(stderr, "glowpike: %s\n", error.c_str());
        return 2;
    }
    // Answered before the resource check, so the help works without built assets.
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    const std::string resRoot = options.resRoot.empty() ? executableDir() + "/resources" : options.resRoot;
    if (!fs::is_directory(resRoot + "/res")) {
        std::fprintf(stderr, "glowpike: no resources in %s (build the 'assets' target, or give --res DIR)\n",
                     resRoot.c_str());
        return 2;
    }
    // A script wins over the window and the demo, with or without --headless.
    if (!options.script.empty()) return runScript(options, resRoot);
    if (!options.headless) {
        std::string reason;
        DesktopWindow window;
        const int w = options.screenWidth ? options.screenWidth : 405;
        const int h = options.screenHeight ? options.screenHeight : 720;
        if (window.open(w, h, reason)) {
            // Decoded while the window's renderer is made. Only here: the headless demo forks, and a
            // child does not inherit the decoding threads.
            AppHost::prefetchPictures(resRoot, h);
            return runWindow(options, resRoot, window);
        }
        std::printf("glowpike: no display (%s): running the built-in demo headless\n", reason.c_str());
    }
    return runDemo(options, resRoot);
}
