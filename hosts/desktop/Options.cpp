/*
 * Turns the command line into an Options record and builds the --help text. parseOptions() walks
 * the arguments once from left to right, writing each setting as it is met, and stops at the first
 * one it can't accept with the reason in `error`. usageText() joins a fixed text with the window's
 * key list. Nothing ties the two together, so an option added to the parser has to be described in
 * the text by hand.
 */
#include "Options.h"

#include "DesktopWindow.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace {

// Splits at the first 'x' and needs a plain decimal number on both sides: "405x720" gives 405 and
// 720, while "405x", "+405x720" and "405x720x2" are refused, the last because its second half
// still holds an 'x'. `w` may already be overwritten when the height turns out to be bad.
bool parseScreen(std::string_view text, int& w, int& h) {
    auto x = text.find('x');
    if (x == std::string_view::npos) return false;
    auto number = [](std::string_view s, int& v) {
        // Five digits at most keep `v` at 99999 or less, so the sum below can't overflow an int
        // before the range is checked.
        if (s.empty() || s.size() > 5) return false;
        v = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        return v >= 16 && v <= 16384;
    };
    return number(text.substr(0, x), w) && number(text.substr(x + 1), h);
}

} // namespace

// `argv` must start at the first real argument, since index 0 is parsed like the rest and a
// program name there would be an unknown option. On failure `out` keeps what was set before the
// bad argument. An option given twice takes its last value, and --help doesn't end the parsing, so
// a bad option after it still fails.
bool parseOptions(int argc, const char* const* argv, Options& out, std::string& error) {
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the argument after the option as its value and moves `i` onto it, so that the
        // loop's own ++i goes on behind the value. For "--res DIR --trace" with `i` at 0, `into`
        // becomes "DIR", `i` becomes 1 and the loop continues at "--trace".
        auto value = [&](std::string& into) {
            // An empty value counts as a missing one, as a quoted but unset shell variable would
            // pass it.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                error = "option " + std::string(arg) + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--trace") {
            out.trace = true;
        } else if (arg == "--verbose") {
            out.verbose = true;
        } else if (arg == "--reset") {
            out.reset = true;
        } else if (arg == "--fullscreen") {
            out.fullscreen = true;
        } else if (arg == "--launch-whole") {
            out.launchWhole = true;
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
        } else if (arg == "--drawn") {
            if (!value(out.drawnFile)) return false;
        } else if (arg == "--screen") {
            // The text goes into a local first because it has to be parsed into two numbers, and
            // the error message quotes it as typed.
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
    std::string text = R"(usage: glowpike [options]

Turns the screen into a lightsaber.

  glowpike                   a window where a display is available, else the built-in demo
                             (headless, numbered screenshots; it prints where they are)
  glowpike --headless        the built-in demo, offscreen, even where a display is available
  glowpike --script FILE     run FILE headless, then exit (exit status below)
  glowpike --reset           set the stored profile aside (as profile.backup-N.xml beside it,
                             named in the output) so that the next start shows the quiz

options:
  --trace          print the trace (logs, events, sounds, host calls, store writes) on stdout
  --verbose        the window's log lines on standard error as well as in glowpike.log in
                   the data folder (the run before's in glowpike.previous.log); scripts
                   and the demo print them on standard error always
  --data-dir DIR   where profile.xml and analytics.jsonl live
                   (default: $XDG_DATA_HOME/glowpike or ~/.local/share/glowpike;
                    the demo uses fresh temporary folders)
  --screen WxH     frame size in pixels (window default 405x720, headless 1080x1920); a
                   window larger than the display is shrunk to fit, keeping the aspect;
                   a screen taller than 9:16 shows the app 9:16 between bars (shots are
                   of that area)
  --fullscreen     the window starts full screen (F11 switches)
  --res DIR        resource root (default: the one built beside the binary)
  --shots DIR      where `shot` and the demo write PNGs (default: the current folder;
                   the demo: a new temporary folder)
  --drawn FILE     with --script: write into FILE each region of a picture the script's
                   frames drew, once, as 'PATH X Y W H' (PATH under --res, the rectangle in
                   the picture's pixels, as stored): what a screen really draws
  --launch-whole   with --script: launch the app in one call instead of in the steps a
                   browser spreads over tasks (the trace and the frames are the same)
  --help           this text

One Glowpike at a time uses a data folder: a second one started on it (window, script or
--reset) says so and exits with status 3; with another --data-dir both run side by side.

script commands (one a line, # starts a comment; coordinates are design units of the
visible canvas, origin bottom left; the canvas is 480 high):
  launch                 load and launch the app; must come first, once
  tap X Y                finger down and up at (X, Y) in the same frame
  down X Y | move X Y | up
  accel X Y Z            one accelerometer sample in g (nan, inf, 1e300 accepted)
  wait S                 run round(S x 60) frames of 1/60 s (none while in the background)
  background | foreground
                         in the background, as on a phone, touches and samples are dropped
                         (one line on standard error for each)
  dump                   one 'state' trace line
  shot FILE              write the current frame as PNG under --shots

exit status:
  0  everything ran (the demo: every step reached its expected state)
  1  a failure while running: a screenshot not written, the sprite sheet or the background
     not loaded, a demo step that did not reach its expected state (named), a folder the
     demo cannot make or write in; a script still runs to its end
  2  nothing ran: a bad option, a script that is not a readable file, a bad script line
     (named as FILE:LINE: what), no resources at --res
  3  the data folder is in use by another Glowpike

window controls:
)";
    const std::string keys = windowKeysText();
    // Indents each key line by two spaces to line up with the text above. The length end - start +
    // 1 takes the newline along: in "a\nb\n" the first pass copies "a\n" and moves `start` to 2. A
    // newline at the very end leaves `start` at keys.size(), so no blank indented line follows.
    for (std::size_t start = 0; start < keys.size();) {
        const std::size_t end = keys.find('\n', start);
        text += "  " + keys.substr(start, end - start + 1);
        start = end == std::string::npos ? keys.size() : end + 1;
    }
    return text;
}
