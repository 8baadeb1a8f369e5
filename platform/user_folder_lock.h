#pragma once
// One process at a time in a user folder: an exclusive advisory lock on the folder itself, held
// until it is released or the process ends (the kernel drops it at exit or kill). Nothing done to
// a name in the folder undoes it. The file korvrun.lock there only names the holder (its process
// id) for the message of a process that finds the folder taken.
#include <cstddef>
#include <string>
#include <sys/types.h>

constexpr const char* FOLDER_LOCK_FILE = "korvrun.lock";
// The variable through which a launcher hands the lock it holds to the runner it starts: the
// number of an inherited descriptor of the folder.
constexpr const char* FOLDER_LOCK_FD_VARIABLE = "GENESIS_USER_DIR_LOCK_FD";
// The most that korvrun.lock's text can be: ten digits and a line end.
constexpr size_t FOLDER_LOCK_TEXT_MAX = 11;

enum class FolderLockState {
    none,   // not taken (or given up)
    held,   // this process holds the lock
    in_use, // another process holds it
    failed, // the folder could not be opened or locked
};

struct FolderLock {
    FolderLockState state = FolderLockState::none;
    int fd = -1;        // while held: a descriptor of the folder
    pid_t holder = 0;   // in_use: the holder's process id from korvrun.lock, 0 when it cannot be known
                        // (or names a process that does not have the folder open)
    std::string why;    // failed: the reason
};

// Takes the lock on `folder` (a trailing '/' is allowed), writing nothing there. `handed_fd`, when
// it is a descriptor of that same folder whose open file holds the lock (a launcher's, inherited),
// is taken over; any other descriptor is left alone and the lock is taken anew. The descriptor is
// not passed on to programs this process starts.
FolderLock folder_lock_take(const std::string& folder, int handed_fd = -1);

// `handed_fd` (from FOLDER_LOCK_FD_VARIABLE) when it is a descriptor of `folder`; -1 otherwise,
// and then a descriptor above the standard streams is closed: a handed lock of another folder
// would keep that folder taken while this process runs. Call it before other threads open files.
int folder_lock_vet_handed(const std::string& folder, int handed_fd);

// With the lock held: korvrun.lock is replaced by a file of this process with its id (never
// written through what had the name, never synced) and temporaries of killed holders are removed.
// A failure (a folder that takes no new file, a folder in the file's place) leaves the lock as it
// is; nothing when the lock is not held.
void folder_lock_name_holder(const FolderLock& lock, const std::string& folder);

// Gives the lock up (closing its descriptor); nothing when it is not held.
void folder_lock_release(FolderLock& lock);

// The process id in a korvrun.lock text: 1 to 10 decimal digits, an optional line end, nothing
// else, at most the largest process id; 0 for any other text.
pid_t folder_lock_parse_holder(const char* text, size_t size);

// The holder named by `folder`'s korvrun.lock: read only from a regular file (never through a
// symbolic link, never waiting on a FIFO), at most FOLDER_LOCK_TEXT_MAX + 1 bytes; 0 when unknown.
pid_t folder_lock_read_holder(const std::string& folder);

// True when process `pid` has open the folder `folder_fd` is a descriptor of (the same device and
// inode), as the holder of its lock has; false when that cannot be seen. This process's
// `folder_fd` itself does not count.
bool folder_lock_process_holds(pid_t pid, int folder_fd);

// The text the holder writes into korvrun.lock for process `pid`.
std::string folder_lock_holder_text(pid_t pid);
