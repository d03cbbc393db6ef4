#pragma once

#include "engine/platform/sdl/GraphAudioBackend.h"

#include <memory>

namespace engine {

/// The page's Web Audio graph (Module.glowpikeSound) as a SoundGraph. SDL's device opens on the
/// graph's stand-in for an audio context, at the rate the decoders use; the graph makes the real
/// one at the user's first gesture. Null when the page has no graph.
std::unique_ptr<SoundGraph> webSoundGraph();

} // namespace engine
