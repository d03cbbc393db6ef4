// The trace line format, its default sink and clock, and the two logs.

#include "TestEngine.h"

#include <engine/core/Log.h>
#include <engine/core/Trace.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

using engine::Trace;

namespace {

/// Sends a file descriptor into a pipe while it lives; read() takes what arrived so far without
/// flushing anything, so it sees only what the code under test flushed itself.
class FdCapture {
public:
    // The read end is non-blocking so that read() returns once the pipe is empty instead of
    // waiting for more. The write end still blocks, and nothing drains the pipe until read() is
    // called, so the output captured between two reads has to fit in the pipe's buffer.
    explicit FdCapture(int fd) : fd_(fd) {
        if (pipe(pipe_) != 0) ADD_FAILURE() << "pipe";
        fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
        saved_ = dup(fd_);
        dup2(pipe_[1], fd_);
    }
    // The saved descriptor goes back first, so later writes reach the original target again. The
    // descriptor fd_ itself belongs to the caller and stays open.
    ~FdCapture() {
        dup2(saved_, fd_);
        close(saved_);
        close(pipe_[0]);
        close(pipe_[1]);
    }
    // A copy would restore and close the same descriptors a second time.
    FdCapture(const FdCapture&) = delete;
    FdCapture& operator=(const FdCapture&) = delete;

