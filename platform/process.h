#pragma once
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

// In the child, `from` (a descriptor of this process) becomes descriptor `to`.
struct SpawnRedirect {
    int from;
    int to;
};

// Starts the program at the absolute path argv[0] with exactly these arguments (no shell, no PATH
// search), this process's environment and current folder, SIGPIPE at its default (this process
// may ignore it) and the end signals unblocked where this process blocks them for their watch
// (platform/end_signals.h); with `own_group`, in a process group of its own whose id is the child's. Returns
// 0 and the child's id, or the errno value of the failure.
int platform_spawn(const std::vector<std::string>& argv, const std::vector<SpawnRedirect>& redirects,
                   pid_t* pid, bool own_group = false);

// Waits for the child to end. Its exit status, or -1 when it was ended by a signal (its number
// in `signal` when given, else 0 there) or cannot be waited for.
int platform_wait_exit(pid_t pid, int* signal = nullptr);

// Absolute path of an executable named `name` in the folders of PATH; "" when there is none.
std::string platform_find_program(const std::string& name);

// Runs the program (as platform_spawn) with its standard output read into `out`; true when it
// started and was waited for, with its exit status in `exit_code`. Output beyond `out_limit` bytes
// is read and dropped, and `truncated` is set.
bool platform_run_capture(const std::vector<std::string>& argv, size_t out_limit, std::string* out,
                          bool* truncated, int* exit_code);
// While platform_run_capture waits on its child, that child's id (an end of the process at once
// takes it along); else 0.
pid_t platform_capture_child();
// Sends `sig` to that child, if any; a child being started is waited for and then sent it.
void platform_capture_child_kill(int sig);
