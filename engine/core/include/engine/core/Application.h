#pragma once

#include <functional>
#include <vector>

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
    /// The launch in parts, in the order applicationDidFinishLaunching runs them, for a host that
    /// gives each part a task of its own (a browser, so that the page answers between them). Nothing
    /// is drawn between parts, so the trace and the first frame are those of the launch in one go.
    /// The default is the one part applicationDidFinishLaunching.
    virtual std::vector<std::function<void()>> launchSteps();
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

protected:
    Application();
};

} // namespace engine
