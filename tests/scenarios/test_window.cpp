// The desktop window, on a real X server (Xvfb) when the machine has one.
#include "ChildProcess.h"
#include "ScenarioRunner.h"
#include "TestEngine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

/// An Xvfb server of its own for the length of a test, with a window manager when asked (full
/// screen and the close button need one).
class VirtualDisplay {
public:
    explicit VirtualDisplay(const char* size = "480x800", bool windowManager = false) {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        // The server picks a free display itself and names it on the pipe, so that tests running
        // side by side never share one.
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string screen = std::string(size) + "x24";
        server_ = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     screen, "-nolisten", "tcp"});
        close(fds[1]);
        // A server that never names its display is given up on, as is one that does not start.
        std::string number;
        char c = 0;
        for (pollfd ready{fds[0], POLLIN, 0};
             poll(&ready, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n';)
            number += c;
        close(fds[0]);
        if (number.empty()) {
            stop();
            return;
        }
        name_ = ":" + number;
        if (windowManager) startWindowManager();
    }
    ~VirtualDisplay() { stop(); }
    const std::string& name() const { return name_; }
    bool hasWindowManager() const { return windowManager_ != nullptr; }

private:
    void startWindowManager() {
        if (access("/usr/bin/openbox", X_OK) != 0) return;
        windowManager_ = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{"/usr/bin/openbox"}, std::vector<std::string>{"DISPLAY=" + name_});
        usleep(700000); // until it manages the screen
    }
    void stop() {
        for (auto* child : {&windowManager_, &server_}) {
            if (*child) {
                (*child)->signal(SIGTERM);
                (*child)->finish(30, "a display server");
            }
            child->reset();
        }
        name_.clear();
    }
    std::unique_ptr<testsupport::ChildProcess> server_;
    std::unique_ptr<testsupport::ChildProcess> windowManager_;
    std::string name_;
};

/// xdotool on the display; its standard output.
std::string xdo(const VirtualDisplay& display, const std::string& args) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    std::istringstream words(args);
    for (std::string word; words >> word;)
        argv.push_back(word);
    testsupport::ChildProcess child(argv, {"DISPLAY=" + display.name()});
    return child.finish(30, "xdotool " + args).out;
}

