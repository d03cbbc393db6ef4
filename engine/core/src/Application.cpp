/*
 * Keeps the most recently constructed Application reachable through a global and supplies its
 * default launch steps.
 */
#include "engine/core/Application.h"

namespace engine {

namespace {
Application* current = nullptr;
}

Application::Application() {
    current = this;
}

Application::~Application() {
    // Destroying an older instance must not unregister a newer one.
    if (current == this) current = nullptr;
}

std::vector<std::function<void()>> Application::launchSteps() {
    return {[this] { applicationDidFinishLaunching(); }};
}

Application* Application::getInstance() {
    return current;
}

} // namespace engine
