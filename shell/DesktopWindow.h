#pragma once

#include <string>

class AppHost;

/// Runs the app in a desktop window until it is closed: the mouse is the finger, the keyboard and
/// the right mouse button shake the phone, minimising sends the app to the background. The torch
/// shows as a lamp in the corner and each vibration as a short shake of the picture.
class DesktopWindow {
public:
    /// Opens the window; false (with the reason in `error`) when there is no display.
    bool open(int width, int height, std::string& error);
    /// The frame loop, at the animation interval on the real clock; returns when the user quits.
    void run(AppHost& host);
    ~DesktopWindow();

private:
    void* window_ = nullptr;
};

/// True when a window could be opened here (a video driver with a display).
bool displayAvailable(std::string& reason);
