#pragma once

#include <cstdint>
#include <vector>

/// An edge row of the picture (RGBA, `width` pixels, left to right) as a bar beside the play area
/// shows it: each channel the median of the pixels within `radius` of it. A bar stretches the row
/// across itself, so a star on the edge would become a line through the bar; a wider shape (the
/// blade, a screen's colour) stays exactly as it is.
std::vector<uint8_t> barRow(const uint8_t* rgba, int width, int radius = 6);

/// The mean colour of an RGBA row, as 0xRRGGBB (0 for an empty row).
uint32_t meanColour(const std::vector<uint8_t>& rgba);

/// Whether the frame `framesSinceInput` frames after the launch, a touch or a return from the
/// background has its edges read for the bars: those are the frames where the screen may change
/// (a tap moves the quiz on, opens the result, play or the settings; their fades and the blade's
/// ignition take a second), and a read waits for the frame to be drawn, so only a few.
bool edgesReadAt(uint64_t framesSinceInput);
