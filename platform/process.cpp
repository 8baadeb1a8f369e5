/*
 * Starts programs with posix_spawn, reaps them, looks them up in PATH and captures the output of
 * one. platform_run_capture ties the parts together: it spawns and stores the child's id under
 * capture_lock, reads the pipe to its end, waits for the child without reaping it, clears the id
 * and only then reaps. platform_capture_child_kill takes the same lock, so the id cannot be
 * cleared and reused between its check and its signal.
 */
#include "platform/process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/end_signals.h"

extern char** environ;

namespace {
// Held from the capture's spawn until its child's id is stored, and again while it is cleared: an
// end of the process at once never misses a child being started.
pthread_mutex_t capture_lock = PTHREAD_MUTEX_INITIALIZER;
// Written under capture_lock, but atomic because platform_capture_child reads it without the lock.
std::atomic<pid_t> capture_child{0};
} // namespace

pid_t platform_capture_child() { return capture_child; }

void platform_capture_child_kill(int sig)
{
    ::pthread_mutex_lock(&capture_lock);
    // The test for a positive id matters: kill with 0 would signal this process's whole group.
    if (const pid_t child = capture_child; child > 0)
        ::kill(child, sig);
    ::pthread_mutex_unlock(&capture_lock);
}

int platform_spawn(const std::vector<std::string>& argv, const std::vector<SpawnRedirect>& redirects,
                   pid_t* pid, bool own_group)
{
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/')
        return EINVAL;
    // Borrows the strings of argv, which stay alive through the spawn; the null pointer ends the
    // list.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0)
        return rc;
    // The child applies these in order. A descriptor made by dup2 is not close-on-exec, so it
    // survives into the program even when `from` does not.
    for (const SpawnRedirect& r : redirects) {
        rc = posix_spawn_file_actions_adddup2(&actions, r.from, r.to);
        if (rc != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return rc;
        }
    }
    posix_spawnattr_t attr;
    rc = posix_spawnattr_init(&attr);
    if (rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return rc;
    }
    // An ignored signal stays ignored across exec, so SIGPIPE has to be reset explicitly.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    rc = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (rc == 0 && own_group)
        rc = posix_spawnattr_setpgroup(&attr, 0);
    // The end signals this process blocks for its watch are the child's as a terminal gives them.
    sigset_t mask;
    const bool set_mask = end_signals_child_mask(&mask);
    if (rc == 0 && set_mask)
        rc = posix_spawnattr_setsigmask(&attr, &mask);
    // Each attribute set above takes effect only when its flag is given here.
    if (rc == 0)
        rc = posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF |
                                                               (own_group ? POSIX_SPAWN_SETPGROUP : 0) |
                                                               (set_mask ? POSIX_SPAWN_SETSIGMASK : 0)));
    pid_t child = -1;
    if (rc == 0)
        rc = posix_spawn(&child, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // On failure the caller's `pid` is left untouched.
    if (rc == 0 && pid)
        *pid = child;
    return rc;
}

int platform_wait_exit(pid_t pid, int* signal)
{
    if (signal)
        *signal = 0;
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid)
            break;
        if (r < 0 && errno == EINTR)
            continue;
        return -1;
    }
    if (signal && WIFSIGNALED(status))
        *signal = WTERMSIG(status);
    // A child that calls exit 42 gives 42; one killed by signal 9 gives -1, with 9 in `signal`.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string platform_find_program(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    const char* path = std::getenv("PATH");
    if (!path)
        return {};
    std::string list(path);
    size_t start = 0;
    // `<=` lets a trailing colon yield one last empty entry, after which start passes the size and
    // the loop ends.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string dir = list.substr(start, end - start);
        // Empty and relative entries would depend on the current folder, so they are skipped.
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = dir + (dir.back() == '/' ? "" : "/") + name;
            struct stat st {};
            // The regular-file test is needed because a folder can pass X_OK as well.
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

bool platform_run_capture(const std::vector<std::string>& argv, size_t out_limit, std::string* out,
                          bool* truncated, int* exit_code)
{
    out->clear();
    *truncated = false;
    int fds[2];
    // Close-on-exec keeps both original pipe ends out of the started program, which gets only the
    // copy on its standard output.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    pid_t pid = -1;
    ::pthread_mutex_lock(&capture_lock);
    int rc = platform_spawn(argv, {{fds[1], STDOUT_FILENO}}, &pid);
    if (rc == 0)
        capture_child = pid;
    ::pthread_mutex_unlock(&capture_lock);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return false;
    }
    char buf[4096];
    for (;;) {
        // End of file comes once every copy of the write end is closed, which is why this process
        // closes its own before reading.
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size_t take = static_cast<size_t>(n);
        // With a limit of 4, a first read of 10 bytes keeps 4 and later reads keep 0. Reading goes
        // on so that the child does not block on a full pipe.
        if (out->size() + take > out_limit) {
            take = out_limit - out->size();
            *truncated = true;
        }
        out->append(buf, take);
    }
    ::close(fds[0]);
    // Ended but not reaped, its id is nobody else's until the end signal can no longer take it.
    siginfo_t info{};
    while (::waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    ::pthread_mutex_lock(&capture_lock);
    capture_child = 0;
    ::pthread_mutex_unlock(&capture_lock);
    *exit_code = platform_wait_exit(pid);
    // True says only that the program ran; a non-zero exit or a death by signal shows in
    // `exit_code`.
    return true;
}
