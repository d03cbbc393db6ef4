#pragma once

#include <jni.h>

#include <string>

namespace engine {

/// What one static-method lookup yields. All three are valid only on the thread that made the
/// lookup; classID is a local reference that the caller deletes when done with it.
struct JniMethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;
    jmethodID methodID = nullptr;
};

/// The engine's door to the Java VM: the VM of the process, the calling thread's environment, and the
/// lookup of static Java methods by class path, name and signature. Nothing is cached: every lookup
/// finds the class and the method again.
///
///     engine::JniMethodInfo info;
///     if (engine::JniHelper::getStaticMethodInfo(info, "com/glowpike/app/HostActivity", "Vibrate", "()V")) {
///         info.env->CallStaticVoidMethod(info.classID, info.methodID);
///         engine::JniHelper::clearPendingException(info.env, "com/glowpike/app/HostActivity", "Vibrate");
///         info.env->DeleteLocalRef(info.classID);
///     }
///
/// Classes are found with FindClass. On the desktop the host classes sit on the VM's class path, so
/// the system class loader that FindClass uses, even from a thread attached here, is the app's loader;
/// a port whose classes live in a separate loader would capture that loader in setJavaVM.
class JniHelper {
public:
    /// The VM that every later lookup uses; null detaches the engine from Java (lookups then fail).
    static void setJavaVM(JavaVM* vm);
    static JavaVM* getJavaVM();

    /// The calling thread's environment, attaching the thread to the VM when it is not attached yet
    /// (and detaching it when the thread ends). Null without a VM or when attaching fails.
    static JNIEnv* getEnv();

    /// Finds the static method `methodName` with `signature` on the class at `classPath` ("a/b/C").
    /// On failure it writes one log line naming what was missing, clears the Java exception of the
    /// failed lookup and returns false; without a VM it returns false and says so only the first time.
    static bool getStaticMethodInfo(JniMethodInfo& info, const char* classPath, const char* methodName,
                                    const char* signature);

    /// To be called after every call into Java. When the call left an exception pending, writes one
    /// log line naming the method and the exception, clears it and returns true; a pending exception
    /// would otherwise break the next JNI call of the thread (the VM aborts under -Xcheck:jni).
    static bool clearPendingException(JNIEnv* env, const char* classPath, const char* methodName);

    /// Clears a pending exception and returns its description ("java.lang.IllegalStateException:
    /// no torch"), or an empty text when none is pending. It writes nothing.
    static std::string takePendingException(JNIEnv* env);
};

} // namespace engine
