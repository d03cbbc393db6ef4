// The device bridge against the real desktop host in a real Java VM, run with -Xcheck:jni so that
// misuse of JNI shows up as the VM's own warnings; leaked local references are counted exactly.
#include "CapturedOutput.h"
#include "FlatJson.h"
#include "JvmEnvironment.h"
#include "TraceLines.h"

#include "device/ANDROIDHelper.h"
#include "device/AnalyticsKeys.h"
#include "device/DeviceCallLog.h"
#include "device/DeviceHelper.h"

#include <engine/platform/jni/JniHelper.h>

#include <jvmti.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using jnitest::javaExceptionPending;
using jnitest::JvmEnvironment;
using jnitest::TraceLines;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// GoogleTest owns the environment and sets it up before the first test. All tests here share its
// one VM, so host state carries over from test to test unless it is reset.
auto* const jvm = ::testing::AddGlobalTestEnvironment(
    new JvmEnvironment(GLOWPIKE_TEST_HOST_JAR, "jni-bridge", {"-Xcheck:jni"}));

// Made up for the tests; the form is that of real keys.
constexpr const char* kGameKey = "0123456789abcdef0123456789abcdef";
// Its first 16 characters differ from those of the game key, so the search for key beginnings
// further down looks for two different texts.
constexpr const char* kSecretKey = "fedcba9876543210fedcba9876543210deadbeef";

std::string analyticsFile() {
    return JvmEnvironment::dataDir() + "/analytics.jsonl";
}

