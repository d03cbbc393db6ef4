/*
 * Plays a parsed script's commands in order against the host. Touches and accelerometer samples
 * the host turns down get a line on standard error and leave the status alone; a shot refused or
 * not written makes the status 1, and the loop goes on with the next command. Paths of written
 * shots pile up in shots_, which run does not clear.
 */
#include "ScriptRunner.h"

#include "AppHost.h"

#include <engine/core/Log.h>
#include <engine/core/Trace.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Judges the name by its text alone, component by component. One ".." is enough to refuse it, even
// where the path would come back inside: "a/../b.png" is refused, while "a..b.png" passes because
// components are compared whole.
bool staysInside(const std::string& name) {
    const fs::path p(name);
    if (p.empty() || p.is_absolute()) return false;
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}

/// A phone delivers no touches and no samples to a backgrounded app; the script is told so.
void dropped(const ScriptCommand& c) {
    using K = ScriptCommand::Kind;
    // Accel is the fallback, so another kind passed here without its own branch would be reported
    // as accel.
    const char* name = c.kind == K::Tap    ? "tap"
                       : c.kind == K::Down ? "down"
                       : c.kind == K::Move ? "move"
                       : c.kind == K::Up   ? "up"
                                           : "accel";
    std::fprintf(stderr, "glowpike: line %d: %s dropped: the app is in the background\n", c.line, name);
}

} // namespace

int ScriptRunner::run(const Script& script) {
    using K = ScriptCommand::Kind;
    int status = 0;
    for (const ScriptCommand& c : script.commands) {
        switch (c.kind) {
        case K::Launch:
            host_.launch();
            break;
        case K::Tap:
            // Narrowing to float stays in range because the parser has refused coordinates beyond
            // FLT_MAX.
            if (!host_.tap(float(c.args[0]), float(c.args[1]))) dropped(c);
            break;
        case K::Down:
            if (!host_.down(float(c.args[0]), float(c.args[1]))) dropped(c);
            break;
        case K::Move:
            if (!host_.move(float(c.args[0]), float(c.args[1]))) dropped(c);
            break;
        case K::Up:
            if (!host_.up()) dropped(c);
            break;
        case K::Accel:
            if (!host_.accel(c.args[0], c.args[1], c.args[2])) dropped(c);
            break;
        case K::Wait:
            host_.wait(c.args[0]);
            break;
        case K::Background:
            host_.background();
            break;
        case K::Foreground:
            host_.foreground();
            break;
        case K::Dump:
            // A dump asked for is shown even when the rest of the trace is not.
            if (engine::Trace::isEnabled())
                engine::Trace::emit("state", host_.stateLine());
            else
                std::printf("%s\n", ("state " + host_.stateLine()).c_str());
            break;
        case K::Shot: {
            if (!staysInside(c.text)) {
                engine::log("shot : refused '%s' (line %d): give a name inside the shots folder",
                            c.text.c_str(), c.line);
                status = 1;
                break;
            }
            const fs::path target = fs::path(shotsDir_.empty() ? "." : shotsDir_) / c.text;
            std::error_code ec;
            // The name may hold subfolders. A failure here only fills ec instead of throwing; the
            // status depends on what shot returns.
            if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
            if (host_.shot(target.string()))
                shots_.push_back(target.string());
            else
                status = 1;
            break;
        }
        }
    }
    return status;
}
