#pragma once

/// A rectangle in a frame's pixels (y down).
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect&) const = default;
};

/// The tallest shape the scenes fit, width over height: the first-run quiz needs 270 design
/// units across the 480 that always span the canvas's height.
inline constexpr double kTallestPlayArea = 9.0 / 16.0;

/// Where the app's canvas goes in a frame of `frameW` x `frameH` pixels: a frame taller than 9:16
/// gets the full width at 9:16, centred, with bars above and below; any other frame is the canvas
/// whole (the scenes lay themselves out across a wider screen, a tablet's 3:4 among them).
PixelRect playArea(int frameW, int frameH);
