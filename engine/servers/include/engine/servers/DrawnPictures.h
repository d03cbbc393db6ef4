#pragma once

#include "engine/core/Types.h"

#include <set>
#include <string>
#include <tuple>

namespace engine {

class Texture;

/// A measurement of what frames really draw: while recording, every region of a picture file a
/// renderer is asked to draw is noted once, as it is stored in the picture. The web build measures
/// its first screen with it, to send only those pixels before the first frame.
///
///     DrawnPictures::start();
///     Director::getInstance()->runFrames(60);
///     for (const auto& r : DrawnPictures::take()) ...
class DrawnPictures {
public:
    /// One region of a picture, in its own (master) pixels: the rectangle as stored, so a frame
    /// kept turned has its width and height swapped.
    struct Region {
        std::string path; // the picture file's full path
        int x = 0, y = 0, width = 0, height = 0;
        bool operator<(const Region& o) const {
            return std::tie(path, x, y, width, height) < std::tie(o.path, o.x, o.y, o.width, o.height);
        }
    };

    /// Starts recording (again, from nothing).
    static void start();
    /// Whether a renderer should note its draws.
    static bool recording();
    /// Notes a draw of `texRect` (upright size; stored turned when `rotated`) of `texture`;
    /// pictures made in memory (no file) are not noted.
    static void note(const Texture& texture, const Rect& texRect, bool rotated);
    /// What was noted since start, and stops recording.
    static std::set<Region> take();
};

} // namespace engine
