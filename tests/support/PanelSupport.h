#pragma once

#include "TestEngine.h"

#include <string>
#include <vector>

namespace engine {
class Scene;
class Sprite;
class SpriteFrame;
} // namespace engine

namespace testsupport {

/// A panel on its own: the view, canvas, content scale, search paths and sprite sheet set up as the
/// app sets them at launch, an empty running scene to add the panel to, and the device bridge's
/// calls collected in `deviceCalls`.
class PanelTest : public EngineTest {
protected:
    void TearDown() override;

    /// A w x h pixel screen (1080 x 1920 gives the 270 x 480 canvas), then the app's canvas set-up
    /// and a running empty scene in `scene`.
    void startCanvas(int pixelsWide = 1080, int pixelsHigh = 1920);

    /// The sheet's frame of that name; fails the test when the sheet lacks it.
    static engine::SpriteFrame* frame(const std::string& name);
    /// Whether the sprite shows the sheet's frame of that name.
    static bool shows(const engine::Sprite* sprite, const std::string& name);

    /// Untimed "effect ..." lines: effects started.
    std::vector<std::string> effects() const { return trace.untimed("effect "); }

    /// The device bridge's calls since the test began.
    const std::vector<std::string>& deviceCalls() const { return device_.calls(); }

    engine::Scene* scene = nullptr;

private:
    DeviceCalls device_;
};

} // namespace testsupport
