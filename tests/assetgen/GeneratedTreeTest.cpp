// The resource tree the generator writes, checked against what the app loads and lays out.

#include <gtest/gtest.h>
#include <mpg123.h>
#include <pugixml.hpp>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Output folders whose contents are compared byte for byte in TwoRunsWriteTheSameBytes; the other
// tests read just kRootA.
const fs::path kRootA = ASSETGEN_TEST_OUT_A;
const fs::path kRootB = ASSETGEN_TEST_OUT_B;

// Each key is a file name under res/png/sabers without its extension. The number of keys is also
// the number of different designs expected.
const std::vector<std::string> kHiltKeys = {
    "anakin_skywalker", "obi_wan_kenobi", "qui_gon_2",   "luke_skywalker", "adi_gallia",
    "kit_fisto",        "mace_windu",     "qui_gon",     "yoda",           "kylo_ren",
    "darth_maul",       "darth_vader",    "count_dooku", "darth_nihilus",  "gay_vader"};

// Names the sheet must contain. The part before a slash belongs to the frame's name in the plist
// and is not a folder. Further frames in the sheet are allowed, and the overlap check includes
// them.
const std::vector<std::string> kFrames = {"laser-red",
                                          "laser-green",
                                          "laser-blue",
                                          "laser-gay",
                                          "laser-violet",
                                          "light-background",
                                          "laser-side",
                                          "cover",
                                          "vader_cover",
                                          "darth_nihilus_cover",
                                          "button-switch-on",
                                          "button-switch-off",
                                          "button-lightside-on",
                                          "button-lightside-off",
                                          "button-darkside-on",
                                          "button-darkside-off",
                                          "button-duel-on",
                                          "button-duel-off",
                                          "button-settings",
                                          "test/header-chooseyourside",
                                          "test/button-answer",
                                          "test/button-answer-selected",
                                          "test/text-youchoose",
                                          "test/side-light",
                                          "test/side-dark",
                                          "test/text-light",
                                          "test/text-dark",
                                          "resultlightback",
                                          "check-on",
                                          "check-off",
                                          "button-close"};

// Both limits are inclusive and apply to the decoded length, not to the size of the file.
struct Sound {
    std::string file;
    double minSeconds;
    double maxSeconds;
};

// Durations as the app's timelines expect them (an ignition rising into the hum, a loop of a few
// seconds, clashes and swings shorter than a second, a switch click).
const std::vector<Sound> kMp3s = {
    {"start.mp3", 1.0, 1.4},      {"background.mp3", 2.0, 4.0},      {"end.mp3", 0.6, 1.0},
    {"start_kyle.mp3", 1.0, 1.4}, {"background_kyle.mp3", 2.0, 4.0}, {"end_kyle.mp3", 0.6, 1.0},
    {"switch.mp3", 0.08, 0.25},   {"impact1.mp3", 0.4, 0.7},         {"impact2.mp3", 0.4, 0.7},
    {"impact3.mp3", 0.4, 0.7},    {"impact4.mp3", 0.4, 0.7},         {"impact5.mp3", 0.4, 0.7},
    {"random1.mp3", 0.5, 0.8},    {"random2.mp3", 0.5, 0.8},         {"random3.mp3", 0.5, 0.8},
    {"random4.mp3", 0.5, 0.8},    {"random5.mp3", 0.5, 0.8},
};

// Paths relative to an output root: 10 fixed files, one picture for each of the 15 hilts and the
// 17 MP3s, 42 in all. A new hilt or sound added to its table is picked up here without further
// change.
std::vector<std::string> expectedFiles() {
    std::vector<std::string> files = {"res/png/textures.png",
                                      "res/png/textures.plist",
                                      "res/png/background.png",
                                      "res/fonts/font1.fnt",
                                      "res/fonts/font1_0.png",
                                      "res/fonts/Starjedi.ttf",
                                      "res/fonts/MyriadPro-Regular.otf",
                                      "res/fonts/NOTICE",
                                      "res/audio/opengame.wav",
                                      "icon.png"};
    for (const std::string& key : kHiltKeys)
        files.push_back("res/png/sabers/" + key + ".png");
    for (const Sound& s : kMp3s)
        files.push_back("res/audio/" + s.file);
    return files;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string instead of an error.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A decoded PNG, always as RGBA.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    // Pixels are stored row by row, four bytes each, with alpha last: in a picture 10 wide, (3, 2)
    // is pixel 23 and its alpha is byte 95. There is no bounds check, so callers must keep x and y
    // inside the picture.
    unsigned char alpha(int x, int y) const {
        return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3];
    }
};

