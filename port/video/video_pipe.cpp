#include "port/video/video_pipe.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sstream>
#include <time.h>
#include <unistd.h>

#include "platform/env.h"
#include "platform/held_folder.h"
#include "platform/process.h"

std::vector<std::string> video_ffmpeg_argv(const std::string& ffmpeg, unsigned width, const char* codec,
                                           const std::string& output)
{
    std::vector<std::string> argv = {ffmpeg,  "-loglevel", "error", "-y",      "-f",
                                     "rawvideo", "-pix_fmt", "bgra",  "-s",      std::to_string(width) + "x" +
                                                                                       std::to_string(VIDEO_REC_ROWS),
                                     "-r",      "59.922743", "-i",    "-",       "-c:v"};
    std::istringstream words(codec && *codec ? codec : VIDEO_REC_DEFAULT_CODEC);
    for (std::string word; words >> word;)
        argv.push_back(word);
    for (const char* tail : {"-b:v", "30M", "-pix_fmt", "yuv420p"})
        argv.emplace_back(tail);
    argv.push_back(output);
    return argv;
}

int video_pipe_open(const std::vector<std::string>& argv, VideoPipe* pipe)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    pid_t pid = -1;
    int rc = platform_spawn(argv, {{fds[0], 0}}, &pid, true);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        return rc;
    }
    // Written without blocking: a write waits in poll, where its limit counts.
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    pipe->ended_elsewhere = false;
    pipe->group = pid;
    pipe->pid = pid;
    pipe->fd = fds[1];
    return 0;
}

