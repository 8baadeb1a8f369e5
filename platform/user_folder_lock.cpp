#include "platform/user_folder_lock.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_open.h"
#include "platform/file_replace.h"
#include "platform/same_file.h"

namespace {

std::string lock_file_path(const std::string& folder)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + FOLDER_LOCK_FILE;
    return folder + "/" + FOLDER_LOCK_FILE;
}

// Above the standard streams: a program started with one of them closed must not find its lock
// behind the stream's number (where a log opened later would be put over it).
int above_standard_streams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return moved;
}

} // namespace

std::string folder_lock_holder_text(pid_t pid) { return std::to_string(static_cast<long>(pid)) + "\n"; }

pid_t folder_lock_parse_holder(const char* text, size_t size)
{
    if (!text || size == 0 || size > FOLDER_LOCK_TEXT_MAX)
        return 0;
    size_t digits = size;
    if (text[size - 1] == '\n')
        --digits;
    if (digits == 0 || digits > 10)
        return 0;
    long long value = 0;
    for (size_t i = 0; i < digits; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10 + (text[i] - '0');
    }
    return value > INT_MAX ? 0 : static_cast<pid_t>(value);
}

pid_t folder_lock_read_holder(const std::string& folder)
{
    const int fd = open_regular_fd(lock_file_path(folder), nullptr, nullptr, nullptr, FinalLink::refused);
    if (fd < 0)
        return 0;
    char text[FOLDER_LOCK_TEXT_MAX + 1];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    ::close(fd);
    return n > 0 ? folder_lock_parse_holder(text, static_cast<size_t>(n)) : 0;
}

FolderLock folder_lock_take(const std::string& folder, int handed_fd)
{
    FolderLock lock;
    auto fail = [&](int error) {
        if (lock.fd >= 0)
            ::close(lock.fd);
        lock.fd = -1;
        lock.state = FolderLockState::failed;
        lock.why = std::strerror(error);
        return lock;
    };
    struct stat want {};
    if (::stat(folder.c_str(), &want) != 0)
        return fail(errno);
    if (!S_ISDIR(want.st_mode))
        return fail(ENOTDIR);

    bool handed = false;
    struct stat got {};
    if (handed_fd >= 0 && ::fstat(handed_fd, &got) == 0 && same_file_folder(got, want)) {
        lock.fd = handed_fd;
        handed = true;
    } else {
        lock.fd = above_standard_streams(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
        if (lock.fd < 0)
            return fail(errno);
    }
    // On the open file that already holds it (the launcher's), this succeeds at once.
    int rc;
    while ((rc = ::flock(lock.fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        if (errno != EWOULDBLOCK)
            return fail(errno);
        lock.state = FolderLockState::in_use;
        lock.holder = folder_lock_read_holder(folder);
        // The file may still name an earlier holder (the current one has not named itself yet, or
        // could not): named only when that process has this folder open.
        if (!folder_lock_process_holds(lock.holder, lock.fd))
            lock.holder = 0;
        ::close(lock.fd);
        lock.fd = -1;
        return lock;
    }
    if (handed) {
        lock.fd = above_standard_streams(lock.fd);
        if (lock.fd < 0 || ::fcntl(lock.fd, F_SETFD, FD_CLOEXEC) != 0)
            return fail(errno);
    }
    lock.state = FolderLockState::held;
    return lock;
}

bool folder_lock_process_holds(pid_t pid, int folder_fd)
{
    struct stat want {};
    if (pid <= 0 || ::fstat(folder_fd, &want) != 0 || !S_ISDIR(want.st_mode))
        return false;
    const std::string fds = "/proc/" + std::to_string(static_cast<long>(pid)) + "/fd";
    const int dir_fd = ::open(fds.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0)
        return false;
    DIR* dir = ::fdopendir(dir_fd);
    if (!dir) {
        ::close(dir_fd);
        return false;
    }
    // This process's own `folder_fd` (a taker's) is not a hold: an id left by an ended holder may
    // since have been given to the taker.
    const std::string own = pid == ::getpid() ? std::to_string(folder_fd) : std::string();
    bool held = false;
    while (!held) {
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        // Each entry leads to what the descriptor has open, wherever its name now is.
        struct stat got {};
        held = entry->d_name[0] != '.' && entry->d_name != own && ::fstatat(dir_fd, entry->d_name, &got, 0) == 0 &&
               same_file_folder(got, want);
    }
    ::closedir(dir);
    return held;
}

int folder_lock_vet_handed(const std::string& folder, int handed_fd)
{
    if (handed_fd <= STDERR_FILENO)
        return -1; // never a standard stream
    struct stat want {}, got {};
    if (::fstat(handed_fd, &got) != 0)
        return -1; // not open: nothing to close
    if (::stat(folder.c_str(), &want) == 0 && same_file_folder(got, want))
        return handed_fd;
    ::close(handed_fd);
    return -1;
}

void folder_lock_name_holder(const FolderLock& lock, const std::string& folder)
{
    if (lock.state != FolderLockState::held)
        return;
    // A new file with this process's id in place of korvrun.lock: only for messages, so no flush.
    const std::string text = folder_lock_holder_text(::getpid());
    file_replace_unflushed(lock_file_path(folder), text.data(), text.size(), 0644);
}

void folder_lock_release(FolderLock& lock)
{
    if (lock.fd >= 0)
        ::close(lock.fd);
    lock.fd = -1;
    if (lock.state == FolderLockState::held)
        lock.state = FolderLockState::none;
}
