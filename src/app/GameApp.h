#pragma once

#include <engine/core/Application.h>

/// The application object the engine drives: view and canvas set-up, search paths, the profile,
/// the main scene, and the background and foreground notifications.
class GameApp : public engine::Application {
public:
    GameApp() = default;
    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};