namespace {

int64_t now_ms()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

bool video_pipe_write(VideoPipe& pipe, const void* data, size_t size, int stall_ms, bool* stalled)
{
    if (stalled)
        *stalled = false;
    if (pipe.fd < 0)
        return false;
    const char* at = static_cast<const char*>(data);
    int64_t took_some_at = now_ms();
    while (size > 0) {
        const ssize_t n = ::write(pipe.fd, at, size);
        if (n > 0) {
            at += n;
            size -= static_cast<size_t>(n);
            took_some_at = now_ms();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        // The pipe is full: wait until the encoder reads, within the limit.
        int wait_ms = -1;
        if (stall_ms >= 0) {
            const int64_t left = took_some_at + stall_ms - now_ms();
            if (left <= 0) {
                if (stalled)
                    *stalled = true;
                return false;
            }
            wait_ms = static_cast<int>(left);
        }
        pollfd p{pipe.fd, POLLOUT, 0};
        if (::poll(&p, 1, wait_ms) < 0 && errno != EINTR)
            return false;
    }
    return true;
}

namespace {

// The live processes of a process group (an ended one not yet reaped does no work and is not
// counted) and the processor time they used so far (clock ticks, all their threads).
struct GroupUse {
    int members = 0;
    long long ticks = 0;
};

GroupUse group_use(pid_t group)
{
    GroupUse use;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return use;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const std::string path = std::string("/proc/") + entry->d_name + "/stat";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue; // ended meanwhile
        char buf[1024];
        const ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        buf[n] = '\0';
        // After the name, which may hold blanks and parentheses: state (field 3), ppid, pgrp (5),
        // ... utime (14), stime (15).
        const char* at = std::strrchr(buf, ')');
        if (!at)
            continue;
        std::istringstream fields(at + 1);
        std::string state;
        long long field = 0, pgrp = -1, user = -1, system = -1;
        fields >> state;
        for (int k = 4; k <= 15 && fields >> field; ++k) {
            if (k == 5)
                pgrp = field;
            if (k == 14)
                user = field;
            if (k == 15)
                system = field;
        }
        if (pgrp != group || system < 0 || state == "Z" || state == "X")
            continue;
        use.members += 1;
        use.ticks += user + system;
    }
    ::closedir(proc);
    return use;
}

enum class Reaped { yes, no, lost };

enum class Leader { running, ended, lost };

// Whether the group's leader ended; an ended one is left unreaped, so its id stays the group's.
Leader leader_now(pid_t pid)
{
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == pid ? Leader::ended : Leader::running;
        if (errno != EINTR)
            return Leader::lost;
    }
}

Reaped reap_now(pid_t pid, int* status)
{
    for (;;) {
        const pid_t r = ::waitpid(pid, status, WNOHANG);
        if (r == pid)
            return Reaped::yes;
        if (r == 0)
            return Reaped::no;
        if (errno != EINTR)
            return Reaped::lost;
    }
}

int exit_status(Reaped reaped, int status, int* signal)
{
    if (signal)
        *signal = reaped == Reaped::yes && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return reaped == Reaped::yes && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reaps the ended leader `pid` once no thread ends its group any more: from then on its id may
// be used again, so no signal goes to it after.
Reaped reap_leader(VideoPipe& pipe, pid_t pid, int* status)
{
    pipe.group = -1;
    const timespec step{0, 1000 * 1000};
    while (pipe.enders > 0)
        ::nanosleep(&step, nullptr);
    return reap_now(pid, status);
}

// Until none of the group is left (`leader` too: ended, or not ours to wait for), within `ms`:
// whether that came.
bool group_ended_within(pid_t group, pid_t leader, int ms)
{
    const int64_t until = now_ms() + (ms < 0 ? 0 : ms);
    const timespec step{0, 10 * 1000 * 1000};
    for (;;) {
        if ((leader <= 0 || leader_now(leader) != Leader::running) && group_use(group).members == 0)
            return true;
        if (now_ms() >= until)
            return false;
        ::nanosleep(&step, nullptr);
    }
}

// SIGTERM to the whole group (ffmpeg then closes its file), SIGKILL when that does not end it. The
// leader is reaped once none of its group is left, so that its id names the group till then.
int end_group(VideoPipe& pipe, pid_t pid, int grace_ms, int* signal)
{
    ::kill(-pid, SIGTERM);
    if (!group_ended_within(pid, pid, grace_ms)) {
        ::kill(-pid, SIGKILL);
        group_ended_within(pid, pid, grace_ms);
    }
    int status = 0;
    const Reaped reaped = leader_now(pid) == Leader::running ? Reaped::no : reap_leader(pipe, pid, &status);
    return exit_status(reaped, status, signal);
}

// The group ended by a thread that does not wait for its leader: the leader is not reaped
// meanwhile (`enders`), so the id the signals go to is still the group's.
void end_group_elsewhere(VideoPipe& pipe, int grace_ms)
{
    pipe.enders += 1;
    if (const pid_t group = pipe.group; group > 0 && group_use(group).members > 0) {
        pipe.ended_elsewhere = true;
        ::kill(-group, SIGTERM);
        if (!group_ended_within(group, -1, grace_ms)) {
            ::kill(-group, SIGKILL);
            group_ended_within(group, -1, grace_ms);
        }
    }
    pipe.enders -= 1;
}

// How often the close looks at the group's processor time: a look reads every process's stat.
constexpr int GROUP_LOOK_MS = 100;

} // namespace

int video_pipe_close(VideoPipe& pipe, const VideoPipeWait& wait, bool* cut, int* signal)
{
    if (cut)
        *cut = false;
    if (signal)
        *signal = 0;
    if (pipe.fd >= 0)
        ::close(pipe.fd);
    pipe.fd = -1;
    const pid_t pid = pipe.pid.exchange(-1);
    if (pid <= 0)
        return -1;
    const int64_t start = now_ms();
    int64_t worked_at = start, looked_at = start;
    int64_t ending_since = -1; // when the end was first seen
    long long used = group_use(pid).ticks;
    const timespec step{0, 10 * 1000 * 1000};
    for (;;) {
        if (leader_now(pid) != Leader::running) {
            int status = 0;
            const Reaped reaped = reap_leader(pipe, pid, &status);
            if (cut)
                *cut = pipe.ended_elsewhere;
            return exit_status(reaped, status, signal);
        }
        const int64_t now = now_ms();
        if (ending_since < 0 && wait.ending && wait.ending())
            ending_since = now;
        if (ending_since >= 0 && wait.ending_ms >= 0 && now - ending_since >= wait.ending_ms)
            break;
        if (now - looked_at >= GROUP_LOOK_MS) {
            looked_at = now;
            // A wrapper that waits while the encoder it started works is the group's work too.
            if (const long long ticks = group_use(pid).ticks; ticks != used) {
                used = ticks;
                worked_at = now;
            }
        }
        if (now - worked_at >= wait.idle_ms || (wait.total_ms >= 0 && now - start >= wait.total_ms))
            break;
        ::nanosleep(&step, nullptr);
    }
    if (cut)
        *cut = true;
    return end_group(pipe, pid, wait.grace_ms, signal);
}

int video_pipe_end_encoder(VideoPipe& pipe, int grace_ms)
{
    if (const pid_t pid = pipe.pid.exchange(-1); pid > 0)
        return end_group(pipe, pid, grace_ms, nullptr);
    end_group_elsewhere(pipe, grace_ms);
    return -1;
}

std::string video_rec_folder()
{
    std::optional<std::string> user = platform_getenv("GENESIS_USER_DIR");
    return user && !user->empty() ? *user + "/video" : std::string("../video");
}

std::string video_rec_base_name(const std::string& folder, const std::string& stamp)
{
    std::string base = folder + "/rec-" + stamp;
    std::string name = base;
    // Looked for where the files go: the held user folder, wherever it is now.
    struct stat st {};
    for (int suffix = 2; held_stat(name + ".mp4", &st) == 0 || held_stat(name + ".csv", &st) == 0; ++suffix)
        name = base + "-" + std::to_string(suffix);
    return name;
}
