#include "engine/core/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#ifdef __EMSCRIPTEN__
// Emscripten's C library has no renameat2: it answers "unsupported", so setAside looks first.
#define RENAME_NOREPLACE 1
static int renameat2(int, const char*, int, const char*, unsigned) {
    errno = ENOSYS;
    return -1;
}
#endif

namespace engine {

namespace {
constexpr std::string_view kTempTag = ".tmp-";
constexpr std::size_t kTempRandomChars = 6; // what mkostemp puts in place of XXXXXX
// A temporary file without its writer's pid in its name comes from an earlier version; one left
// untouched this long has no writer still writing it.
constexpr std::time_t kUnnamedWriterSeconds = 60;

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string describe(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

/// Makes a rename or a new entry in `dir` durable. File systems that cannot sync a folder say EINVAL;
/// there is nothing more to do on those.
bool syncFolder(const std::string& dir, std::string& error) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = describe("cannot open folder", dir, errno);
        return false;
    }
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    if (!ok) error = describe("cannot sync folder", dir, errno);
    ::close(fd);
    return ok;
}

/// Creates `dir` and its missing parents (mode 0700, as for a private data folder), each one synced
/// into its parent so that the folder survives a crash together with the file written into it.
bool makeFolders(const std::string& dir, std::string& error) {
    std::vector<std::string> missing;
    for (std::string p = dir;; p = folderOf(p)) {
        struct stat st;
        if (::stat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                error = describe("cannot create folder", dir, ENOTDIR);
                return false;
            }
            break;
        }
        if (errno != ENOENT) {
            error = describe("cannot create folder", dir, errno);
            return false;
        }
        missing.push_back(p);
        if (p == "/" || p == ".") break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
            error = describe("cannot create folder", *it, errno);
            return false;
        }
        if (!syncFolder(folderOf(*it), error)) return false;
    }
    return true;
}

/// The pid in a temporary file's name after its prefix ("<pid>-XXXXXX"); 0 for the earlier form
/// ("XXXXXX"); -1 for a name that is neither, which is not ours.
long writerPid(std::string_view rest) {
    if (rest.size() == kTempRandomChars) return rest.find('-') == std::string_view::npos ? 0 : -1;
    if (rest.size() < kTempRandomChars + 2 || rest[rest.size() - kTempRandomChars - 1] != '-') return -1;
    const std::string_view digits = rest.substr(0, rest.size() - kTempRandomChars - 1);
    long pid = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0) return -1;
    return rest.substr(digits.size() + 1).find('-') == std::string_view::npos ? pid : -1;
}

/// Removes the temporary file `full` when its writer is gone: no process holds its lock (a writer
/// holds it from creation to rename), and the process its name names is not running (which covers
/// the instant between creating the file and locking it).
void removeIfAbandoned(const std::string& full, long pid) {
    int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st;
    bool abandoned = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (abandoned && pid > 0) {
        // Only "no such process" says it is gone; a process of another user still runs.
        abandoned = ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
    } else if (abandoned) {
        abandoned = std::time(nullptr) - st.st_mtime > kUnnamedWriterSeconds;
    }
    if (abandoned) ::unlink(full.c_str());
    ::close(fd);
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(std::size_t(n));
    }
    return true;
}
} // namespace

std::string AtomicFile::tempPrefix(const std::string& path) {
    return baseOf(path) + std::string(kTempTag);
}

bool AtomicFile::replace(const std::string& path, std::string_view contents, std::string& error) {
    const std::string dir = folderOf(path);
    if (!makeFolders(dir, error)) return false;

    // The name carries this process's pid, and the file stays locked until it is renamed: a process
    // cleaning up beside it sees that its writer is still at work.
    std::string temp =
        dir + "/" + tempPrefix(path) + std::to_string(::getpid()) + "-" + std::string(kTempRandomChars, 'X');
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = describe("cannot create a file in", dir, errno);
        return false;
    }
    ::flock(fd, LOCK_EX);
    // Keep the permissions someone gave the existing file; a new one stays private (0600).
    struct stat old;
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

    bool ok = true;
    if (!writeAll(fd, contents)) {
        error = describe("cannot write", temp, errno);
        ok = false;
    } else if (::fsync(fd) != 0) {
        error = describe("cannot sync", temp, errno);
        ok = false;
    }
    // Renamed before it is closed, which would let its lock go. What was written is synced already,
    // so a failing close loses nothing.
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + temp + " to " + path + ": " + std::strerror(errno);
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    ::close(fd);
    return ok && syncFolder(dir, error);
}

std::string AtomicFile::setAside(const std::string& path, std::string& error) {
    return setAside(
        path, [&path](unsigned n) { return path + ".bad-" + std::to_string(n); }, error);
}

std::string AtomicFile::setAside(const std::string& path, const std::function<std::string(unsigned)>& nameFor,
                                 std::string& error) {
    for (unsigned n = 1;; ++n) {
        std::string target = nameFor(n);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            std::string ignored;
            syncFolder(folderOf(path), ignored);
            return target;
        }
        if (errno == EEXIST) continue;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without no-replace renames: look first (nothing else renames here).
            struct stat st;
            if (::lstat(target.c_str(), &st) == 0) continue;
            if (::rename(path.c_str(), target.c_str()) == 0) return target;
        }
        error = "cannot rename it to " + target + ": " + std::strerror(errno);
        return {};
    }
}

void AtomicFile::removeLeftovers(const std::string& path) {
    const std::string dir = folderOf(path);
    const std::string prefix = tempPrefix(path);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::pair<std::string, long>> candidates;
    while (const dirent* entry = ::readdir(d)) {
        std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) continue;
        if (const long pid = writerPid(name.substr(prefix.size())); pid >= 0)
            candidates.emplace_back(name, pid);
    }
    ::closedir(d);
    for (const auto& [name, pid] : candidates)
        removeIfAbandoned(dir + "/" + name, pid);
}

} // namespace engine
