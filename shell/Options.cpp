/*
 * Turns the command line into an Options value and holds the help text. parseOptions() walks the
 * words from left to right and stops at the first bad one with a message in error; what it stored
 * before that stays in out. parseScreen() checks the one value that has a format of its own. The
 * help text is fixed prose, so an option or default changed in the code must be changed there too.
 */
#include "Options.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace {

// Splits at the first x, so 405x720 gives 405 and 720, while 405x, 405X720 and 20x30x40 fail. w
// may already be written when h turns out bad.
bool parseScreen(std::string_view text, int& w, int& h) {
    auto x = text.find('x');
    if (x == std::string_view::npos) return false;
    auto number = [](std::string_view s, int& v) {
        // Five digits at most keep v below 100000, so the sum built below cannot overflow an int.
        if (s.empty() || s.size() > 5) return false;
        v = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        // The lower bound also leaves 0 free, which the callers read as no size given.
        return v >= 16 && v <= 16384;
    };
    return number(text.substr(0, x), w) && number(text.substr(x + 1), h);
}

} // namespace

// argv must come without the program name, since index 0 is read as an option. When an option is
// repeated, the last value wins.
bool parseOptions(int argc, const char* const* argv, Options& out, std::string& error) {
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next word as the value and moves i past it, so the loop does not read it as an
        // option. An empty word counts as missing; one that starts with dashes is accepted, so
        // --script --trace makes --trace the script name.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                error = "option " + std::string(arg) + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on, so a bad option after --help is still an error.
            out.help = true;
        } else if (arg == "--trace") {
            out.trace = true;
        } else if (arg == "--headless") {
            out.headless = true;
        } else if (arg == "--script") {
            if (!value(out.script)) return false;
        } else if (arg == "--data-dir") {
            if (!value(out.dataDir)) return false;
        } else if (arg == "--res") {
            if (!value(out.resRoot)) return false;
        } else if (arg == "--shots") {
            if (!value(out.shotsDir)) return false;
        } else if (arg == "--screen") {
            // Kept as text so that the error message can quote what was typed.
            std::string s;
            if (!value(s)) return false;
            if (!parseScreen(s, out.screenWidth, out.screenHeight)) {
                error = "option --screen takes WIDTHxHEIGHT in pixels (16 to 16384 each), got '" + s + "'";
                return false;
            }
        } else {
            error = "unknown option '" + std::string(arg) + "' (see --help)";
            return false;
        }
    }
    return true;
}

std::string usageText() {
    return R"(usage: glowpike [options]

Turns the screen into a lightsaber.

  glowpike                   a window where a display is available, else the built-in demo
                             (headless, numbered screenshots; it prints where they are)
  glowpike --headless        the built-in demo, offscreen, even where a display is available
  glowpike --script FILE     run FILE headless, then exit (exit status below)

options:
  --trace          print the trace (logs, events, sounds, host calls, store writes) on stdout
  --data-dir DIR   where profile.xml and analytics.jsonl live
                   (default: $XDG_DATA_HOME/glowpike or ~/.local/share/glowpike;
                    the demo uses fresh temporary folders)
  --screen WxH     frame size in pixels (window default 405x720, headless 1080x1920)
  --res DIR        resource root (default: the one built beside the binary)
  --shots DIR      where `shot` and the demo write PNGs (default: the current folder;
                   the demo: a new temporary folder)
  --help           this text

script commands (one a line, # starts a comment; coordinates are design units of the
visible canvas, origin bottom left; the canvas is 480 high):
  launch                 load and launch the app; must come first, once
  tap X Y                finger down and up at (X, Y) in the same frame
  down X Y | move X Y | up
  accel X Y Z            one accelerometer sample in g (nan, inf, 1e300 accepted)
  wait S                 run round(S x 60) frames of 1/60 s (none while in the background)
  background | foreground
  dump                   one 'state' trace line
  shot FILE              write the current frame as PNG under --shots

exit status:
  0  everything ran (the demo: every step reached its expected state)
  1  a failure while running: a screenshot not written, the sprite sheet or the background
     not loaded, a demo step that did not reach its expected state (named), a folder the
     demo cannot make or write in; a script still runs to its end
  2  nothing ran: a bad option, a script that is not a readable file, a bad script line
     (named as FILE:LINE: what), no resources at --res

window controls:
  mouse                  left button: touch (press, drag, release)
  space                  a swing (a moderate jolt of the phone)
  return                 a clash (a hard jolt)
  right mouse drag       shake the phone: samples follow the mouse's speed
  B                      send to the background / bring back (as minimising does)
  Esc                    quit
)";
}
