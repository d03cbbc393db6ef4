// glowpike: the desktop and headless shell of the app.
#include "AppHost.h"
#include "DataFolder.h"
#include "Demo.h"
#include "DesktopWindow.h"
#include "JavaHost.h"
#include "Options.h"
#include "PlayArea.h"
#include "Script.h"
#include "ScriptRunner.h"
#include "WindowLog.h"

#include <engine/core/FileUtils.h>
#include <engine/core/Trace.h>
#include <engine/scene/Texture2D.h>
#include <engine/servers/DrawnPictures.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

std::string dataDirOf(const Options& options) {
    return options.dataDir.empty() ? engine::FileUtils::defaultDataDir() : options.dataDir;
}

/// 0 when the claim lets this copy run; else says why not and gives the exit status.
int refusal(const std::string& dir, DataFolderLock::Result claim, const std::string& error) {
    switch (claim) {
    case DataFolderLock::Result::Locked:
        return 0;
    case DataFolderLock::Result::InUse:
        std::fprintf(stderr,
                     "glowpike: the data folder %s is in use by another Glowpike; close that one, or give "
                     "another --data-dir\n",
                     dir.c_str());
        return kExitDataFolderInUse;
    case DataFolderLock::Result::Failed:
        break;
    }
    std::fprintf(stderr, "glowpike: %s\n", error.c_str());
    return 2;
}

/// Takes the data folder for this process; 0, or the exit status when this copy may not run.
int claimDataDir(const std::string& dir, DataFolderLock& lock) {
    std::string error;
    const DataFolderLock::Result claim = lock.acquire(dir, error);
    return refusal(dir, claim, error);
}

/// For a run of the app: 0 to run, the exit status when another copy has the folder. A folder that
/// cannot be locked is never written: `inMemory` says why, and it is said once here.
int claimForRun(const std::string& dir, DataFolderLock::Result claim, const std::string& error,
                std::string& inMemory) {
    if (claim != DataFolderLock::Result::Failed) return refusal(dir, claim, error);
    inMemory = error;
    std::fprintf(stderr, "glowpike: nothing will be kept this run, settings are kept in memory only: %s\n",
                 error.c_str());
    return 0;
}

/// The run's status once it has ended: 1 with one line when a change it made was not stored.
int withWhatWasKept(int status) {
    if (const std::string line = notKeptLine(); !line.empty()) {
        std::fprintf(stderr, "glowpike: %s\n", line.c_str());
        return 1;
    }
    return status;
}

int runReset(const Options& options) {
    const std::string dir = dataDirOf(options);
    DataFolderLock lock;
    if (const int status = claimDataDir(dir, lock)) return status;
    std::string backup, error;
    if (!setProfileAside(dir, backup, error)) {
        std::fprintf(stderr, "glowpike: %s\n", error.c_str());
        return 1;
    }
    if (backup.empty())
        std::printf("glowpike: no stored profile in %s; the next start shows the quiz\n", dir.c_str());
    else
        std::printf("glowpike: the profile is set aside as %s; the next start shows the quiz\n",
                    backup.c_str());
    return 0;
}

/// The regions drawn, one a line, with paths relative to the resource root; false with one line.
bool writeDrawn(const std::string& file, const std::string& resRoot,
                const std::set<engine::DrawnPictures::Region>& regions) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::string root = fs::weakly_canonical(resRoot).string() + "/";
    for (const auto& r : regions) {
        std::string path = fs::weakly_canonical(r.path).string();
        if (path.rfind(root, 0) == 0) path.erase(0, root.size());
        out << path << ' ' << r.x << ' ' << r.y << ' ' << r.width << ' ' << r.height << '\n';
    }
    out.close();
    if (!out) {
        std::fprintf(stderr, "glowpike: cannot write the drawn regions to %s\n", file.c_str());
        return false;
    }
    return true;
}