Picture loadPng(const fs::path& path) {
    Picture p;
    int channels = 0;
    // The final 4 asks for RGBA whatever the file holds, so channels is filled in but not used.
    // The unique_ptr frees the pixels on both return paths.
    std::unique_ptr<unsigned char, void (*)(void*)> data(
        stbi_load(path.c_str(), &p.width, &p.height, &channels, 4), stbi_image_free);
    // A failed load is reported by an empty rgba, which callers must rule out, directly or through
    // the size, before they index pixels.
    if (!data) return p;
    p.rgba.assign(data.get(), data.get() + static_cast<std::size_t>(p.width) * p.height * 4);
    return p;
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Reads "{{x,y},{w,h}}" or "{w,h}" (then x and y stay 0).
bool parseRect(const std::string& text, Rect& r) {
    if (std::sscanf(text.c_str(), "{{%d,%d},{%d,%d}}", &r.x, &r.y, &r.w, &r.h) == 4) return true;
    // A partial match of the longer form may already have written some fields, so they are cleared
    // before the short form is tried. For "{200,100}" the first pattern fails at its second brace
    // and this one gives w 200 and h 100.
    r = {};
    return std::sscanf(text.c_str(), "{%d,%d}", &r.w, &r.h) == 2;
}

/// One frame of the plist as the loader sees it.
struct Frame {
    Rect frame;
    Rect sourceColorRect;
    Rect sourceSize;
    int offsetX = 0;
    int offsetY = 0;
    bool rotated = true;
};

// Flattens one plist dictionary into text. A plist puts each value right after its key as a
// sibling, so the loop steps from key to key and takes the element in between. Strings and
// integers give their text; other values give their element name, which turns <false/> into
// "false" and a nested dictionary into "dict".
std::map<std::string, std::string> dictStrings(pugi::xml_node dict) {
    std::map<std::string, std::string> out;
    for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key")) {
        pugi::xml_node value = key.next_sibling();
        out[key.text().get()] =
            std::string(value.name()) == "string" || std::string(value.name()) == "integer"
                ? value.text().get()
                : value.name();
    }
    return out;
}

// Returns the element after the first key with this name, or a null node if there is none. pugixml
// accepts calls on null nodes, so lookups can be chained and a missing entry ends as an empty
// string.
pugi::xml_node dictValue(pugi::xml_node dict, const std::string& name) {
    for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key"))
        if (name == key.text().get()) return key.next_sibling();
    return {};
}

/// Decoded MP3 as the player would hear it.
struct Decoded {
    // Stays false until the whole file has been read, so samples from a decode that broke off are
    // not taken for a complete sound.
    bool ok = false;
    long rate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved
    // The samples of all channels are counted together: 88200 floats in two channels at 44100 Hz
    // last 1 second. The test on channels avoids a division by zero when no format was read.
    double seconds() const { return channels ? static_cast<double>(samples.size()) / channels / rate : 0.0; }
};

Decoded decodeMp3(const fs::path& path) {
    Decoded d;
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> handle(mpg123_new(nullptr, &error),
                                                                    mpg123_delete);
    if (!handle) return d;
    // Gapless decoding drops the encoder's delay and padding where the file records them;
    // otherwise they would lengthen the measured duration.
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    // Clearing the list first leaves 44100 Hz float as the one rate and encoding allowed. The cast
    // of the byte buffer to floats below relies on it.
    mpg123_format_none(handle.get());
    mpg123_format(handle.get(), 44100, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open(handle.get(), path.c_str()) != MPG123_OK) return d;
    int encoding = 0;
    if (mpg123_getformat(handle.get(), &d.rate, &d.channels, &encoding) != MPG123_OK) return d;
    std::vector<unsigned char> buffer(65536);
    for (;;) {
        size_t done = 0;
        int status = mpg123_read(handle.get(), buffer.data(), buffer.size(), &done);
        // The last read can deliver data together with its end status, so the samples are appended
        // before the status is examined. done counts bytes, hence the division by the size of a
        // float.
        const auto* floats = reinterpret_cast<const float*>(buffer.data());
        d.samples.insert(d.samples.end(), floats, floats + done / sizeof(float));
        if (status == MPG123_DONE) break;
        // A format notice is not an error and the loop goes on. Any other status returns with ok
        // still false, and the unique_ptr deletes the handle.
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT) return d;
    }
    mpg123_close(handle.get());
    d.ok = true;
    return d;
}

