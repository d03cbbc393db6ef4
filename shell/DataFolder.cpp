/*
 * Reserves a data folder for one holder at a time and moves a saved profile out of the way. The
 * lock lasts as long as its descriptor stays open. setProfileAside() does not check the lock
 * itself, so holding it is up to the caller. Failures put their text in error, but InUse leaves
 * error untouched.
 */
#include "DataFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

DataFolderLock::~DataFolderLock() {
    release();
}

void DataFolderLock::release() {
    // Closing the descriptor drops the lock; the lock file stays on disk.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

DataFolderLock::Result DataFolderLock::acquire(const std::string& dir, std::string& error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot make the data folder " + dir + ": " + ec.message();
        return Result::Failed;
    }
    const std::string path = (fs::path(dir) / "glowpike.lock").string();
    // Close-on-exec keeps a program started from here from inheriting the descriptor and holding
    // the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close() may change errno.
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
    // No profile counts as success, with backup left empty.
    if (!fs::exists(profile, ec)) return true;
    for (int n = 1; n < 100000; ++n) {
        const fs::path candidate = fs::path(dir) / ("profile.backup-" + std::to_string(n) + ".xml");
        // A hard link never replaces an existing name, so two resets cannot take the same one.
        if (::link(profile.c_str(), candidate.c_str()) == 0) {
            if (::unlink(profile.c_str()) != 0) {
                error = "cannot remove " + profile.string() + ": " + std::strerror(errno);
                ::unlink(candidate.c_str());
                return false;
            }
            backup = candidate.string();
            return true;
        }
        // Only a taken name moves on to the next number: with backups 1 and 2 present, the profile
        // becomes 3.
        if (errno != EEXIST) {
            error = "cannot set " + profile.string() + " aside: " + std::strerror(errno);
            return false;
        }
    }
    error = "cannot set " + profile.string() + " aside: no free backup name";
    return false;
}
