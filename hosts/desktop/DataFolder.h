#pragma once

#include <string>

/// The data folder (profile.xml, analytics.jsonl) belongs to one running Glowpike at a time.
///
///     DataFolderLock lock;
///     switch (lock.acquire(dir, error)) { case DataFolderLock::Result::InUse: return kExitDataFolderInUse;
///     ... }
///
/// The lock is an flock on "glowpike.lock" in the folder: the kernel releases it when the process
/// ends, however it ends, so a crashed copy never leaves the folder locked. A folder that cannot
/// be locked (read-only, a file in its place, a file system without flock) is one this copy never
/// writes: it runs with its values in memory, and nothing can clobber anything.
class DataFolderLock {
public:
    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    enum class Result { Locked, InUse, Failed };
    /// Creates the folder when missing (0700, the lock file 0600). InUse when another process holds
    /// it; Failed (with the reason in `error`) when the folder or the lock file cannot be made or
    /// the file cannot be locked.
    Result acquire(const std::string& dir, std::string& error);
    /// Lets the folder go (a run that turns out not to use it).
    void release();

private:
    int fd_ = -1;
};

/// The exit status of a second copy started on a data folder that is in use.
constexpr int kExitDataFolderInUse = 3;

/// Sets dir/profile.xml aside as dir/profile.backup-N.xml (the first N not yet taken, so no
/// earlier backup is ever replaced, by a rename that never replaces). Returns the backup's path,
/// or empty when there was no profile; false with the reason in `error` when it cannot be moved.
bool setProfileAside(const std::string& dir, std::string& backup, std::string& error);

/// After a run: empty when every change the app made is stored; else one line naming what was not
/// kept and why ("the changes to soundOn in /d/profile.xml were not kept (...)").
std::string notKeptLine();
