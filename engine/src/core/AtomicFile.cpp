#include "core/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

    std::string temp = dir + "/" + tempPrefix(path) + std::string(kTempRandomChars, 'X');
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = describe("cannot create a file in", dir, errno);
        return false;
    }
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
    if (::close(fd) != 0 && ok) {
        error = describe("cannot close", temp, errno);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + temp + " to " + path + ": " + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    return syncFolder(dir, error);
}

std::string AtomicFile::setAside(const std::string& path, std::string& error) {
    for (unsigned n = 1;; ++n) {
        std::string target = path + ".bad-" + std::to_string(n);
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
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(d)) {
        std::string_view name = entry->d_name;
        if (name.size() == prefix.size() + kTempRandomChars && name.substr(0, prefix.size()) == prefix) {
            stale.emplace_back(name);
        }
    }
    ::closedir(d);
    for (const auto& name : stale) {
        std::string full = dir + "/" + name;
        struct stat st;
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(full.c_str());
    }
}

} // namespace engine
