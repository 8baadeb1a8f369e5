#include "platform/display_loss.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <pthread.h>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "host/main/x_test_support.h"
#include "platform/end_bound.h"
#include "platform/forked_child_test_support.h"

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
        std::signal(SIGPIPE, SIG_IGN); // as the runner does: a write to the dead server fails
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
    return forked_child_end(pid, from, took_ms);
}

} // namespace

// The X server of a connection ends. The run's end runs once, never back in Xlib (which would
// exit with 1 or go on with the dead connection): at once on the watcher's thread, on any of the
// process's connections; met first on another thread (which keeps the display's lock), at the
// watcher's thread's next check, or, where that thread waits on the lock inside Xlib, on the
// thread that met it once its patience is over.
TEST(DisplayLoss, ALostDisplayEndsTheRunOnceNeverBackInXlib)
{
    constexpr int SLACK_MS = 5000; // the server's own end and a loaded machine; a stuck child takes 30 s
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

namespace {

enum class Fault {
    sent_segv,   // kill(SIGSEGV) to the process
    sent_bus,    // kill(SIGBUS)
    thread_segv, // pthread_kill(SIGSEGV) to the thread
    touch,       // a read of a page that may not be read: a fault of the code itself
};

struct FaultCase {
    const char* name;
    Fault fault;
    bool server_gone;  // the window's server ended first
    bool end_waits;    // the run's end waits on a lock that is never given up
    int expected;      // the child's exit code, or -signal
};

// Until the server's end reached the connection: it reads the end of the file.
void wait_connection_closed(int fd)
{
    for (;;) {
        pollfd p{fd, POLLIN, -1};
        ::poll(&p, 1, 1000);
        char c = 0;
        if (p.revents & (POLLHUP | POLLERR) || ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
            return;
    }
}

pthread_mutex_t never_given = PTHREAD_MUTEX_INITIALIZER;

// In a child: a window's connection watched, its server ended when the case says, then the fault.
// The bound of the end after a fault, shorter than the run's for the test.
constexpr int FAULT_END_BOUND_MS = 2000;

int fault_in_child(const XvfbServer& server, const FaultCase& c, int* took_ms)
{
    const auto from = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        no_core_dumps();
        Display* window = XOpenDisplay(server.name.c_str());
        if (!window)
            ::_exit(100);
        if (c.end_waits) // held by this thread: taking it again never returns
            ::pthread_mutex_lock(&never_given);
        end_bound_set_ms(FAULT_END_BOUND_MS);
        // A thread the watch starts (the bound's) starts with the faults blocked, as this thread
        // has them meanwhile: a fault sent to the process is then taken by this thread before kill
        // returns, never by the new thread after this one went on.
        sigset_t faults, before;
        sigemptyset(&faults);
        sigaddset(&faults, SIGSEGV);
        sigaddset(&faults, SIGBUS);
        ::pthread_sigmask(SIG_BLOCK, &faults, &before);
        const bool watched = display_loss_watch(c.end_waits ? [] {
            ::pthread_mutex_lock(&never_given);
            ::_exit(WENT_ON);
        }
                                                            : [] { ::_exit(ENDED_HERE); });
        const bool window_watched = watched && display_loss_watch_window(window);
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (!window_watched)
            ::_exit(101);
        if (c.server_gone) {
            ::kill(server.pid, SIGTERM);
            wait_connection_closed(ConnectionNumber(window));
        }
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        switch (c.fault) {
        case Fault::sent_segv:
            ::kill(::getpid(), SIGSEGV);
            break;
        case Fault::sent_bus:
            ::kill(::getpid(), SIGBUS);
            break;
        case Fault::thread_segv:
            ::pthread_kill(::pthread_self(), SIGSEGV);
            break;
        case Fault::touch:
            if (page != MAP_FAILED)
                static_cast<void>(*static_cast<volatile char*>(page));
            break;
        }
        ::_exit(WENT_ON);
    }
    return forked_child_end(pid, from, took_ms);
}

} // namespace

// The fault net takes only a fault met while the window's connection is gone as the loss. A fault
// with the connection alive, and a SIGSEGV or SIGBUS sent by a process (kill, pthread_kill), with
// the connection alive or gone, end the process by that signal at once, as they would without the
// net. A loss whose end cannot finish (it waits on a lock) is ended by SIGALRM within the bound.
TEST(DisplayLoss, TheFaultNetTakesOnlyAFaultOfALostConnection)
{
    constexpr int SLACK_MS = 5000;
    const FaultCase cases[] = {
        {"kill -SEGV, display alive", Fault::sent_segv, false, false, -SIGSEGV},
        {"kill -BUS, display alive", Fault::sent_bus, false, false, -SIGBUS},
        {"pthread_kill SIGSEGV, display alive", Fault::thread_segv, false, false, -SIGSEGV},
        {"kill -SEGV, display gone", Fault::sent_segv, true, false, -SIGSEGV},
        {"a fault, display alive", Fault::touch, false, false, -SIGSEGV},
        {"a fault, display gone", Fault::touch, true, false, ENDED_HERE},
        {"a fault, display gone, the end waits", Fault::touch, true, true, -SIGALRM},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        XvfbServer server;
        if (!server.start())
            GTEST_SKIP() << server.why;
        int took_ms = 0;
        EXPECT_EQ(fault_in_child(server, c, &took_ms), c.expected);
        if (c.end_waits) {
            EXPECT_GE(took_ms, FAULT_END_BOUND_MS - 100);
            EXPECT_LE(took_ms, FAULT_END_BOUND_MS + SLACK_MS);
        } else {
            EXPECT_LE(took_ms, SLACK_MS);
        }
    }
}
