// The bridge against a host that lacks "Vibrate" and a data folder that cannot be written: the app
// goes on as if nothing were missing.
#include "JvmEnvironment.h"
#include "TraceLines.h"

#include "device/DeviceHelper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

using jnitest::javaExceptionPending;
using jnitest::JvmEnvironment;
using jnitest::TraceLines;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

namespace {

/// The host without "Vibrate" first on the class path, so it stands in for the real HostActivity,
/// and a data folder below a plain file, which no one, root included, can create.
class DegradedEnvironment : public JvmEnvironment {
public:
    DegradedEnvironment()
        : JvmEnvironment(std::string(GLOWPIKE_TEST_NOVIBRATE_JAR) + ":" + GLOWPIKE_TEST_HOST_JAR, "",
                         {"-Xcheck:jni"}) {}

    void SetUp() override {
        parent_ = jnitest::makeTempDir("jni-degraded");
        std::ofstream(parent_ + "/file") << "not a folder";
        options_.dataDir = parent_ + "/file/data";
        JvmEnvironment::SetUp();
    }
    void TearDown() override { jnitest::removeTree(parent_); }

private:
    std::string parent_;
};

auto* const jvm = ::testing::AddGlobalTestEnvironment(new DegradedEnvironment);

class DegradedHostTest : public ::testing::Test {
protected:
    void SetUp() override { JavaHost::resetForTests(); }
    TraceLines trace;
};

TEST_F(DegradedHostTest, AHostWithoutVibrateMakesVibrateASilentNoOp) {
    DeviceHelper::SetFlashLightOn(true);
    EXPECT_FALSE(javaExceptionPending());
    DeviceHelper::Vibrate();
    EXPECT_FALSE(javaExceptionPending());
    DeviceHelper::SetFlashLightOn(false);
    EXPECT_FALSE(javaExceptionPending());
    DeviceHelper::Vibrate();
    EXPECT_FALSE(javaExceptionPending());
    DeviceHelper::SetFlashLightOn(true);
    EXPECT_FALSE(javaExceptionPending());

    // One line for each failed lookup, and every other call still reaches the host.
    EXPECT_THAT(trace.all(), ElementsAre("host SetFlashLightOn true",
                                         "log JniHelper : Failed to find static method id of Vibrate",
                                         "host SetFlashLightOn false",
                                         "log JniHelper : Failed to find static method id of Vibrate",
                                         "host SetFlashLightOn true"));
    EXPECT_TRUE(JavaHost::deviceState().torchOn);
    EXPECT_EQ(JavaHost::deviceState().vibrations, 0u);
}

TEST_F(DegradedHostTest, AnUnwritableDataFolderIsReportedOnceAndCostsOnlyTheEvents) {
    DeviceHelper::AnalyticsInit("Glowpike", "0123456789abcdef0123456789abcdef",
                                "fedcba9876543210fedcba9876543210deadbeef");
    EXPECT_FALSE(javaExceptionPending());
    DeviceHelper::AnalyticsAddDesignEvent("Gamestart:(obi wan kenobi)");
    EXPECT_FALSE(javaExceptionPending());
    DeviceHelper::AnalyticsAddDesignEvent("Gamestart:(darth vader)");
    EXPECT_FALSE(javaExceptionPending());

    const auto logs = trace.of("log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_THAT(
        logs[0],
        MatchesRegex(
            "GameAnalyticsHelper : cannot write /tmp/glowpike-jni-degraded-[^ ]*/file/data/analytics.jsonl "
            "\\(.+\\); analytics events are not written"));
    EXPECT_THAT(trace.of("host"), ElementsAre("AnalyticsInit Glowpike <redacted> <redacted>",
                                              "AnalyticsAddDesignEvent Gamestart:(obi wan kenobi)",
                                              "AnalyticsAddDesignEvent Gamestart:(darth vader)"));
    // The torch is unaffected by analytics trouble.
    DeviceHelper::SetFlashLightOn(true);
    EXPECT_TRUE(JavaHost::deviceState().torchOn);
}

} // namespace
