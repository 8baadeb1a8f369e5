/*
 * Turns a path under one bound folder into a descriptor and a name relative to it, so file
 * operations keep reaching that folder after its path changes. held_folder_bind publishes the path
 * and descriptor through one atomic, and the wrappers below resolve their paths with
 * held_folder_name before the *at system call. held_folder_check and held_folder_location compare
 * the descriptor with what paths lead to now, and held_folder_shown uses both to choose the path
 * to show. Opens for writing and calls that change names are bracketed as end writes.
 */
#include "platform/held_folder.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/end_write.h"
#include "platform/same_file.h"

namespace {

// Set once, read-only afterwards. A thread that started before (the build fingerprint's) sees the
// paths only once it sees the descriptor. Never destroyed: a thread may still open a file while the
// process's exit handlers run.
std::string& bound_path = *new std::string; // as given
std::string& root = *new std::string;       // without trailing '/' ("/" for the root)
std::atomic<int> held_fd{-1};

// Only a whole component counts: "logs/../a" has one, "..a" has none.
bool has_dot_dot(const std::string& name)
{
    size_t at = 0;
    // With <= an empty last component is visited too; after the last one `at` becomes size + 1 and
    // the loop ends.
    while (at <= name.size()) {
        size_t end = name.find('/', at);
        if (end == std::string::npos)
            end = name.size();
        if (end - at == 2 && name.compare(at, 2, "..") == 0)
            return true;
        at = end + 1;
    }
    return false;
}

// Only the first letter can fail; later letters other than '+' and 'x', such as 'b', are passed
// over. "r+b" gives O_RDWR.
int open_flags(const char* mode, bool* ok)
{
    *ok = true;
    int flags = 0;
    switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: *ok = false; return 0;
    }
    for (const char* p = mode + 1; *p; ++p) {
        // Replaces the access mode alone, so "w+" keeps O_CREAT and O_TRUNC.
        if (*p == '+')
            flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
        else if (*p == 'x')
            flags |= O_EXCL;
    }
    return flags;
}

} // namespace

void held_folder_bind(const std::string& folder, int fd)
{
    bound_path = folder;
    root = folder;
    // "/a/user//" becomes "/a/user"; the size test keeps "/" from becoming empty, which would read
    // as unbound.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    // Stored last with release: a thread whose acquire load sees this descriptor also sees both
    // strings.
    held_fd.store(fd, std::memory_order_release);
}

void held_folder_unbind()
{
    held_fd.store(-1, std::memory_order_release);
    bound_path.clear();
    root.clear();
}

const std::string& held_folder_path() { return bound_path; }

HeldName held_folder_name(const std::string& path)
{
    const int fd = held_fd.load(std::memory_order_acquire);
    // The match is by text, so another spelling of the same folder, such as a relative path, is
    // used as it is.
    if (fd < 0 || root.empty() || path.compare(0, root.size(), root) != 0)
        return {AT_FDCWD, path, false};
    size_t at = root.size();
    if (root != "/") {
        if (at < path.size() && path[at] != '/')
            return {AT_FDCWD, path, false}; // "/a/user2" is not under "/a/user"
    }
    // A name that still began with '/' would be absolute, and the *at calls would ignore the
    // descriptor. "/a/user//logs/r" gives "logs/r".
    while (at < path.size() && path[at] == '/')
        ++at;
    std::string name = path.substr(at);
    if (name.empty())
        name = ".";
    if (has_dot_dot(name))
        return {AT_FDCWD, path, false};
    return {fd, std::move(name), true};
}

HeldFolderState held_folder_check()
{
    const int fd = held_fd.load(std::memory_order_acquire);
    if (fd < 0)
        return HeldFolderState::same;
    struct stat held {};
    // A removed folder that is still open has link count 0. This is tested before the path, since
    // a new folder made there would otherwise read as moved.
    if (::fstat(fd, &held) != 0 || held.st_nlink == 0)
        return HeldFolderState::deleted;
    if (!same_file_path(held, root))
        return HeldFolderState::moved;
    return HeldFolderState::same;
}