// Takes the largest distance from zero, so a deep negative swing counts as much as a positive one.
// Full scale is 1.0, and an empty list gives 0.
float peak(const std::vector<float>& samples) {
    float p = 0.0f;
    for (float v : samples)
        p = std::max(p, std::fabs(v));
    return p;
}

class GeneratedTree : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the library is initialised before decodeMp3
    // creates a handle.
    static void SetUpTestSuite() { mpg123_init(); }
};

TEST_F(GeneratedTree, EveryFileTheAppLoadsExistsAndIsNotEmpty) {
    for (const std::string& file : expectedFiles()) {
        SCOPED_TRACE(file);
        // This check is fatal because file_size throws when the file does not exist.
        ASSERT_TRUE(fs::is_regular_file(kRootA / file));
        EXPECT_GT(fs::file_size(kRootA / file), 0u);
    }
}

TEST_F(GeneratedTree, TwoRunsWriteTheSameBytes) {
    std::set<std::string> inA, inB;
    for (const auto& e : fs::recursive_directory_iterator(kRootA))
        if (e.is_regular_file()) inA.insert(fs::relative(e.path(), kRootA).string());
    for (const auto& e : fs::recursive_directory_iterator(kRootB))
        if (e.is_regular_file()) inB.insert(fs::relative(e.path(), kRootB).string());
    // Comparing the sets of names first exposes a file that exists in one tree but not in the
    // other, which the loop over inA alone could miss.
    EXPECT_EQ(inA, inB);
    for (const std::string& file : inA) {
        SCOPED_TRACE(file);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary files; the
        // trace names the file.
        EXPECT_TRUE(readFile(kRootA / file) == readFile(kRootB / file));
    }
}

