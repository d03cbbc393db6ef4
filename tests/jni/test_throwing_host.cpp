// The bridge against a host whose methods let exceptions escape, in a VM run with -Xcheck:jni: an
// exception left pending would abort the VM at the next lookup, so every call must find the
// thread clean, and each exception is named once in the log.
#include "JvmEnvironment.h"
#include "TraceLines.h"

#include "device/ANDROIDHelper.h"
#include "device/DeviceHelper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using jnitest::javaExceptionPending;
using jnitest::JvmEnvironment;
using jnitest::TraceLines;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

namespace {

auto* const jvm = ::testing::AddGlobalTestEnvironment(new JvmEnvironment(
    std::string(GLOWPIKE_TEST_THROWING_JAR) + ":" + GLOWPIKE_TEST_HOST_JAR, "", {"-Xcheck:jni"}));

constexpr const char* kActivity = "com/glowpike/app/HostActivity";
constexpr const char* kAnalytics = "com/glowpike/app/GameAnalyticsHelper";

class ThrowingHostTest : public ::testing::Test {
protected:
    TraceLines trace;
};

TEST_F(ThrowingHostTest, EachExceptionIsLoggedOnceAndClearedBeforeTheNextCall) {
    // Back to back, with no check of our own in between: the next lookup must find no exception.
    DeviceHelper::SetFlashLightOn(true);
    DeviceHelper::Vibrate();
    DeviceHelper::AnalyticsInit("Glowpike", "0123456789abcdef0123456789abcdef",
                                "fedcba9876543210fedcba9876543210deadbeef");
    DeviceHelper::AnalyticsAddDesignEvent("Gamestart:(darth vader)");
    DeviceHelper::SetFlashLightOn(false);
    EXPECT_FALSE(javaExceptionPending());

    EXPECT_THAT(
        trace.all(),
        ElementsAre("host SetFlashLightOn true",
                    "log JniHelper : com/glowpike/app/HostActivity.SetFlashLightOn threw "
                    "java.lang.IllegalStateException: the camera is in use",
                    "host Vibrate",
                    "log JniHelper : com/glowpike/app/HostActivity.Vibrate threw "
                    "java.lang.UnsupportedOperationException: no vibrator",
                    "host AnalyticsInit Glowpike <redacted> <redacted>",
                    "log JniHelper : com/glowpike/app/GameAnalyticsHelper.AnalyticsInit threw "
                    "java.lang.IllegalArgumentException: the service refused the keys",
                    "host AnalyticsAddDesignEvent Gamestart:(darth vader)",
                    "log JniHelper : com/glowpike/app/GameAnalyticsHelper.AnalyticsAddDesignEvent threw "
                    "java.lang.RuntimeException: queue full",
                    "host SetFlashLightOn false",
                    "log JniHelper : com/glowpike/app/HostActivity.SetFlashLightOn threw "
                    "java.lang.IllegalStateException: the camera is in use"));
}

TEST_F(ThrowingHostTest, TheShellsOwnCallsClearWhatTheyMeet) {
    JavaHost::resetForTests(); // the throwing activity's reset throws
    DeviceHelper::Vibrate();
    EXPECT_FALSE(javaExceptionPending());
    EXPECT_THAT(trace.all(), ElementsAre("log JniHelper : com/glowpike/app/HostActivity.resetForTests threw "
                                         "java.lang.IllegalStateException: nothing to reset",
                                         "host Vibrate",
                                         "log JniHelper : com/glowpike/app/HostActivity.Vibrate threw "
                                         "java.lang.UnsupportedOperationException: no vibrator"));
}

TEST_F(ThrowingHostTest, ATextThatCannotBecomeAJavaStringSkipsTheCall) {
    // The VM's heap is 64 MB: a 100 MB text cannot become a Java string, and NewStringUTF gives null.
    const std::string huge(100u << 20, 'a');
    ANDROIDHelper::SendString(kAnalytics, "AnalyticsAddDesignEvent", huge.c_str());
    EXPECT_FALSE(javaExceptionPending());
    ANDROIDHelper::SendStringStringString(kAnalytics, "AnalyticsInit", "Glowpike", nullptr, "key");
    EXPECT_FALSE(javaExceptionPending());
    ANDROIDHelper::SendBool(kActivity, "SetFlashLightOn", true); // the thread is still fit for calls

    const auto logs = trace.of("log");
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_THAT(logs[0], MatchesRegex("ANDROIDHelper : cannot make Java text 1 for "
                                      "com/glowpike/app/GameAnalyticsHelper.AnalyticsAddDesignEvent "
                                      "\\(java.lang.OutOfMemoryError.*\\); the call is skipped"));
    EXPECT_EQ(logs[1],
              "ANDROIDHelper : cannot make Java text 2 for "
              "com/glowpike/app/GameAnalyticsHelper.AnalyticsInit (the text is null); the call is skipped");
    EXPECT_EQ(trace.of("host"), (std::vector<std::string>{"SetFlashLightOn true"}))
        << "neither skipped call reached the host";
}

} // namespace
