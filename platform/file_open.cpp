#include "platform/file_open.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/held_folder.h"

namespace {

std::FILE* open_checked(const std::string& path, bool private_file, std::string* why)
{
    auto fail = [&](const std::string& reason) -> std::FILE* {
        if (why)
            *why = reason;
        return nullptr;
    };
    const int fd = held_open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | (private_file ? O_NOFOLLOW : 0));
    if (fd < 0) {
        const int saved = errno;
        struct stat link {};
        if (private_file && saved == ELOOP && held_lstat(path, &link) == 0 && S_ISLNK(link.st_mode))
            return fail("is a symbolic link");
        errno = saved;
        return fail(std::strerror(saved));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        errno = folder ? EISDIR : EINVAL;
        return fail(folder ? "is a directory" : "is not a regular file");
    }
    if (private_file && (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)) {
        ::close(fd);
        errno = EACCES;
        if (st.st_uid != ::geteuid())
            return fail("is not owned by this user");
        char text[64];
        std::snprintf(text, sizeof text, "is open to other users (mode %04o)",
                      static_cast<unsigned>(st.st_mode & 07777));
        return fail(text);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return fail(std::strerror(saved));
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return fail(std::strerror(saved));
    }
    return f;
}

} // namespace

std::FILE* open_regular_file(const std::string& path, std::string* why) { return open_checked(path, false, why); }

std::FILE* open_private_file(const std::string& path, std::string* why) { return open_checked(path, true, why); }

bool read_regular_file(const std::string& path, std::string& text, std::string* why)
{
    text.clear();
    std::FILE* f = open_regular_file(path, why);
    if (!f)
        return false;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    std::fclose(f);
    return true;
}

namespace {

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
