// A VM that starts without the host classes (a binary copied without its jar) leaves the bridge
// silent instead of logging a failed lookup on every torch request.
#include "JavaHost.h"
#include "TraceLines.h"

#include "device/DeviceHelper.h"

#include <engine/platform/jni/JniHelper.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using jnitest::TraceLines;
using ::testing::ElementsAre;

namespace {

TEST(MissingHostJar, TheHostSaysSoOnceAndTheBridgeStaysSilent) {
    TraceLines trace;
    JavaHost::Options options;
    options.classPath = "/nonexistent/glowpike-host.jar";
    EXPECT_EQ(JavaHost::start(options), nullptr);
    EXPECT_FALSE(JavaHost::isRunning());
    DeviceHelper::SetFlashLightOn(true);
    DeviceHelper::Vibrate();
    EXPECT_THAT(trace.all(), ElementsAre("log Java host: the host classes are not on the class path "
                                         "/nonexistent/glowpike-host.jar; device bridge is silent",
                                         "log JniHelper : No Java VM; Java calls are skipped"));
}

} // namespace