TEST_F(GeneratedTree, TheWindowIconIsASquareBadgeWithTheLitSaber) {
    Picture p = loadPng(kRootA / "icon.png");
    // The size checks are fatal because the lookups below use fixed coordinates without a bounds
    // check. A picture that failed to load stops here too.
    ASSERT_EQ(p.width, 128);
    ASSERT_EQ(p.height, 128);
    auto at = [&p](int x, int y) { return &p.rgba[(std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 4]; };
    EXPECT_EQ(at(0, 0)[3], 0) << "round: the corners are clear";
    EXPECT_EQ(at(127, 127)[3], 0);
    EXPECT_EQ(at(8, 64)[3], 255) << "the badge is opaque inside";
    // The blade's core down the middle of the upper half: bright and blue.
    int lit = 0;
    for (int y = 12; y < 60; ++y) {
        const unsigned char* c = at(64, y);
        // White and blue pixels pass, while a red one fails on its blue value. The loop visits 48
        // rows and at least 41 must pass, so up to 7 may be darker.
        if (c[2] > 200 && c[2] >= c[0]) ++lit;
    }
    EXPECT_GT(lit, 40);
}

TEST_F(GeneratedTree, NoTemporaryFilesAreLeftBehind) {
    for (const auto& e : fs::recursive_directory_iterator(kRootA))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(GeneratedTree, SpriteSheetPlistDescribesEveryFrameInsideTheTexture) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((kRootA / "res/png/textures.plist").c_str()));
    pugi::xml_node root = doc.child("plist").child("dict");
    ASSERT_TRUE(root);
    std::map<std::string, std::string> metadata = dictStrings(dictValue(root, "metadata"));
    EXPECT_EQ(metadata["format"], "2");
    EXPECT_EQ(metadata["textureFileName"], "textures.png");
    EXPECT_EQ(metadata["realTextureFileName"], "textures.png");
    Rect size;
    ASSERT_TRUE(parseRect(metadata["size"], size));
    Picture texture = loadPng(kRootA / "res/png/textures.png");
    // Without pixels the visibility count below would read outside the vector, so the test stops
    // here.
    ASSERT_FALSE(texture.rgba.empty());
    EXPECT_EQ(size.w, texture.width);
    EXPECT_EQ(size.h, texture.height);
    EXPECT_LE(texture.width, 4096);
    EXPECT_LE(texture.height, 4096);

    std::map<std::string, Frame> frames;
    pugi::xml_node framesDict = dictValue(root, "frames");
    for (pugi::xml_node key = framesDict.child("key"); key; key = key.next_sibling("key")) {
        // A missing entry leaves an empty string in the map, which parseRect rejects. The message
        // then gives the frame's name, since no trace is set in this loop.
        std::map<std::string, std::string> f = dictStrings(key.next_sibling("dict"));
        Frame frame;
        ASSERT_TRUE(parseRect(f["frame"], frame.frame)) << key.text().get();
        ASSERT_TRUE(parseRect(f["sourceColorRect"], frame.sourceColorRect)) << key.text().get();
        ASSERT_TRUE(parseRect(f["sourceSize"], frame.sourceSize)) << key.text().get();
        ASSERT_EQ(std::sscanf(f["offset"].c_str(), "{%d,%d}", &frame.offsetX, &frame.offsetY), 2)
            << key.text().get();
        // A frame without this key counts as rotated, so it fails the check below instead of
        // passing unnoticed.
        frame.rotated = f["rotated"] != "false";
        frames[key.text().get()] = frame;
    }

    for (const std::string& name : kFrames) {
        SCOPED_TRACE(name);
        ASSERT_EQ(frames.count(name), 1u);
        const Frame& f = frames[name];
        EXPECT_FALSE(f.rotated);
        EXPECT_GT(f.frame.w, 0);
        EXPECT_GT(f.frame.h, 0);
        EXPECT_GE(f.frame.x, 0);
        EXPECT_GE(f.frame.y, 0);
        EXPECT_LE(f.frame.x + f.frame.w, texture.width);
        EXPECT_LE(f.frame.y + f.frame.h, texture.height);
        // The trimmed rectangle lies inside the untrimmed picture, and the offset says where.
        EXPECT_EQ(f.frame.w, f.sourceColorRect.w);
        EXPECT_EQ(f.frame.h, f.sourceColorRect.h);
        EXPECT_GE(f.sourceColorRect.x, 0);
        EXPECT_GE(f.sourceColorRect.y, 0);
        EXPECT_LE(f.sourceColorRect.x + f.sourceColorRect.w, f.sourceSize.w);
        EXPECT_LE(f.sourceColorRect.y + f.sourceColorRect.h, f.sourceSize.h);
        // Both sides are doubled so that no half pixel is lost to integer division. With x 10,
        // width 20 and a source width of 100, the right side is 20 + 20 - 100 = -60, so the offset
        // must be -30.
        EXPECT_EQ(2 * f.offsetX, 2 * f.sourceColorRect.x + f.sourceColorRect.w - f.sourceSize.w);
        // The sign is reversed here because offsets count upwards while rectangles count down from
        // the top. With y 5, height 10 and a source height of 60, it is 60 - 10 - 10 = 40, an
        // offset of 20.
        EXPECT_EQ(2 * f.offsetY, f.sourceSize.h - 2 * f.sourceColorRect.y - f.sourceColorRect.h);
        // Something visible was packed.
        int visible = 0;
        for (int y = f.frame.y; y < f.frame.y + f.frame.h; ++y)
            for (int x = f.frame.x; x < f.frame.x + f.frame.w; ++x)
                visible += texture.alpha(x, y) > 0;
        // More than a fiftieth of the packed area must have some alpha: a frame of 200 x 100 needs
        // over 400 such pixels.
        EXPECT_GT(visible, f.frame.w * f.frame.h / 50);
    }

    // Packed frames never overlap.
    std::vector<Rect> rects;
    // Takes every frame found in the plist, not just those listed in kFrames.
    for (const auto& entry : frames)
        rects.push_back(entry.second.frame);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        // Starting at i + 1 tests each pair once and keeps a frame from being compared with
        // itself.
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            const Rect& a = rects[i];
            const Rect& b = rects[j];
            // Two rectangles are apart as soon as one axis separates them. Edges that touch are
            // allowed, because x + w is the first column after the frame.
            bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
            EXPECT_TRUE(apart) << "frames " << i << " and " << j << " overlap";
        }
    }
}

