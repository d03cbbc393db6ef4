#pragma once

#include "JavaHost.h"

#include <gtest/gtest.h>

#include <string>

namespace jnitest {

/// Starts the one Java VM of a test binary before its first test. A VM cannot be restarted, so every
/// test of the binary shares it; tests reset the host's recorded state with JavaHost::resetForTests.
class JvmEnvironment : public ::testing::Environment {
public:
    /// `dataDirTag` non-empty: the VM gets a new empty data folder of that name under /tmp.
    JvmEnvironment(std::string classPath, std::string dataDirTag, std::vector<std::string> vmOptions = {});
    void SetUp() override;
    void TearDown() override;

    /// The environment of the main thread, which created the VM.
    static JNIEnv* env();
    static const std::string& dataDir();

protected:
    JavaHost::Options options_;

private:
    std::string dataDirTag_;
};

/// Removes the folder and everything in it, when the test is done with it.
void removeTree(const std::string& path);

/// True when a Java exception is pending on the main thread; asking also satisfies the VM's
/// -Xcheck:jni rule that a call which may throw is followed by a check before the next call.
bool javaExceptionPending();

std::string makeTempDir(const std::string& tag);
std::string readFile(const std::string& path);

} // namespace jnitest