// Splits on raw newlines, so a newline that was written unescaped inside a record would show up as
// an extra line.
std::vector<std::string> analyticsLines() {
    std::vector<std::string> lines;
    std::istringstream in(jnitest::readFile(analyticsFile()));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class BridgeTest : public ::testing::Test {
protected:
    // The trace is cleared last, so that whatever the reset itself logs is not counted against the
    // test.
    void SetUp() override {
        JavaHost::resetForTests();
        JavaHost::setDeviceListener(nullptr);
        std::remove(analyticsFile().c_str());
        trace.clear();
    }
    // The listeners set by the tests capture local variables by reference, so none may stay
    // registered once the test body has returned.
    void TearDown() override { JavaHost::setDeviceListener(nullptr); }

    /// One bridge call, then the check that no Java exception came back out of the host.
    static void call(const std::function<void()>& op) {
        op();
        EXPECT_FALSE(javaExceptionPending()) << "a Java exception escaped the host";
    }

    TraceLines trace;
};

struct Operation {
    const char* name;
    std::function<void()> run;
    // The expected trace line without its leading "host ", which the test adds.
    const char* hostLine;
};

TEST_F(BridgeTest, EachOperationReachesItsJavaMethodWithItsArguments) {
    const std::vector<Operation> table = {
        {"torch on", [] { DeviceHelper::SetFlashLightOn(true); }, "SetFlashLightOn true"},
        {"torch off", [] { DeviceHelper::SetFlashLightOn(false); }, "SetFlashLightOn false"},
        {"vibrate", [] { DeviceHelper::Vibrate(); }, "Vibrate"},
        {"analytics init", [] { DeviceHelper::AnalyticsInit("Glowpike", kGameKey, kSecretKey); },
         "AnalyticsInit Glowpike <redacted> <redacted>"},
        {"design event", [] { DeviceHelper::AnalyticsAddDesignEvent("Gamestart:(darth vader)"); },
         "AnalyticsAddDesignEvent Gamestart:(darth vader)"},
        {"spaces kept", [] { DeviceHelper::AnalyticsAddDesignEvent("Gamestart:(obi wan kenobi)"); },
         "AnalyticsAddDesignEvent Gamestart:(obi wan kenobi)"},
        {"text as it is", [] { DeviceHelper::AnalyticsAddDesignEvent("  two  spaces\tand a tab "); },
         "AnalyticsAddDesignEvent   two  spaces\tand a tab "},
    };
    for (const Operation& op : table) {
        SCOPED_TRACE(op.name);
        trace.clear();
        call(op.run);
        // Compares the whole trace, so a second host line or an added log line fails as well as a
        // wrong argument.
        EXPECT_THAT(trace.all(), ElementsAre(std::string("host ") + op.hostLine));
    }
}

TEST_F(BridgeTest, TheCallLogSeesEachOperationWithoutTheKeys) {
    std::vector<std::string> calls;
    // The observer refers to the local vector and is not removed by TearDown, so the test must
    // take it off itself. No fatal assertion may stand between here and that point.
    DeviceCallLog::setObserver([&](const std::string& c) { calls.push_back(c); });
    call([] { DeviceHelper::AnalyticsInit("Glowpike", kGameKey, kSecretKey); });
    call([] { DeviceHelper::SetFlashLightOn(true); });
    call([] { DeviceHelper::Vibrate(); });
    call([] { DeviceHelper::AnalyticsAddDesignEvent("Gamestart:(obi wan kenobi)"); });
    DeviceCallLog::setObserver(nullptr);
    EXPECT_THAT(calls, ElementsAre("AnalyticsInit Glowpike <redacted> <redacted>", "SetFlashLightOn true",
                                   "Vibrate", "AnalyticsAddDesignEvent Gamestart:(obi wan kenobi)"));
}

TEST_F(BridgeTest, TheTorchFollowsTheLastValueAndARepeatChangesNothing) {
    std::vector<bool> changes;
    // Of the four requests below, off, on, on, off, only the second and the last change the state,
    // so the listener should record true and then false.
    JavaHost::setDeviceListener([&](const JavaHost::DeviceState& s) { changes.push_back(s.torchOn); });

    call([] { DeviceHelper::SetFlashLightOn(false); }); // already off, as on a phone without a torch
    EXPECT_FALSE(JavaHost::deviceState().torchOn);
    call([] { DeviceHelper::SetFlashLightOn(true); });
    EXPECT_TRUE(JavaHost::deviceState().torchOn);
    call([] { DeviceHelper::SetFlashLightOn(true); });
    call([] { DeviceHelper::SetFlashLightOn(false); });
    EXPECT_FALSE(JavaHost::deviceState().torchOn);

    EXPECT_THAT(changes, ElementsAre(true, false));
    // Every request still reaches the host, repeated or not.
    EXPECT_EQ(trace.of("host").size(), 4u);
}

TEST_F(BridgeTest, EachVibrationIsReportedToTheWindow) {
    std::vector<std::uint64_t> counts;
    // Records the running total carried by each report and not just the number of reports; the
    // total starts from 0 because SetUp resets the host.
    JavaHost::setDeviceListener([&](const JavaHost::DeviceState& s) { counts.push_back(s.vibrations); });
    call([] { DeviceHelper::Vibrate(); });
    call([] { DeviceHelper::Vibrate(); });
    EXPECT_THAT(counts, ElementsAre(1u, 2u));
    EXPECT_EQ(JavaHost::deviceState().vibrations, 2u);
    EXPECT_FALSE(JavaHost::deviceState().torchOn);
}

TEST_F(BridgeTest, ResetPutsTheHostBackToItsStart) {
    call([] { DeviceHelper::SetFlashLightOn(true); });
    call([] { DeviceHelper::Vibrate(); });
    JavaHost::resetForTests();
    EXPECT_FALSE(JavaHost::deviceState().torchOn);
    EXPECT_EQ(JavaHost::deviceState().vibrations, 0u);

    // Java agrees: turning the torch on is a change again.
    int changes = 0;
    // Set only after the reset, so the count covers just the request below. If the Java side still
    // held the torch as on, that request would be a repeat and the count would stay 0.
    JavaHost::setDeviceListener([&](const JavaHost::DeviceState&) { ++changes; });
    call([] { DeviceHelper::SetFlashLightOn(true); });
    EXPECT_EQ(changes, 1);
}

TEST_F(BridgeTest, AMissingClassOrMethodIsANoOpWithOneLogLine) {
    struct Missing {
        std::function<void()> run;
        const char* logLine;
    };
    const std::vector<Missing> table = {
        {[] { ANDROIDHelper::Send("com/glowpike/app/NoSuchHost", "Vibrate"); },
         "JniHelper : Failed to find class com/glowpike/app/NoSuchHost"},
        {[] { ANDROIDHelper::Send(DeviceHelper::kActivityClass, "Rumble"); },
         "JniHelper : Failed to find static method id of Rumble"},
        // The right name with another signature is another method.
        {[] { ANDROIDHelper::SendBool(DeviceHelper::kActivityClass, "Vibrate", true); },
         "JniHelper : Failed to find static method id of Vibrate"},
        {[] { ANDROIDHelper::SendString(DeviceHelper::kAnalyticsClass, "AnalyticsInit", "x"); },
         "JniHelper : Failed to find static method id of AnalyticsInit"},
    };
    for (const Missing& m : table) {
        SCOPED_TRACE(m.logLine);
        trace.clear();
        call(m.run);
        // The whole trace must be this one line, which also shows that no host method ran.
        EXPECT_THAT(trace.all(), ElementsAre(std::string("log ") + m.logLine));
        // The failed lookup left no exception behind and the bridge still works.
        trace.clear();
        call([] { DeviceHelper::Vibrate(); });
        EXPECT_THAT(trace.all(), ElementsAre("host Vibrate"));
    }
}

TEST_F(BridgeTest, EachAnalyticsCallIsOneValidJsonLine) {
    // Mixes characters that JSON must escape (quote, backslash, newline, tab, control character 1)
    // with UTF-8 sequences of two and three bytes. The space after \x01 matters: c, a and f are
    // hexadecimal digits and would otherwise be read as part of the escape.
    const std::string awkward =
        "Gamestart:(\"quoted\" back\\slash\nnew line\ttab \x01 caf\xc3\xa9 \xe2\x80\xa8)";
    call([] { DeviceHelper::AnalyticsInit("Glowpike", kGameKey, kSecretKey); });
    call([] { DeviceHelper::AnalyticsAddDesignEvent("Gamestart:(obi wan kenobi)"); });
    call([&] { DeviceHelper::AnalyticsAddDesignEvent(awkward.c_str()); });

    const std::vector<std::string> lines = analyticsLines();
    // Three calls give three lines only if the newline inside the awkward text was escaped. The
    // check is fatal because the records are read by index below.
    ASSERT_EQ(lines.size(), 3u);
    std::vector<jnitest::FlatJson::Object> records;
    for (const std::string& line : lines) {
        auto record = jnitest::FlatJson::parse(line);
        ASSERT_TRUE(record.has_value()) << "not a JSON object of strings: " << line;
        records.push_back(*record);
    }
    EXPECT_EQ(records[0]["type"], "init");
    EXPECT_EQ(records[0]["game"], "Glowpike");
    EXPECT_EQ(records[0]["gameKey"], "<redacted>");
    EXPECT_EQ(records[0]["secretKey"], "<redacted>");
    EXPECT_EQ(records[1]["type"], "design");
    // The event call passes no game name, so this value has to be remembered from the init call.
    EXPECT_EQ(records[1]["game"], "Glowpike");
    EXPECT_EQ(records[1]["event"], "Gamestart:(obi wan kenobi)");
    // Parsing must give back the very bytes that were sent, so the text survives the way into
    // Java, into the file and back.
    EXPECT_EQ(records[2]["event"], awkward);
    for (auto& r : records)
        EXPECT_THAT(r["time"], ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T.*Z"));
}

TEST_F(BridgeTest, TheAccessKeysNeverAppearInAnyOutput) {
    ::setenv(AnalyticsKeys::kGameKeyVariable, kGameKey, 1);
    ::setenv(AnalyticsKeys::kSecretKeyVariable, kSecretKey, 1);
    std::vector<std::string> calls;
    DeviceCallLog::setObserver([&](const std::string& c) { calls.push_back(c); });

    // From here to finish() the bridge is called directly and not through call(), so no assertion
    // runs while output is captured. The results are kept in variables and checked afterwards.
    jnitest::CapturedOutput output;
    const AnalyticsKeys keys = AnalyticsKeys::fromEnvironment();
    DeviceHelper::AnalyticsInit("Glowpike", keys.gameKey.c_str(), keys.secretKey.c_str());
    const bool pending = javaExceptionPending();
    DeviceHelper::AnalyticsAddDesignEvent("Gamestart:(darth vader)");
    const std::string printed = output.finish();

    // The observer and both variables are put back before the first fatal assertion, which could
    // otherwise leave the test early with them still set.
    DeviceCallLog::setObserver(nullptr);
    ::unsetenv(AnalyticsKeys::kGameKeyVariable);
    ::unsetenv(AnalyticsKeys::kSecretKeyVariable);
    EXPECT_FALSE(pending);
    EXPECT_FALSE(javaExceptionPending());

    // The keys were well formed and reached the host...
    ASSERT_EQ(keys.gameKey, kGameKey);
    ASSERT_EQ(keys.secretKey, kSecretKey);
    EXPECT_THAT(trace.of("host"), ElementsAre("AnalyticsInit Glowpike <redacted> <redacted>",
                                              "AnalyticsAddDesignEvent Gamestart:(darth vader)"));
    // ...and appear nowhere: not in the trace, the logs, the call log or the data folder's file.
    std::string everything = printed + jnitest::readFile(analyticsFile());
    for (const auto& line : trace.all())
        everything += line + "\n";
    for (const auto& c : calls)
        everything += c + "\n";
    // The first 16 characters are searched for as well, so a key that was cut short, such as
    // "fedcba9876543210...", is found too.
    for (const char* key : {kGameKey, kSecretKey}) {
        EXPECT_THAT(everything, Not(HasSubstr(key)));
        EXPECT_THAT(everything, Not(HasSubstr(std::string(key).substr(0, 16))));
    }
    // An empty or absent file would also contain no key; finding the placeholder proves that the
    // init record was written and searched.
    EXPECT_THAT(jnitest::readFile(analyticsFile()), HasSubstr("<redacted>"));
}

/// Java threads alive in the VM, attached native threads included.
int javaThreadCount() {
    JNIEnv* env = engine::JniHelper::getEnv();
    jclass thread = env->FindClass("java/lang/Thread");
    // "()I" means no arguments and an int result. activeCount covers the calling thread's group
    // and its subgroups, so counts are only comparable between threads of the same group.
    jmethodID count = env->GetStaticMethodID(thread, "activeCount", "()I");
    const jint n = env->CallStaticIntMethod(thread, count);
    env->DeleteLocalRef(thread);
    // An exception gives -1, which keeps a failed call from passing as a real count.
    return javaExceptionPending() ? -1 : int(n);
}

TEST_F(BridgeTest, AThreadThatCallsIsAttachedAndDetachedWhenItEnds) {
    const int before = javaThreadCount();
    // Both start with values that fail the checks below, so the test cannot pass unless the thread
    // gets as far as overwriting them.
    bool pending = true;
    int during = 0;
    std::thread caller([&] {
        DeviceHelper::SetFlashLightOn(true);
        pending = javaExceptionPending();
        // Counted on the thread itself after its first bridge call, while it is still attached;
        // with 1 thread before, this should give 2.
        during = javaThreadCount();
    });
    // The join must come before the checks: it makes the thread's writes visible here, and the
    // last count is meant to be taken after the thread has ended.
    caller.join();
    EXPECT_FALSE(pending);
    EXPECT_EQ(during, before + 1);
    EXPECT_EQ(javaThreadCount(), before);
    EXPECT_THAT(trace.of("host"), ElementsAre("SetFlashLightOn true"));
    EXPECT_TRUE(JavaHost::deviceState().torchOn);
}

/// The local references every native frame of the VM holds, counted as the JNI-local roots of a
/// heap walk: exact, whatever the VM's -Xcheck:jni chooses to warn about.
int jniLocalReferences() {
    JavaVM* vm = nullptr;
    if (jnitest::JvmEnvironment::env()->GetJavaVM(&vm) != JNI_OK) return -1;
    jvmtiEnv* jvmti = nullptr;
    // Asking for a JVMTI version instead of a JNI one creates a new tool environment, which has to
    // be disposed of below.
    if (vm->GetEnv(reinterpret_cast<void**>(&jvmti), JVMTI_VERSION_1_2) != JNI_OK) return -1;
    jvmtiCapabilities capabilities{};
    // FollowReferences may only be used by an environment that holds this capability.
    capabilities.can_tag_objects = 1;
    // Stays -1 if the capability is refused, so that callers can tell "could not count" from a
    // count of zero.
    int count = -1;
    if (jvmti->AddCapabilities(&capabilities) == JVMTI_ERROR_NONE) {
        jvmtiHeapCallbacks callbacks{};
        // Roots only: no object is followed further.
        callbacks.heap_reference_callback = [](jvmtiHeapReferenceKind kind, const jvmtiHeapReferenceInfo*,
                                               jlong, jlong, jlong, jlong*, jlong*, jint,
                                               void* data) -> jint {
            // data is the &count handed to FollowReferences below.
            if (kind == JVMTI_HEAP_REFERENCE_JNI_LOCAL) ++*static_cast<int*>(data);
            // Zero asks neither to visit the object's own references nor to abort, so the walk
            // just goes on to the next root.
            return 0;
        };
        count = 0;
        // With no heap filter, class or starting object given, the walk begins at the heap roots.
        // A failed walk may have counted some of them, so its partial number is replaced by -1.
        if (jvmti->FollowReferences(0, nullptr, nullptr, &callbacks, &count) != JVMTI_ERROR_NONE) count = -1;
    }
    jvmti->DisposeEnvironment();
    return count;
}

TEST_F(BridgeTest, ManyCallsInOneNativeFrameLeakNoLocalReference) {
    JNIEnv* env = engine::JniHelper::getEnv();
    ASSERT_NE(env, nullptr);

    // The detector sees references left alive.
    const int before = jniLocalReferences();
    ASSERT_GE(before, 0) << "no heap walk in this VM";
    {
        std::vector<jstring> left;
        for (int i = 0; i < 200; ++i)
            left.push_back(env->NewStringUTF("leak"));
        // Shows that the count is exact: 200 strings held add 200, not merely some.
        ASSERT_EQ(jniLocalReferences(), before + 200);
        for (jstring s : left)
            env->DeleteLocalRef(s);
    }
    // The count must be back at its starting value, or the comparison after the loop would include
    // these strings.
    ASSERT_EQ(jniLocalReferences(), before);

    // The main thread made the VM and never returns to Java: nothing frees what the bridge keeps.
    jnitest::CapturedOutput output;
    bool escaped = false;
    // The four operations take turns, so each runs 25000 times.
    for (int i = 0; i < 100000; ++i) {
        switch (i % 4) {
        case 0:
            // i is a multiple of 4 here, and its bit of value 4 flips each time: off at 0, on at
            // 4, off at 8. After the first request, each one is therefore a real change.
            DeviceHelper::SetFlashLightOn((i & 4) != 0);
            break;
        case 1:
            DeviceHelper::Vibrate();
            break;
        case 2:
            DeviceHelper::AnalyticsAddDesignEvent("Gamestart:(kylo ren)");
            break;
        default:
            DeviceHelper::AnalyticsInit("Glowpike", kGameKey, kSecretKey);
            break;
        }
        // The check stands on the left so that it runs after every operation; the other way round,
        // || would skip it once escaped is true.
        escaped = javaExceptionPending() || escaped;
    }
    const std::string printed = output.finish();
    EXPECT_FALSE(escaped);
    // Compares for equality, so a single reference left by a single call is enough to fail.
    EXPECT_EQ(jniLocalReferences(), before) << "references the bridge left behind";
    // The VM reports misuse found by -Xcheck:jni as printed text and not as an exception, so the
    // captured output has to be searched for it.
    EXPECT_THAT(printed, Not(HasSubstr("WARNING")));
    EXPECT_THAT(printed, Not(HasSubstr("FATAL")));
    // Calls that silently did nothing would leak nothing either; 100000 / 4 = 25000 vibrations
    // show that the loop really reached the host.
    EXPECT_EQ(JavaHost::deviceState().vibrations, 25000u);
}

} // namespace
