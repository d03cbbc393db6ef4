#pragma once

#include <engine/Sprite.h>

#include <string>

class SceneMain;

namespace testsupport {

/// The SceneMain layer of the running scene, or null when none runs.
SceneMain* runningMainScene();

/// True when the sprite shows the sprite-sheet frame of that name.
bool showsFrame(const engine::Sprite* sprite, const std::string& frameName);

} // namespace testsupport
