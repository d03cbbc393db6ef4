// The generated art's sets against the engine that draws them: every picture of the master is in
// every set, each exactly the engine's resize of its master to the size the app stores it at on a
// frame of the set's height, so a set's pixels are the ones a run-time resize would give.

#include <engine/platform/PngDecoder.h>
#include <engine/scene/Texture2D.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using engine::Texture2D;

const fs::path kRoot = ASSETGEN_TEST_OUT_A;

/// The frame heights with a set, as the generator names their folders.
const int kSetHeights[] = {720, 1280};

std::map<std::string, std::pair<int, int>> readSizes(const fs::path& file) {
    std::map<std::string, std::pair<int, int>> sizes;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int w = 0, h = 0;
        std::string path;
        EXPECT_TRUE(fields >> w >> h >> path) << file << ": " << line;
        sizes[path] = {w, h};
    }
    return sizes;
}

TEST(ArtSetsTree, EverySetHoldsEveryPictureOfTheMasterAsTheEnginesResizeOfIt) {
    engine::ImageDecoder::setCurrent(&engine::pngDecoder());
    std::map<std::string, Texture2D::Decoded> masters;
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / "res"))
        if (entry.path().extension() == ".png")
            masters[fs::relative(entry.path(), kRoot).generic_string()] =
                Texture2D::decode(entry.path().string(), 1.f);
    ASSERT_GT(masters.size(), 10u);
    for (int height : kSetHeights) {
        SCOPED_TRACE(height);
        const fs::path set = kRoot / "sets" / std::to_string(height);
        const auto sizes = readSizes(set / "sizes.txt");
        // What the app stores a picture at on a frame this high: 480 design units, content scale 4.
        const float ratio = engine::artToScreenRatio(float(height) / 480.f, 4.f);
        ASSERT_EQ(sizes.size(), masters.size());
        for (const auto& [path, master] : masters) {
            SCOPED_TRACE(path);
            ASSERT_TRUE(master.error.empty()) << master.error;
            ASSERT_EQ(sizes.count(path), 1u);
            EXPECT_EQ(sizes.at(path), std::make_pair(master.width, master.height));
            const Texture2D::Decoded copy = Texture2D::decode((set / path).string(), 1.f);
            ASSERT_TRUE(copy.error.empty()) << copy.error;
            const int w = Texture2D::scaledSize(master.width, ratio),
                      h = Texture2D::scaledSize(master.height, ratio);
            ASSERT_EQ(copy.width, w);
            ASSERT_EQ(copy.height, h);
            EXPECT_TRUE(copy.rgba == Texture2D::resample(master.rgba, master.width, master.height, w, h));
        }
    }
}

TEST(ArtSetsTree, TheSpriteSheetHasOnePlistForEverySet) {
    for (int height : kSetHeights)
        EXPECT_FALSE(fs::exists(kRoot / "sets" / std::to_string(height) / "res/png/textures.plist"))
            << height;
}

} // namespace