struct FrameSize {
    std::string name;
    int width;
    int height;
};

// Sizes the layout is built around (content scale 4: N pixels are N/4 design units).
TEST_F(GeneratedTree, FramesHaveTheSourceSizesTheLayoutAssumes) {
    // These are sizes before trimming, which is why they are compared with sourceSize and not with
    // the packed rectangle. A laser of 144 x 640 pixels takes up 36 x 160 design units.
    const std::vector<FrameSize> sizes = {
        {"laser-red", 144, 640},          {"laser-gay", 144, 640},
        {"light-background", 1080, 800},  {"cover", 1080, 260},
        {"vader_cover", 1080, 600},       {"darth_nihilus_cover", 1080, 600},
        {"laser-side", 240, 56},          {"button-switch-on", 360, 200},
        {"button-duel-off", 360, 200},    {"button-settings", 200, 200},
        {"test/button-answer", 880, 180}, {"test/button-answer-selected", 880, 180},
        {"test/side-light", 120, 120},    {"test/side-dark", 120, 120},
        {"check-on", 200, 100},           {"check-off", 200, 100},
        {"button-close", 100, 100},       {"resultlightback", 270, 480},
    };
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((kRootA / "res/png/textures.plist").c_str()));
    pugi::xml_node framesDict = dictValue(doc.child("plist").child("dict"), "frames");
    for (const FrameSize& expected : sizes) {
        SCOPED_TRACE(expected.name);
        Rect size;
        // If the frame is missing, the lookups end in an empty string and parseRect returns false,
        // so the test stops with the frame's name in the trace.
        ASSERT_TRUE(parseRect(dictStrings(dictValue(framesDict, expected.name))["sourceSize"], size));
        EXPECT_EQ(size.w, expected.width);
        EXPECT_EQ(size.h, expected.height);
    }
}

TEST_F(GeneratedTree, BackgroundIsAnOpaqueDarkFullScreenPicture) {
    Picture p = loadPng(kRootA / "res/png/background.png");
    ASSERT_EQ(p.width, 1080);
    ASSERT_EQ(p.height, 1920);
    double luminance = 0.0;
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
        // Being fatal, this check reports the first transparent pixel and stops, instead of adding
        // a message for each of about two million.
        ASSERT_EQ(p.rgba[i + 3], 255) << "transparent pixel at " << i / 4;
        luminance += 0.2126 * p.rgba[i] + 0.7152 * p.rgba[i + 1] + 0.0722 * p.rgba[i + 2];
    }
    // The sum is divided by the number of pixels and then by 255, giving an average between 0 and
    // 1. A uniform grey of 30 gives about 0.12 and passes; a grey of 40 gives about 0.16 and
    // fails.
    EXPECT_LT(luminance / (p.rgba.size() / 4) / 255.0, 0.15);
}

TEST_F(GeneratedTree, HiltsStandOnTheBottomEdgeAndReachTheBlade) {
    const int emitter = 1352; // 338 design units: where the blade starts
    // Holds each picture's raw pixels, so two keys with identical pixels collapse into one entry
    // and the final count falls short.
    std::set<std::string> distinct;
    for (const std::string& key : kHiltKeys) {
        SCOPED_TRACE(key);
        Picture p = loadPng(kRootA / ("res/png/sabers/" + key + ".png"));
        ASSERT_FALSE(p.rgba.empty());
        // Only the crossguard rises above the emitter line; every other hilt ends exactly there.
        if (key == "kylo_ren") {
            EXPECT_GT(p.height, emitter);
        } else {
            EXPECT_EQ(p.height, emitter);
        }
        EXPECT_LE(p.width, 1080);
        int cx = p.width / 2;
        EXPECT_EQ(p.alpha(cx, p.height - 1), 255) << "the hilt does not reach the bottom edge";
        // Counted from the bottom edge, so the row lies just below the emitter line whatever the
        // picture's height. At a height of 1352 it is row 2.
        EXPECT_EQ(p.alpha(cx, p.height - emitter + 2), 255) << "the emitter does not reach the blade";
        // Transparent beside the hilt.
        EXPECT_EQ(p.alpha(0, p.height / 2), 0);
        // Clear first and last columns at half height show that the hilt does not fill the
        // picture's width there.
        EXPECT_EQ(p.alpha(p.width - 1, p.height / 2), 0);
        distinct.insert(std::string(p.rgba.begin(), p.rgba.end()));
    }
    EXPECT_EQ(distinct.size(), kHiltKeys.size()) << "two hilts share one design";
}

