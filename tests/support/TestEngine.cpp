/*
 * Gives each test its own known engine state and lets it drive the engine by hand through frames,
 * touches, tilt and a stored profile. SetUp resets the shared engine objects and opens a store in
 * a new temporary folder, launchApp or setUpAppCanvas adds a screen on top, and TearDown resets
 * again and deletes the folder. The recorders and the locale switch work by scope instead: each
 * changes process-wide state in its constructor and undoes that in its destructor.
 */
#include "TestEngine.h"

#include "app/AppInit.h"
#include "data/DataProfile.h"
#include "device/DeviceCallLog.h"

#include <engine/core/Application.h>
#include <engine/core/FileUtils.h>
#include <engine/core/GLView.h>
#include <engine/core/KeyValueStore.h>
#include <engine/core/Trace.h>
#include <engine/platform/PngDecoder.h>
#include <engine/platform/TrueType.h>
#include <engine/scene/Director.h>
#include <engine/scene/SpriteFrameCache.h>
#include <engine/scene/Texture2D.h>
#include <engine/servers/AudioEngine.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace fs = std::filesystem;

TraceCapture::TraceCapture() {
    engine::Trace::setEnabled(true);
    // The sink keeps a pointer to this object, which is why the class cannot be copied and why the
    // destructor has to take the sink away.
    engine::Trace::setSink([this](const std::string& line) { lines_.push_back(line); });
}

TraceCapture::~TraceCapture() {
    engine::Trace::setSink(nullptr);
    engine::Trace::setEnabled(false);
}

std::vector<std::string> TraceCapture::untimed() const {
    return untimed("");
}

namespace {
/// The line after its time prefix; a line with no space is all text.
std::string_view untimedText(const std::string& line) {
    const auto space = line.find(' ');
    // The view points into the caller's string and is valid only while that string lives. For
    // "0.200 event EnterGame" the space is at 5, so the text starts at 6 with "event".
    return space == std::string::npos ? std::string_view(line) : std::string_view(line).substr(space + 1);
}
} // namespace

std::vector<std::string> TraceCapture::untimed(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& line : lines_) {
        const std::string_view text = untimedText(line);
        // The view is copied into a string of its own, so the result outlives a later clear().
        if (text.starts_with(prefix)) out.emplace_back(text);
    }
    return out;
}

std::vector<std::string> TraceCapture::timed(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& line : lines_)
        if (untimedText(line).starts_with(prefix)) out.push_back(line);
    return out;
}

DeviceCalls::DeviceCalls() {
    DeviceCallLog::setObserver([this](const std::string& call) { calls_.push_back(call); });
}

DeviceCalls::~DeviceCalls() {
    DeviceCallLog::setObserver(nullptr);
}

CommaLocale::CommaLocale() {
    // A null locale name only asks for the current one. The answer is copied at once because the
    // next setlocale call may overwrite the buffer it points to.
    if (const char* now = std::setlocale(LC_ALL, nullptr)) previous_ = now;
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    if (active_) {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 0.5);
        active_ = std::string(text) == "0,5"; // the locale really writes a comma
    }
}

CommaLocale::~CommaLocale() {
    // Runs even when the switch failed, where it sets the same locale again. "C" is the locale
    // every C program starts in.
    std::setlocale(LC_ALL, previous_.empty() ? "C" : previous_.c_str());
}

void loadAppSpriteSheet() {
    auto* files = engine::FileUtils::getInstance();
    // The sheet is named without a folder, so the search paths have to be in place before it is
    // loaded.
    files->addSearchPath("res");
    files->addSearchPath("res/png");
    files->addSearchPath("res/audio");
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("textures.plist", "textures.png");
}

std::string profileXml(const std::string& mapBody) {
    // The body goes in unescaped and must end with its own newline, or the closing tag lands on
    // its last line.
    return "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n" + mapBody + "</map>\n";
}

std::string returnVisitProfile(int side, int indexSword, bool soundOn, bool vibrationOn, bool lightOn) {
    auto flag = [](bool on) { return on ? "true" : "false"; };
    // Starting from a std::string makes each + a string concatenation; two bare literals could not
    // be added.
    return std::string("    <string name=\"name\">name</string>\n") +
           "    <int name=\"indexSword\" value=\"" + std::to_string(indexSword) + "\" />\n" +
           "    <boolean name=\"soundOn\" value=\"" + flag(soundOn) + "\" />\n" +
           "    <boolean name=\"vibrationOn\" value=\"" + flag(vibrationOn) + "\" />\n" +
           "    <boolean name=\"lightOn\" value=\"" + flag(lightOn) + "\" />\n" +
           "    <int name=\"yourSide\" value=\"" + std::to_string(side) + "\" />\n";
}

// Compares the whole text, unlike the prefix searches: "event EnterGame" does not count a line
// "event EnterGameOver".
int TraceCapture::count(std::string_view untimedLine) const {
    int n = 0;
    for (const auto& line : lines_)
        n += untimedText(line) == untimedLine;
    return n;
}

std::string resourceRoot() {
    return GLOWPIKE_TEST_RES_ROOT;
}

