#pragma once

#include <SDL_timer.h>

/// Holds the frame loop to the animation interval on the real clock. A loop that fell behind
/// starts again from now rather than catching up with a burst of frames.
class FramePacer {
public:
    explicit FramePacer(double intervalSeconds)
        : ticksPerSecond_(double(SDL_GetPerformanceFrequency())),
          step_(Uint64(intervalSeconds * ticksPerSecond_)), next_(SDL_GetPerformanceCounter()) {}

    /// Sleeps until the next frame is due.
    void wait() {
        next_ += step_;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (next_ > now)
            SDL_Delay(Uint32(double(next_ - now) * 1000.0 / ticksPerSecond_));
        else
            next_ = now;
    }

    /// The real clock in seconds (for what is timed on screen, as the vibration's shake).
    double now() const { return double(SDL_GetPerformanceCounter()) / ticksPerSecond_; }

private:
    double ticksPerSecond_;
    Uint64 step_;
    Uint64 next_;
};
