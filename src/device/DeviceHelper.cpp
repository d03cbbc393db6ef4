/*
 * Announces each device request to the call log and then passes it through ANDROIDHelper to a
 * static Java method. The report comes first, so an observer sees the call even when the host
 * lacks the method.
 */
#include "device/DeviceHelper.h"

#include "device/ANDROIDHelper.h"
#include "device/DeviceCallLog.h"

#include <string>

void DeviceHelper::Vibrate() {
    DeviceCallLog::report("Vibrate");
    ANDROIDHelper::Send(kActivityClass, "Vibrate");
}

void DeviceHelper::SetFlashLightOn(bool on) {
    DeviceCallLog::report("SetFlashLightOn", on ? "true" : "false");
    ANDROIDHelper::SendBool(kActivityClass, "SetFlashLightOn", on);
}

void DeviceHelper::AnalyticsInit(const char* gameName, const char* gameKey, const char* secretKey) {
    // The keys never reach the call log, only the fact that two were passed.
    if (DeviceCallLog::hasObserver())
        DeviceCallLog::report("AnalyticsInit", std::string(gameName) + " <redacted> <redacted>");
    // All three arguments are texts, so swapping two would compile unnoticed; their order must
    // match the Java method's parameters.
    ANDROIDHelper::SendStringStringString(kAnalyticsClass, "AnalyticsInit", gameName, gameKey, secretKey);
}

void DeviceHelper::AnalyticsAddDesignEvent(const char* eventId) {
    DeviceCallLog::report("AnalyticsAddDesignEvent", eventId);
    ANDROIDHelper::SendString(kAnalyticsClass, "AnalyticsAddDesignEvent", eventId);
}
