#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

/// All-or-nothing file replacement on a POSIX file system, and the set-aside of a file that must not
/// be overwritten. A crash at any instant leaves the target either as it was or wholly new.
///
///     std::string error;
///     if (!AtomicFile::replace("/data/profile.xml", xml, error)) engine::log("%s", error.c_str());
class AtomicFile {
public:
    /// Writes `contents` to a temporary file beside `path`, syncs it, renames it over `path` and syncs
    /// the folder, creating the folder (and its parents) first when missing. On failure `error` says
    /// what failed and `path` is untouched.
    static bool replace(const std::string& path, std::string_view contents, std::string& error);

    /// Renames `path` to the first free "<path>.bad-N" (N from 1), never replacing an existing file;
    /// returns the new name, or empty with `error` set.
    static std::string setAside(const std::string& path, std::string& error);
    /// The same with the names `nameFor(1)`, `nameFor(2)`, ... (full paths in the same folder).
    static std::string setAside(const std::string& path, const std::function<std::string(unsigned)>& nameFor,
                                std::string& error);

    /// Removes temporary files that a replace killed midway left beside `path`; never one whose writer
    /// is still running.
    static void removeLeftovers(const std::string& path);

    /// The prefix of the temporary files beside `path` ("profile.xml.tmp-"); the writer's pid and six
    /// random characters follow it ("profile.xml.tmp-4242-a1B2c3").
    static std::string tempPrefix(const std::string& path);
};

} // namespace engine
