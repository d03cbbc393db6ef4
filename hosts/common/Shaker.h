#pragma once

#include <cmath>

/// The accelerometer of a phone lying still (gravity on z), plus the jolts the keys and the mouse
/// give it on a device without motion sensors (the desktop window, a browser without them). A
/// jolt is one sample's jump; from there the phone settles by halving each frame, so no later
/// step is as large as the first: the swing detector hears one swing for one press of space and
/// one impact (with the swing the detector pairs with it) for one press of return.
///
///     Shaker shaker;
///     shaker.jolt(Shaker::kSwing);
///     for (...) { auto s = shaker.next(); host.accel(s.x, s.y, s.z); }
struct Shaker {
    struct Sample {
        double x, y, z;
    };
    struct Jolt {
        double x, y;
    };
    /// Above the swing threshold and below the impact threshold on every axis.
    static constexpr Jolt kSwing{0.6, 0.1};
    /// Above the impact threshold; halving from it keeps every later step below that threshold.
    static constexpr Jolt kImpact{1.6, 0.4};
    /// A mouse drag's jolt in g for each height of the picture it moves in one event.
    static constexpr double kDragGain = 20.0;

    /// The jolt of a drag by (dx, dy) picture heights (y up) since the last one.
    static constexpr Jolt forDrag(double dx, double dy) { return {dx * kDragGain, dy * kDragGain}; }

    double x = 0, y = 0;

    /// The next sample is this jolt (in g, on top of gravity).
    void jolt(Jolt j) {
        x = j.x;
        y = j.y;
    }
    /// The sample for this frame; the phone then settles a step towards rest.
    Sample next() {
        const Sample s{x, y, -1.0};
        x = settle(x);
        y = settle(y);
        return s;
    }

private:
    static double settle(double v) {
        const double half = v / 2;
        return std::fabs(half) < 0.02 ? 0.0 : half;
    }
};