bool haveXdotool() {
    return access("/usr/bin/xdotool", X_OK) == 0;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

/// The glowpike window of `pid` once it is mapped; its id is empty when none appears within
/// `seconds`. Timed by the clock, not by a count of tries: on a loaded machine each xdotool call
/// itself can take a good part of a second.
std::string findWindow(const VirtualDisplay& display, pid_t pid, double seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        std::string id =
            xdo(display, "search --onlyvisible --pid " + std::to_string(pid) + " --name Glowpike");
        if (const auto nl = id.find('\n'); nl != std::string::npos) return id.substr(0, nl);
        usleep(100000);
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

Geometry geometry(const VirtualDisplay& display, const std::string& window) {
    Geometry g;
    // A loaded machine may answer before the window's first configure has landed: ask again.
    for (int attempt = 0; attempt < 50 && g.width == 0; ++attempt) {
        if (attempt) usleep(100000);
        std::istringstream in(xdo(display, "getwindowgeometry --shell " + window));
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X") g.x = value;
            if (key == "Y") g.y = value;
            if (key == "WIDTH") g.width = value;
            if (key == "HEIGHT") g.height = value;
        }
    }
    return g;
}

/// Where a point of the 405 x 720 phone frame is in a window of this size: the frame is scaled
/// uniformly to fit and centred (bars on the other two sides).
std::pair<int, int> framePointInWindow(const Geometry& g, double fx, double fy) {
    const double scale = std::min(g.width / 405.0, g.height / 720.0);
    const double left = (g.width - 405.0 * scale) / 2, top = (g.height - 720.0 * scale) / 2;
    return {int(std::lround(left + fx * scale)), int(std::lround(top + fy * scale))};
}

/// The power button of a return visit: design (54.13, 190.22) on the 270 x 480 canvas, 1.5 pixels
/// a unit in the frame, y down.
constexpr double kPowerX = 54.130435 * 1.5, kPowerY = 720 - 190.21739 * 1.5;
/// The light side button, design (54.13, 123.70).
constexpr double kLightX = 54.130435 * 1.5, kLightY = 720 - 123.69565 * 1.5;

void click(const VirtualDisplay& display, const std::string& window, std::pair<int, int> at) {
    xdo(display, "mousemove --window " + window + " " + std::to_string(at.first) + " " +
                     std::to_string(at.second) + " click 1");
}

/// When GLOWPIKE_WINDOW_SHOTS names a folder (and xwd and netpbm are here), the display as PNG.
void screenshot(const VirtualDisplay& display, const std::string& name) {
    const char* dir = std::getenv("GLOWPIKE_WINDOW_SHOTS");
    if (!dir || !*dir || access("/usr/bin/xwd", X_OK) != 0 || access("/usr/bin/pnmtopng", X_OK) != 0) return;
    const std::string command = "xwd -root -silent -display " + display.name() +
                                " | xwdtopnm 2>/dev/null | pnmtopng > '" + std::string(dir) + "/" + name +
                                "'";
    testsupport::ChildProcess child({"/bin/sh", "-c", command});
    if (child.finish(60, "the screenshot " + name).status != 0) ADD_FAILURE() << "screenshot " << name;
}

/// What a shell command prints on standard output, ended after a deadline.
std::string shellOut(const std::string& command, const std::string& what) {
    testsupport::ChildProcess child({"/bin/sh", "-c", command});
    return child.finish(60, what).out;
}

/// The window's picture as RGB rows (xwd and netpbm); empty when they are not here or it fails.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

bool canGrab() {
    return access("/usr/bin/xwd", X_OK) == 0 && access("/usr/bin/xwdtopnm", X_OK) == 0 &&
           access("/usr/bin/pnmdepth", X_OK) == 0;
}

Picture grab(const VirtualDisplay& display, const std::string& window) {
    Picture p;
    const std::string command = "xwd -silent -display " + display.name() + " -id " + window +
                                " | xwdtopnm 2>/dev/null | pnmdepth 255 2>/dev/null";
    const std::string ppm = shellOut(command, "grabbing the window");
    // "P6 W H 255" and one whitespace, then the rows.
    std::istringstream head(ppm);
    std::string magic;
    int maxval = 0;
    if (!(head >> magic >> p.width >> p.height >> maxval) || magic != "P6" || maxval != 255) return {};
    const std::size_t start = std::size_t(head.tellg()) + 1;
    const std::size_t size = std::size_t(p.width) * std::size_t(p.height) * 3;
    if (ppm.size() < start + size) return {};
    p.rgb.assign(ppm.begin() + std::ptrdiff_t(start), ppm.begin() + std::ptrdiff_t(start + size));
    return p;
}

double meanLevel(const Picture& p) {
    double sum = 0;
    for (unsigned char c : p.rgb)
        sum += c;
    return p.rgb.empty() ? 0 : sum / double(p.rgb.size());
}

/// The share of pixels that differ by more than a little in any channel.
double changed(const Picture& a, const Picture& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 1;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) > 24) {
                ++n;
                break;
            }
    return double(n) / double(a.rgb.size() / 3);
}

/// A window property as xprop prints it, after the " = ".
std::string property(const VirtualDisplay& display, const std::string& window, const std::string& name) {
    const std::string out =
        shellOut("xprop -display " + display.name() + " -id " + window + " " + name, "xprop");
    const auto eq = out.find(" = ");
    return eq == std::string::npos ? std::string() : out.substr(eq + 3);
}

