#pragma once
// One process at a time in a user folder: an exclusive advisory lock on a lock file there, held
// until it is released or the process ends (the kernel drops it at exit or kill).
#include <string>
#include <sys/types.h>

enum class FolderLockState {
    none,   // not taken (or given up)
    held,   // this process holds the lock
    in_use, // another process holds it
    failed, // the lock file could not be opened or locked
};

struct FolderLock {
    FolderLockState state = FolderLockState::none;
    int fd = -1;        // while held
    pid_t holder = 0;   // in_use: the holder's process id from the lock file, 0 when it cannot be known
    std::string why;    // failed: the reason
};

// Takes the lock on the file at `path`, creating it (mode 0644) when there is none. The file must
// be a regular file, never reached through a symbolic link. Only the holder writes to it (its
// process id); a process that finds the lock taken only reads it. The descriptor is not passed on
// to programs this process starts.
FolderLock folder_lock_take(const std::string& path);

// Gives the lock up (closing its descriptor); nothing when it is not held.
void folder_lock_release(FolderLock& lock);
