#pragma once

#include "HostSession.h"

#include <memory>
#include <string>
#include <vector>

class SceneMain;
namespace engine {
class Node;
class Renderer;
} // namespace engine

/// The phone's side of the app, on a desktop: it prepares the engine (resources, data folder,
/// view, audio, the Java host), loads and launches the app, and turns the shell's input into what
/// a phone would deliver (the host session: touches, accelerometer samples and lifecycle
/// notifications).
///
///     AppHost host({.resRoot = root, .dataDir = dir, .width = 1080, .height = 1920});
///     host.launch();
///     host.tap(54.130435f, 190.21739f);
///     host.wait(0.5);
class AppHost : public HostSession {
public:
    struct Config {
        std::string resRoot;
        std::string dataDir;
        int width = 1080;
        int height = 1920;
        /// The canvas for a phone screen of `screenW` x `screenH`: its play area (playArea), so
        /// that a screen taller than 9:16 shows the scenes whole, between bars.
        void setScreen(int screenW, int screenH);
        /// Start a Java VM for the device bridge (the bridge is silent without one).
        bool javaHost = true;
        /// Why nothing may be written in the data folder (it cannot be locked); empty: it is
        /// written. The store then keeps its values in memory and analytics are not written.
        std::string keepInMemory;
        /// Draw every frame offscreen, as a phone does (a script otherwise draws only its shots).
        bool drawEveryFrame = false;
        /// Launch the app in one call (applicationDidFinishLaunching) instead of its launch steps.
        bool launchWhole = false;
    };

    explicit AppHost(Config config);
    ~AppHost();
    AppHost(const AppHost&) = delete;
    AppHost& operator=(const AppHost&) = delete;

    /// The app-init hook and the launch notification. The sound device opens first, then the
    /// decodes and the Java VM start: a library that forks in its start-up must do it before any of
    /// our threads runs (see startAudio).
    void launch();
    /// Opens the sound device for the next launch(), which then does not open it again. SDL's audio
    /// start-up may fork (PulseAudio's autospawn), and a child forked while a thread of ours holds an
    /// allocator lock hangs: a shell that starts threads before launch() calls this before them.
    static void startAudio();
    /// Starts decoding the pictures the first scene shows (those directly in res/png and the font
    /// pages in res/fonts) on the task pool, for a screen `height` pixels high. launch() does it
    /// itself; a shell that has other work first (opening a window) may start it earlier, once the
    /// libraries that fork in their start-up (SDL's video and audio) have started.
    static void prefetchPictures(const std::string& resRoot, int height);

    /// A down and an up; in the background, as on a phone, none is delivered and this returns false.
    bool tap(float x, float y);
    /// A tap at the centre of `node` as it is laid out now, so that it lands at any screen size.
    bool tapCentre(const engine::Node& node);
    /// Runs round(seconds x 60) frames.
    void wait(double seconds);

    /// Draws the current frame into the renderer (without advancing time) and writes it as PNG;
    /// false with one log line when it cannot be written.
    bool shot(const std::string& path);

    /// The app's main layer in the running scene; null before launch or when none runs.
    SceneMain* mainScene() const;

    /// After launch: empty when the sprite sheet and the background were loaded, else what was not,
    /// for one line ("the sprite sheet textures.plist and the background background.png").
    std::string unloadedResources() const;

    /// The files every screen of the app draws with that the resource root lacks, as paths under it.
    static std::vector<std::string> missingAppFiles(const std::string& resRoot);

    /// Where frames are drawn: an offscreen surface unless the shell gives a window's renderer.
    void setRenderer(std::unique_ptr<engine::Renderer> renderer);
    engine::Renderer* renderer() const { return renderer_.get(); }

    const Config& config() const { return config_; }

private:
    Config config_;
    std::unique_ptr<engine::Renderer> renderer_;
};
