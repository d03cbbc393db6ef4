#include "JavaHost.h"

#include <engine/core/Log.h>
#include <engine/core/Trace.h>
#include <engine/platform/jni/JniHelper.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace {

constexpr const char* kNativeBridgeClass = "com/glowpike/app/NativeBridge";
constexpr const char* kActivityClass = "com/glowpike/app/HostActivity";
constexpr const char* kAnalyticsClass = "com/glowpike/app/GameAnalyticsHelper";

using CreateJavaVM = jint (*)(JavaVM**, void**, void*);

std::mutex g_startMutex;
bool g_started = false;
std::atomic<bool> g_running{false};

std::atomic<bool> g_torchOn{false};
std::atomic<std::uint64_t> g_vibrations{0};
std::mutex g_listenerMutex;
JavaHost::DeviceListener g_listener;

/// A Java string's modified UTF-8 bytes for the length of a call.
class Utf8 {
public:
    Utf8(JNIEnv* env, jstring text) : env_(env), text_(text) {
        if (text != nullptr) chars_ = env->GetStringUTFChars(text, nullptr);
    }
    ~Utf8() {
        if (chars_ != nullptr) env_->ReleaseStringUTFChars(text_, chars_);
    }
    Utf8(const Utf8&) = delete;
    Utf8& operator=(const Utf8&) = delete;
    const char* c_str() const { return chars_ != nullptr ? chars_ : ""; }
    std::string_view view() const { return c_str(); }

private:
    JNIEnv* env_;
    jstring text_;
    const char* chars_ = nullptr;
};

void JNICALL nativeTrace(JNIEnv* env, jclass, jstring text) {
    if (!engine::Trace::isEnabled()) return;
    Utf8 chars(env, text);
    engine::Trace::emit("host", chars.view());
}

void JNICALL nativeLog(JNIEnv* env, jclass, jstring text) {
    Utf8 chars(env, text);
    engine::log("%s", chars.c_str());
}

void JNICALL nativeDeviceChanged(JNIEnv*, jclass, jboolean torchOn, jlong vibrations) {
    JavaHost::DeviceState state;
    state.torchOn = torchOn == JNI_TRUE;
    state.vibrations = vibrations < 0 ? 0 : static_cast<std::uint64_t>(vibrations);
    g_torchOn.store(state.torchOn);
    g_vibrations.store(state.vibrations);
    JavaHost::DeviceListener listener;
    {
        std::lock_guard<std::mutex> lock(g_listenerMutex);
        listener = g_listener;
    }
    if (listener) listener(state);
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/// The libjvm.so to load: the one asked for, else $JAVA_HOME's, else the one found at build time,
/// else whatever the dynamic loader finds under the plain name.
std::string jvmLibraryPath(const JavaHost::Options& options) {
    if (!options.jvmLibrary.empty()) return options.jvmLibrary;
    if (const char* home = std::getenv("JAVA_HOME"); home != nullptr && *home != '\0') {
        const std::string candidate = std::string(home) + "/lib/server/libjvm.so";
        if (isFile(candidate)) return candidate;
    }
#ifdef GLOWPIKE_JVM_LIBRARY
    if (isFile(GLOWPIKE_JVM_LIBRARY)) return GLOWPIKE_JVM_LIBRARY;
#endif
    return "libjvm.so";
}

/// Where a start on another thread keeps its log lines, for the launching thread to log in order.
thread_local std::vector<std::string>* t_heldLog = nullptr;

void report(const std::string& line) {
    if (t_heldLog != nullptr)
        t_heldLog->push_back(line);
    else
        engine::log("%s", line.c_str());
}

void reportSilent(const std::string& why) {
    report("Java host: no Java VM available (" + why + "); device bridge is silent");
}

/// Lets the host report back; false when the host classes are not on the class path.
bool registerNatives(JNIEnv* env) {
    jclass bridge = env->FindClass(kNativeBridgeClass);
    if (bridge == nullptr) {
        env->ExceptionClear();
        return false;
    }
    static const JNINativeMethod methods[] = {
        {const_cast<char*>("nativeTrace"), const_cast<char*>("(Ljava/lang/String;)V"),
         reinterpret_cast<void*>(&nativeTrace)},
        {const_cast<char*>("nativeLog"), const_cast<char*>("(Ljava/lang/String;)V"),
         reinterpret_cast<void*>(&nativeLog)},
        {const_cast<char*>("nativeDeviceChanged"), const_cast<char*>("(ZJ)V"),
         reinterpret_cast<void*>(&nativeDeviceChanged)},
    };
    const bool ok = env->RegisterNatives(bridge, methods, sizeof methods / sizeof methods[0]) == JNI_OK;
    if (!ok) env->ExceptionClear();
    env->DeleteLocalRef(bridge);
    return ok;
}

void callStatic(JNIEnv* env, const char* classPath, const char* method) {
    jclass cls = env->FindClass(classPath);
    if (cls == nullptr) {
        env->ExceptionClear();
        return;
    }
    if (jmethodID id = env->GetStaticMethodID(cls, method, "()V"); id != nullptr) {
        env->CallStaticVoidMethod(cls, id);
        engine::JniHelper::clearPendingException(env, classPath, method);
    } else {
        env->ExceptionClear(); // the method is optional: an older host has no reset
    }
    env->DeleteLocalRef(cls);
}

} // namespace

