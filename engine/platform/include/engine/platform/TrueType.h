#pragma once

#include "engine/servers/TextDecoder.h"

namespace engine {

/// The text decoder over SDL2_ttf (FreeType): one for the process, its faces closed at exit.
TextDecoder& trueTypeDecoder();

} // namespace engine
