#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

/// One sink for everything the script runner and the tests watch: log lines, posted events, audio,
/// store writes and what the Java host received. Each line is "<time> <kind> <text>", the time being
/// the virtual clock in seconds with three decimals.
///
///     Trace::setEnabled(true);
///     Trace::emit("event", "EnterGame");   // "0.200 event EnterGame"
class Trace {
public:
    using Sink = std::function<void(const std::string& line)>;

    /// Nothing is formatted unless tracing is on, so the cost off is one branch.
    static void setEnabled(bool on);
    static bool isEnabled();

    /// Where lines go; the default sink writes them to standard output.
    static void setSink(Sink sink);
    /// Where the time prefix comes from; the director installs its virtual clock.
    static void setClock(std::function<double()> clock);

    /// Emits "<time> <kind>" or "<time> <kind> <text>" when text is non-empty.
    static void emit(std::string_view kind, std::string_view text = {});
};

} // namespace engine
