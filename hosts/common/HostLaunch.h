#pragma once

#include "app/AppInit.h"

#include <functional>
#include <string>
#include <vector>

class HostSession;
namespace engine {
class ImageDecoder;
}

/// The launch every host runs, in a phone's order: the resource root and the data folder, the
/// store, the sound device and the decoders (chooseDecoders), the view the host owns (`width` x `height`
/// pixels), the app-init hook, the app's GL attributes, the renderer, the launch notification; the session is
/// launched at the end. A host's own work goes in the hooks, each at its place.
///
///     LaunchHooks hooks;
///     hooks.makeRenderer = [&] { ... };
///     launchApp(session, "/app", "/data", width, height, hooks);
struct LaunchHooks {
    /// The host opened the data folder itself before (openDataFolder), to read the store early.
    bool dataOpened = false;
    /// The host opened the sound device before (its start-up may fork, so it comes before any
    /// thread of the host's); else it opens after the store.
    bool audioStarted = false;
    /// After the store and the sound device: what the host starts beside the rest (decodes).
    std::function<void()> storeOpened;
    /// After the view: the device bridge's environment for the app (the Java VM's), or null.
    std::function<JNIEnv*()> bridge;
    /// After the app's GL attributes: the renderer the host draws with.
    std::function<void()> makeRenderer;
    /// The app's launch in one call (applicationDidFinishLaunching) instead of its launch steps.
    bool appWhole = false;
    /// The host's own picture decoder (one it keeps for the process), in place of the PNG one.
    const engine::ImageDecoder* imageDecoder = nullptr;
};

/// Makes the platform's backends current for text (TrueType) and pictures (`imageDecoder`, else
/// PNG); launchApp does it, and a host that decodes pictures before the launch does it first.
void chooseDecoders(const engine::ImageDecoder* imageDecoder = nullptr);

/// The first step of the launch alone: the resource root, the data folder and the store.
void openDataFolder(const std::string& resRoot, const std::string& dataDir);

/// The launch as a sequence of steps, the same on every host: the data folder, the store and the
/// sound device; the decoders; the view, the app-init hook and the renderer; the app's own launch
/// steps (engine::Application::launchSteps); the session marked launched. A desktop runs them back
/// to back (launchApp); a browser runs each in a task of its own, so that the page stays
/// responsive. Nothing is drawn between steps, so every host's trace and first frame are the same.
///
///     LaunchSequence launch(session, "/app", "/data", width, height, hooks);
///     while (launch.step()) {}
class LaunchSequence {
public:
    LaunchSequence(HostSession& session, std::string resRoot, std::string dataDir, int width, int height,
                   LaunchHooks hooks);
    ~LaunchSequence();
    LaunchSequence(const LaunchSequence&) = delete;
    LaunchSequence& operator=(const LaunchSequence&) = delete;

    /// Runs the next step; false once none is left (the session is launched then).
    bool step();
    bool done() const;
    /// The steps run so far.
    int stepsRun() const { return run_; }

private:
    void hostStep(int index);

    HostSession& session_;
    std::string resRoot_, dataDir_;
    int width_, height_;
    LaunchHooks hooks_;
    int run_ = 0;
    /// The app's steps, once the app-init hook has made the app.
    std::vector<std::function<void()>> appSteps_;
    std::size_t nextAppStep_ = 0;
};

/// Every step of the launch, back to back.
void launchApp(HostSession& session, const std::string& resRoot, const std::string& dataDir, int width,
               int height, const LaunchHooks& hooks);
