/*
 * Keeps the engine's trace in memory while an object lives, cutting each line after its first
 * space: "0.5 host Vibrate" is stored as "host Vibrate".
 */
#include "TraceLines.h"

#include <engine/core/Trace.h>

namespace jnitest {

TraceLines::TraceLines() {
    engine::Trace::setSink([this](const std::string& line) {
        const std::size_t space = line.find(' ');
        lines_.push_back(space == std::string::npos ? line : line.substr(space + 1));
    });
    engine::Trace::setEnabled(true);
}

TraceLines::~TraceLines() {
    // The sink captures this, so it must be gone before lines_ is destroyed.
    engine::Trace::setEnabled(false);
    engine::Trace::setSink(nullptr);
}

std::vector<std::string> TraceLines::of(std::string_view kind) const {
    std::vector<std::string> out;
    for (const std::string& line : lines_) {
        // The size test comes first so that line[kind.size()] is in range.
        if (line.size() > kind.size() && line.compare(0, kind.size(), kind) == 0 && line[kind.size()] == ' ')
            out.push_back(line.substr(kind.size() + 1));
    }
    return out;
}

} // namespace jnitest
