#include "platform/user_folder_lock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process id the holder wrote: decimal digits and an optional line end, nothing else.
pid_t read_holder(int fd)
{
    char text[24];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof text))
        return 0;
    long long value = 0;
    ssize_t i = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            return 0;
    }
    if (i == 0 || (i < n && !(i + 1 == n && text[i] == '\n')))
        return 0;
    return static_cast<pid_t>(value);
}

} // namespace

FolderLock folder_lock_take(const std::string& path)
{
    FolderLock lock;
    auto fail = [&](const char* reason) {
        if (lock.fd >= 0)
            ::close(lock.fd);
        lock.fd = -1;
        lock.state = FolderLockState::failed;
        lock.why = reason;
        return lock;
    };
    // Never truncated here: a process that finds the lock taken leaves the file as it is.
    constexpr int FLAGS = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    bool writable = true;
    lock.fd = ::open(path.c_str(), O_RDWR | O_CREAT | FLAGS, 0644);
    if (lock.fd < 0 && errno == EACCES) {
        // Another user's lock file: it can still be locked, only not written.
        const int saved = errno;
        lock.fd = ::open(path.c_str(), O_RDONLY | FLAGS);
        writable = false;
        if (lock.fd < 0 && errno == ENOENT)
            errno = saved;
    }
    if (lock.fd < 0) {
        struct stat link {};
        if (errno == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return fail("is a symbolic link");
        return fail(errno == EISDIR ? "is a directory" : std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(lock.fd, &st) != 0)
        return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return fail(S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file");
    int rc;
    while ((rc = ::flock(lock.fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        if (errno != EWOULDBLOCK)
            return fail(std::strerror(errno));
        lock.state = FolderLockState::in_use;
        lock.holder = read_holder(lock.fd);
        ::close(lock.fd);
        lock.fd = -1;
        return lock;
    }
    lock.state = FolderLockState::held;
    if (writable && ::ftruncate(lock.fd, 0) == 0) {
        // Only for the message of a process that finds the folder taken; the lock works without it.
        char text[24];
        const int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(::getpid()));
        [[maybe_unused]] const ssize_t written = ::pwrite(lock.fd, text, static_cast<size_t>(n), 0);
    }
    return lock;
}

void folder_lock_release(FolderLock& lock)
{
    if (lock.fd >= 0)
        ::close(lock.fd);
    lock.fd = -1;
    if (lock.state == FolderLockState::held)
        lock.state = FolderLockState::none;
}
