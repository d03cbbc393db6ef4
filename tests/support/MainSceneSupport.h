#pragma once

#include "TestEngine.h"

#include <engine/scene/Sprite.h>

#include <string>

class DataProfile;
class SceneMain;

namespace testsupport {

/// The whole app launched, with its main scene and the profile at hand.
class MainSceneFixture : public EngineTest {
protected:
    /// Launches the app and finds its main scene and the profile; a fatal failure when none runs.
    void launchMainScene();
    /// A return visit on the side and index given, past the saber view's first activation.
    void launchReturnVisit(int side = 0, int index = 0);

    SceneMain* scene = nullptr;
    DataProfile* profile = nullptr;
};

/// The SceneMain layer of the running scene, or null when none runs.
SceneMain* runningMainScene();

/// True when the sprite shows the sprite-sheet frame of that name.
bool showsFrame(const engine::Sprite* sprite, const std::string& frameName);

} // namespace testsupport