TEST_F(GeneratedTree, BitmapFontCoversPrintableAsciiOnItsPage) {
    std::istringstream fnt(readFile(kRootA / "res/fonts/font1.fnt"));
    std::map<std::string, int> common;
    std::string pageFile;
    std::map<int, Rect> chars;
    // The declared counts start at -1, which no real count equals, so a font file without these
    // lines fails the comparisons below.
    int declaredChars = -1, declaredKernings = -1, kernings = 0;
    std::string line;
    // Returns the text after "name=" on a font line. The space searched for in front keeps a name
    // from matching the end of a longer one. Quoted values keep their quotes and may contain
    // spaces; others end at the next space or the end of the line. A missing field gives an empty
    // string, on which std::stoi throws and fails the test.
    auto field = [](const std::string& text, const std::string& name) -> std::string {
        std::size_t at = text.find(" " + name + "=");
        if (at == std::string::npos) return {};
        at += name.size() + 2;
        std::size_t end = text[at] == '"' ? text.find('"', at + 1) + 1 : text.find(' ', at);
        return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    while (std::getline(fnt, line)) {
        // The whole first word is compared, so "char" and "chars" stay distinct, as do "kerning"
        // and "kernings".
        std::string tag = line.substr(0, line.find(' '));
        if (tag == "common") {
            for (const char* name : {"lineHeight", "base", "scaleW", "scaleH", "pages"})
                common[name] = std::stoi(field(line, name));
        } else if (tag == "page") {
            pageFile = field(line, "file");
        } else if (tag == "chars") {
            declaredChars = std::stoi(field(line, "count"));
        } else if (tag == "char") {
            Rect r{std::stoi(field(line, "x")), std::stoi(field(line, "y")), std::stoi(field(line, "width")),
                   std::stoi(field(line, "height"))};
            chars[std::stoi(field(line, "id"))] = r;
            EXPECT_GT(std::stoi(field(line, "xadvance")), 0) << line;
        } else if (tag == "kernings") {
            declaredKernings = std::stoi(field(line, "count"));
        } else if (tag == "kerning") {
            ++kernings;
        }
    }
    EXPECT_GE(common["lineHeight"], 64);
    EXPECT_LE(common["lineHeight"], 72);
    EXPECT_GT(common["base"], 0);
    EXPECT_LE(common["base"], common["lineHeight"]);
    EXPECT_EQ(common["pages"], 1);
    // The quotes are part of the expected text because field leaves them in place.
    EXPECT_EQ(pageFile, "\"font1_0.png\"");
    // An id that appears twice takes one place in the map, so duplicates show up here as a count
    // that is too low.
    EXPECT_EQ(declaredChars, static_cast<int>(chars.size()));
    EXPECT_EQ(declaredKernings, kernings);
    EXPECT_GT(kernings, 0);
    for (int c = 32; c <= 126; ++c)
        EXPECT_EQ(chars.count(c), 1u) << "char " << c;

    Picture page = loadPng(kRootA / "res/fonts/font1_0.png");
    // The declared page size must match the real one, since glyph rectangles are given in page
    // pixels and alpha is read with them below.
    ASSERT_EQ(page.width, common["scaleW"]);
    ASSERT_EQ(page.height, common["scaleH"]);
    for (const auto& [id, r] : chars) {
        EXPECT_LE(r.x + r.w, page.width) << id;
        EXPECT_LE(r.y + r.h, page.height) << id;
        // Three glyphs serve as samples for visible ink; a character such as the space may well
        // have none. A rectangle of 40 x 48 needs more than 240 pixels with alpha over 128.
        if (id == 'A' || id == 'k' || id == '8') {
            int ink = 0;
            for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x)
                    ink += page.alpha(x, y) > 128;
            EXPECT_GT(ink, r.w * r.h / 8) << "glyph " << static_cast<char>(id) << " is empty";
        }
    }
    // White glyphs: the label's colour is a tint.
    for (std::size_t i = 0; i < page.rgba.size(); i += 4) {
        // The colour under fully transparent pixels is ignored. A channel cannot exceed 255, so a
        // sum of 765 means that all three are at full value.
        if (page.rgba[i + 3] > 0) {
            ASSERT_EQ(page.rgba[i] + page.rgba[i + 1] + page.rgba[i + 2], 3 * 255);
        }
    }
}

