// The window's size for a phone screen on a display, and the options that shape the window.
#include "DesktopWindow.h"
#include "Options.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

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
    int w = 0, h = 0;
    fitWindow(c.w, c.h, c.maxW, c.maxH, w, h);
    EXPECT_EQ(w, c.expectW);
    EXPECT_EQ(h, c.expectH);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowFit,
                         ::testing::Values(FitCase{"Fits", 405, 720, 1920, 1080, 405, 720},
                                           FitCase{"ExactlyTheDisplay", 1080, 1920, 1080, 1920, 1080, 1920},
                                           FitCase{"TooTall", 1080, 1920, 1920, 1040, 585, 1040},
                                           FitCase{"TooWide", 2000, 500, 1000, 1000, 1000, 250},
                                           FitCase{"TooLargeBothWays", 2160, 3840, 480, 800, 450, 800},
                                           FitCase{"UnknownDisplay", 1080, 1920, 0, 0, 1080, 1920},
                                           FitCase{"NeverBelowOnePixel", 16, 16384, 100, 100, 1, 100}),
                         [](const auto& tested) { return std::string(tested.param.label); });

TEST(WindowOptions, FullscreenAndResetAreFlags) {
    const char* args[] = {"--fullscreen", "--reset", "--data-dir", "d"};
    Options o;
    std::string error;
    ASSERT_TRUE(parseOptions(4, args, o, error)) << error;
    EXPECT_TRUE(o.fullscreen);
    EXPECT_TRUE(o.reset);
    EXPECT_EQ(o.dataDir, "d");
}

TEST(WindowOptions, HelpListsEveryKeyAndTheNewOptions) {
    const std::string help = usageText();
    for (const char* word :
         {"--fullscreen", "--reset", "status 3", "P                   power",
          "L                   light side button", "D                   dark side button",
          "U                   duel", "S                   settings", "F11", "H or ?", "Esc"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

} // namespace
