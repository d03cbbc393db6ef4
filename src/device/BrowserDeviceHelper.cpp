// The device bridge of the browser build: the page's own services stand in for the Java host.
// Each call is traced as the Java host traces it ("host <Method> [args]"), so one trace reads
// the same on both hosts; analytics events go to analytics.jsonl in the data folder, in the
// desktop host's format, and no access key ever leaves the process.
#include "device/DeviceCallLog.h"
#include "device/DeviceHelper.h"

#include <engine/core/FileUtils.h>
#include <engine/core/Log.h>
#include <engine/core/Trace.h>

#include <emscripten.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <sys/time.h>

// The page's half (hosts/web/glowpike-page.js): torch, vibration, and making the data folder durable.
EM_JS(void, glowpike_device_call, (const char* method, int on), {
    var device = Module["glowpikeDevice"];
    if (device) device.call(UTF8ToString(method), !!on);
});

namespace {

std::string g_gameName;
bool g_reportedWriteFailure = false;

void hostTrace(const std::string& text) {
    if (engine::Trace::isEnabled()) engine::Trace::emit("host", text);
}

/// A JSON string literal: quotes, backslashes and control characters escaped.
std::string quote(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                out += hex;
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

/// The current UTC time as an ISO-8601 instant with milliseconds.
std::string nowText() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm utc{};
    const std::time_t seconds = tv.tv_sec;
    gmtime_r(&seconds, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(tv.tv_usec / 1000));
    return text;
}

void append(const std::string& line) {
    const std::string path = engine::FileUtils::getInstance()->getWritablePath() + "/analytics.jsonl";
    // One write of a whole line to a file opened for appending: a line is never torn.
    std::FILE* f = std::fopen(path.c_str(), "ab");
    const std::string whole = line + "\n";
    bool ok = f && std::fwrite(whole.data(), 1, whole.size(), f) == whole.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
        if (!g_reportedWriteFailure) {
            g_reportedWriteFailure = true;
            engine::log("BrowserDeviceHelper : cannot write %s; analytics events are not written",
                        path.c_str());
        }
        return;
    }
    glowpike_device_call("sync", 0);
}

} // namespace

void DeviceHelper::Vibrate() {
    DeviceCallLog::report("Vibrate");
    hostTrace("Vibrate");
    glowpike_device_call("vibrate", 0);
}

void DeviceHelper::SetFlashLightOn(bool on) {
    DeviceCallLog::report("SetFlashLightOn", on ? "true" : "false");
    hostTrace(std::string("SetFlashLightOn ") + (on ? "true" : "false"));
    glowpike_device_call("torch", on ? 1 : 0);
}

void DeviceHelper::AnalyticsInit(const char* gameName, const char* gameKey, const char* secretKey) {
    // The page records events locally and sends nothing: the keys are not used, only their
    // presence is shown, as the desktop host shows it.
    (void)gameKey;
    (void)secretKey;
    if (DeviceCallLog::hasObserver())
        DeviceCallLog::report("AnalyticsInit", std::string(gameName) + " <redacted> <redacted>");
    g_gameName = gameName ? gameName : "";
    hostTrace("AnalyticsInit " + g_gameName + " <redacted> <redacted>");
    append("{\"time\":" + quote(nowText()) + ",\"type\":\"init\",\"game\":" + quote(g_gameName) +
           ",\"gameKey\":" + quote("<redacted>") + ",\"secretKey\":" + quote("<redacted>") + "}");
}

void DeviceHelper::AnalyticsAddDesignEvent(const char* eventId) {
    const std::string event = eventId ? eventId : "";
    DeviceCallLog::report("AnalyticsAddDesignEvent", event);
    hostTrace("AnalyticsAddDesignEvent " + event);
    append("{\"time\":" + quote(nowText()) + ",\"type\":\"design\",\"game\":" + quote(g_gameName) +
           ",\"event\":" + quote(event) + "}");
}