TEST_F(GeneratedTree, ShippedFontsAreRealFontFilesWithANotice) {
    for (const char* file : {"res/fonts/Starjedi.ttf", "res/fonts/MyriadPro-Regular.otf"}) {
        std::string bytes = readFile(kRootA / file);
        ASSERT_GE(bytes.size(), 4u) << file;
        // The first four bytes tell the font type: version 1.0 or "true" for TrueType outlines,
        // "OTTO" for CFF outlines. The explicit length of 4 is needed because the first literal
        // begins with a zero byte, which would otherwise end the string at once.
        std::string tag = bytes.substr(0, 4);
        EXPECT_TRUE(tag == std::string("\0\1\0\0", 4) || tag == "OTTO" || tag == "true") << file;
    }
    std::string notice = readFile(kRootA / "res/fonts/NOTICE");
    EXPECT_NE(notice.find("Starjedi.ttf"), std::string::npos);
    EXPECT_NE(notice.find("MyriadPro-Regular.otf"), std::string::npos);
    EXPECT_NE(notice.find("licence"), std::string::npos);
}

TEST_F(GeneratedTree, Mp3sDecodeToAudibleSoundsOfTheirLength) {
    std::set<std::string> distinct;
    for (const Sound& sound : kMp3s) {
        SCOPED_TRACE(sound.file);
        Decoded d = decodeMp3(kRootA / "res/audio" / sound.file);
        // Stops before the measurements, because a failed decode may hold no samples or just part
        // of them.
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.rate, 44100);
        EXPECT_GE(d.seconds(), sound.minSeconds);
        EXPECT_LE(d.seconds(), sound.maxSeconds);
        // Audible, and with headroom: the loudest file peaks near half of full scale, so that
        // the hum, a swing and a clash together stay below it.
        EXPECT_GT(peak(d.samples), 0.25f);
        EXPECT_LE(peak(d.samples), 0.55f);
        // The key is the decoded samples, not the file, so two MP3s encoded differently from the
        // same sound still count as one if they decode alike.
        distinct.insert(
            std::string(reinterpret_cast<const char*>(d.samples.data()), d.samples.size() * sizeof(float)));
    }
    EXPECT_EQ(distinct.size(), kMp3s.size()) << "two sound files hold the same sound";
}

TEST_F(GeneratedTree, OpeningChimeIsPcmWav) {
    std::string wav = readFile(kRootA / "res/audio/opengame.wav");
    ASSERT_GE(wav.size(), 44u);
    // WAV numbers are little-endian: the bytes 0x44 0xAC read as 0xAC44, which is 44100. The cast
    // to unsigned char comes first because a plain char may be signed, and a byte above 127 would
    // then spread its sign into the upper bits.
    auto u16 = [&wav](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(wav[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(wav[at + 1])) << 8;
    };
    auto u32 = [&u16](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // The fixed positions assume the plain 44-byte header, with a 16-byte format chunk and the
    // data chunk straight after it. A file with another chunk in between fails here even if a
    // player would accept it.
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 4), "WAVE");
    EXPECT_EQ(wav.substr(12, 4), "fmt ");
    EXPECT_EQ(u16(20), 1u); // PCM
    unsigned channels = u16(22);
    EXPECT_TRUE(channels == 1 || channels == 2);
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    unsigned dataBytes = u32(40);
    // The samples must fill the rest of the file exactly, so a truncated file and trailing chunks
    // both fail.
    EXPECT_EQ(dataBytes + 44u, wav.size());
    // Each sample takes two bytes per channel, so one second of mono is 88200 bytes.
    double seconds = static_cast<double>(dataBytes) / (2.0 * channels * 44100.0);
    EXPECT_GE(seconds, 1.0);
    EXPECT_LE(seconds, 1.5);
}

} // namespace
