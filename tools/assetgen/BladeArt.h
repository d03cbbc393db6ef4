#pragma once

#include "Image.h"
#include "Rgba.h"

namespace assetgen {

/// The lit parts of a saber: the blades in their colours, the soft glow behind a blade and the
/// short crossguard laser.
class BladeArt {
public:
    static constexpr int kBladeWidth = 144;
    static constexpr int kBladeHeight = 640;

    /// A vertical blade standing on the bottom edge: a white-hot core in a coloured glow.
    static Image blade(const Rgba& colour);

    /// The same blade whose glow runs through the rainbow along its length.
    static Image rainbowBlade();

    /// The white glow behind the blade (the app tints it): a column down the middle of the
    /// screen that swells into a bloom where the blade leaves the hilt.
    static Image lightBackground();

    /// A short horizontal laser, hottest at its right end, flaring unevenly.
    static Image sideLaser();

private:
    static Image bladeWith(Rgba (*colourAt)(float along, const Rgba& base), const Rgba& base);
};

} // namespace assetgen
