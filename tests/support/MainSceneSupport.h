#pragma once

#include <engine/Sprite.h>

#include <string>
#include <vector>

class SceneMain;

namespace testsupport {

/// The SceneMain layer of the running scene, or null when none runs.
SceneMain* runningMainScene();

/// True when the sprite shows the sprite-sheet frame of that name.
bool showsFrame(const engine::Sprite* sprite, const std::string& frameName);

/// The resource search paths and the app's sprite sheet, for tests of a widget without the app.
void loadAppSpriteSheet();

/// Records every device-bridge call while it lives ("Vibrate", "SetFlashLightOn true", ...).
class DeviceCalls {
  public:
    DeviceCalls();
    ~DeviceCalls();
    DeviceCalls(const DeviceCalls&) = delete;
    DeviceCalls& operator=(const DeviceCalls&) = delete;

    const std::vector<std::string>& calls() const { return calls_; }
    void clear() { calls_.clear(); }

  private:
    std::vector<std::string> calls_;
};

} // namespace testsupport
