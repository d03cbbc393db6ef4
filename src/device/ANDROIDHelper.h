#pragma once

/// Generic callers of static void Java methods, one per argument shape. Each looks the method up
/// afresh, makes the call and deletes the local references it made; a missing class or method makes
/// the call a silent no-op (the lookup logs it). A host method should let no exception escape; one
/// that does is described in one log line and cleared, so the next call finds the thread clean. A
/// text that cannot become a Java string (null, or no memory for it) skips the call with one log line.
///
///     ANDROIDHelper::SendBool("com/glowpike/app/HostActivity", "SetFlashLightOn", true);
class ANDROIDHelper {
public:
    ANDROIDHelper() = delete;

    /// Calls `methodName` "()V".
    static void Send(const char* classPath, const char* methodName);
    /// Calls `methodName` "(Z)V".
    static void SendBool(const char* classPath, const char* methodName, bool value);
    /// Calls `methodName` "(Ljava/lang/String;)V"; the text is taken as modified UTF-8.
    static void SendString(const char* classPath, const char* methodName, const char* text);
    /// Calls `methodName` "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", texts in order.
    static void SendStringStringString(const char* classPath, const char* methodName, const char* text1,
                                       const char* text2, const char* text3);
};
