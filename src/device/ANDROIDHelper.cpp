/*
 * Carries calls from C++ to static void Java methods through JNI. Each sender takes the same path:
 * look the method up by name and signature, build the Java strings if there are any, call, clear
 * an exception the method left behind, and delete the class reference. JavaTexts ties the strings
 * to a scope, so they are also deleted when only some could be made and the call is skipped.
 */
#include "device/ANDROIDHelper.h"

#include <engine/core/Log.h>
#include <engine/platform/jni/JniHelper.h>

#include <array>
#include <cstddef>
#include <string>

// The desktop loop never returns to Java, so the local frame is never popped: every reference made
// here is deleted before returning, or the local reference table would grow with each call.

namespace {

/// The Java strings of one call, deleted when it ends.
template <std::size_t N> class JavaTexts {
public:
    explicit JavaTexts(JNIEnv* env) : env_(env) {}
    // texts_ starts out all null, so after a partial make only the strings that exist are deleted:
    // if the second of three fails, just the first.
    ~JavaTexts() {
        for (jstring text : texts_)
            if (text != nullptr) env_->DeleteLocalRef(text);
    }
    // A copy would delete the same local references a second time.
    JavaTexts(const JavaTexts&) = delete;
    JavaTexts& operator=(const JavaTexts&) = delete;

    /// Makes the texts in order; false (said in one line) at the first that cannot be made.
    bool make(const std::array<const char*, N>& texts, const char* classPath, const char* methodName) {
        for (std::size_t i = 0; i < N; ++i) {
            // A null text is not passed to NewStringUTF; its slot stays null and takes the failure
            // path below.
            if (texts[i] != nullptr) texts_[i] = env_->NewStringUTF(texts[i]);
            if (texts_[i] != nullptr) continue;
            // A failed NewStringUTF leaves a Java exception pending, and most JNI functions must
            // not be called in that state, so it is taken here and its description goes into the
            // log line.
            const std::string why = texts[i] == nullptr ? std::string("the text is null")
                                                        : engine::JniHelper::takePendingException(env_);
            engine::log("ANDROIDHelper : cannot make Java text %zu for %s.%s (%s); the call is skipped",
                        i + 1, classPath, methodName, why.empty() ? "NewStringUTF failed" : why.c_str());
            return false;
        }
        return true;
    }
    jstring operator[](std::size_t i) const { return texts_[i]; }

private:
    JNIEnv* env_;
    std::array<jstring, N> texts_{};
};

} // namespace

void ANDROIDHelper::Send(const char* classPath, const char* methodName) {
    engine::JniMethodInfo info;
    if (!engine::JniHelper::getStaticMethodInfo(info, classPath, methodName, "()V")) return;
    info.env->CallStaticVoidMethod(info.classID, info.methodID);
    engine::JniHelper::clearPendingException(info.env, classPath, methodName);
    info.env->DeleteLocalRef(info.classID);
}

void ANDROIDHelper::SendBool(const char* classPath, const char* methodName, bool value) {
    engine::JniMethodInfo info;
    if (!engine::JniHelper::getStaticMethodInfo(info, classPath, methodName, "(Z)V")) return;
    // The arguments are C variadic, so the compiler does not check them against "(Z)V"; the bool
    // is turned into a jboolean by hand.
    info.env->CallStaticVoidMethod(info.classID, info.methodID,
                                   static_cast<jboolean>(value ? JNI_TRUE : JNI_FALSE));
    engine::JniHelper::clearPendingException(info.env, classPath, methodName);
    info.env->DeleteLocalRef(info.classID);
}

void ANDROIDHelper::SendString(const char* classPath, const char* methodName, const char* text) {
    engine::JniMethodInfo info;
    if (!engine::JniHelper::getStaticMethodInfo(info, classPath, methodName, "(Ljava/lang/String;)V")) return;
    {
        // The enclosing block ends before the class reference is deleted, so the string is gone by
        // then whether or not the call was made.
        JavaTexts<1> texts(info.env);
        if (texts.make({text}, classPath, methodName)) {
            info.env->CallStaticVoidMethod(info.classID, info.methodID, texts[0]);
            engine::JniHelper::clearPendingException(info.env, classPath, methodName);
        }
    }
    info.env->DeleteLocalRef(info.classID);
}

void ANDROIDHelper::SendStringStringString(const char* classPath, const char* methodName, const char* text1,
                                           const char* text2, const char* text3) {
    engine::JniMethodInfo info;
    if (!engine::JniHelper::getStaticMethodInfo(info, classPath, methodName,
                                                "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"))
        return;
    {
        // The 3 has to agree with the strings in the signature and with the arguments of the call,
        // because nothing checks a variadic JNI call against its method.
        JavaTexts<3> texts(info.env);
        if (texts.make({text1, text2, text3}, classPath, methodName)) {
            info.env->CallStaticVoidMethod(info.classID, info.methodID, texts[0], texts[1], texts[2]);
            engine::JniHelper::clearPendingException(info.env, classPath, methodName);
        }
    }
    info.env->DeleteLocalRef(info.classID);
}
