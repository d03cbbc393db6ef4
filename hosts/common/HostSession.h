#pragma once

#include "Shaker.h"

#include <cstdint>
#include <string>

/// What a phone's host delivers to the launched app, the same on every platform: one finger's
/// touches, accelerometer samples (the motion sensor's, or the key shaker's where there is none),
/// frames, and the background and foreground notifications. In the background, as on a phone, no
/// touch or sample is delivered and the calls that would deliver one return false.
///
///     HostSession session;
///     launchApp(session, resRoot, dataDir, width, height, hooks); // launched at its end
///     session.down(x, y);
///     session.shake(Shaker::kSwing);
///     session.shakenFrame();
class HostSession {
public:
    /// From here on the lifecycle notifications reach the app (launchApp says so at its end).
    void markLaunched() { launched_ = true; }
    bool isLaunched() const { return launched_; }
    bool inBackground() const { return background_; }

    /// One finger: a second down ends the first touch; a move or an up without a touch is ignored.
    bool down(float x, float y);
    bool move(float x, float y);
    bool up();
    /// The touch taken back (a browser's scroll or system gesture): it ends pressing nothing.
    bool cancel();
    bool touching() const { return touching_; }

    /// A sample as the host makes it.
    bool accel(double x, double y, double z);
    /// A sample from the motion sensor: from then on the key shaker's samples stop.
    bool motion(double x, double y, double z);
    /// A key or drag jolt, heard in the next shaken frame.
    void shake(Shaker::Jolt jolt) { shaker_.jolt(jolt); }
    /// The key shaker's sample (while no motion sensor speaks) and one frame; none in the background.
    bool shakenFrame();
    /// One frame of the app's clock, in the background too (a script's waits run it there).
    void frame();

    /// The app's background and foreground notifications, once each way; false when nothing changed.
    bool background();
    bool foreground();

    /// The profile's fields and the current saber, the text of a "state" trace line (it repairs
    /// nothing); "-" before the launch.
    std::string stateLine() const;

    /// How many touches (each down, move, up and cancel) and returns from the background the app
    /// has had: after each the screen may change.
    uint64_t inputs() const { return inputs_; }

private:
    Shaker shaker_;
    bool launched_ = false;
    bool background_ = false;
    bool motionSeen_ = false;
    bool touching_ = false;
    int touchId_ = 0;
    float touchX_ = 0, touchY_ = 0;
    uint64_t inputs_ = 0;
};
