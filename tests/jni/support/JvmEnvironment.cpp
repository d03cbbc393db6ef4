/*
 * Starts the Java VM shared by a test binary and keeps its environment and data folder in
 * file-level variables, which the static accessors hand to the tests; small helpers for temporary
 * folders and files follow.
 */
#include "JvmEnvironment.h"

#include <engine/platform/jni/JniHelper.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace jnitest {

namespace {
// Null until SetUp has run.
JNIEnv* g_env = nullptr;
std::string g_dataDir;
} // namespace

JvmEnvironment::JvmEnvironment(std::string classPath, std::string dataDirTag,
                               std::vector<std::string> vmOptions)
    : dataDirTag_(std::move(dataDirTag)) {
    options_.classPath = std::move(classPath);
    options_.vmOptions = std::move(vmOptions);
}

void JvmEnvironment::SetUp() {
    // The folder must exist before the start, since its path is passed in the options. An empty
    // tag leaves dataDir() empty.
    if (!dataDirTag_.empty()) {
        g_dataDir = makeTempDir(dataDirTag_);
        options_.dataDir = g_dataDir;
    }
    g_env = JavaHost::start(options_);
    ASSERT_NE(g_env, nullptr) << "the Java VM did not start";
}

void JvmEnvironment::TearDown() {
    if (!g_dataDir.empty()) removeTree(g_dataDir);
}

JNIEnv* JvmEnvironment::env() {
    return g_env;
}

const std::string& JvmEnvironment::dataDir() {
    return g_dataDir;
}

bool javaExceptionPending() {
    JNIEnv* env = engine::JniHelper::getEnv();
    // With no environment to ask, the answer is false.
    return env != nullptr && env->ExceptionCheck() == JNI_TRUE;
}

std::string makeTempDir(const std::string& tag) {
    std::string pattern = "/tmp/glowpike-" + tag + "-XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
}

void removeTree(const std::string& path) {
    // Errors are dropped, so a failed clean-up does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace jnitest
