#include "engine/core/Application.h"

namespace engine {

namespace {
Application* current = nullptr;
}

Application::Application() {
    current = this;
}

Application::~Application() {
    if (current == this) current = nullptr;
}

Application* Application::getInstance() {
    return current;
}

} // namespace engine
