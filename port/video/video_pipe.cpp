#include "port/video/video_pipe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sstream>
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

int video_pipe_close(VideoPipe& pipe)
{
    if (pipe.fd >= 0)
        ::close(pipe.fd);
    pipe.fd = -1;
    int status = pipe.pid > 0 ? platform_wait_exit(pipe.pid) : -1;
    pipe.pid = -1;
    return status;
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
