#include "platform/display_loss.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "platform/end_bound.h"
#include "platform/end_claim.h"

namespace {

// Xlib's types as far as they are used here: a Display is only passed on.
using IoErrorHandler = int (*)(void*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
using DisplayString = char* (*)(void*);
using ConnectionNumber = int (*)(void*);

std::atomic<bool> lost{false};
void (*end_run)() = nullptr;
DisplayString display_string = nullptr;
pthread_t watcher;
void* xlib = nullptr;
void* window_display = nullptr; // the window's connection, for the fault net
int window_fd = -1;
std::atomic<bool> naming{false};
std::atomic<bool> named{false};
char name[128];

void note_loss(void* display)
{
    bool first = false;
    if (naming.compare_exchange_strong(first, true)) {
        if (display_string)
            if (const char* shown = display_string(display)) // only reads the Display
                std::strncat(name, shown, sizeof name - 1);
        named = true;
    }
    lost = true;
}

// Where the loss is met: the run ends, on this thread or the watcher's.
[[noreturn]] void end_at_loss()
{
    if (!pthread_equal(pthread_self(), watcher)) {
        // This thread keeps the display's lock: the watcher's thread ends the run at its next
        // check, unless it waits on that lock.
        const timespec step{0, 10 * 1000 * 1000};
        for (int waited = 0; waited < DISPLAY_LOSS_PATIENCE_MS && !end_claim_taken(); waited += 10)
            ::nanosleep(&step, nullptr);
    }
    end_run(); // takes the run's end once (platform/end_claim.h); it does not return
    end_claim_wait_for_end();
}

// Xlib exits once this returns: it never does.
int on_io_error(void* display)
{
    note_loss(display);
    end_at_loss();
}

// The window's connection closed by its server, or broken: an end of file, or an error, where a
// live connection has nothing to read yet.
bool window_connection_gone()
{
    if (window_fd < 0)
        return false;
    pollfd p{window_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return false;
    if (p.revents & (POLLHUP | POLLERR))
        return true;
    char c = 0;
    const ssize_t n = ::recv(window_fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && (errno == ECONNRESET || errno == EPIPE || errno == ENOTCONN));
}

// A GL driver reads a dead connection's missing reply without Xlib seeing the loss: a fault while
// the window's connection is gone is the loss. Any other fault takes its course: the handler was
// reset on entry, and the faulting instruction runs again to the default end. A signal sent by a
// process (kill, sigqueue, tgkill) is no fault: it is raised again, to end the process as it would
// have.
void on_fault(int sig, siginfo_t* info, void*)
{
    if (!info || info->si_code <= 0) {
        ::raise(sig); // pending until the handler returns
        return;
    }
    const int saved = errno;
    const bool gone = window_connection_gone();
    errno = saved;
    if (gone) {
        // The end runs inside the handler: should the fault have come inside the allocator and
        // the end wait on it, the bound ends the process (its writes are let finish).
        end_bound_arm(end_bound_ms());
        note_loss(window_display);
        end_at_loss();
    }
}

} // namespace

bool display_loss_watch(void (*end_now)(), bool load)
{
    // Loaded here only where SDL is about to load it: the handle keeps it for the process.
    xlib = ::dlopen("libX11.so.6", (load ? 0 : RTLD_NOLOAD) | RTLD_LAZY);
    if (!xlib)
        return false;
    const auto set_io = reinterpret_cast<SetIoErrorHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
    if (!set_io)
        return false;
    display_string = reinterpret_cast<DisplayString>(::dlsym(xlib, "XDisplayString"));
    end_run = end_now;
    watcher = pthread_self();
    end_bound_prepare(); // the fault's bound is armed inside a signal handler
    // Xlib's default handler prints its line and exits: it is replaced.
    set_io(on_io_error);
    return true;
}

bool display_loss_watch_window(void* x_display)
{
    const auto number = xlib ? reinterpret_cast<ConnectionNumber>(::dlsym(xlib, "XConnectionNumber")) : nullptr;
    if (!x_display || !number || !end_run)
        return false;
    window_display = x_display;
    window_fd = number(x_display);
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESETHAND; // a second fault, in the end itself, ends as faults do
    return ::sigaction(SIGSEGV, &action, nullptr) == 0 && ::sigaction(SIGBUS, &action, nullptr) == 0;
}

bool display_loss_happened() { return lost; }

void display_loss_end_if_lost()
{
    if (lost) {
        end_run();
        end_claim_wait_for_end();
    }
}

std::string display_loss_name() { return named ? name : ""; }