int runScript(const Options& options, const std::string& resRoot) {
    std::error_code ec;
    if (fs::is_directory(options.script, ec)) {
        std::fprintf(stderr, "glowpike: the script %s is a folder, not a file\n", options.script.c_str());
        return 2;
    }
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
    config.dataDir = dataDirOf(options);
    DataFolderLock lock;
    std::string error;
    const DataFolderLock::Result claim = lock.acquire(config.dataDir, error);
    if (const int status = claimForRun(config.dataDir, claim, error, config.keepInMemory)) return status;
    config.setScreen(options.screenWidth ? options.screenWidth : 1080,
                     options.screenHeight ? options.screenHeight : 1920);
    // The regions drawn are those of every frame, not only of the shots.
    config.drawEveryFrame = !options.drawnFile.empty();
    config.launchWhole = options.launchWhole;
    AppHost host(config);
    ScriptRunner runner(host, options.shotsDir);
    if (!options.drawnFile.empty()) engine::DrawnPictures::start();
    int status = runner.run(script);
    if (!options.drawnFile.empty() && !writeDrawn(options.drawnFile, resRoot, engine::DrawnPictures::take()))
        status = 1;
    // A run on placeholders is not the app's run, though it goes to its end.
    if (const std::string unloaded = host.isLaunched() ? host.unloadedResources() : std::string();
        !unloaded.empty()) {
        std::fprintf(stderr, "glowpike: %s could not be loaded\n", unloaded.c_str());
        status = 1;
    }
    return withWhatWasKept(status);
}

int runWindow(const Options& options, const std::string& resRoot, const std::string& inMemory,
              DesktopWindow& window) {
    AppHost::Config config;
    config.resRoot = resRoot;
    config.dataDir = dataDirOf(options);
    config.keepInMemory = inMemory;
    config.setScreen(options.screenWidth ? options.screenWidth : 405,
                     options.screenHeight ? options.screenHeight : 720);
    engine::Trace::setEnabled(options.trace);
    // The terminal stays quiet: the log lines go to a file in the data folder (and, asked for or
    // beside the trace, on standard error as they always did).
    const WindowLog log(config.dataDir, options.verbose || options.trace);
    AppHost host(config);
    window.run(host);
    // Every change was stored as it was made; the VM goes with the window (a few milliseconds).
    JavaHost::shutdown();
    return 0;
}

/// A window, or the demo where there is no display. The data folder is taken before anything
/// starts: no thread, no window, no decode runs before the lock says this copy may.
int runWindowOrDemo(const Options& options, const std::string& resRoot) {
    const std::string dir = dataDirOf(options);
    DataFolderLock lock;
    std::string error;
    const DataFolderLock::Result claim = lock.acquire(dir, error);
    std::string reason;
    // The video start-up may fork (D-Bus autolaunch): it comes before any thread of ours.
    if (displayAvailable(reason)) {
        std::string inMemory;
        if (const int status = claimForRun(dir, claim, error, inMemory)) return status;
        // So may the audio start-up (PulseAudio's autospawn).
        AppHost::startAudio();
        DesktopWindow window;
        DesktopWindow::Settings settings;
        if (options.screenWidth) settings.width = options.screenWidth;
        if (options.screenHeight) settings.height = options.screenHeight;
        settings.fullscreen = options.fullscreen;
        // Decoded while the window and its renderer are made.
        AppHost::prefetchPictures(resRoot, playArea(settings.width, settings.height).h);
        if (window.open(settings, reason)) return runWindow(options, resRoot, inMemory, window);
        // The headless demo forks, and a child does not inherit the decoding threads: they are
        // left idle, holding nothing, before it starts.
        engine::Texture2D::dropPrefetched();
    }
    // The demo keeps its data in folders of its own.
    lock.release();
    std::printf("glowpike: no display (%s): running the built-in demo headless\n", reason.c_str());
    // Said once: the demo's children would print it again from their copy of the buffer.
    std::fflush(stdout);
    return runDemo(options, resRoot);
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
    if (options.reset) return runReset(options);
    const std::string resRoot = options.resRoot.empty() ? executableDir() + "/resources" : options.resRoot;
    if (!fs::is_directory(resRoot + "/res")) {
        std::fprintf(stderr, "glowpike: no resources in %s (build the 'assets' target, or give --res DIR)\n",
                     resRoot.c_str());
        return 2;
    }
    if (const auto missing = AppHost::missingAppFiles(resRoot); !missing.empty()) {
        std::string list;
        for (const auto& file : missing)
            list += (list.empty() ? "" : ", ") + file;
        std::fprintf(stderr, "glowpike: %s lacks %s: placeholders show instead\n", resRoot.c_str(),
                     list.c_str());
    }
    if (!options.script.empty()) return runScript(options, resRoot);
    if (!options.headless) return runWindowOrDemo(options, resRoot);
    return runDemo(options, resRoot);
}
