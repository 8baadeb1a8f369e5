// Test tool preloaded into Korvrun (LD_PRELOAD): what the run does to its folders, in order. Each
// listing of a folder (opendir, fdopendir) and each name given to a file (rename, renameat,
// renameat2, link, linkat) that succeeds goes to the file KORV_TEST_FOLDER_LOG names as one line:
// "<monotonic ms> list <folder>" or "<monotonic ms> name <path>", paths as /proc/self/fd shows
// them.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

template <typename Fn> Fn real(const char* name) { return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name)); }

std::string fd_path(int fd)
{
    char buf[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "?";
}

// `name` as reached from `dir` (AT_FDCWD or a folder's descriptor).
std::string path_at(int dir, const char* name)
{
    if (!name)
        return "?";
    if (name[0] == '/')
        return name;
    if (dir == AT_FDCWD) {
        char cwd[PATH_MAX];
        return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + name : name;
    }
    return fd_path(dir) + "/" + name;
}

void log_line(const char* what, const std::string& path)
{
    const char* log = std::getenv("KORV_TEST_FOLDER_LOG");
    if (!log || !*log)
        return;
    const int saved = errno;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::string line = std::to_string(static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000) + " " +
                             what + " " + path + "\n";
    const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (::write(fd, line.data(), line.size()) < 0) {
            // The log is only a test's record.
        }
        ::close(fd);
    }
    errno = saved;
}

} // namespace

extern "C" DIR* opendir(const char* name)
{
    static const auto next = real<DIR* (*)(const char*)>("opendir");
    DIR* d = next ? next(name) : nullptr;
    if (d)
        log_line("list", fd_path(::dirfd(d)));
    return d;
}

extern "C" DIR* fdopendir(int fd)
{
    static const auto next = real<DIR* (*)(int)>("fdopendir");
    DIR* d = next ? next(fd) : nullptr;
    if (d)
        log_line("list", fd_path(fd));
    return d;
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    const int rc = next ? next(from, to) : -1;
    if (rc == 0)
        log_line("name", path_at(AT_FDCWD, to));
    return rc;
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to)
{
    static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    const int rc = next ? next(from_dir, from, to_dir, to) : -1;
    if (rc == 0)
        log_line("name", path_at(to_dir, to));
    return rc;
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags)
{
    static const auto next = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    const int rc = next ? next(from_dir, from, to_dir, to, flags) : -1;
    if (rc == 0)
        log_line("name", path_at(to_dir, to));
    return rc;
}

extern "C" int link(const char* from, const char* to)
{
    static const auto next = real<int (*)(const char*, const char*)>("link");
    const int rc = next ? next(from, to) : -1;
    if (rc == 0)
        log_line("name", path_at(AT_FDCWD, to));
    return rc;
}

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags)
{
    static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    const int rc = next ? next(from_dir, from, to_dir, to, flags) : -1;
    if (rc == 0)
        log_line("name", path_at(to_dir, to));
    return rc;
}
