#pragma once

#include <engine/core/Application.h>

/// The application object the engine drives: view and canvas set-up, search paths, the profile,
/// the main scene, and the background and foreground notifications.
class GameApp : public engine::Application {
public:
    GameApp() = default;
    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;
    /// The view and canvas set-up with the profile, then the main scene's build part by part, then
    /// the scene run.
    std::vector<std::function<void()>> launchSteps() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    /// Screen pixels per art pixel on a frame `frameHeight` pixels high, by the engine's one rule
    /// for the app's canvas: what a host decodes pictures at before the view exists.
    static float artRatioForFrame(int frameHeight);
};
