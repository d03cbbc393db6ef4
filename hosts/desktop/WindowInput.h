#pragma once

#include "Shaker.h"

#include <SDL_events.h>

/// The controls a key stands in for.
enum class WindowControl { Power, LightSide, DarkSide, Duel, Settings };

/// What the window's input asks of the app and of the window; positions are in the phone
/// frame's pixels (the renderer's logical size maps the mouse there), y down.
class WindowActions {
public:
    virtual ~WindowActions() = default;
    /// A finger down; true when the app took it (a finger it will hear moving and lifting).
    virtual bool touchDown(int x, int y) = 0;
    virtual void touchMove(int x, int y) = 0;
    virtual void touchUp() = 0;
    virtual void control(WindowControl which) = 0;
    virtual void toggleBackground() = 0;
    virtual void setBackground(bool background) = 0;
    virtual void toggleFullscreen() = 0;
};

/// The right mouse button's drag as the phone's jolt: the mouse's travel over a whole frame (all
/// of its motion events), in frame heights per frame, becomes one jolt in g.
class MouseShake {
public:
    explicit MouseShake(int frameHeight) : frameHeight_(frameHeight) {}
    void press(int x, int y);
    void release() { held_ = false; }
    void motion(int x, int y);
    /// The jolt of this frame's motion, once; false when the mouse did not move with the button held.
    bool take(Shaker::Jolt& out);

private:
    int frameHeight_;
    bool held_ = false;
    bool moved_ = false;
    int lastX_ = 0, lastY_ = 0;
    int sumX_ = 0, sumY_ = 0;
};

/// Turns the window's events into touches, jolts, controls and the window's own switches: the
/// mouse is the finger, the keys stand in for the controls, the right drag shakes the phone.
/// While the help shows it takes the clicks itself: a click closes it and reaches nothing under it.
class WindowInput {
public:
    WindowInput(WindowActions& actions, int frameHeight) : actions_(actions), mouseShake_(frameHeight) {}

    void handle(const SDL_Event& e);
    /// After the frame's events: the accelerometer sample for this frame.
    Shaker::Sample nextSample();

    bool quit() const { return quit_; }
    bool helpShown() const { return help_; }
    /// True once after anything that leaves the window without its picture (exposed, resized).
    bool takeRedraw();

private:
    void key(const SDL_Keysym& keysym);

    WindowActions& actions_;
    Shaker shaker_;
    MouseShake mouseShake_;
    bool quit_ = false;
    bool help_ = false;
    bool redraw_ = true;
    bool fingerDown_ = false;
};