/// Where the window's inside is on the screen (xwininfo's absolute corner) and its size.
Geometry absoluteGeometry(const VirtualDisplay& display, const std::string& window) {
    Geometry g;
    const std::string out = shellOut("xwininfo -display " + display.name() + " -id " + window, "xwininfo");
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const int value = std::atoi(line.c_str() + colon + 1);
        if (line.find("Absolute upper-left X") != std::string::npos) g.x = value;
        if (line.find("Absolute upper-left Y") != std::string::npos) g.y = value;
        if (line.find("  Width") == 0) g.width = value;
        if (line.find("  Height") == 0) g.height = value;
    }
    return g;
}

bool maximised(const VirtualDisplay& display, const std::string& window) {
    const std::string state = property(display, window, "_NET_WM_STATE");
    return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
           state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

/// Waits until `path` holds `text`; false when it does not within `seconds`.
bool waitForFile(const std::string& path, const std::string& text, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        std::error_code ec;
        if (std::filesystem::exists(path, ec) && testsupport::readFile(path).find(text) != std::string::npos)
            return true;
        usleep(100000);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

const std::string kReturnVisit = testsupport::profileXml(testsupport::returnVisitProfile(0, 0));

/// A display with a window manager, a data folder with a return visit, and the app's window.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveXdotool()) GTEST_SKIP() << "no xdotool on this machine";
        data = testsupport::makeTempDir("window");
        testsupport::writeFile(data + "/profile.xml", kReturnVisit);
    }
    void TearDown() override {
        if (!data.empty()) std::filesystem::remove_all(data);
    }
    std::vector<std::string> env(const VirtualDisplay& display) const {
        return {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11"};
    }
    /// The app's window, looked up once the app has launched (making the renderer may remake the X
    /// window, with a new id); with `settled`, also once the saber's design event has ended the
    /// launch and a second has passed. Empty, with the failure said, when that does not come.
    static std::string launchedWindow(const scenario::Running& app, const VirtualDisplay& display,
                                      bool settled = false) {
        if (!app.waitForOutput("log init : Alert - 1", 30)) {
            ADD_FAILURE() << "no launch\n" << app.out();
            return {};
        }
        std::string window = findWindow(display, app.pid());
        if (window.empty()) ADD_FAILURE() << "no window\n" << app.out();
        if (window.empty() || !settled) return window;
        if (!app.waitForOutput("host AnalyticsAddDesignEvent Gamestart:", 30)) {
            ADD_FAILURE() << "no design event\n" << app.out();
            return {};
        }
        usleep(1000000);
        return window;
    }
    std::string data;
};

struct PlaceCase {
    const char* label;
    std::vector<std::string> args;
    int resizeW, resizeH; ///< 0: not resized
    const char* shot;
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.label;
}

class WindowPlaceTest : public WindowTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(WindowPlaceTest, ThePictureKeepsItsAspectAndPowerAnswersAtItsNewPlace) {
    const PlaceCase& c = GetParam();
    VirtualDisplay display("1280x1024", true);
    if (display.name().empty() || !display.hasWindowManager()) GTEST_SKIP() << "no Xvfb or openbox here";
    std::vector<std::string> args{"--trace", "--data-dir", data};
    args.insert(args.end(), c.args.begin(), c.args.end());
    scenario::Running app(args, env(display));
    const std::string window = launchedWindow(app, display, true);
    ASSERT_FALSE(window.empty());
    if (c.resizeW)
        xdo(display, "windowsize --sync " + window + " " + std::to_string(c.resizeW) + " " +
                         std::to_string(c.resizeH));
    usleep(500000);
    const Geometry g = geometry(display, window);
    if (c.resizeW) {
        EXPECT_EQ(g.width, c.resizeW);
        EXPECT_EQ(g.height, c.resizeH);
    } else {
        EXPECT_EQ(g.width, 1280) << "full screen";
        EXPECT_EQ(g.height, 1024) << "full screen";
    }
    // A sanitized build can lose a click made in its first seconds of frames (seen full screen
    // under openbox, not in the plain build); one that is lost changes nothing, so it is made again.
    bool lit = false;
    for (int attempt = 0; attempt < 6 && !lit; ++attempt) {
        click(display, window, framePointInWindow(g, kPowerX, kPowerY));
        lit = app.waitForOutput("event ButtonPowerUpdate", 5);
    }
    EXPECT_TRUE(lit) << app.out();
    usleep(700000); // the blade is out
    screenshot(display, c.shot);
    EXPECT_EQ(countOf(app.out(), "effect start.mp3"), 1) << app.out();

    xdo(display, "key --window " + window + " Escape");
    const auto r = app.finish(30);
    EXPECT_EQ(r.status, 0) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WindowPlaceTest,
    ::testing::Values(PlaceCase{"Resized600x800", {}, 600, 800, "window-600x800-lit.png"},
                      PlaceCase{"FullScreen", {"--fullscreen"}, 0, 0, "window-fullscreen-lit.png"}),
    [](const auto& tested) { return std::string(tested.param.label); });

TEST_F(WindowTest, KeysDoWhatAFingerDoesTheBackgroundTakesNoInputAndEscQuitsWithTheProfileStored) {
    VirtualDisplay display("1280x1024", true);
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb here";
    scenario::Running app({"--trace", "--data-dir", data}, env(display));
    const std::string window = launchedWindow(app, display, true);
    ASSERT_FALSE(window.empty());
    auto key = [&](const char* name) {
        xdo(display, "key --window " + window + " " + name);
        usleep(600000);
    };

    key("p");
    ASSERT_TRUE(app.waitForOutput("event ButtonPowerUpdate", 30)) << app.out();
    usleep(500000);
    // Each count is read once the sound it waits for has played and the key's samples are over.
    key("space");
    ASSERT_TRUE(app.waitForOutput("effect random", 30)) << app.out();
    usleep(600000);
    EXPECT_EQ(countOf(app.out(), "effect random"), 1) << "one press of space, one swing";
    key("Return");
    ASSERT_TRUE(app.waitForOutput("effect impact", 30)) << app.out();
    usleep(600000);
    EXPECT_EQ(countOf(app.out(), "effect impact"), 1) << "one press of return, one impact";
    EXPECT_EQ(countOf(app.out(), "effect random"), 2) << "and the swing of the impact's own sample only";

    key("l"); // the next light saber, stored
    ASSERT_TRUE(app.waitForOutput("store set indexSword int 1", 30)) << app.out();

    key("b"); // to the background: a click on LIGHT and the keys reach nothing
    ASSERT_TRUE(app.waitForOutput("callBackTurnOff-1", 30)) << app.out();
    const std::string before = app.out();
    click(display, window, framePointInWindow(geometry(display, window), kLightX, kLightY));
    key("l");
    key("p");
    key("Return");
    const std::string during = app.out().substr(before.size());
    EXPECT_EQ(during.find("effect"), std::string::npos) << during;
    EXPECT_EQ(during.find("store set"), std::string::npos) << during;
    key("b");

    xdo(display, "key --window " + window + " Escape");
    const auto r = app.finish(30);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(testsupport::readFile(data + "/profile.xml").find("<int name=\"indexSword\" value=\"1\" />"),
              std::string::npos);
}

TEST_F(WindowTest, MinimisingIsTheBackgroundAndRestoringTheForeground) {
    VirtualDisplay display("1280x1024", true);
    if (display.name().empty() || !display.hasWindowManager()) GTEST_SKIP() << "no Xvfb or openbox here";
    scenario::Running app({"--trace", "--data-dir", data}, env(display));
    const std::string window = launchedWindow(app, display);
    ASSERT_FALSE(window.empty());
    xdo(display, "windowminimize --sync " + window);
    EXPECT_TRUE(app.waitForOutput("event CallBack-TurnOff", 30)) << app.out();
    EXPECT_EQ(app.out().find("event CallBack-Active"), std::string::npos);
    xdo(display, "windowactivate --sync " + window);
    EXPECT_TRUE(app.waitForOutput("event CallBack-Active", 30)) << app.out();
    xdo(display, "key --window " + window + " Escape");
    EXPECT_EQ(app.finish(30).status, 0);
}

TEST_F(WindowTest, TheCloseButtonEndsTheProcess) {
    VirtualDisplay display("1280x1024", true);
    if (display.name().empty() || !display.hasWindowManager()) GTEST_SKIP() << "no Xvfb or openbox here";
    scenario::Running app({"--trace", "--data-dir", data}, env(display));
    const std::string window = launchedWindow(app, display, true);
    ASSERT_FALSE(window.empty());
    // The window manager's close: it asks the window to close, as its title bar button does.
    xdo(display, "windowactivate --sync " + window + " key alt+F4");
    const auto r = app.finish(30);
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(WindowTest, AScreenLargerThanTheDisplayShrinksTheWindowToFit) {
    VirtualDisplay display("480x800");
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb here";
    scenario::Running app({"--trace", "--data-dir", data, "--screen", "1080x1920"}, env(display));
    const std::string window = launchedWindow(app, display);
    ASSERT_FALSE(window.empty());
    const Geometry g = geometry(display, window);
    EXPECT_EQ(g.width, 450);
    EXPECT_EQ(g.height, 800);
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.finish(30).status, 0);
}

TEST_F(WindowTest, WhileTheHelpShowsAClickClosesItAndReachesNoButtonUnderIt) {
    VirtualDisplay display("1280x1024", true);
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb here";
    scenario::Running app({"--trace", "--data-dir", data}, env(display));
    const std::string window = launchedWindow(app, display, true);
    ASSERT_FALSE(window.empty());
    const Geometry g = geometry(display, window);
    xdo(display, "key --window " + window + " h");
    usleep(800000);
    screenshot(display, "window-help.png");
    click(display, window, framePointInWindow(g, kPowerX, kPowerY)); // on the help, over POWER
    EXPECT_FALSE(app.waitForOutput("event ButtonPowerUpdate", 3)) << "the click went through the help";
    // The help is gone: the same click is the finger's (made again if a loaded machine lost it).
    bool lit = false;
    for (int attempt = 0; attempt < 6 && !lit; ++attempt) {
        click(display, window, framePointInWindow(g, kPowerX, kPowerY));
        lit = app.waitForOutput("event ButtonPowerUpdate", 5);
    }
    EXPECT_TRUE(lit) << app.out();
    xdo(display, "key --window " + window + " Escape");
    EXPECT_EQ(app.finish(30).status, 0);
}

TEST_F(WindowTest, TheBackgroundShowsASignOverThePictureAndTheForegroundTakesItAway) {
    VirtualDisplay display("1280x1024", true);
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb here";
    if (!canGrab()) GTEST_SKIP() << "no xwd or netpbm here";
    scenario::Running app({"--trace", "--data-dir", data}, env(display));
    const std::string window = launchedWindow(app, display, true);
    ASSERT_FALSE(window.empty());
    const Picture before = grab(display, window);
    ASSERT_FALSE(before.rgb.empty());

    xdo(display, "key --window " + window + " b");
    ASSERT_TRUE(app.waitForOutput("callBackTurnOff-1", 30)) << app.out();
    usleep(800000);
    screenshot(display, "window-background.png");
    const Picture away = grab(display, window);
    EXPECT_GT(changed(before, away), 0.3) << "the picture in the background looks like the app's";
    EXPECT_LT(meanLevel(away), meanLevel(before)) << "the picture is dimmed under the sign";

    xdo(display, "key --window " + window + " b");
    ASSERT_TRUE(app.waitForOutput("event CallBack-Active", 30)) << app.out();
    usleep(800000);
    const Picture back = grab(display, window);
    EXPECT_LT(changed(before, back), 0.05) << "the sign is gone";
    xdo(display, "key --window " + window + " Escape");
    EXPECT_EQ(app.finish(30).status, 0);
}

TEST_F(WindowTest, AWindowShrunkToFitKeepsItsWholeFrameOnTheDisplayAndHasAMinimumSize) {
    VirtualDisplay display("1920x1080", true);
    if (display.name().empty() || !display.hasWindowManager()) GTEST_SKIP() << "no Xvfb or openbox here";
    scenario::Running app({"--trace", "--data-dir", data, "--screen", "1080x1920"}, env(display));
    const std::string window = launchedWindow(app, display);
    ASSERT_FALSE(window.empty());
    usleep(500000);
    // left, right, top, bottom
    int left = 0, right = 0, top = 0, bottom = 0;
    const std::string extents = property(display, window, "_NET_FRAME_EXTENTS");
    ASSERT_EQ(std::sscanf(extents.c_str(), "%d, %d, %d, %d", &left, &right, &top, &bottom), 4) << extents;
    EXPECT_GT(top, 0) << "the window manager draws a title bar";
    const Geometry g = absoluteGeometry(display, window);
    EXPECT_GE(g.x - left, 0);
    EXPECT_GE(g.y - top, 0) << "the title bar is above the display";
    EXPECT_LE(g.x + g.width + right, 1920);
    EXPECT_LE(g.y + g.height + bottom, 1080) << "the bottom is below the display";
    EXPECT_EQ(g.height, 1080 - top - bottom) << "as large as fits";
    EXPECT_NEAR(double(g.width) / g.height, 1080.0 / 1920.0, 0.01);

    xdo(display, "windowsize --sync " + window + " 50 50");
    usleep(500000);
    const Geometry small = geometry(display, window);
    EXPECT_GE(small.width, 180);
    EXPECT_GE(small.height, 320);
    xdo(display, "key --window " + window + " Escape");
    EXPECT_EQ(app.finish(30).status, 0);
}

TEST_F(WindowTest, FullScreenFromAMaximisedWindowComesBackMaximised) {
    VirtualDisplay display("1280x1024", true);
    if (display.name().empty() || !display.hasWindowManager()) GTEST_SKIP() << "no Xvfb or openbox here";
    scenario::Running app({"--trace", "--data-dir", data}, env(display));
    const std::string window = launchedWindow(app, display, true);
    ASSERT_FALSE(window.empty());
    // openbox maximises a window whose title bar is double-clicked.
    const Geometry g = absoluteGeometry(display, window);
    xdo(display, "mousemove " + std::to_string(g.x + g.width / 2) + " " + std::to_string(g.y - 8) +
                     " click --repeat 2 --delay 80 1");
    for (int i = 0; i < 50 && !maximised(display, window); ++i)
        usleep(100000);
    ASSERT_TRUE(maximised(display, window)) << property(display, window, "_NET_WM_STATE");
    const Geometry big = geometry(display, window);

    // F11 until the window is (or is no longer) full screen: a sanitized build under load can be
    // slow to switch, or lose a key in its first seconds of frames.
    auto switchFullScreen = [&](bool on) {
        auto isOn = [&] {
            return property(display, window, "_NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN") !=
                   std::string::npos;
        };
        for (int attempt = 0; attempt < 4 && isOn() != on; ++attempt) {
            xdo(display, "key --window " + window + " F11");
            for (int i = 0; i < 50 && isOn() != on; ++i)
                usleep(100000);
        }
        return isOn() == on;
    };
    ASSERT_TRUE(switchFullScreen(true)) << property(display, window, "_NET_WM_STATE");
    ASSERT_TRUE(switchFullScreen(false)) << property(display, window, "_NET_WM_STATE");
    for (int i = 0; i < 50 && !maximised(display, window); ++i)
        usleep(100000);
    EXPECT_TRUE(maximised(display, window)) << property(display, window, "_NET_WM_STATE");
    const Geometry after = geometry(display, window);
    EXPECT_EQ(after.width, big.width);
    EXPECT_EQ(after.height, big.height);
    xdo(display, "key --window " + window + " Escape");
    EXPECT_EQ(app.finish(30).status, 0);
}

TEST_F(WindowTest, TheWindowsLogLinesGoToAFileAndWithVerboseToStandardErrorToo) {
    VirtualDisplay display("1280x1024");
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb here";
    const std::string log = data + "/glowpike.log";
    {
        scenario::Running app({"--data-dir", data}, env(display));
        ASSERT_TRUE(waitForFile(log, "init : Alert - 1", 30)) << "no log file";
        ASSERT_FALSE(findWindow(display, app.pid()).empty());
        kill(app.pid(), SIGTERM);
        const auto r = app.finish(30);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "") << "the terminal stays quiet";
        EXPECT_EQ(r.out, "");
        const std::string lines = testsupport::readFile(log);
        EXPECT_NE(lines.find("D/main: glowpikeAppInit"), std::string::npos) << lines;
        EXPECT_NE(lines.find("AnalyticsKeys : GLOWPIKE_ANALYTICS_GAME_KEY"), std::string::npos) << lines;
    }
    const std::string first = testsupport::readFile(log);
    {
        scenario::Running app({"--verbose", "--data-dir", data}, env(display));
        // This run's file is made once the last one's is set aside.
        ASSERT_TRUE(waitForFile(data + "/glowpike.previous.log", "init : Alert - 1", 30)) << "not set aside";
        ASSERT_TRUE(waitForFile(log, "init : Alert - 1", 30)) << "no log file";
        kill(app.pid(), SIGTERM);
        const auto r = app.finish(30);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.err.find("D/main: glowpikeAppInit"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("init : Alert - 1"), std::string::npos) << r.err;
        EXPECT_EQ(r.err, testsupport::readFile(log)) << "the same lines in both";
    }
    EXPECT_EQ(testsupport::readFile(data + "/glowpike.previous.log"), first)
        << "the run before's lines are kept";

    // A script keeps printing them, and makes no log file.
    const std::string other = testsupport::makeTempDir("window-script");
    const auto script = scenario::runScript(other, "launch\n", {"--data-dir", other + "/data"});
    EXPECT_EQ(script.status, 0) << script.err;
    EXPECT_NE(script.err.find("init : Alert - 1"), std::string::npos) << script.err;
    EXPECT_FALSE(std::filesystem::exists(other + "/data/glowpike.log"));
    std::filesystem::remove_all(other);
}