std::string makeTempDir(const std::string& tag) {
    // mkdtemp replaces the six X characters in place, so it needs a writable string that ends with
    // them.
    std::string pattern = (fs::temp_directory_path() / ("glowpike-" + tag + "-XXXXXX")).string();
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened adds nothing to the stream, so it reads the same as an empty
    // file.
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const fs::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

void EngineTest::SetUp() {
    engine::Director::getInstance()->reset();
    engine::SpriteFrameCache::getInstance()->removeAll();
    engine::TextureCache::getInstance()->removeAll();
    auto* files = engine::FileUtils::getInstance();
    files->reset();
    files->setResourceRoot(resourceRoot());
    dataDir = makeTempDir("data");
    files->setWritablePath(dataDir);
    auto* store = engine::KeyValueStore::getInstance();
    store->reset();
    store->open(dataDir + "/profile.xml");
    engine::AudioEngine::getInstance()->reset();
    // Labels draw their text and textures decode their pictures as the hosts do.
    engine::TextDecoder::setCurrent(&engine::trueTypeDecoder());
    engine::ImageDecoder::setCurrent(&engine::pngDecoder());
    // Comes last so that trace lines caused by the steps above are dropped and the test begins
    // with an empty list.
    trace.clear();
}

void EngineTest::TearDown() {
    engine::Director::getInstance()->reset();
    DataProfile::destroyInstanceForTests();
    // Tests that never launched the app may have a null instance here, and deleting null does
    // nothing.
    delete engine::Application::getInstance();
    engine::SpriteFrameCache::getInstance()->removeAll();
    engine::TextureCache::getInstance()->removeAll();
    engine::KeyValueStore::getInstance()->reset();
    engine::FileUtils::getInstance()->reset();
    engine::AudioEngine::getInstance()->reset();
    // With an error code, remove_all reports a failure there instead of throwing out of the
    // teardown.
    std::error_code ec;
    if (!dataDir.empty()) fs::remove_all(dataDir, ec);
}

void EngineTest::setScreen(int w, int h) {
    auto* view = engine::GLView::createWithRect("test", {0, 0, float(w), float(h)});
    engine::Director::getInstance()->setOpenGLView(view);
    // Tells launchApp to keep this size. GoogleTest builds a new fixture for each test, so the
    // flag starts false every time.
    screenSet_ = true;
}

void EngineTest::setUpAppCanvas(int w, int h) {
    setScreen(w, h);
    auto* director = engine::Director::getInstance();
    // The view must exist by now, hence setScreen first. At the default height of 1920, one of the
    // 480 design units covers 4 pixels, which matches the content scale below.
    director->getOpenGLView()->setDesignResolutionSize(320.f, 480.f, engine::ResolutionPolicy::FixedHeight);
    director->setContentScaleFactor(4.f);
    director->setAnimationInterval(1.f / 60.f);
    loadAppSpriteSheet();
}

void EngineTest::launchApp() {
    if (!screenSet_) setScreen(1080, 1920);
    glowpikeAppInit(nullptr);
    auto* app = engine::Application::getInstance();
    // A failed ASSERT returns from this method only; the calling test carries on unless it checks
    // for a fatal failure.
    ASSERT_NE(app, nullptr);
    app->initGLContextAttrs();
    ASSERT_TRUE(app->applicationDidFinishLaunching());
}

void EngineTest::frames(int n) {
    engine::Director::getInstance()->runFrames(n);
}

void EngineTest::wait(double seconds) {
    // Rounds to the nearest frame at a fixed 60 a second: 0.33 s is 19.8 and runs 20 frames, while
    // 0.008 s is 0.48 and runs none.
    frames(int(std::lround(seconds * 60.0)));
}

void EngineTest::tap(float x, float y) {
    // No frame runs between the two halves; a test that needs a held touch calls down, frames and
    // up itself.
    down(x, y);
    up();
}

void EngineTest::down(float x, float y) {
    // One touch object serves the whole gesture, so up and cancel end it at the last place set by
    // down or move.
    touch_.location = {x, y};
    engine::Director::getInstance()->getEventDispatcher()->dispatchTouchBegan(touch_);
}

void EngineTest::move(float x, float y) {
    touch_.location = {x, y};
    engine::Director::getInstance()->getEventDispatcher()->dispatchTouchMoved(touch_);
}

void EngineTest::up() {
    engine::Director::getInstance()->getEventDispatcher()->dispatchTouchEnded(touch_);
}

void EngineTest::cancel() {
    engine::Director::getInstance()->getEventDispatcher()->dispatchTouchCancelled(touch_);
}

void EngineTest::accel(double x, double y, double z) {
    engine::Director::getInstance()->getEventDispatcher()->dispatchAcceleration({x, y, z, 0.0});
}

void EngineTest::writeProfile(const std::string& mapBody) {
    writeFile(dataDir + "/profile.xml", profileXml(mapBody));
    // The store already opened this path in SetUp, so it is reset and reopened to take in the new
    // file.
    engine::KeyValueStore::getInstance()->reset();
    engine::KeyValueStore::getInstance()->open(dataDir + "/profile.xml");
}

std::string EngineTest::readProfile() const {
    return readFile(dataDir + "/profile.xml");
}

} // namespace testsupport
