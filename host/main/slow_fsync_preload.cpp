// Test tool preloaded into Korvrun (LD_PRELOAD): a slow disk. Each fsync or fdatasync of a file
// whose path contains KORV_TEST_SLOW_FSYNC_MATCH takes KORV_TEST_SLOW_FSYNC_MS milliseconds
// longer; "[slow-fsync] <path>" goes to standard error as each begins, so a test can act while it
// lasts. With KORV_TEST_SLOW_FSYNC_IN_KERNEL=1 the thread waits where no signal wakes it, as on a
// disk that does not answer (the wait for a vfork child that sleeps that long).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

using SyncFn = int (*)(int);

void slow_down(int fd)
{
    const char* match = std::getenv("KORV_TEST_SLOW_FSYNC_MATCH");
    const char* ms = std::getenv("KORV_TEST_SLOW_FSYNC_MS");
    if (!match || !*match || !ms)
        return;
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    if (n <= 0)
        return;
    path[n] = '\0';
    if (!std::strstr(path, match))
        return;
    const std::string line = "[slow-fsync] " + std::string(path) + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // The line is only a test's cue.
    }
    const long wait = std::strtol(ms, nullptr, 10);
    timespec left{wait / 1000, (wait % 1000) * 1000000L};
    const char* in_kernel = std::getenv("KORV_TEST_SLOW_FSYNC_IN_KERNEL");
    if (in_kernel && std::strcmp(in_kernel, "1") == 0) {
        const pid_t child = ::vfork();
        if (child == 0) {
            ::nanosleep(&left, nullptr);
            ::_exit(0);
        }
        if (child > 0) {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return;
        }
    }
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace

extern "C" int fsync(int fd)
{
    static const auto real = reinterpret_cast<SyncFn>(::dlsym(RTLD_NEXT, "fsync"));
    const int saved = errno;
    slow_down(fd);
    errno = saved;
    return real ? real(fd) : 0;
}

extern "C" int fdatasync(int fd)
{
    static const auto real = reinterpret_cast<SyncFn>(::dlsym(RTLD_NEXT, "fdatasync"));
    const int saved = errno;
    slow_down(fd);
    errno = saved;
    return real ? real(fd) : 0;
}