TEST_F(WindowTest, ASecondCopyOnTheSameDataFolderSaysSoAndAnotherFolderRunsBeside) {
    VirtualDisplay display("1280x1024");
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb here";
    scenario::Running first({"--trace", "--data-dir", data}, env(display));
    ASSERT_FALSE(launchedWindow(first, display).empty());

    const auto second = scenario::run({"--data-dir", data}, env(display));
    EXPECT_EQ(second.status, 3);
    EXPECT_NE(second.err.find("is in use by another Glowpike"), std::string::npos) << second.err;

    const std::string other = testsupport::makeTempDir("window-other");
    scenario::Running beside({"--trace", "--data-dir", other}, env(display));
    EXPECT_FALSE(launchedWindow(beside, display).empty()) << "another folder runs side by side";
    kill(beside.pid(), SIGTERM);
    EXPECT_EQ(beside.finish(30).status, 0);
    std::filesystem::remove_all(other);

    kill(first.pid(), SIGTERM);
    EXPECT_EQ(first.finish(30).status, 0);
    EXPECT_EQ(testsupport::readFile(data + "/profile.xml"), kReturnVisit) << "nobody changed it";
}

/// One pixel of the window as the X server shows it (xwd and netpbm); nullopt where they are missing.
std::optional<std::array<int, 3>> windowPixel(const VirtualDisplay& display, const std::string& window, int x,
                                              int y) {
    if (access("/usr/bin/xwd", X_OK) != 0 || access("/usr/bin/xwdtopnm", X_OK) != 0) return std::nullopt;
    testsupport::ChildProcess grab(
        {"/bin/sh", "-c",
         "xwd -silent -id " + window + " -display " + display.name() + " | xwdtopnm 2>/dev/null"});
    const std::string ppm = grab.finish(60, "xwd").out;
    std::istringstream in(ppm);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    // xwdtopnm writes 16-bit samples for some visuals: the high byte is the 8-bit value.
    const std::size_t bytes = max > 255 ? 2 : 1;
    const std::size_t at =
        std::size_t(in.tellg()) + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3 * bytes;
    if (magic != "P6" || max < 255 || x >= w || y >= h || at + 3 * bytes > ppm.size()) {
        ADD_FAILURE() << "not a picture: " << magic << " " << w << " x " << h << " max " << max << ", "
                      << ppm.size() << " bytes";
        return std::nullopt;
    }
    std::array<int, 3> rgb{};
    for (std::size_t c = 0; c < 3; ++c)
        rgb[c] = uint8_t(ppm[at + c * bytes]);
    return rgb;
}

