// The window's size for a phone screen on a display, and the options that shape the window.
#include "DesktopWindow.h"
#include "Options.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Checks the arithmetic that turns a phone's screen size into a desktop window: shrinking it to a
// display, placing it with its frame on the usable area, and choosing its minimum size. Each of
// the three has a case struct, a test that calls one function, and a table of expected numbers.
// Two plain tests at the end cover the window's command line flags and the help text.
struct FitCase {
    const char* label;
    int w, h, maxW, maxH;
    int expectW, expectH;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.label;
}

class WindowFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFit, ShrinksOnlyWhatDoesNotFitKeepingTheAspect) {
    const FitCase& c = GetParam();
    // The results come back through these two references; starting from 0 makes a size that is
    // never written fail, as no case expects 0.
    int w = 0, h = 0;
    fitWindow(c.w, c.h, c.maxW, c.maxH, w, h);
    EXPECT_EQ(w, c.expectW);
    EXPECT_EQ(h, c.expectH);
}

// The tighter side sets the scale: 2160x3840 in 480x800 is bound by its height, giving 800 * 2160
// / 3840 = 450. A display of 0x0 sets no limit, and a side that would shrink to 0.1 stays at 1.
// The labels become test names here, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WindowFit,
                         ::testing::Values(FitCase{"Fits", 405, 720, 1920, 1080, 405, 720},
                                           FitCase{"ExactlyTheDisplay", 1080, 1920, 1080, 1920, 1080, 1920},
                                           FitCase{"TooTall", 1080, 1920, 1920, 1040, 585, 1040},
                                           FitCase{"TooWide", 2000, 500, 1000, 1000, 1000, 250},
                                           FitCase{"TooLargeBothWays", 2160, 3840, 480, 800, 450, 800},
                                           FitCase{"UnknownDisplay", 1080, 1920, 0, 0, 1080, 1920},
                                           FitCase{"NeverBelowOnePixel", 16, 16384, 100, 100, 1, 100}),
                         [](const auto& tested) { return std::string(tested.param.label); });

struct PlaceCase {
    const char* label;
    int w, h;
    WindowRect usable;
    WindowBorders borders;
    WindowRect expect;
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.label;
}

class WindowPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(WindowPlace, TheWholeFrameIsOnTheUsableArea) {
    const PlaceCase& c = GetParam();
    // The rectangle returned is the window's content without its borders, so the checks below add
    // them back on each side.
    const WindowRect r = placeWindow(c.w, c.h, c.usable, c.borders);
    EXPECT_EQ(r.x, c.expect.x);
    EXPECT_EQ(r.y, c.expect.y);
    EXPECT_EQ(r.w, c.expect.w);
    EXPECT_EQ(r.h, c.expect.h);
    // An unknown area has no edges to stay within; that case expects the full size at 0,0, with
    // the borders left out.
    if (c.usable.w > 0) {
        EXPECT_GE(r.x - c.borders.left, c.usable.x);
        EXPECT_GE(r.y - c.borders.top, c.usable.y);
        EXPECT_LE(r.x + r.w + c.borders.right, c.usable.x + c.usable.w);
        EXPECT_LE(r.y + r.h + c.borders.bottom, c.usable.y + c.usable.h);
    }
}

// openbox's frame: 1 pixel each side, a 20 pixel title bar, a 5 pixel bottom edge.
constexpr WindowBorders kOpenbox{20, 1, 5, 1};

// TallOnAWideDisplay worked through: 1080 - 20 - 5 leaves 1055 rows, and 1055 * 1080 / 1920 =
// 593.4 becomes 593. The framed width is 595, so the frame starts at (1920 - 595) / 2 = 662 and
// the content 1 further, at 663. The area's own origin is added in, as the panel's 32 + 20 = 52
// shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowPlace,
    ::testing::Values(
        PlaceCase{"FitsCentred", 405, 720, {0, 0, 1920, 1080}, kOpenbox, {757, 187, 405, 720}},
        PlaceCase{"TallOnAWideDisplay", 1080, 1920, {0, 0, 1920, 1080}, kOpenbox, {663, 20, 593, 1055}},
        PlaceCase{"BelowAPanel", 1080, 1920, {0, 32, 1920, 1048}, kOpenbox, {672, 52, 575, 1023}},
        PlaceCase{"SecondDisplay", 1080, 1920, {1920, 0, 1080, 1920}, kOpenbox, {1927, 20, 1065, 1895}},
        PlaceCase{"NoFrame", 1080, 1920, {0, 0, 1920, 1080}, {}, {656, 0, 607, 1080}},
        PlaceCase{"UnknownArea", 1080, 1920, {0, 0, 0, 0}, kOpenbox, {0, 0, 1080, 1920}}),
    [](const auto& tested) { return std::string(tested.param.label); });

// Takes both the phone's size and the size the window opened at, since either can hold the minimum
// down.
struct MinimumCase {
    const char* label;
    int w, h, openW, openH;
    int expectW, expectH;
};

void PrintTo(const MinimumCase& c, std::ostream* os) {
    *os << c.label;
}

class WindowMinimum : public ::testing::TestWithParam<MinimumCase> {};

TEST_P(WindowMinimum, ThePhonesAspectWithItsShorterSide180) {
    const MinimumCase& c = GetParam();
    int w = 0, h = 0;
    minimumWindowSize(c.w, c.h, c.openW, c.openH, w, h);
    EXPECT_EQ(w, c.expectW);
    EXPECT_EQ(h, c.expectH);
}

// 1080x1920 scales to a shorter side of 180 and so 320 for the longer. A window that opened at
// 150x266 is already below that, so its opening size becomes the minimum.
INSTANTIATE_TEST_SUITE_P(Cases, WindowMinimum,
                         ::testing::Values(MinimumCase{"Default", 405, 720, 405, 720, 180, 320},
                                           MinimumCase{"Large", 1080, 1920, 593, 1055, 180, 320},
                                           MinimumCase{"Landscape", 1920, 1080, 1920, 1080, 320, 180},
                                           MinimumCase{"SmallerThanTheMinimum", 100, 160, 100, 160, 100, 160},
                                           MinimumCase{"OpenedSmaller", 1080, 1920, 150, 266, 150, 266}),
                         [](const auto& tested) { return std::string(tested.param.label); });

TEST(WindowOptions, FullscreenAndResetAreFlags) {
    // --reset stands right before another option, so reading a value for it would swallow
    // --data-dir.
    const char* args[] = {"--fullscreen", "--reset", "--data-dir", "d", "--verbose"};
    Options o;
    std::string error;
    ASSERT_TRUE(parseOptions(5, args, o, error)) << error;
    EXPECT_TRUE(o.verbose);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_TRUE(o.reset);
    EXPECT_EQ(o.dataDir, "d");
}

TEST(WindowOptions, HelpListsEveryKeyAndTheNewOptions) {
    const std::string help = usageText();
    // The runs of spaces belong to the match: realigning the key column in the help text breaks
    // these entries.
    for (const char* word :
         {"--fullscreen", "--reset", "--verbose", "glowpike.log", "status 3", "P                   power",
          "L                   light side button", "D                   dark side button",
          "U                   duel", "S                   settings", "F11", "H or ?", "Esc"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

} // namespace
