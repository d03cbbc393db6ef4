// The desktop window, on a real X server (Xvfb) when the machine has one.
#include "ScenarioRunner.h"
#include "TestEngine.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

/// An Xvfb server of its own for the length of a test.
class VirtualDisplay {
public:
    VirtualDisplay() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        for (int n = 70 + int(getpid() % 50), tries = 0; tries < 20; ++n, ++tries) {
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
            const std::string display = ":" + std::to_string(n);
            pid_ = fork();
            if (pid_ == 0) {
                execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-screen", "0", "480x800x24", "-nolisten", "tcp",
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 100; ++i) { // up to 5 s for the server's socket
                if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
                    name_ = display;
                    return;
                }
                usleep(50000);
            }
            stop();
        }
    }
    ~VirtualDisplay() { stop(); }
    const std::string& name() const { return name_; }

private:
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    pid_t pid_ = -1;
    std::string name_;
};

TEST(Window, OpensOnADisplayAndClosesCleanlyWhenAskedTo) {
    VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb on this machine";
    const std::string data = testsupport::makeTempDir("window");
    auto r = scenario::run({"--trace", "--data-dir", data}, {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11"}, 3.0);
    std::filesystem::remove_all(data);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("no display"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("demo:"), std::string::npos) << "the window ran, not the demo";
    EXPECT_NE(r.out.find("log init : Alert - 1"), std::string::npos) << r.out;
}

TEST(Window, WithoutADisplayTheDemoRunsHeadlessAndSaysWhere) {
    const std::string dir = testsupport::makeTempDir("nodisplay");
    auto r = scenario::run({"--shots", dir}, {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=offscreen"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("no display"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("glowpike: no display"), r.out.rfind("glowpike: no display")) << "said once: " << r.out;
    EXPECT_NE(r.out.find("demo: screenshots in " + dir), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir + "/06-result-light-side.png"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/08-result-dark-side.png"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/19-settings.png"));
    std::filesystem::remove_all(dir);
}

} // namespace