TEST_F(WindowTest, ADataFolderItCannotWriteRunsTheWindowAndSaysSoOnScreen) {
    VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb here";
    const std::string file = data + "/not-a-folder";
    testsupport::writeFile(file, "a file where the data folder should be");
    // The top left corner of the quiz, where the bar shows when it does.
    auto corner = [&](const std::string& dataDir, scenario::Result& ended) {
        scenario::Running app({"--trace", "--data-dir", dataDir}, env(display));
        const std::string window = launchedWindow(app, display); // a first run: the quiz
        usleep(1500000);
        const auto pixel = window.empty() ? std::nullopt : windowPixel(display, window, 2, 2);
        kill(app.pid(), SIGTERM);
        ended = app.finish(30);
        return pixel;
    };
    scenario::Result r, kept;
    const auto noticed = corner(file, r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        countOf(r.err, "glowpike: nothing will be kept this run, settings are kept in memory only: cannot "
                       "make the data folder " +
                           file),
        1)
        << r.err;
    EXPECT_EQ(testsupport::readFile(file), "a file where the data folder should be");

    const auto plain = corner(data + "/fresh", kept);
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.err.find("nothing will be kept"), std::string::npos) << kept.err;
    if (noticed && plain) {
        int difference = 0;
        for (int c = 0; c < 3; ++c)
            difference += std::abs((*noticed)[std::size_t(c)] - (*plain)[std::size_t(c)]);
        EXPECT_GT(difference, 40) << "the notice bar covers the top of the picture";
    }
}

TEST(Window, OpensOnADisplayAndClosesCleanlyWhenAskedTo) {
    VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb on this machine";
    const std::string data = testsupport::makeTempDir("window");
    scenario::Running app({"--trace", "--data-dir", data},
                          {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11"});
    EXPECT_TRUE(app.waitForOutput("log init : Alert - 1", 30)) << app.out();
    kill(app.pid(), SIGTERM);
    const auto r = app.finish(30);
    std::filesystem::remove_all(data);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("no display"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("demo:"), std::string::npos) << "the window ran, not the demo";
}

TEST(Window, WithoutADisplayTheDemoRunsHeadlessAndSaysWhere) {
    const std::string dir = testsupport::makeTempDir("nodisplay");
    auto r = scenario::run({"--shots", dir}, {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=offscreen"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("no display"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("glowpike: no display"), r.out.rfind("glowpike: no display"))
        << "said once: " << r.out;
    EXPECT_NE(r.out.find("demo: screenshots in " + dir), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir + "/06-result-light-side.png"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/08-result-dark-side.png"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/19-settings.png"));
    std::filesystem::remove_all(dir);
}

} // namespace
