/*
 * Keeps one process at a time on a data folder, moves an existing profile out of the way and words
 * the report of changes that were not stored. The lock is tied to the open descriptor in `fd_`,
 * which a successful acquire sets and release closes. The two free functions take no lock
 * themselves.
 */
#include "DataFolder.h"

#include <engine/core/AtomicFile.h>
#include <engine/core/KeyValueStore.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

DataFolderLock::~DataFolderLock() {
    release();
}

// Closing the descriptor drops the lock, and the -1 turns a second call, or the destructor after
// it, into a no-op. The lock file itself stays on disk.
void DataFolderLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

namespace {

/// Makes `dir` and its missing parents, private to this user (0700) as an app's data is.
std::error_code makePrivateFolders(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return {};
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        // Parents come first: with only /a present, /a/b/c makes /a/b and then /a/b/c.
        if (const std::error_code parent = makePrivateFolders(dir.parent_path())) return parent;
    }
    // EEXIST is no failure, since another process may have made the folder after the check above;
    // the next check still rejects a plain file of that name.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
    if (!fs::is_directory(dir, ec)) return std::make_error_code(std::errc::not_a_directory);
    return {};
}

} // namespace

DataFolderLock::Result DataFolderLock::acquire(const std::string& dir, std::string& error) {
    if (const std::error_code ec = makePrivateFolders(dir)) {
        error = "cannot make the data folder " + dir + ": " + ec.message();
        return Result::Failed;
    }
    const std::string path = (fs::path(dir) / "glowpike.lock").string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno.
        const int why = errno;
        ::close(fd);
        if (why == EWOULDBLOCK) return Result::InUse;
        error = "cannot lock " + path + ": " + std::strerror(why);
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Locked;
}

bool setProfileAside(const std::string& dir, std::string& backup, std::string& error) {
    backup.clear();
    const fs::path profile = fs::path(dir) / "profile.xml";
    std::error_code ec;
    // The link itself is looked at, not its target, so a dangling symlink still counts as a
    // profile to move.
    if (!fs::exists(fs::symlink_status(profile, ec))) return true;
    // Never over an earlier backup, also where the file system has no hard links.
    backup = engine::AtomicFile::setAside(
        profile.string(),
        [&dir](unsigned n) {
            return (fs::path(dir) / ("profile.backup-" + std::to_string(n) + ".xml")).string();
        },
        error);
    if (backup.empty()) error = "cannot set " + profile.string() + " aside: " + error;
    return !backup.empty();
}

std::string notKeptLine() {
    const auto* store = engine::KeyValueStore::getInstance();
    const std::vector<std::string> keys = store->unsavedKeys();
    if (keys.empty()) return {};
    std::string list;
    for (const std::string& key : keys)
        list += (list.empty() ? "" : ", ") + key;
    const std::string why = store->notKeptReason();
    return "the changes to " + list + " in " + store->getFilePath() + " were not kept" +
           (why.empty() ? std::string() : " (" + why + ")");
}
