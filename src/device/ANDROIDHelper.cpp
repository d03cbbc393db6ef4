#include "device/ANDROIDHelper.h"

#include <engine/platform/jni/JniHelper.h>

// The desktop loop never returns to Java, so the local frame is never popped: every reference made
// here is deleted before returning, or the local reference table would grow with each call.

void ANDROIDHelper::Send(const char* classPath, const char* methodName) {
    engine::JniMethodInfo info;
    if (!engine::JniHelper::getStaticMethodInfo(info, classPath, methodName, "()V")) return;
    info.env->CallStaticVoidMethod(info.classID, info.methodID);
    info.env->DeleteLocalRef(info.classID);
}

void ANDROIDHelper::SendBool(const char* classPath, const char* methodName, bool value) {
    engine::JniMethodInfo info;
    if (!engine::JniHelper::getStaticMethodInfo(info, classPath, methodName, "(Z)V")) return;
    info.env->CallStaticVoidMethod(info.classID, info.methodID,
                                   static_cast<jboolean>(value ? JNI_TRUE : JNI_FALSE));
    info.env->DeleteLocalRef(info.classID);
}

void ANDROIDHelper::SendString(const char* classPath, const char* methodName, const char* text) {
    engine::JniMethodInfo info;
    if (!engine::JniHelper::getStaticMethodInfo(info, classPath, methodName, "(Ljava/lang/String;)V")) return;
    jstring jtext = info.env->NewStringUTF(text);
    info.env->CallStaticVoidMethod(info.classID, info.methodID, jtext);
    info.env->DeleteLocalRef(jtext);
    info.env->DeleteLocalRef(info.classID);
}

void ANDROIDHelper::SendStringStringString(const char* classPath, const char* methodName, const char* text1,
                                           const char* text2, const char* text3) {
    engine::JniMethodInfo info;
    if (!engine::JniHelper::getStaticMethodInfo(info, classPath, methodName,
                                                "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"))
        return;
    jstring jtext1 = info.env->NewStringUTF(text1);
    jstring jtext2 = info.env->NewStringUTF(text2);
    jstring jtext3 = info.env->NewStringUTF(text3);
    info.env->CallStaticVoidMethod(info.classID, info.methodID, jtext1, jtext2, jtext3);
    info.env->DeleteLocalRef(jtext3);
    info.env->DeleteLocalRef(jtext2);
    info.env->DeleteLocalRef(jtext1);
    info.env->DeleteLocalRef(info.classID);
}
