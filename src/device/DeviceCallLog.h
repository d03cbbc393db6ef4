#pragma once

#include <functional>
#include <string>
#include <string_view>

/// Every DeviceHelper operation reports itself here as "<Method>" or "<Method> <args>" (bools as
/// true/false, access keys as <redacted>) before it reaches the Java host, so that tests can see
/// the bridge's traffic without a Java VM. Nothing listens in the app.
class DeviceCallLog {
public:
    using Observer = std::function<void(const std::string& call)>;
    static void setObserver(Observer observer);
    static bool hasObserver();
    static void report(std::string_view method, std::string_view args = {});
};
