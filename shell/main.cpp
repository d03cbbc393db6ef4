// glowpike: the desktop and headless shell of the app.
#include "AppHost.h"
#include "Demo.h"
#include "DesktopWindow.h"
#include "Options.h"
#include "Script.h"
#include "ScriptRunner.h"

#include <engine/FileUtils.h>
#include <engine/Trace.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

std::string makeTempDir(const char* tag) {
    std::string pattern = (fs::temp_directory_path() / (std::string("glowpike-") + tag + "-XXXXXX")).string();
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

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

int runDemo(const Options& options, const std::string& resRoot) {
    AppHost::Config config;
    config.resRoot = resRoot;
    config.dataDir = options.dataDir.empty() ? makeTempDir("demo-data") : options.dataDir;
    config.width = options.screenWidth ? options.screenWidth : 1080;
    config.height = options.screenHeight ? options.screenHeight : 1920;
    const std::string shots = options.shotsDir.empty() ? makeTempDir("demo-shots") : options.shotsDir;
    engine::Trace::setEnabled(options.trace);
    std::printf("demo: a first run from the quiz to play, headless at %dx%d\n", config.width, config.height);
    AppHost host(config);
    ScriptRunner runner(host, shots);
    const int status = runner.run(parseScript(demoScript(), "demo"));
    std::printf("demo: %zu screenshots in %s\n", runner.shots().size(), shots.c_str());
    for (const auto& s : runner.shots()) std::printf("  %s\n", s.c_str());
    return status;
}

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
    if (!options.script.empty()) return runScript(options, resRoot);
    if (!options.headless) {
        std::string reason;
        DesktopWindow window;
        const int w = options.screenWidth ? options.screenWidth : 405;
        const int h = options.screenHeight ? options.screenHeight : 720;
        if (window.open(w, h, reason)) return runWindow(options, resRoot, window);
        std::printf("glowpike: no display (%s): running the built-in demo headless\n", reason.c_str());
    }
    return runDemo(options, resRoot);
}
