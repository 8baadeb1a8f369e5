#include "platform/display_loss.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "host/main/x_test_support.h"

namespace {

volatile sig_atomic_t sigterm_seen = 0;

void count_sigterm(int) { sigterm_seen = sigterm_seen + 1; }

// The child's exit codes: the program went on after the loss (plus the SIGTERMs seen), the end
// callback ran, another thread waited while the watcher's thread went on, the name was wrong.
constexpr int WENT_ON = 10, NOT_NOTED = 20, WAITED = 30, ENDED = 40, WRONG_NAME = 99;

enum class Where { watched, other_connection, other_thread };

struct Case {
    const char* name;
    bool exit_handler; // Xlib's exit handler used
    bool sigterm_handled;
    Where where; // where the lost connection is met
    int expected;
};

// In a child: connects to `server`, watches the connection, ends the server and meets the lost
// connection where the case says. The child's exit code says what became of it (1: Xlib's own
// exit; -15: ended by SIGTERM; -14: stuck for 30 s).
int lose_display_in_child(const XvfbServer& server, const Case& c)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        std::signal(SIGTERM, c.sigterm_handled ? count_sigterm : SIG_DFL);
        XInitThreads();
        Display* watched = XOpenDisplay(server.name.c_str());
        Display* other = XOpenDisplay(server.name.c_str());
        if (!watched || !other)
            ::_exit(100);
        display_loss_watch(watched, [] { ::_exit(ENDED + sigterm_seen); }, c.exit_handler);
        if (display_loss_name() != server.name)
            ::_exit(WRONG_NAME);
        ::kill(server.pid, SIGTERM);
        if (c.where == Where::other_thread) {
            std::atomic<bool> returned{false};
            std::thread([&] {
                XSync(watched, False);
                returned = true;
            }).detach();
            for (int i = 0; i < 1000 && !(display_loss_happened() && sigterm_seen); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::_exit(returned ? WENT_ON + sigterm_seen : WAITED + sigterm_seen);
        }
        XSync(c.where == Where::watched ? watched : other, False);
        // Xlib's later calls on the lost connection return at once.
        XSync(watched, False);
        XNoOp(watched);
        XFlush(watched);
        ::_exit(display_loss_happened() ? WENT_ON + sigterm_seen : NOT_NOTED);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return 1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : 1000;
}

} // namespace

// The X server of a connection ends. With Xlib's exit handler the program goes on, told, and the
// handler that ends the run is sent SIGTERM (never the default end); without it, or on a
// connection not watched, the end callback runs on the watcher's thread; another thread that
// meets it waits there, SIGTERM sent, and never goes back into Xlib (which would exit with 1).
TEST(DisplayLoss, ALostDisplayEndsTheRunInOrderNeverInXlib)
{
    const Case cases[] = {
        {"exit handler, SIGTERM handled", true, true, Where::watched, WENT_ON + 1},
        {"exit handler, SIGTERM at its default", true, false, Where::watched, WENT_ON},
        {"no exit handler", false, true, Where::watched, ENDED},
        {"a connection not watched", true, false, Where::other_connection, ENDED},
        {"no exit handler, met on another thread", false, true, Where::other_thread, WAITED + 1},
        {"exit handler, met on another thread", true, true, Where::other_thread, WENT_ON + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XvfbServer server;
        if (!server.start())
            GTEST_SKIP() << server.why;
        EXPECT_EQ(lose_display_in_child(server, c), c.expected);
    }
}
