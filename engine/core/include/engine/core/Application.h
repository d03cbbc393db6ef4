#pragma once

namespace engine {

/// The app object the engine drives; constructing it makes it the current application.
class Application {
public:
    static Application* getInstance();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application();

    /// Called before the GL surface is made, to set its attributes.
    virtual void initGLContextAttrs() {}
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

protected:
    Application();
};

} // namespace engine