JNIEnv* JavaHost::start(const Options& options) {
    std::lock_guard<std::mutex> lock(g_startMutex);
    if (g_started) return g_running.load() ? engine::JniHelper::getEnv() : nullptr;
    g_started = true;

    const std::string library = jvmLibraryPath(options);
    // Local is enough: the VM's own libraries name libjvm.so as a dependency and find it loaded.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        reportSilent(error != nullptr ? error : library);
        return nullptr;
    }
    auto create = reinterpret_cast<CreateJavaVM>(::dlsym(handle, "JNI_CreateJavaVM"));
    if (create == nullptr) {
        reportSilent(library + " has no JNI_CreateJavaVM");
        return nullptr;
    }

    std::vector<std::string> texts;
    texts.push_back("-Djava.class.path=" +
                    (options.classPath.empty() ? defaultClassPath() : options.classPath));
    if (!options.dataDir.empty()) texts.push_back("-Dglowpike.dataDir=" + options.dataDir);
    // The process keeps its own signal handling (Ctrl-C closes the window, not the VM's shutdown).
    texts.emplace_back("-Xrs");
    // The host is a handful of small classes: a small heap and the quick compiler alone cost least.
    // (The default collector stays: the VM's shared class archive starts fastest with it.)
    texts.emplace_back("-Xmx64m");
    texts.emplace_back("-XX:TieredStopAtLevel=1");
    texts.insert(texts.end(), options.vmOptions.begin(), options.vmOptions.end());

    std::vector<JavaVMOption> vmOptions(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        vmOptions[i].optionString = texts[i].data();
        vmOptions[i].extraInfo = nullptr;
    }
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(vmOptions.size());
    args.options = vmOptions.data();
    args.ignoreUnrecognized = JNI_FALSE;

    JavaVM* vm = nullptr;
    void* envOut = nullptr;
    const jint rc = create(&vm, &envOut, &args);
    // The VM sets the process locale from LANG; numbers in files, traces and scripts keep the point.
    std::setlocale(LC_NUMERIC, "C");
    if (rc != JNI_OK) {
        reportSilent("the Java VM did not start, error " + std::to_string(rc));
        return nullptr;
    }
    auto* env = static_cast<JNIEnv*>(envOut);
    if (!registerNatives(env)) {
        report("Java host: the host classes are not on the class path " +
               texts[0].substr(texts[0].find('=') + 1) + "; device bridge is silent");
        return nullptr;
    }
    engine::JniHelper::setJavaVM(vm);
    g_running.store(true);
    // The analytics helper's class loading, done now rather than inside the app's first call.
    callStatic(env, kAnalyticsClass, "prepare");
    return env;
}

void JavaHost::startDetached(const Options& options, std::vector<std::string>& heldLog) {
    t_heldLog = &heldLog;
    const bool started = start(options) != nullptr;
    t_heldLog = nullptr;
    // The VM outlives this thread: it must not keep the thread attached.
    if (started) {
        if (JavaVM* vm = engine::JniHelper::getJavaVM()) vm->DetachCurrentThread();
    }
}

bool JavaHost::isRunning() {
    return g_running.load();
}

void JavaHost::shutdown() {
    std::lock_guard<std::mutex> lock(g_startMutex);
    if (!g_running.exchange(false)) return;
    JavaVM* vm = engine::JniHelper::getJavaVM();
    engine::JniHelper::setJavaVM(nullptr);
    // The host keeps no state of its own to flush: every analytics line is written as it comes.
    if (vm != nullptr) vm->DestroyJavaVM();
}

JavaHost::DeviceState JavaHost::deviceState() {
    DeviceState state;
    state.torchOn = g_torchOn.load();
    state.vibrations = g_vibrations.load();
    return state;
}

void JavaHost::setDeviceListener(DeviceListener listener) {
    std::lock_guard<std::mutex> lock(g_listenerMutex);
    g_listener = std::move(listener);
}

void JavaHost::resetForTests() {
    g_torchOn.store(false);
    g_vibrations.store(0);
    if (!g_running.load()) return;
    JNIEnv* env = engine::JniHelper::getEnv();
    if (env == nullptr) return;
    callStatic(env, kActivityClass, "resetForTests");
    callStatic(env, kAnalyticsClass, "resetForTests");
}

std::string JavaHost::defaultClassPath() {
    std::string exe(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0) return "glowpike-host.jar";
    exe.resize(static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/glowpike-host.jar";
}
