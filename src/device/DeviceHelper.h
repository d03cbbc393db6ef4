#pragma once

/// The device services the core asks for: the torch, the vibration motor and analytics. Each
/// operation forwards to one static method of the Java host; with no host, or a host that lacks the
/// method, it does nothing and the caller cannot tell.
///
///     DeviceHelper::SetFlashLightOn(profile->lightOn);
///     DeviceHelper::AnalyticsAddDesignEvent(("Gamestart:(" + product->name + ")").c_str());
class DeviceHelper {
public:
    DeviceHelper() = delete;

    /// The host's activity class and its analytics helper, as JNI class paths.
    static constexpr const char* kActivityClass = "com/glowpike/app/HostActivity";
    static constexpr const char* kAnalyticsClass = "com/glowpike/app/GameAnalyticsHelper";

    /// The phone vibrates once.
    static void Vibrate();
    /// The torch is on after true and off after false; repeating the current value changes nothing.
    static void SetFlashLightOn(bool on);
    /// Readies analytics; called once at start-up before any other analytics call.
    static void AnalyticsInit(const char* gameName, const char* gameKey, const char* secretKey);
    /// Records one design event with the text as it is.
    static void AnalyticsAddDesignEvent(const char* eventId);
};
