/*
 * Checks the atlas builder on small pictures made in memory. Each test adds pictures to its own
 * builder, and those that read results call pack before looking at the frames, the texture or the
 * plist. The parameterised cases pin down trimming and offsets; the plain tests cover packing, an
 * empty picture, a repeated name and a sheet that is too wide.
 */
#include "AtlasBuilder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using assetgen::AtlasBuilder;
using assetgen::AtlasFrame;
using assetgen::Image;
using assetgen::Rgba;

namespace {

// Colour components run from 0 to 1, and a 1 comes back as 255 in the packed texture. Pixels
// outside the block keep the value a new Image gives them.
Image withBlock(int width, int height, int x0, int y0, int w, int h) {
    Image image(width, height);
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            image.set(x, y, Rgba{1, 0, 0, 1});
    return image;
}

const AtlasFrame& frameNamed(const AtlasBuilder& atlas, const std::string& name) {
    for (const AtlasFrame& f : atlas.frames())
        if (f.name == name) return f;
    // The exception fails the calling test by name, and no caller has to check for a missing
    // frame.
    throw std::runtime_error("no frame " + name);
}

struct TrimCase {
    const char* name;
    int blockX, blockY, blockW, blockH;
    int rectX, rectY, rectW, rectH; // expected sourceColorRect
    // The offset runs from the picture's centre to the rectangle's centre. For top_left, x is 10 +
    // 20/2 - 50 = -30 and y is 30 - (5 + 10/2) = 20.
    int offsetX, offsetY;
};

class AtlasTrim : public ::testing::TestWithParam<TrimCase> {};

// A 100 x 60 picture holding one opaque block: the frame keeps only the block (grown by a pixel
// where needed so that the centre offset is whole) and says where it sat, y up.
TEST_P(AtlasTrim, KeepsTheVisiblePartAndItsOffset) {
    const TrimCase& c = GetParam();
    AtlasBuilder atlas;
    atlas.add("block", withBlock(100, 60, c.blockX, c.blockY, c.blockW, c.blockH));
    atlas.pack();
    const AtlasFrame& f = frameNamed(atlas, "block");
    EXPECT_EQ(f.sourceWidth, 100);
    EXPECT_EQ(f.sourceHeight, 60);
    EXPECT_EQ(f.sourceColorRect.x, c.rectX);
    EXPECT_EQ(f.sourceColorRect.y, c.rectY);
    EXPECT_EQ(f.sourceColorRect.width, c.rectW);
    EXPECT_EQ(f.sourceColorRect.height, c.rectH);
    EXPECT_EQ(f.offsetX, c.offsetX);
    EXPECT_EQ(f.offsetY, c.offsetY);
    EXPECT_EQ(f.frame.width, c.rectW);
    EXPECT_EQ(f.frame.height, c.rectH);
}

// A block 21 wide at x 10 would have its centre at 20.5, half a pixel off; grown to 22 it is at
// 21, so the offset is -29. At x 79 there is no room on the right, so the rectangle starts at 78.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtlasTrim,
    ::testing::Values(TrimCase{"centred", 40, 20, 20, 20, 40, 20, 20, 20, 0, 0},
                      TrimCase{"top_left", 10, 5, 20, 10, 10, 5, 20, 10, -30, 20},
                      TrimCase{"odd_margins_grow_right_and_down", 10, 5, 21, 11, 10, 5, 22, 12, -29, 19},
                      TrimCase{"odd_margin_at_the_far_edge_grows_left", 79, 0, 21, 60, 78, 0, 22, 60, 39, 0},
                      TrimCase{"nothing_trimmed", 0, 0, 100, 60, 0, 0, 100, 60, 0, 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(AtlasBuilder, PacksFramesApartAndCopiesTheirPixels) {
    AtlasBuilder atlas;
    atlas.add("a", withBlock(30, 30, 0, 0, 30, 30));
    atlas.add("b", withBlock(50, 20, 0, 0, 50, 20));
    atlas.add("c", withBlock(10, 70, 0, 0, 10, 70));
    atlas.pack();
    ASSERT_EQ(atlas.frames().size(), 3u);
    for (const AtlasFrame& f : atlas.frames()) {
        for (const AtlasFrame& g : atlas.frames()) {
            if (&f == &g) continue;
            bool apart = f.frame.x + f.frame.width <= g.frame.x || g.frame.x + g.frame.width <= f.frame.x ||
                         f.frame.y + f.frame.height <= g.frame.y || g.frame.y + g.frame.height <= f.frame.y;
            EXPECT_TRUE(apart) << f.name << " overlaps " << g.name;
        }
        // The frame's first pixel is the red of its picture.
        std::size_t at = (static_cast<std::size_t>(f.frame.y) * atlas.width() + f.frame.x) * 4;
        // The blocks fill their pictures, so nothing is trimmed and the first pixel must be red.
        // Bytes 0 and 3 are its red and alpha.
        EXPECT_EQ(atlas.texture()[at], 255) << f.name;
        EXPECT_EQ(atlas.texture()[at + 3], 255) << f.name;
    }
    std::string plist = atlas.plist("sheet.png");
    EXPECT_NE(plist.find("<key>format</key>\n            <integer>2</integer>"), std::string::npos);
    EXPECT_NE(plist.find("<string>sheet.png</string>"), std::string::npos);
}

TEST(AtlasBuilder, AnEmptyPictureBecomesOneTransparentPixel) {
    AtlasBuilder atlas;
    atlas.add("empty", Image(40, 20));
    atlas.pack();
    const AtlasFrame& f = frameNamed(atlas, "empty");
    // One pixel would leave an odd margin of 39, so the width expected here is 1 + 1 = 2.
    EXPECT_EQ(f.frame.width, 1 + (40 - 1) % 2);
    EXPECT_EQ(f.sourceWidth, 40);
    EXPECT_EQ(f.offsetX, f.sourceColorRect.x + f.sourceColorRect.width / 2 - 20);
}

TEST(AtlasBuilder, RejectsDuplicateNamesAndOversizedSheets) {
    AtlasBuilder atlas;
    atlas.add("same", Image(4, 4));
    EXPECT_THROW(atlas.add("same", Image(4, 4)), std::runtime_error);

    AtlasBuilder huge;
    // add stands outside EXPECT_THROW, so the size has to be refused by pack.
    huge.add("wide", withBlock(4200, 8, 0, 0, 4200, 8));
    EXPECT_THROW(huge.pack(), std::runtime_error);
}

} // namespace
