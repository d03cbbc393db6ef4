/*
 * Gives native code on any thread a JNI environment, looks up static Java methods and turns
 * pending Java exceptions into text. The VM pointer must be set first; until then lookups fail and
 * the log says so once. A thread the VM does not know is attached on first use and detached when
 * it ends. After a Java call, the exception helpers clear what it threw, so that further JNI calls
 * are allowed.
 */
#include "engine/platform/jni/JniHelper.h"

#include "engine/core/Log.h"

#include <atomic>
#include <string>

namespace engine {

namespace {

std::atomic<JavaVM*> g_vm{nullptr};
std::atomic<bool> g_reportedNoVm{false};

/// Detaches, when its thread ends, a thread that getEnv attached, so the VM does not keep a dead
/// thread's Java object forever.
struct ThreadAttachment {
    JavaVM* vm = nullptr;
    ~ThreadAttachment() {
        if (vm != nullptr) vm->DetachCurrentThread();
    }
};
thread_local ThreadAttachment t_attachment;

} // namespace

void JniHelper::setJavaVM(JavaVM* vm) {
    g_vm.store(vm);
    // A new VM setting lets a later missing VM be logged once more.
    g_reportedNoVm.store(false);
}

JavaVM* JniHelper::getJavaVM() {
    return g_vm.load();
}

JNIEnv* JniHelper::getEnv() {
    JavaVM* vm = g_vm.load();
    if (vm == nullptr) return nullptr;
    void* env = nullptr;
    const jint got = vm->GetEnv(&env, JNI_VERSION_1_6);
    // A thread that is already attached is not recorded in t_attachment, so its end does not
    // detach a thread that Java or other code attached.
    if (got == JNI_OK) return static_cast<JNIEnv*>(env);
    if (got != JNI_EDETACHED) {
        log("JniHelper : Failed to get the JNI environment (error %d)", static_cast<int>(got));
        return nullptr;
    }
    if (vm->AttachCurrentThread(&env, nullptr) != JNI_OK) {
        log("JniHelper : Failed to attach the current thread to the Java VM");
        return nullptr;
    }
    t_attachment.vm = vm;
    return static_cast<JNIEnv*>(env);
}

// Fills `info` only on success; on failure it stays as it was. The class in it is a local
// reference that the caller should delete: on a natively attached thread no return to Java frees
// it.
bool JniHelper::getStaticMethodInfo(JniMethodInfo& info, const char* classPath, const char* methodName,
                                    const char* signature) {
    if (g_vm.load() == nullptr) {
        // The exchange lets just one thread log, even when several find no VM at once.
        if (!g_reportedNoVm.exchange(true)) log("JniHelper : No Java VM; Java calls are skipped");
        return false;
    }
    JNIEnv* env = getEnv();
    if (env == nullptr) return false;

    jclass classID = env->FindClass(classPath);
    if (classID == nullptr) {
        // A failed lookup leaves a Java exception pending, and most JNI calls are forbidden until
        // it is cleared.
        env->ExceptionClear();
        log("JniHelper : Failed to find class %s", classPath);
        return false;
    }
    jmethodID methodID = env->GetStaticMethodID(classID, methodName, signature);
    if (methodID == nullptr) {
        env->ExceptionClear();
        env->DeleteLocalRef(classID);
        log("JniHelper : Failed to find static method id of %s", methodName);
        return false;
    }
    info.env = env;
    info.classID = classID;
    info.methodID = methodID;
    return true;
}

// Returns an empty string only when nothing was pending; clearPendingException relies on that to
// tell whether the call threw.
std::string JniHelper::takePendingException(JNIEnv* env) {
    if (env == nullptr || env->ExceptionCheck() != JNI_TRUE) return {};
    jthrowable thrown = env->ExceptionOccurred();
    // Cleared before the lookups below, which may not run with an exception pending; `thrown`
    // keeps the object alive.
    env->ExceptionClear();
    // Throwable.toString gives the class and the message, the way a Java stack trace begins.
    std::string description = "a Java exception";
    if (thrown == nullptr) return description;
    jclass throwableClass = env->GetObjectClass(thrown);
    jmethodID toString = env->GetMethodID(throwableClass, "toString", "()Ljava/lang/String;");
    jstring text = nullptr;
    if (toString != nullptr) text = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
    // A description that fails (toString itself threw, or no memory) is not worth a second report.
    if (env->ExceptionCheck() == JNI_TRUE) env->ExceptionClear();
    if (text != nullptr) {
        if (const char* chars = env->GetStringUTFChars(text, nullptr); chars != nullptr) {
            // An empty text keeps the default, as an empty result would read as no exception.
            if (*chars != '\0') description = chars;
            env->ReleaseStringUTFChars(text, chars);
        } else {
            env->ExceptionClear();
        }
        env->DeleteLocalRef(text);
    }
    env->DeleteLocalRef(throwableClass);
    env->DeleteLocalRef(thrown);
    return description;
}

bool JniHelper::clearPendingException(JNIEnv* env, const char* classPath, const char* methodName) {
    const std::string description = takePendingException(env);
    if (description.empty()) return false;
    log("JniHelper : %s.%s threw %s", classPath, methodName, description.c_str());
    return true;
}

} // namespace engine
