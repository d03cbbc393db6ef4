#pragma once

#include <cstddef>

namespace engine {

/// Where log lines go instead of standard error: each call gets one whole line, without its
/// newline, from whichever thread logged it. nullptr puts them back on standard error.
using LogSink = void (*)(const char* line, std::size_t size);
void setLogSink(LogSink sink);

/// The engine's plain log: one line, printf-style, on standard error and into the trace as "log".
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Stand-in for the Android native log: one line "P/tag: text" on standard error, where P is the
/// priority letter (V, D, I, W, E). It is not part of the trace, as on a phone.
void androidLog(char priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

} // namespace engine
