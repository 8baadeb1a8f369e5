#include "platform/display_loss.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// Xlib's types as far as they are used here: a Display is only passed on.
using IoErrorHandler = int (*)(void*);
using IoErrorExitHandler = void (*)(void*, void*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
using SetIoErrorExitHandler = void (*)(void*, IoErrorExitHandler, void*);
using DisplayString = char* (*)(void*);

std::atomic<bool> lost{false};
void* watched = nullptr;
bool exit_handler_set = false;
void (*end_run)() = nullptr;
pthread_t watcher;
char name[128];

bool sigterm_handled()
{
    struct sigaction now {};
    if (::sigaction(SIGTERM, nullptr, &now) != 0)
        return false;
    if (now.sa_flags & SA_SIGINFO)
        return now.sa_sigaction != nullptr;
    return now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN;
}

// The run ends as on SIGTERM: the handler that ends it in order is told, never the default end.
void tell_run()
{
    lost = true;
    if (sigterm_handled())
        ::raise(SIGTERM);
}

// The watched connection, with Xlib's exit handler: noted, and Xlib goes on.
void on_exit_handler(void*, void*) { tell_run(); }

// Xlib exits once this returns, unless the connection's exit handler is ours.
int on_io_error(void* display)
{
    if (exit_handler_set && display == watched)
        return 0;
    lost = true;
    if (end_run && pthread_equal(pthread_self(), watcher))
        end_run();
    tell_run();
    for (;;)
        ::pause();
}

} // namespace

DisplayLossWatch display_loss_watch(void* x_display, void (*end_now)(), bool use_exit_handler)
{
    if (!x_display)
        return DisplayLossWatch::none;
    // Only an Xlib already loaded: the handle keeps it for the rest of the process.
    void* xlib = ::dlopen("libX11.so.6", RTLD_NOLOAD | RTLD_LAZY);
    if (!xlib)
        return DisplayLossWatch::none;
    const auto set_io = reinterpret_cast<SetIoErrorHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
    const auto set_exit = reinterpret_cast<SetIoErrorExitHandler>(::dlsym(xlib, "XSetIOErrorExitHandler"));
    const auto display_string = reinterpret_cast<DisplayString>(::dlsym(xlib, "XDisplayString"));
    if (!set_io)
        return DisplayLossWatch::none;
    name[0] = '\0';
    if (display_string)
        if (const char* shown = display_string(x_display))
            std::strncat(name, shown, sizeof name - 1);
    watched = x_display;
    end_run = end_now;
    watcher = pthread_self();
    exit_handler_set = use_exit_handler && set_exit;
    if (exit_handler_set)
        set_exit(x_display, on_exit_handler, nullptr);
    // Xlib's default handler only prints its line (and, before 1.7, exits): it is replaced.
    set_io(on_io_error);
    return exit_handler_set ? DisplayLossWatch::exit_handler : DisplayLossWatch::io_handler;
}

bool display_loss_happened() { return lost; }

std::string display_loss_name() { return name; }
