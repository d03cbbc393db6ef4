#pragma once

#include "app/AppInit.h"

#include <functional>
#include <string>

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
    /// The host's own picture decoder (one it keeps for the process), in place of the PNG one.
    const engine::ImageDecoder* imageDecoder = nullptr;
};

/// Makes the platform's backends current for text (TrueType) and pictures (`imageDecoder`, else
/// PNG); launchApp does it, and a host that decodes pictures before the launch does it first.
void chooseDecoders(const engine::ImageDecoder* imageDecoder = nullptr);

/// The first step of the launch alone: the resource root, the data folder and the store.
void openDataFolder(const std::string& resRoot, const std::string& dataDir);

void launchApp(HostSession& session, const std::string& resRoot, const std::string& dataDir, int width,
               int height, const LaunchHooks& hooks);
