/*
 * Gives native code the JNI environment of its current thread and looks up static Java methods
 * through it. The VM pointer has to be set first; until then lookups fail quietly after one log
 * line. A thread the VM does not know is attached on first use and detached when it ends.
 */
#include "engine/platform/jni/JniHelper.h"

#include "engine/core/Log.h"

#include <atomic>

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
    // A newly set VM, or null, allows the message about a missing VM to be logged once more.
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
    if (got == JNI_OK) return static_cast<JNIEnv*>(env);
    if (got != JNI_EDETACHED) {
        log("JniHelper : Failed to get the JNI environment (error %d)", static_cast<int>(got));
        return nullptr;
    }
    if (vm->AttachCurrentThread(&env, nullptr) != JNI_OK) {
        log("JniHelper : Failed to attach the current thread to the Java VM");
        return nullptr;
    }
    // Recorded only for threads attached here, so a thread that was already attached is never
    // detached by this code.
    t_attachment.vm = vm;
    return static_cast<JNIEnv*>(env);
}

bool JniHelper::getStaticMethodInfo(JniMethodInfo& info, const char* classPath, const char* methodName,
                                    const char* signature) {
    if (g_vm.load() == nullptr) {
        if (!g_reportedNoVm.exchange(true)) log("JniHelper : No Java VM; Java calls are skipped");
        return false;
    }
    JNIEnv* env = getEnv();
    if (env == nullptr) return false;

    jclass classID = env->FindClass(classPath);
    if (classID == nullptr) {
        // A failed lookup leaves a Java exception pending, which must be cleared before further
        // JNI calls.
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
    // Filled in only on success. The class is a local reference that now belongs to the caller.
    info.env = env;
    info.classID = classID;
    info.methodID = methodID;
    return true;
}

} // namespace engine
