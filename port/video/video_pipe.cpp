#include "port/video/video_pipe.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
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
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    pid_t pid = -1;
    int rc = platform_spawn(argv, {{fds[0], 0}}, &pid);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        return rc;
    }
    pipe->pid = pid;
    pipe->fd = fds[1];
    return 0;
}

bool video_pipe_write(VideoPipe& pipe, const void* data, size_t size)
{
    if (pipe.fd < 0)
        return false;
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(pipe.fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

namespace {

int64_t now_ms()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The processor time the process used so far (clock ticks, all its threads); -1 when unknown.
long long cpu_ticks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return -1;
    const size_t name_end = line.rfind(')');
    if (name_end == std::string::npos)
        return -1;
    // After the name: state (field 3) ... utime (14), stime (15).
    std::istringstream fields(line.substr(name_end + 1));
    std::string field;
    long long user = -1, system = -1;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14)
            user = std::atoll(field.c_str());
        if (n == 15)
            system = std::atoll(field.c_str());
    }
    return user < 0 || system < 0 ? -1 : user + system;
}

enum class Reaped { yes, no, lost };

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

// Until the child ends (within `ms`): whether it did, or cannot be waited for.
Reaped reap_within(pid_t pid, int ms, int* status)
{
    const int64_t until = now_ms() + (ms < 0 ? 0 : ms);
    const timespec step{0, 10 * 1000 * 1000};
    for (;;) {
        const Reaped r = reap_now(pid, status);
        if (r != Reaped::no || now_ms() >= until)
            return r;
        ::nanosleep(&step, nullptr);
    }
}

int exit_status(Reaped reaped, int status)
{
    return reaped == Reaped::yes && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// SIGTERM (ffmpeg then closes its file), SIGKILL when that does not end it.
int end_child(pid_t pid, int grace_ms)
{
    int status = 0;
    ::kill(pid, SIGTERM);
    Reaped reaped = reap_within(pid, grace_ms, &status);
    if (reaped == Reaped::no) {
        ::kill(pid, SIGKILL);
        reaped = reap_within(pid, grace_ms, &status);
    }
    return exit_status(reaped, status);
}

} // namespace

int video_pipe_close(VideoPipe& pipe, const VideoPipeWait& wait, bool* cut)
{
    if (cut)
        *cut = false;
    if (pipe.fd >= 0)
        ::close(pipe.fd);
    pipe.fd = -1;
    const pid_t pid = pipe.pid;
    pipe.pid = -1;
    if (pid <= 0)
        return -1;
    const int64_t start = now_ms();
    int64_t worked_at = start;
    long long used = cpu_ticks(pid);
    const timespec step{0, 10 * 1000 * 1000};
    for (;;) {
        int status = 0;
        const Reaped reaped = reap_now(pid, &status);
        if (reaped != Reaped::no)
            return exit_status(reaped, status);
        const int64_t now = now_ms();
        if (const long long ticks = cpu_ticks(pid); ticks != used) {
            used = ticks;
            worked_at = now;
        }
        if (now - worked_at >= wait.idle_ms || (wait.total_ms >= 0 && now - start >= wait.total_ms))
            break;
        ::nanosleep(&step, nullptr);
    }
    if (cut)
        *cut = true;
    return end_child(pid, wait.grace_ms);
}

int video_pipe_end_encoder(VideoPipe& pipe, int grace_ms)
{
    const pid_t pid = pipe.pid;
    pipe.pid = -1;
    return pid > 0 ? end_child(pid, grace_ms) : -1;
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
