/*
 * Plays a parsed script against the host, one command after another in script order. A shot that
 * is refused or cannot be written sets the result to 1 but does not stop the run. The paths of the
 * shots that were written are kept in shots_, for the caller to list.
 */
#include "ScriptRunner.h"

#include "AppHost.h"

#include <engine/core/Log.h>
#include <engine/core/Trace.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Refuses a name with a .. part, even a/../b.png, which would end up inside. Absolute names must
// go too, since joining one to a folder path drops the folder.
bool staysInside(const std::string& name) {
    const fs::path p(name);
    if (p.empty() || p.is_absolute()) return false;
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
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
            host_.tap(float(c.args[0]), float(c.args[1]));
            break;
        case K::Down:
            host_.down(float(c.args[0]), float(c.args[1]));
            break;
        case K::Move:
            host_.move(float(c.args[0]), float(c.args[1]));
            break;
        case K::Up:
            host_.up();
            break;
        case K::Accel:
            host_.accel(c.args[0], c.args[1], c.args[2]);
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
            // With the folder out, the name a/b.png becomes out/a/b.png, and out/a is created
            // first.
            const fs::path target = fs::path(shotsDir_.empty() ? "." : shotsDir_) / c.text;
            std::error_code ec;
            // Passing ec keeps a folder that cannot be made from throwing and ending the script.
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
