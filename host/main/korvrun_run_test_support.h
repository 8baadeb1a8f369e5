#pragma once
// End-to-end test support: runs the Korvrun binary headless (SDL's dummy drivers, the
// interpreter-driven mode unless the caller says otherwise) with extra environment variables,
// and captures its exit code, standard output and standard error.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/process.h"

// How long a FIFO handed to a whole Korvrun run may stay unopened before its guard counts the run
// as waiting on it: a start takes seconds on a loaded machine, a run blocked on the FIFO never ends.
constexpr std::chrono::seconds FIFO_PATIENCE{60};

// Stops the process with SIGSTOP and waits (up to 10 s) until every thread of it has stopped: kill
// returns before a thread busy in a write has taken the stop. False when it could not be stopped.
inline bool stop_process(pid_t pid)
{
    // No pid is no process: kill(0, ...) would stop the test's whole group.
    if (pid <= 0 || ::kill(pid, SIGSTOP) != 0)
        return false;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (int waited = 0; waited < 1000; ++waited) {
        bool all = true;
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
            std::ifstream in(task.path() / "stat");
            const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const size_t close = stat.rfind(')');
            const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
            all = all && (state == 'T' || state == 't');
        }
        if (all && !ec)
            return true;
        ::usleep(10000);
    }
    return false;
}

struct KorvrunRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

inline std::string read_whole_file(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A run started by korvrun_start and not yet waited for.
struct KorvrunStarted {
    pid_t pid = -1; // -1: it could not be started
    std::filesystem::path out, err;
};

// A value of `env` that leaves the variable out of the run's environment (SDL_VIDEODRIVER unset,
// as a player starts the game).
constexpr const char* KORVRUN_UNSET = "\x01unset";

// Starts the run and returns at once, the environment as it was. `env` overrides the defaults;
// the captured output goes through files in `capture_dir`.
inline KorvrunStarted korvrun_start(const std::string& binary, std::vector<std::string> args,
                                    const std::map<std::string, std::string>& env,
                                    const std::filesystem::path& capture_dir)
{
    std::map<std::string, std::string> all = {{"SDL_VIDEODRIVER", "dummy"},
                                              {"SDL_AUDIODRIVER", "dummy"},
                                              {"SDL_RENDER_DRIVER", "software"},
                                              {"GENESIS_FORCE_INTERP", "1"}};
    for (const auto& [k, v] : env)
        all[k] = v;
    std::vector<std::pair<std::string, std::string>> saved;
    std::vector<std::string> unset_after;
    for (const auto& [k, v] : all) {
        if (const char* old = std::getenv(k.c_str()))
            saved.emplace_back(k, old);
        else
            unset_after.push_back(k);
        if (v == KORVRUN_UNSET)
            unsetenv(k.c_str());
        else
            setenv(k.c_str(), v.c_str(), 1);
    }
    KorvrunStarted s;
    s.out = capture_dir / "stdout.txt";
    s.err = capture_dir / "stderr.txt";
    // Close-on-exec: the run gets them as its standard streams only, not under these numbers too.
    const int out_fd = open(s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err_fd = open(s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    args.insert(args.begin(), binary);
    pid_t pid = 0;
    if (out_fd >= 0 && err_fd >= 0 && platform_spawn(args, {{out_fd, 1}, {err_fd, 2}}, &pid) == 0)
        s.pid = pid;
    if (out_fd >= 0)
        close(out_fd);
    if (err_fd >= 0)
        close(err_fd);
    for (const auto& [k, v] : saved)
        setenv(k.c_str(), v.c_str(), 1);
    for (const std::string& k : unset_after)
        unsetenv(k.c_str());
    return s;
}

// Waits for a started run to end and takes what it wrote.
inline KorvrunRun korvrun_finish(const KorvrunStarted& s)
{
    KorvrunRun r;
    if (s.pid > 0)
        r.exit_code = platform_wait_exit(s.pid);
    r.out = read_whole_file(s.out);
    r.err = read_whole_file(s.err);
    return r;
}

// `env` overrides the defaults; the captured output goes through files in `capture_dir`.
inline KorvrunRun run_korvrun(const std::string& binary, std::vector<std::string> args,
                              const std::map<std::string, std::string>& env,
                              const std::filesystem::path& capture_dir)
{
    return korvrun_finish(korvrun_start(binary, std::move(args), env, capture_dir));
}

// The id of a process that has ended and been reaped, so that it names nobody (-1 when none could
// be started): the owner of what a killed run left behind.
inline pid_t ended_process_id()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    return pid;
}

// A process that runs until its guard goes (pid -1 when it could not be started): the owner of
// what a run still at work has in the folder.
struct RunningProcess {
    pid_t pid = ::fork();
    RunningProcess()
    {
        if (pid == 0)
            for (;;)
                ::pause();
    }
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;
    ~RunningProcess()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// The temporary name that attempt `attempt` of a replacement of `name` by process `pid` uses.
inline std::string temporary_of(const std::string& name, pid_t pid, unsigned attempt)
{
    return name + ".tmp-" + std::to_string(pid) + "-0x7ffd1234-" + std::to_string(attempt);
}

// The live members of a process group (an encoder and what it started), as they are now.
inline std::vector<pid_t> process_group_members(pid_t group)
{
    std::vector<pid_t> members;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = read_whole_file(entry.path() / "stat");
        const size_t name_end = stat.rfind(')');
        if (name_end == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(name_end + 1));
        std::string state;
        long parent = 0, pgrp = 0;
        if (fields >> state >> parent >> pgrp && pgrp == group && state != "Z" && state != "X")
            members.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return members;
}

// The members a group had left, each then killed so that none outlives the test (none for no group).
inline std::vector<pid_t> process_group_left(pid_t group)
{
    const std::vector<pid_t> left = group > 0 ? process_group_members(group) : std::vector<pid_t>{};
    for (const pid_t member : left)
        ::kill(member, SIGKILL);
    return left;
}
