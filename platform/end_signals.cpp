#include "platform/end_signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include "platform/end_bound.h"
#include "platform/end_claim.h"
#include "platform/process.h"

namespace {

constexpr int END_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

std::atomic<bool> begun{false};
std::atomic<int> received{0};
int wake[2] = {-1, -1}; // the handler's byte to the watch thread
void (*ask_end)() = nullptr;
void (*end_alone)() = nullptr;
void (*at_work)() = nullptr;
int patience = END_SIGNAL_PATIENCE_MS;

sigset_t end_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : END_SIGNALS)
        sigaddset(&set, sig);
    return set;
}

// The default end by the signal, now: SIGINT as itself, the others as SIGTERM.
void end_at_once(int sig)
{
    // A dialog the start waits on (the ROM file's) goes with the process.
    if (const pid_t child = platform_capture_child(); child > 0)
        ::kill(child, SIGTERM);
    const int by = sig == SIGINT ? SIGINT : SIGTERM;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(by, &fallback, nullptr);
    ::raise(by); // pending while the handler blocks it
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, by);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::_exit(128 + by); // not reached
}

void on_end_signal(int sig)
{
    const int saved = errno;
    if (!begun)
        end_at_once(sig);
    int none = 0;
    if (received.compare_exchange_strong(none, sig)) {
        const char byte = 1;
        if (::write(wake[1], &byte, 1) < 0) {
            // The watch thread cannot be woken: nothing else to do here.
        }
    }
    errno = saved;
}

void* watch(void*)
{
    const sigset_t set = end_signal_set();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr); // the handler runs on the other threads
    char byte = 0;
    ssize_t n;
    while ((n = ::read(wake[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1)
        return nullptr;
    ask_end();
    const int64_t signalled = end_now_ms();
    const timespec step{0, 10 * 1000 * 1000};
    bool at_work_said = false;
    for (;;) {
        ::nanosleep(&step, nullptr);
        // The patience counts only while the main thread is in an outside wait: work of its own (a
        // slot save, the battery RAM's write, its end) is let finish, and said once.
        const int64_t waited = end_claim_outside_wait_ms();
        const int64_t since = end_now_ms() - signalled;
        if (waited >= 0 && std::min(waited, since) >= patience)
            end_alone(); // returns when the main thread came back meanwhile
        else if (waited < 0 && since >= patience && !at_work_said && at_work) {
            at_work_said = true;
            at_work();
        }
    }
    return nullptr;
}

} // namespace

bool end_signals_watch(void (*ask)(), void (*end_without_main)(), int patience_ms, void (*still_at_work)())
{
    if (!ask || !end_without_main || wake[0] >= 0 || ::pipe2(wake, O_CLOEXEC) != 0)
        return false;
    ask_end = ask;
    end_alone = end_without_main;
    at_work = still_at_work;
    patience = patience_ms < 0 ? 0 : patience_ms;
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, watch, nullptr) != 0)
        return false;
    ::pthread_detach(thread);
    bool ok = true;
    for (const int sig : END_SIGNALS) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) {
            ok = false;
            continue;
        }
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = on_end_signal;
        action.sa_mask = end_signal_set();
        action.sa_flags = SA_RESTART;
        ok = ::sigaction(sig, &action, nullptr) == 0 && ok;
    }
    // Blocked in the mask this process was started with (a wrapper that execs it so), they would
    // never reach it. Unblocked only now that they are taken: one already pending ends as they do.
    const sigset_t set = end_signal_set();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return ok;
}

void end_signals_game_begun() { begun = true; }

int end_signal_received() { return received; }
