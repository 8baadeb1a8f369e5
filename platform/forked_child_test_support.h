#pragma once
// How a test's forked child ended, and how long it took.
#include <chrono>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>

// A child (or a run) that a test ends by a fault or SIGQUIT leaves no core dump behind.
inline void no_core_dumps()
{
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

// Waits for the child: its exit code, or -signal when a signal ended it (1000 when it could not
// be waited for); `took_ms` from `from` to its end.
inline int forked_child_end(pid_t pid, std::chrono::steady_clock::time_point from, int* took_ms)
{
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return 1000;
    *took_ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count());
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : 1000;
}
