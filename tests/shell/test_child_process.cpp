// The tests' child processes: a hung one fails its test within its bound, with what it printed,
// and nothing it started outlives it.
#include "ChildProcess.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using testsupport::ChildProcess;
using testsupport::ChildResult;

// The shell starts a background sleep, prints its pid as the second output line and waits on it,
// so only the kill can end the pair before 600 seconds, and the test knows which grandchild to
// look for.
TEST(ChildProcess, AHungChildIsKilledWithWhatItStartedAndTheTestFailsWithItsOutput) {
    ChildProcess child({"/bin/sh", "-c", "echo started; echo trouble >&2; sleep 600 & echo $!; wait"});
    // Wait for the first line, so that a slow shell start does not eat into the one second given
    // to finish.
    ASSERT_TRUE(child.waitForOutput("\n", 10));
    ChildResult r;
    const auto start = std::chrono::steady_clock::now();
    // The macro swallows the failure that finish raises, and itself fails if there is none or its
    // message lacks the given text.
    EXPECT_NONFATAL_FAILURE(r = child.finish(1, "the sleeper"), "the sleeper");
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.status, 128 + SIGKILL);
    EXPECT_LT(took, 10.0);
    EXPECT_EQ(r.err, "trouble\n");
    // The grandchild went with its group.
    const pid_t grandchild = pid_t(std::stol(r.out.substr(r.out.find('\n') + 1)));
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        // Signal 0 delivers nothing and only tests that the pid exists. A killed orphan still
        // counts until it is reaped, hence up to 500 tries 10 ms apart, about 5 seconds.
        gone = kill(grandchild, 0) != 0 && errno == ESRCH;
        if (!gone) usleep(10000);
    }
    EXPECT_TRUE(gone) << "pid " << grandchild;
}

TEST(ChildProcess, TheFailureShowsTheChildsOutput) {
    ChildProcess child({"/bin/sh", "-c", "echo 'waiting on a lock'; exec sleep 600"});
    ASSERT_TRUE(child.waitForOutput("lock", 10));
    EXPECT_NONFATAL_FAILURE(child.finish(0.2, "the waiter"), "waiting on a lock");
}

TEST(ChildProcess, AChildThatEndsInTimeGivesItsStatusAndOutput) {
    struct Case {
        std::vector<std::string> argv;
        int status;
        const char* out;
    };
    // Death by a signal reads as 128 plus its number, so SIGTERM gives 143; a program that cannot
    // be started gives 127.
    for (const Case& c : {Case{{"/bin/sh", "-c", "echo hello"}, 0, "hello\n"},
                          Case{{"/bin/sh", "-c", "echo no; exit 3"}, 3, "no\n"},
                          Case{{"/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM, ""},
                          Case{{"/nonexistent/program"}, 127, ""}}) {
        ChildProcess child(c.argv);
        const ChildResult r = child.finish(30, c.argv.back());
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, c.status) << c.argv.back();
        EXPECT_EQ(r.out, c.out) << c.argv.back();
    }
    ChildProcess forked([] {
        std::printf("from the fork\n");
        return 5;
    });
    const ChildResult r = forked.finish(30, "the fork");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "from the fork\n");
}

TEST(ChildProcess, OneStillRunningWhenItGoesIsKilled) {
    pid_t pid = -1;
    {
        ChildProcess child({"/bin/sleep", "600"}, {}, false);
        pid = child.pid();
    }
    // Checked once without polling: the child must already be reaped when its scope ends, as a
    // zombie would still answer signal 0.
    EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH);
}

} // namespace
