#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jnitest {

/// Collects the engine's trace while it lives, without the time prefix ("host Vibrate", "log ...").
class TraceLines {
public:
    TraceLines();
    ~TraceLines();
    TraceLines(const TraceLines&) = delete;
    TraceLines& operator=(const TraceLines&) = delete;

    const std::vector<std::string>& all() const { return lines_; }
    /// The lines of one kind, with the kind and its space removed ("host", "log").
    std::vector<std::string> of(std::string_view kind) const;
    void clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
};

} // namespace jnitest
