#pragma once

#include <string>

/// What the glowpike command line asked for.
struct Options {
    std::string script;   ///< --script FILE: run it headless, then exit
    bool trace = false;   ///< --trace: print the trace on standard output
    bool verbose = false; ///< --verbose: the window's log lines on standard error as well
    std::string dataDir;  ///< --data-dir DIR: the profile and the analytics log
    int screenWidth = 0;  ///< --screen WxH, in pixels; 0 = the mode's default
    int screenHeight = 0;
    std::string resRoot;      ///< --res DIR: the resource root
    std::string shotsDir;     ///< --shots DIR: where `shot` writes
    std::string drawnFile;    ///< --drawn FILE: where a script writes the picture regions it drew
    bool headless = false;    ///< --headless: no window, offscreen frames
    bool fullscreen = false;  ///< --fullscreen: the window starts full screen
    bool reset = false;       ///< --reset: set the stored profile aside, then exit
    bool launchWhole = false; ///< --launch-whole: the app's launch in one call, not in its steps
    bool help = false;        ///< --help
};

/// Parses the arguments after the program name. On a bad option returns false with one line
/// naming it in `error`.
bool parseOptions(int argc, const char* const* argv, Options& out, std::string& error);

/// The --help text.
std::string usageText();
