/*
 * Holds one process-wide observer and hands it each reported call as a single text; setting an
 * empty function turns reporting off.
 */
#include "device/DeviceCallLog.h"

namespace {
DeviceCallLog::Observer& observer() {
    // Constructed on first use, so it is ready even during static initialisation.
    static DeviceCallLog::Observer o;
    return o;
}
} // namespace

void DeviceCallLog::setObserver(Observer o) { observer() = std::move(o); }

bool DeviceCallLog::hasObserver() { return static_cast<bool>(observer()); }

void DeviceCallLog::report(std::string_view method, std::string_view args) {
    auto& o = observer();
    if (!o) return;
    std::string call(method);
    if (!args.empty()) {
        call += ' ';
        call += args;
    }
    o(call);
}
