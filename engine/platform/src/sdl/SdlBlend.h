#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace engine::sdl {

/// Blends `src` (w x h ARGB8888 words, straight alpha) faded by `alpha` onto the 32-bit target
/// rows at (x, y), clipped, with the arithmetic of SDL's own modulate-and-blend blitter, so the
/// pixels are the ones SDL would give; the target's alpha is kept when it has one.
void blendOnto(SDL_Surface* target, const std::vector<uint32_t>& src, int w, int h, int x, int y, Uint8 alpha,
               bool targetHasAlpha);

} // namespace engine::sdl
