#include "platform/file_open.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/held_folder.h"

bool OpenFailure::missing() const { return kind == os_error && error == ENOENT; }

namespace {

int open_checked(const std::string& path, bool private_file, FinalLink link, std::string* why, OpenFailure* failure,
                 struct stat* out)
{
    auto fail = [&](const std::string& reason, OpenFailure::Kind kind, int error = 0) {
        if (why)
            *why = reason;
        if (failure)
            *failure = {kind, error};
        return -1;
    };
    const bool no_follow = private_file || link == FinalLink::refused;
    const int fd = held_open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | (no_follow ? O_NOFOLLOW : 0));
    if (fd < 0) {
        const int saved = errno;
        struct stat at {};
        if (private_file && saved == ELOOP && held_lstat(path, &at) == 0 && S_ISLNK(at.st_mode))
            return fail("is a symbolic link", OpenFailure::not_private);
        // A socket (or a device without its driver) refuses any open: it is no file either.
        if ((saved == ENXIO || saved == ENODEV) && (no_follow ? held_lstat(path, &at) : held_stat(path, &at)) == 0 &&
            !S_ISREG(at.st_mode) && !S_ISDIR(at.st_mode) && !S_ISLNK(at.st_mode))
            return fail("is not a regular file", OpenFailure::not_regular);
        return fail(std::strerror(saved), OpenFailure::os_error, saved);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        return fail(folder ? "is a directory" : "is not a regular file",
                    folder ? OpenFailure::directory : OpenFailure::not_regular);
    }
    if (private_file && (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)) {
        ::close(fd);
        if (st.st_uid != ::geteuid())
            return fail("is not owned by this user", OpenFailure::not_private);
        char text[64];
        std::snprintf(text, sizeof text, "is open to other users (mode %04o)",
                      static_cast<unsigned>(st.st_mode & 07777));
        return fail(text, OpenFailure::not_private);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int saved = errno;
        ::close(fd);
        return fail(std::strerror(saved), OpenFailure::os_error, saved);
    }
    if (out)
        *out = st;
    return fd;
}

std::FILE* stream_of(int fd, std::string* why, OpenFailure* failure)
{
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        const int saved = errno;
        ::close(fd);
        if (why)
            *why = std::strerror(saved);
        if (failure)
            *failure = {OpenFailure::os_error, saved};
    }
    return f;
}

} // namespace

int open_regular_fd(const std::string& path, std::string* why, OpenFailure* failure, struct stat* st, FinalLink link)
{
    return open_checked(path, false, link, why, failure, st);
}

std::FILE* open_regular_file(const std::string& path, std::string* why, OpenFailure* failure)
{
    return stream_of(open_checked(path, false, FinalLink::followed, why, failure, nullptr), why, failure);
}

std::FILE* open_private_file(const std::string& path, std::string* why, OpenFailure* failure)
{
    return stream_of(open_checked(path, true, FinalLink::refused, why, failure, nullptr), why, failure);
}

bool read_regular_file(const std::string& path, std::string& text, std::string* why, OpenFailure* failure,
                       size_t limit)
{
    text.clear();
    std::FILE* f = open_regular_file(path, why, failure);
    if (!f)
        return false;
    // At most one byte past the limit is read, whatever size the file gives (it may grow).
    bool fits = true;
    char buf[4096];
    while (fits) {
        const size_t room = limit - text.size();
        const size_t n = std::fread(buf, 1, room < sizeof buf ? room + 1 : sizeof buf, f);
        if (n == 0)
            break;
        fits = n <= room;
        if (fits)
            text.append(buf, n);
    }
    std::fclose(f);
    if (!fits) {
        text.clear();
        if (why)
            *why = "is larger than " + std::to_string(limit) + " bytes";
        if (failure)
            *failure = {OpenFailure::too_large, 0};
    }
    return fits;
}

namespace {

// `name` judged from the folder `dir` by the kernel: its nearest existing ancestor lies in the
// folder (followed through links, never above it); a link that leads nowhere yet is refused.
bool resolves_beneath(int dir, std::string name)
{
    for (;;) {
        struct open_how how {};
        how.flags = O_PATH | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how);
        if (fd >= 0) {
            ::close(static_cast<int>(fd));
            return true;
        }
        struct stat st {};
        if (errno != ENOENT || ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return false;
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        const size_t slash = name.rfind('/');
        if (slash == std::string::npos)
            name = ".";
        else
            name.resize(slash);
    }
}

bool resolved(const std::string& path, std::string* out)
{
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf))
        return false;
    *out = buf;
    return true;
}

} // namespace

bool path_resolves_inside(const std::string& given_path, const std::string& given_folder)
{
    // In the held folder, judged where that folder now is (its path may lead elsewhere by now).
    // A deleted one has no names left that could lead anywhere, and none can be made there.
    const HeldName in_path = held_folder_name(given_path), in_folder = held_folder_name(given_folder);
    if (in_path.held && in_folder.held && in_folder.name == "." && held_folder_check() == HeldFolderState::deleted)
        return true;
    // No path leads to the held folder: judged from its descriptor.
    if (in_path.held && in_folder.held && in_folder.name == "." && held_folder_pathless())
        return resolves_beneath(in_path.dir, in_path.name);
    const std::string path = held_folder_shown(given_path), folder = held_folder_shown(given_folder);
    std::string root, real;
    if (folder.empty() || path.empty() || !resolved(folder, &root))
        return false;
    std::string probe = path;
    while (!resolved(probe, &real)) {
        struct stat st {};
        if (errno != ENOENT || ::lstat(probe.c_str(), &st) == 0) // a link that leads nowhere yet: a
            return false;                                        // write through it would create its target
        while (probe.size() > 1 && probe.back() == '/')
            probe.pop_back();
        // The parent, cut in place: "/" for a child of the root, "." for a bare name.
        const size_t slash = probe.rfind('/');
        if (slash == std::string::npos)
            probe.assign(1, '.');
        else
            probe.resize(slash == 0 ? 1 : slash);
    }
    if (root == "/")
        return true;
    return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                            real[root.size()] == '/');
}