    std::string read() {
        std::string out;
        char buffer[4096];
        // The object holds the write end open, so an empty pipe makes ::read return -1 rather than
        // 0, and either ends the loop. What is read is consumed: the next call returns only later
        // output.
        for (ssize_t n; (n = ::read(pipe_[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, std::size_t(n));
        return out;
    }

private:
    int fd_;
    int pipe_[2] = {-1, -1};
    int saved_ = -1;
};

class TraceTest : public ::testing::Test {
protected:
    // Each test starts with no clock, the trace on and a sink that collects lines in memory. The
    // sink captures this, so TearDown has to remove it before the fixture is destroyed.
    void SetUp() override {
        Trace::setClock(nullptr);
        Trace::setEnabled(true);
        Trace::setSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        Trace::setSink(nullptr);
        Trace::setClock(nullptr);
        Trace::setEnabled(false);
    }
    std::vector<std::string> lines;
};

TEST_F(TraceTest, LinesAreTimeKindAndText) {
    struct Case {
        double time;
        const char* kind;
        const char* text;
        const char* expected;
    };
    // Times are rounded to three decimals: 1/60 is 0.01666..., printed as 0.017, and 12.3456
    // becomes 12.346. An empty text leaves no trailing space after the kind.
    const Case cases[] = {
        {0.2, "event", "EnterGame", "0.200 event EnterGame"},
        {0.0, "store flush", "", "0.000 store flush"},
        {1.0 / 60.0, "effects-stop", "", "0.017 effects-stop"},
        {double(0.016666668f) * 30, "music", "hum.mp3 loop", "0.500 music hum.mp3 loop"},
        {12.3456, "store set", "indexSword int 3", "12.346 store set indexSword int 3"},
        {3600.0, "log", "a : b", "3600.000 log a : b"},
        {0.5, "host", "SetFlashLightOn  true", "0.500 host SetFlashLightOn  true"}, // text as it is
    };
    for (const auto& c : cases) {
        // The clock captures its own copy of the time, since it stays set after this loop step has
        // ended.
        double now = c.time;
        Trace::setClock([now] { return now; });
        Trace::emit(c.kind, c.text);
    }
    // This must stop the test on a mismatch, because the loop below uses the line index to read
    // cases.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], cases[i].expected);
}

TEST_F(TraceTest, TimesAndLoggedNumbersKeepThePointUnderADecimalCommaLocale) {
    const testsupport::CommaLocale comma;
    // Without the locale the checks below would pass without proving anything, so its absence
    // fails the test.
    ASSERT_TRUE(comma.active()) << "the de_DE.UTF-8 locale is not generated (scripts/setup.sh makes it)";
    FdCapture err(STDERR_FILENO);
    Trace::setClock([] { return 12.3456; });
    engine::log("volume %g at %.2f of %d", 0.5, 2.25, 1000000);
    engine::androidLog('I', "tag", "%.1f", 0.5);
    Trace::emit("store flush");
    // Two lines only: androidLog adds none to the trace.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"12.346 log volume 0.5 at 2.25 of 1000000", "12.346 store flush"}));
    EXPECT_EQ(err.read(), "volume 0.5 at 2.25 of 1000000\nI/tag: 0.5\n");
    // A control: plain snprintf still prints a comma here, so the points above come from the
    // logging code and not from a locale that was never in force.
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    EXPECT_STREQ(text, "0,5") << "the process itself is still under the comma locale";
}

// SetUp passed a null clock, and the time is then printed as 0.000.
TEST_F(TraceTest, TheClockIsZeroUntilOneIsSet) {
    Trace::emit("event", "QuestionsDone");
    EXPECT_EQ(lines, std::vector<std::string>{"0.000 event QuestionsDone"});
}

TEST_F(TraceTest, NothingIsFormattedWhileOff) {
    // Counting the reads shows that a disabled emit does not even ask for the time. The same clock
    // answers 1.0 once the trace is on again, so switching it off does not drop it.
    int clockReads = 0;
    Trace::setClock([&clockReads] {
        ++clockReads;
        return 1.0;
    });
    Trace::setEnabled(false);
    EXPECT_FALSE(Trace::isEnabled());
    Trace::emit("event", "EnterGame");
    engine::log("quiet");
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(clockReads, 0);
    Trace::setEnabled(true);
    Trace::emit("event", "EnterGame");
    EXPECT_EQ(lines, std::vector<std::string>{"1.000 event EnterGame"});
}

TEST_F(TraceTest, TheDefaultSinkWritesEachLineToStandardOutputAtOnce) {
    // Replaces the collecting sink of SetUp with the default one, so the lines go to the
    // descriptor and not to the vector.
    Trace::setSink(nullptr);
    FdCapture out(STDOUT_FILENO);
    Trace::emit("event", "EnterGame");
    EXPECT_EQ(out.read(), "0.000 event EnterGame\n")
        << "the line reached the descriptor without a flush by us";
    Trace::emit("music-stop");
    EXPECT_EQ(out.read(), "0.000 music-stop\n");
}

TEST_F(TraceTest, LogWritesStandardErrorAndTheTrace) {
    FdCapture err(STDERR_FILENO);
    Trace::setClock([] { return 2.5; });
    engine::log("swordOpened-setOn");
    engine::log("%s : %s", "SetFlashLightOn", "true");
    // Long enough to show a message cut at a small fixed buffer. The call after it checks that a
    // doubled percent sign comes out as one.
    const std::string longText(1000, 'x');
    engine::log("%s", longText.c_str());
    engine::log("100%% %d", 7);
    EXPECT_EQ(err.read(), "swordOpened-setOn\nSetFlashLightOn : true\n" + longText + "\n100% 7\n");
    EXPECT_EQ(lines,
              (std::vector<std::string>{"2.500 log swordOpened-setOn", "2.500 log SetFlashLightOn : true",
                                        "2.500 log " + longText, "2.500 log 100% 7"}));
}

TEST_F(TraceTest, AndroidLogWritesOnlyStandardError) {
    FdCapture err(STDERR_FILENO);
    engine::androidLog('D', "main", "glowpikeAppInit %d", 1);
    engine::androidLog('E', "bridge", "%s", "no class");
    EXPECT_EQ(err.read(), "D/main: glowpikeAppInit 1\nE/bridge: no class\n");
    // The trace is on and has a sink here, so an empty list means androidLog never emitted.
    EXPECT_TRUE(lines.empty());
}

} // namespace
