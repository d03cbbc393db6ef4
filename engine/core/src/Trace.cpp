#include "engine/core/Trace.h"

#include "engine/core/Numbers.h"

#include <atomic>
#include <cstdio>

namespace engine {

namespace {
// Constant-initialised, so a trace call made during static initialisation sees "off".
std::atomic<bool> enabled{false};

// Built on first use: log lines may be emitted before this file's statics would be constructed.
Trace::Sink& sink() {
    static Trace::Sink s;
    return s;
}

std::function<double()>& clock() {
    static std::function<double()> c;
    return c;
}

void writeToStdout(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // One line at a time, so the trace interleaves correctly with anything else the runner prints.
    std::fflush(stdout);
}
} // namespace

void Trace::setEnabled(bool on) {
    enabled.store(on, std::memory_order_relaxed);
}

bool Trace::isEnabled() {
    return enabled.load(std::memory_order_relaxed);
}

void Trace::setSink(Sink s) {
    sink() = std::move(s);
}

void Trace::setClock(std::function<double()> c) {
    clock() = std::move(c);
}

void Trace::emit(std::string_view kind, std::string_view text) {
    if (!isEnabled()) return;
    const auto& now = clock();
    std::string line = Numbers::fixed(now ? now() : 0.0, 3);
    line.reserve(line.size() + 1 + kind.size() + 1 + text.size());
    line += ' ';
    line += kind;
    if (!text.empty()) {
        line += ' ';
        line += text;
    }
    if (const auto& s = sink()) {
        s(line);
    } else {
        writeToStdout(line);
    }
}

} // namespace engine
