#include "platform/display_loss.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <pthread.h>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "host/main/x_test_support.h"

namespace {

// The child's exit codes: the end ran on the watcher's thread or on the thread that met the loss;
// the program went back into Xlib and on; it waited; the name was wrong.
constexpr int ENDED_HERE = 40, ENDED_ELSEWHERE = 50, WENT_ON = 10, WRONG_NAME = 99;

enum class Where {
    watched,            // the watcher's thread meets it
    other_connection,   // on a second connection of the process
    other_thread_xlib,  // another thread first; the watcher's thread then calls Xlib (its lock is held)
    other_thread_check, // another thread first; the watcher's thread then checks between its calls
};

struct Case {
    const char* name;
    Where where;
    int expected;
    int most_ms; // from the server's end to the child's
};

pthread_t main_thread;

// In a child: connects to `server` twice, watches, ends the server and meets the lost connection
// where the case says. The child's exit code says what became of it (1: Xlib's own exit; -14:
// stuck for 30 s).
int lose_display_in_child(const XvfbServer& server, const Case& c, int* took_ms)
{
    const auto from = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        Display* watched = XOpenDisplay(server.name.c_str());
        Display* other = XOpenDisplay(server.name.c_str());
        if (!watched || !other)
            ::_exit(100);
        main_thread = pthread_self();
        if (!display_loss_watch([] {
                if (display_loss_name().empty() || !display_loss_happened())
                    ::_exit(WRONG_NAME);
                ::_exit(pthread_equal(pthread_self(), main_thread) ? ENDED_HERE : ENDED_ELSEWHERE);
            }))
            ::_exit(101);
        if (!display_loss_name().empty())
            ::_exit(WRONG_NAME); // named only once lost
        ::kill(server.pid, SIGTERM);
        if (c.where == Where::other_thread_xlib || c.where == Where::other_thread_check) {
            std::thread([&] { XSync(watched, False); }).detach();
            while (!display_loss_happened())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (c.where == Where::other_thread_check)
                display_loss_end_if_lost();
        }
        XSync(c.where == Where::other_connection ? other : watched, False);
        XNoOp(watched);
        XFlush(watched);
        ::_exit(WENT_ON);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return 1000;
    *took_ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count());
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : 1000;
}

} // namespace

// The X server of a connection ends. The run's end runs once, never back in Xlib (which would
// exit with 1 or go on with the dead connection): at once on the watcher's thread, on any of the
// process's connections; met first on another thread (which keeps the display's lock), at the
// watcher's thread's next check, or, where that thread waits on the lock inside Xlib, on the
// thread that met it once its patience is over.
TEST(DisplayLoss, ALostDisplayEndsTheRunOnceNeverBackInXlib)
{
    constexpr int SLACK_MS = 1500; // the server's own end and a loaded machine
    const Case cases[] = {
        {"met on the watcher's thread", Where::watched, ENDED_HERE, SLACK_MS},
        {"met on a second connection", Where::other_connection, ENDED_HERE, SLACK_MS},
        {"met on another thread, then a check", Where::other_thread_check, ENDED_HERE, SLACK_MS},
        {"met on another thread, then a call into Xlib", Where::other_thread_xlib, ENDED_ELSEWHERE,
         DISPLAY_LOSS_PATIENCE_MS + SLACK_MS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XvfbServer server;
        if (!server.start())
            GTEST_SKIP() << server.why;
        int took_ms = 0;
        EXPECT_EQ(lose_display_in_child(server, c, &took_ms), c.expected);
        EXPECT_LE(took_ms, c.most_ms);
    }
}
