#pragma once

#include "engine/servers/ImageDecoder.h"

namespace engine {

/// The largest picture side the PNG decoder tries: a header claiming more is refused before any
/// allocation.
inline constexpr int kPngMaxSide = 16384;

/// The image decoder for PNG files: libpng where the build has it, stb_image everywhere else and
/// for what libpng refuses. One for the process; safe on any thread.
const ImageDecoder& pngDecoder();

} // namespace engine
