#pragma once

#include <engine/core/Types.h>
#include <engine/scene/EventDispatcher.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GameApp;

namespace testsupport {

/// Collects trace lines ("0.200 event EnterGame") while it lives.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    /// The lines without their time prefix ("event EnterGame").
    std::vector<std::string> untimed() const;
    /// Untimed lines whose text starts with prefix (e.g. "store", "host", "effect ").
    std::vector<std::string> untimed(std::string_view prefix) const;
    /// Timed lines whose untimed text starts with prefix.
    std::vector<std::string> timed(std::string_view prefix) const;
    /// How many lines are, untimed, exactly this text ("event EnterGame").
    int count(std::string_view untimedLine) const;
    void clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
};

/// A clean engine for each test: a fresh director and dispatcher, files rooted at the generated
/// resources, the store in a new temporary data folder, silent audio, the trace captured, and no
/// profile singleton. Tests that need the app call launchApp().
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Installs a view of w x h pixels, as the phone's host does before launch.
    void setScreen(int w, int h);
    /// The app's canvas without the app, on a w x h screen: design 320 x 480 at fixed height,
    /// content scale 4, 60 frames a second, then loadAppSpriteSheet().
    void setUpAppCanvas(int w = 1080, int h = 1920);
    /// The app-init hook and the launch sequence, on a 1080 x 1920 screen unless one was set.
    void launchApp();

    void frames(int n);
    /// round(seconds x 60) frames.
    void wait(double seconds);

    void tap(float x, float y);
    void down(float x, float y);
    void move(float x, float y);
    void up();
    void cancel();
    void accel(double x, double y, double z);

    /// Writes a profile.xml into the data folder before launch (the body inside <map>).
    void writeProfile(const std::string& mapBody);
    std::string readProfile() const;

    std::string dataDir;
    TraceCapture trace;

private:
    engine::Touch touch_;
    bool screenSet_ = false;
};

/// Records every device-bridge call while it lives ("Vibrate", "SetFlashLightOn true", ...).
class DeviceCalls {
public:
    DeviceCalls();
    ~DeviceCalls();
    DeviceCalls(const DeviceCalls&) = delete;
    DeviceCalls& operator=(const DeviceCalls&) = delete;

    const std::vector<std::string>& calls() const { return calls_; }
    void clear() { calls_.clear(); }

private:
    std::vector<std::string> calls_;
};

/// Runs the process under de_DE.UTF-8 (a decimal comma) while it lives, as a Java VM would set it
/// from LANG; active() is false when that locale is not installed (scripts/setup.sh generates it).
class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

/// The resource search paths and the app's sprite sheet, for tests of a widget without the app.
void loadAppSpriteSheet();

/// The body of a stored profile of a returning user (side chosen).
/// A whole profile.xml around the elements of its <map>.
std::string profileXml(const std::string& mapBody);
std::string returnVisitProfile(int side, int indexSword, bool soundOn = true, bool vibrationOn = true,
                               bool lightOn = true);

/// The generated resource root (build/bin/resources).
std::string resourceRoot();
/// A new empty folder under the system's temporary folder, removed by the caller if it likes.
std::string makeTempDir(const std::string& tag);
/// The file's bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
/// Replaces the file with exactly these bytes.
void writeFile(const std::filesystem::path& path, const std::string& contents);

} // namespace testsupport
