// Where no Java VM can be had, the app runs with a silent device bridge.
#include "JavaHost.h"
#include "TraceLines.h"

#include "device/DeviceHelper.h"

#include <engine/platform/jni/JniHelper.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using jnitest::TraceLines;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

namespace {

TEST(NoJavaVm, LookupsFailAndSaySoOnlyOnce) {
    engine::JniHelper::setJavaVM(nullptr);
    TraceLines trace;
    engine::JniMethodInfo info;
    EXPECT_FALSE(
        engine::JniHelper::getStaticMethodInfo(info, DeviceHelper::kActivityClass, "Vibrate", "()V"));
    EXPECT_EQ(info.env, nullptr);
    EXPECT_EQ(info.classID, nullptr);
    EXPECT_EQ(engine::JniHelper::getEnv(), nullptr);
    DeviceHelper::Vibrate();
    DeviceHelper::SetFlashLightOn(true);
    DeviceHelper::AnalyticsInit("Glowpike", "", "");
    DeviceHelper::AnalyticsAddDesignEvent("Gamestart:(obi wan kenobi)");
    EXPECT_THAT(trace.all(), ElementsAre("log JniHelper : No Java VM; Java calls are skipped"));
}

TEST(NoJavaVm, AHostWithoutALoadableVmStaysSilent) {
    TraceLines trace;
    JavaHost::Options options;
    options.jvmLibrary = "/nonexistent/lib/server/libjvm.so";
    EXPECT_EQ(JavaHost::start(options), nullptr);
    EXPECT_FALSE(JavaHost::isRunning());
    // Starting is done once per process: a second start neither retries nor repeats the message.
    EXPECT_EQ(JavaHost::start(options), nullptr);

    const auto logs = trace.of("log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_THAT(logs[0],
                MatchesRegex("Java host: no Java VM available \\(.*/nonexistent/lib/server/libjvm.so.*\\); "
                             "device bridge is silent"));
    EXPECT_EQ(engine::JniHelper::getJavaVM(), nullptr);
    trace.clear();
    DeviceHelper::SetFlashLightOn(true); // no crash, and nothing reaches a host
    EXPECT_THAT(trace.of("host"), IsEmpty());
}

} // namespace
