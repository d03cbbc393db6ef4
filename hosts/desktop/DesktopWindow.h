#pragma once

#include <string>

class AppHost;

/// A rectangle in the desktop's pixels.
struct WindowRect {
    int x = 0, y = 0, w = 0, h = 0;
};
/// What the window manager draws around a window (title bar, borders), in pixels.
struct WindowBorders {
    int top = 0, left = 0, bottom = 0, right = 0;
};

/// Runs the app in a desktop window until it is closed: the mouse is the finger, the keyboard and
/// the right mouse button shake the phone, keys stand in for each control, minimising sends the
/// app to the background. The phone's screen keeps its aspect at any window size (black beside or
/// above it) and clicks map through to the canvas; a screen taller than 9:16 shows the play area
/// between bars that go on from the picture's edges, as the web page's do. The torch shows as a
/// lamp in the corner and each vibration as a short shake of the picture.
class DesktopWindow {
public:
    struct Settings {
        /// The phone's screen in pixels: the app's canvas, and the window's size where it fits.
        int width = 405;
        int height = 720;
        bool fullscreen = false;
    };

    /// Opens the window; false (with the reason in `error`) when there is no display. A window
    /// larger than the display's usable area is shrunk to fit, keeping the aspect.
    /// The whole window, its frame and title bar included, is kept inside the usable area.
    bool open(const Settings& settings, std::string& error);
    /// The frame loop, at the animation interval on the real clock; returns when the user quits.
    void run(AppHost& host);
    ~DesktopWindow();

private:
    /// Keeps the window's frame on the usable area and gives the window its minimum size.
    void fitFrame();

    void* window_ = nullptr;
    Settings settings_;
    WindowRect usable_;
};

/// True when a window could be opened here (a video driver with a display).
bool displayAvailable(std::string& reason);

/// The window's keys, one line each, as --help and the on-screen help (H) show them.
const char* windowKeysText();

/// The window's size for a phone screen of w x h on a usable area of maxW x maxH: the same size
/// where it fits, else shrunk with the same aspect (never below 1 x 1).
void fitWindow(int w, int h, int maxW, int maxH, int& outW, int& outH);

/// Where the inside of a window for a phone screen of w x h goes on the `usable` area so that
/// the window with its `borders` is on it whole: fitted (fitWindow) into the area less the
/// borders and centred there. An unknown area (0 x 0) keeps the size, placed at the area's origin.
WindowRect placeWindow(int w, int h, const WindowRect& usable, const WindowBorders& borders);

/// The smallest a window for a phone screen of w x h may be made: the screen's aspect with its
/// shorter side 180 pixels, never larger than the window it opened at (`openW` x `openH`).
void minimumWindowSize(int w, int h, int openW, int openH, int& minW, int& minH);
