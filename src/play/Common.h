#pragma once

/// Small static helpers of the play scene.
class Common {
public:
    /// A random integer from min to max, both included (in either order, over any range of int), from
    /// the C library's arc4random.
    static int getRandomNumber(int min, int max);
};
