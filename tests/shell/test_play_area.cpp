// The play area in a frame: 9:16 at most, the bars above and below a taller frame.
#include "PlayArea.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Runs playArea() over a table of frame sizes and compares the whole rectangle, offset included,
// with the expected one.
struct AreaCase {
    const char* label;
    int frameW, frameH;
    PixelRect expect;
};

// GoogleTest finds this overload by the argument's type and prints the label for a failing case.
void PrintTo(const AreaCase& c, std::ostream* os) {
    *os << c.label;
}

class PlayAreaTest : public ::testing::TestWithParam<AreaCase> {};

TEST_P(PlayAreaTest, FitsTheFrame) {
    const AreaCase& c = GetParam();
    const PixelRect a = playArea(c.frameW, c.frameH);
    EXPECT_EQ(a, c.expect) << a.x << "," << a.y << " " << a.w << "x" << a.h;
}

// A frame taller than 9:16 keeps its width and gets a height of width * 16 / 9, rounded: 1081
// gives 1921.8, so 1922, and the offset is (2400 - 1922) / 2 = 239. With 1921 rows for 1920 the
// spare row halves to 0, so it falls below.
INSTANTIATE_TEST_SUITE_P(
    Frames, PlayAreaTest,
    ::testing::Values(
        AreaCase{"9:16 exactly: the whole frame", 1080, 1920, {0, 0, 1080, 1920}},
        AreaCase{"the window's default", 405, 720, {0, 0, 405, 720}},
        AreaCase{"a tablet's 3:4: whole, its layout is 360 units wide", 1536, 2048, {0, 0, 1536, 2048}},
        AreaCase{"landscape: whole", 1920, 1080, {0, 0, 1920, 1080}},
        AreaCase{"9:20: bars of 240 above and below", 1080, 2400, {0, 240, 1080, 1920}},
        AreaCase{"9:19.5", 1080, 2340, {0, 210, 1080, 1920}},
        AreaCase{"9:21", 1080, 2520, {0, 300, 1080, 1920}},
        AreaCase{"an odd height: the extra row below", 1080, 1921, {0, 0, 1080, 1920}},
        AreaCase{"a width 16/9 does not divide: rounded", 1081, 2400, {0, 239, 1081, 1922}},
        AreaCase{"one pixel wide", 1, 100, {0, 49, 1, 2}},
        AreaCase{"nothing: one pixel", 0, 0, {0, 0, 1, 1}}));

} // namespace
