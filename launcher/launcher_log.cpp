#include "launcher/launcher_log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "launcher/launcher_flow.h"
#include "launcher/launcher_io.h"
#include "launcher/launcher_limits.h"
#include "platform/env.h"

std::string launcher_write_seam_line;

namespace {

constexpr const char* kFallbackLogLead = "korvantis-run-";
constexpr const char* kFallbackLogTail = ".log";


} // namespace

bool launcher_log_to(int fd)
{
    std::fflush(stderr);
    if (fd != STDERR_FILENO) {
        if (::dup2(fd, STDERR_FILENO) < 0) {
            const int reason = errno;
            ::close(fd);
            errno = reason;
            return false;
        }
        ::close(fd);
    } else {
        ::fcntl(STDERR_FILENO, F_SETFD, 0);
    }
    std::clearerr(stderr);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    std::fputs(launcher_write_seam_line.c_str(), stderr);
    return true;
}

std::string launcher_start_log(const std::string& data_folder)
{
    const std::string log = launcher_path_join(data_folder, "run.log");
    if (::rename(log.c_str(), launcher_path_join(data_folder, "run.prev.log").c_str()) == 0) {
        int dir = ::open(data_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    } else if (errno != ENOENT) {
        // What stays at the name is left as it is: through a link the log would overwrite a file
        // outside the folder, a FIFO would take the runner's lines with no one to read them.
        const int moved = errno;
        struct stat st {};
        if (::lstat(log.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                return std::strerror(EISDIR);
            if (moved == EROFS || moved == EACCES || moved == EPERM)
                return std::strerror(moved);
            return std::string("the old run.log cannot be moved to run.prev.log: ") + std::strerror(moved);
        }
    }
    // A new file only (O_EXCL): nothing that stands at the name is opened. Read and write: the
    // box reads the runner's lines back through this descriptor, whatever becomes of the path.
    const int fd = ::open(log.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 || !launcher_log_to(fd))
        return std::strerror(errno != 0 ? errno : EIO);
    return {};
}

void launcher_prune_fallback_logs(const std::string& folder)
{
    struct Found {
        std::string path;
        struct timespec modified;
    };
    std::vector<Found> logs;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kFallbackLogLead) || !name.ends_with(kFallbackLogTail))
            continue;
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            continue;
        logs.push_back({entry.path().string(), st.st_mtim});
    }
    if (logs.size() <= kLauncherFallbackLogsKept)
        return;
    std::sort(logs.begin(), logs.end(), [](const Found& a, const Found& b) {
        return a.modified.tv_sec != b.modified.tv_sec ? a.modified.tv_sec > b.modified.tv_sec
                                                      : a.modified.tv_nsec > b.modified.tv_nsec;
    });
    for (size_t i = kLauncherFallbackLogsKept; i < logs.size(); ++i) {
        const int fd = ::open(logs[i].path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(logs[i].path.c_str());
        ::close(fd);
    }
}

std::string launcher_start_fallback_log(const std::string& data_folder, const std::string& why)
{
    std::vector<std::string> folders;
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        auto v = platform_getenv(name);
        if (v && launcher_path_is_absolute(*v) && v->size() <= kLauncherPathMax)
            folders.push_back(*v);
    }
    folders.emplace_back("/tmp");
    for (const std::string& folder : folders) {
        std::string path = launcher_path_join(folder, (std::string(kFallbackLogLead) + "XXXXXX" + kFallbackLogTail).c_str());
        // A new file under a name no other process has: nothing there is followed or overwritten.
        const int fd = ::mkostemps(path.data(), static_cast<int>(std::strlen(kFallbackLogTail)), O_CLOEXEC);
        if (fd < 0)
            continue;
        // Held while this run writes it (no other process has it yet, so it is taken at once).
        ::flock(fd, LOCK_EX | LOCK_NB);
        const std::string line =
            "[launcher] run.log cannot be made in " + data_folder + " (" + why + "): this run's log is " + path + "\n";
        if (fd != STDERR_FILENO) // standard error was open: what it goes to learns where the log is
            std::fputs(line.c_str(), stderr);
        if (!launcher_log_to(fd)) {
            ::unlink(path.c_str());
            continue;
        }
        std::fputs(line.c_str(), stderr);
        launcher_prune_fallback_logs(folder);
        return path;
    }
    return {};
}

std::string launcher_start_run_log(const std::string& data_folder)
{
    const std::string why = launcher_start_log(data_folder);
    if (why.empty())
        return launcher_path_join(data_folder, "run.log");
    return launcher_start_fallback_log(data_folder, why);
}
