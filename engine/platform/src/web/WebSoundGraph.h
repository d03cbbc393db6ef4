#pragma once

#include "engine/platform/sdl/GraphAudioBackend.h"

#include <memory>

namespace engine {

/// The page's Web Audio graph (Module.glowpikeSound) as a SoundGraph, on the audio context SDL's
/// device opened; null when the page has none.
std::unique_ptr<SoundGraph> webSoundGraph();

} // namespace engine
