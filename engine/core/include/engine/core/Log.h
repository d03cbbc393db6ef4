#pragma once

namespace engine {

/// The engine's plain log: one line, printf-style, on standard error and into the trace as "log".
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Stand-in for the Android native log: one line "P/tag: text" on standard error, where P is the
/// priority letter (V, D, I, W, E). It is not part of the trace, as on a phone.
void androidLog(char priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

} // namespace engine
