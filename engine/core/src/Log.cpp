#include "engine/core/Log.h"

#include "engine/core/Trace.h"

#include <locale.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace engine {

namespace {
/// Switches the calling thread to the C locale while it lives, so that a "%g" or "%f" in a log line
/// prints a point whatever locale the process runs under.
class ClassicNumbers {
public:
    ClassicNumbers() {
        static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t(0));
        if (classic != locale_t(0)) previous_ = uselocale(classic);
    }
    ~ClassicNumbers() {
        if (previous_ != locale_t(0)) uselocale(previous_);
    }
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;

private:
    locale_t previous_ = locale_t(0);
};

std::string vformat(const char* format, va_list args) {
    const ClassicNumbers classic;
    va_list again;
    va_copy(again, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    if (n < 0) {
        text = format; // a broken format still says something rather than nothing
    } else if (std::size_t(n) < sizeof small) {
        text.assign(small, std::size_t(n));
    } else {
        text.resize(std::size_t(n));
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

std::atomic<LogSink> sink{nullptr};

void writeLine(const std::string& line) {
    if (const LogSink to = sink.load(std::memory_order_acquire)) {
        to(line.data(), line.size());
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}
} // namespace

void setLogSink(LogSink to) {
    sink.store(to, std::memory_order_release);
}

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    writeLine(text);
    Trace::emit("log", text);
}

void androidLog(char priority, const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    writeLine(std::string(1, priority) + "/" + (tag ? tag : "") + ": " + text);
}

} // namespace engine