std::string held_folder_location()
{
    const int fd = held_fd.load(std::memory_order_acquire);
    if (fd < 0)
        return {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char buf[PATH_MAX];
    // readlink adds no terminating null, so the string below is built from the length n.
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0 || buf[0] != '/')
        return {};
    // A deleted folder's link text ends in " (deleted)": no path leads there.
    struct stat held {};
    if (::fstat(fd, &held) != 0 || held.st_nlink == 0)
        return {};
    // The text is the folder's path within its mount: once that mount is detached or covered by
    // another, it leads elsewhere.
    const std::string where(buf, static_cast<size_t>(n));
    if (!same_file_path(held, where))
        return {};
    return where;
}

bool held_folder_pathless()
{
    return held_folder_check() == HeldFolderState::moved && held_folder_location().empty();
}

std::string held_folder_shown(const std::string& path)
{
    const HeldName at = held_folder_name(path);
    // Only a moved folder goes on; for a deleted one the path comes back unchanged.
    if (!at.held || held_folder_check() != HeldFolderState::moved)
        return path;
    const std::string where = held_folder_location();
    if (where.empty()) {
        if (at.name == ".")
            return HELD_FOLDER_UNSHOWN;
        return at.name + " in " + HELD_FOLDER_UNSHOWN;
    }
    // Keeps a trailing '/' the caller gave: with "/a/user" moved to "/b", "/a/user/" is shown as
    // "/b/".
    if (at.name == ".")
        return path.size() > root.size() ? where + "/" : where;
    return (where == "/" ? where : where + "/") + at.name;
}

int held_open(const std::string& path, int flags, unsigned mode)
{
    const HeldName at = held_folder_name(path);
    // An open that makes or changes a file is a write; one that reads is not.
    const bool writes = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
    if (writes)
        end_write_enter();
    // With AT_FDCWD this acts as a plain open.
    const int fd = ::openat(at.dir, at.name.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    if (writes)
        end_write_leave();
    return fd;
}

std::FILE* held_fopen(const std::string& path, const char* mode)
{
    bool ok = false;
    const int flags = open_flags(mode, &ok);
    if (!ok) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = held_open(path, flags, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, mode);
    // A failed fdopen leaves the descriptor to the caller; errno is saved because close may change
    // it.
    if (!f) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return f;
}

int held_rename(const std::string& from, const std::string& to)
{
    const EndWrite writing;
    // Each side is resolved on its own, so one may lie in the held folder and the other outside.
    const HeldName a = held_folder_name(from), b = held_folder_name(to);
    return ::renameat(a.dir, a.name.c_str(), b.dir, b.name.c_str());
}

int held_rename_noreplace(const std::string& from, const std::string& to)
{
    const EndWrite writing;
    const HeldName a = held_folder_name(from), b = held_folder_name(to);
    return ::renameat2(a.dir, a.name.c_str(), b.dir, b.name.c_str(), RENAME_NOREPLACE);
}

int held_link(const std::string& from, const std::string& to)
{
    const EndWrite writing;
    const HeldName a = held_folder_name(from), b = held_folder_name(to);
    // With flags 0 a symbolic link at `from` is itself linked, not its target.
    return ::linkat(a.dir, a.name.c_str(), b.dir, b.name.c_str(), 0);
}

int held_unlink(const std::string& path)
{
    const EndWrite writing;
    const HeldName at = held_folder_name(path);
    // With flags 0 this removes files and links, not folders.
    return ::unlinkat(at.dir, at.name.c_str(), 0);
}

int held_mkdir(const std::string& path, unsigned mode)
{
    const EndWrite writing;
    const HeldName at = held_folder_name(path);
    return ::mkdirat(at.dir, at.name.c_str(), static_cast<mode_t>(mode));
}

int held_lstat(const std::string& path, struct stat* st)
{
    const HeldName at = held_folder_name(path);
    return ::fstatat(at.dir, at.name.c_str(), st, AT_SYMLINK_NOFOLLOW);
}

int held_stat(const std::string& path, struct stat* st)
{
    const HeldName at = held_folder_name(path);
    return ::fstatat(at.dir, at.name.c_str(), st, 0);
}

DIR* held_opendir(const std::string& path)
{
    const int fd = held_open(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor, and closedir closes it.
    DIR* d = ::fdopendir(fd);
    if (!d) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return d;
}

bool held_fsync_folder(const std::string& folder)
{
    // The read-only open below does not count as a write, so this object covers the fsync.
    const EndWrite writing;
    const int fd = held_open(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}
