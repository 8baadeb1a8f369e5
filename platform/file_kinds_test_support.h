#pragma once
// Test support: a file of a given size, what stands at a file's name that is no file (a socket),
// and a body run as a user without root's rights (whose file modes then hold).
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// `path` holds `head` and is `size` bytes long: line ends after `head`, or (`sparse`) a hole, so
// that a file of gigabytes is made at once. False when it could not be made.
inline bool write_file_of_size(const std::string& path, const std::string& head, off_t size, bool sparse)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << head;
        if (!sparse && size > off_t(head.size()))
            out << std::string(size_t(size) - head.size(), '\n');
        if (!out)
            return false;
    }
    return !sparse || ::truncate(path.c_str(), size) == 0;
}

// A socket bound at `path` (its name stays after the socket is closed); false when none could be made.
inline bool bind_socket(const std::string& path)
{
    sockaddr_un addr {};
    if (path.size() >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// in_child's code when the rights could not be dropped.
constexpr int CHILD_SKIPPED = 77;

// Runs `body` in a child process, as an unprivileged user (65534) when `unprivileged` and this
// process is root, and gives its exit code (-1 when it did not end by itself), what `body`
// returned in `report`; CHILD_SKIPPED when the rights could not be dropped.
inline int in_child(bool unprivileged, const std::function<std::string()>& body, std::string* report)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(CHILD_SKIPPED);
        const std::string text = body();
        const bool whole = ::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(whole ? 0 : 1);
    }
    ::close(fds[1]);
    char buf[4096];
    ssize_t n;
    while (pid > 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0)
        report->append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
