// Stands in for the runner in the launcher tests: records its arguments, the variables the
// launcher sets and its current folder into runner-record.txt there, writes one line to each
// output stream (then KORV_STAND_IN_STDERR as it is to standard error) and exits with the code in
// KORV_STAND_IN_EXIT ("signal": ended by SIGTERM, "signal:N": by signal N).
// The record also says whether the descriptor named by GENESIS_USER_DIR_LOCK_FD holds the lock of
// the folder ("lock=held"). With KORV_STAND_IN_WAIT_FOR=<path> it then writes "waiting", waits
// (up to 60 s) until that path exists and writes "done" before it exits. With
// KORV_STAND_IN_ON_SIGNAL=<code> an end signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT) ends that wait:
// the record then says "signal=N", standard error "stand-in runner: signal N", and it exits with
// <code>. With KORV_STAND_IN_AT_ONCE=1 instead an end signal ends it as the runner's start ends
// before its game: by SIGINT for SIGINT, by SIGTERM for the others.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

volatile sig_atomic_t end_signal = 0;

void on_end_signal(int sig)
{
    if (end_signal == 0)
        end_signal = sig;
}

void end_at_once(int sig)
{
    const int by = sig == SIGINT ? SIGINT : SIGTERM;
    std::signal(by, SIG_DFL);
    std::raise(by); // taken once this handler returns, where `by` is the signal it runs for
}

// "held" when the descriptor is a folder whose lock it holds (taking it again succeeds at once,
// while another open of the same folder is kept out).
const char* lock_state(const char* number)
{
    if (!number)
        return "(unset)";
    const int fd = std::atoi(number);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
        return "not a folder";
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return "not held";
    const int other = ::open(".", O_RDONLY | O_DIRECTORY);
    const bool kept_out = other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0;
    if (other >= 0)
        ::close(other);
    return kept_out ? "held" : "not held";
}

} // namespace

int main(int argc, char** argv)
{
    const char* on_signal = std::getenv("KORV_STAND_IN_ON_SIGNAL");
    const char* at_once = std::getenv("KORV_STAND_IN_AT_ONCE");
    if (on_signal || (at_once && std::strcmp(at_once, "1") == 0)) {
        struct sigaction action {};
        action.sa_handler = on_signal ? on_end_signal : end_at_once;
        sigemptyset(&action.sa_mask);
        for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
            ::sigaction(sig, &action, nullptr);
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return 90;
    FILE* f = std::fopen("runner-record.txt", "w");
    if (!f)
        return 91;
    std::fprintf(f, "cwd=%s\n", cwd);
    for (int i = 0; i < argc; ++i)
        std::fprintf(f, "arg=%s\n", argv[i]);
    for (const char* name : {"GENESIS_USER_DIR", "GENESIS_NO_LAUNCHER", "GENESIS_HD_PACK", "GENESIS_HD_MARGIN"}) {
        const char* v = std::getenv(name);
        std::fprintf(f, "env %s=%s\n", name, v ? v : "(unset)");
    }
    std::fprintf(f, "lock=%s\n", lock_state(std::getenv("GENESIS_USER_DIR_LOCK_FD")));
    std::fclose(f);
    std::printf("stand-in runner: standard output\n");
    std::fprintf(stderr, "stand-in runner: standard error\n");
    if (const char* more = std::getenv("KORV_STAND_IN_STDERR"))
        std::fputs(more, stderr);
    if (const char* wait_for = std::getenv("KORV_STAND_IN_WAIT_FOR")) {
        std::fprintf(stderr, "stand-in runner: waiting\n");
        struct stat st {};
        for (int i = 0; i < 6000 && end_signal == 0 && ::stat(wait_for, &st) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (on_signal && end_signal != 0) {
            if (FILE* more = std::fopen("runner-record.txt", "a")) {
                std::fprintf(more, "signal=%d\n", static_cast<int>(end_signal));
                std::fclose(more);
            }
            std::fprintf(stderr, "stand-in runner: signal %d\n", static_cast<int>(end_signal));
            return std::atoi(on_signal);
        }
        std::fprintf(stderr, "stand-in runner: done\n");
    }
    const char* code = std::getenv("KORV_STAND_IN_EXIT");
    if (code && std::strncmp(code, "signal", 6) == 0) {
        std::fflush(stdout);
        std::raise(code[6] == ':' ? std::atoi(code + 7) : SIGTERM);
    }
    return code ? std::atoi(code) : 0;
}
