#include "platform/end_signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include "platform/end_bound.h"
#include "platform/end_claim.h"

namespace {

constexpr int END_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

std::atomic<bool> begun{false};
std::atomic<int> received{0};
std::atomic<int64_t> asked_at{-1};   // the first ask: a signal's or a quit's
std::atomic<int> handed{0};          // the first signal a thread that does not block them took
std::atomic<bool> quit_asked{false}; // the main thread asked first (end_signals_ask_end)
sigset_t taken;         // the four, less those the process was started with ignored
int taken_fd = -1;      // a signalfd of `taken` (not blocking), read by the watch thread
int wake[2] = {-1, -1}; // wakes the watch thread: `handed` or `quit_asked` was set
void (*ask_end)() = nullptr;
void (*end_alone)() = nullptr;
void (*at_work)() = nullptr;
void (*with_process)() = nullptr;
int patience = END_SIGNAL_PATIENCE_MS;

sigset_t end_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : END_SIGNALS)
        sigaddset(&set, sig);
    return set;
}

// The default end by the signal, now: SIGINT as itself, the others as SIGTERM. On the watch thread.
[[noreturn]] void end_at_once(int sig)
{
    // What the start waits on (a dialog) goes with the process.
    if (with_process)
        with_process();
    end_by_signal_now(sig == SIGINT ? SIGINT : SIGTERM);
}

// The watch thread woken: the byte says nothing, what woke it is in `handed` or `quit_asked`.
void wake_the_watch()
{
    const char byte = 1;
    if (::write(wake[1], &byte, 1) < 0) {
        // The pipe is full: the watch is woken already.
    }
}

// A thread that does not block them (one a library made with a mask of its own) may still take
// one: it goes to the watch thread as the others do.
void on_end_signal(int sig)
{
    const int saved = errno;
    int none = 0;
    handed.compare_exchange_strong(none, sig);
    wake_the_watch();
    errno = saved;
}

// What the watch thread was woken by.
struct Woken {
    int sig = 0;       // the end signal that woke it, or
    bool quit = false; // the main thread's quit
    bool lost = false; // the watch cannot go on
};

// The first end signal, from whichever thread the kernel gave it to or from the queue the four
// wait in, or the main thread's quit. The signalfd does not block: a signal the poll saw there
// may meanwhile have been given to a thread that does not block it, whose handler woke the pipe.
Woken wait_for_signal()
{
    pollfd fds[2] = {{taken_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            // A poll that failed tells nothing: tried again, after a while where it is not EINTR
            // (no memory for its table).
            if (errno != EINTR) {
                const timespec pause{0, 10 * 1000 * 1000};
                ::nanosleep(&pause, nullptr);
            }
            continue;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(taken_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                return {static_cast<int>(info.ssi_signo)};
        }
        if (fds[1].revents & POLLIN) {
            char bytes[16];
            while (::read(wake[0], bytes, sizeof bytes) > 0) {
            }
        }
        if (const int sig = handed.load(); sig > 0)
            return {sig};
        if (quit_asked)
            return {0, true};
        if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLHUP | POLLNVAL))
            return {0, false, true};
    }
}

void* watch(void*)
{
    end_block_all_but_faults();
    const Woken woken = wait_for_signal();
    if (woken.lost)
        return nullptr;
    if (!woken.quit && !begun)
        end_at_once(woken.sig);
    // A signal asks for the end unless the main thread asked first (its quit): then it changes
    // nothing, as later signals do.
    if (int64_t none = -1; !woken.quit && asked_at.compare_exchange_strong(none, end_now_ms())) {
        received = woken.sig;
        ask_end();
    }
    const int64_t signalled = asked_at.load();
    const timespec step{0, 10 * 1000 * 1000};
    for (;;) {
        ::nanosleep(&step, nullptr);
        // The patience counts only while the main thread is in an outside wait: work of its own (a
        // slot save, the battery RAM's write, its end) is let finish, and said.
        const int64_t waited = end_claim_outside_wait_ms();
        const int64_t since = end_now_ms() - signalled;
        if (waited >= 0 && std::min(waited, since) >= patience && end_alone)
            end_alone(); // returns when the main thread came back meanwhile
        else if (waited < 0 && since >= patience && at_work)
            at_work();
    }
    return nullptr;
}

} // namespace

bool end_signals_watch(void (*ask)(), void (*end_without_main)(), int patience_ms, void (*still_at_work)(),
                       void (*end_with_process)())
{
    if (!ask || wake[0] >= 0)
        return false;
    // A signal the process was started with ignored stays ignored: blocked, it would be queued.
    sigemptyset(&taken);
    for (const int sig : END_SIGNALS) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN)
            continue;
        sigaddset(&taken, sig);
    }
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake[0] = wake[1] = -1;
        return false;
    }
    // Blocked in this thread, and so in every thread started from now on: the kernel then gives
    // them to no thread, whatever each is doing (one asleep in a disk that does not answer would
    // hold one given to it), and the watch thread reads them from the queue.
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &taken, &before);
    taken_fd = ::signalfd(-1, &taken, SFD_CLOEXEC | SFD_NONBLOCK);
    ask_end = ask;
    end_alone = end_without_main;
    at_work = still_at_work;
    with_process = end_with_process;
    patience = patience_ms < 0 ? 0 : patience_ms;
    pthread_t thread;
    if (taken_fd < 0 || ::pthread_create(&thread, nullptr, watch, nullptr) != 0) {
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (taken_fd >= 0)
            ::close(taken_fd);
        ::close(wake[0]);
        ::close(wake[1]);
        taken_fd = wake[0] = wake[1] = -1;
        return false;
    }
    ::pthread_detach(thread);
    bool ok = true;
    for (const int sig : END_SIGNALS) {
        if (!sigismember(&taken, sig))
            continue;
        struct sigaction action {};
        action.sa_handler = on_end_signal;
        action.sa_mask = end_signal_set();
        action.sa_flags = SA_RESTART;
        ok = ::sigaction(sig, &action, nullptr) == 0 && ok;
    }
    // One already pending (blocked in the mask the process was started with) ends it here, as it
    // would have had it come now; in play it goes to the watch thread.
    const timespec now{0, 0};
    for (int sig; (sig = ::sigtimedwait(&taken, nullptr, &now)) > 0;) {
        if (!begun)
            end_at_once(sig);
        on_end_signal(sig);
    }
    return ok;
}

void end_signals_game_begun() { begun = true; }

void end_signals_ask_end()
{
    int64_t none = -1;
    if (!asked_at.compare_exchange_strong(none, end_now_ms()) || wake[1] < 0)
        return;
    quit_asked = true;
    wake_the_watch();
}

int64_t end_signals_asked_ms() { return asked_at; }

int end_signal_received() { return received; }

void end_signals_reset_in_child()
{
    if (taken_fd < 0)
        return;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (const int sig : END_SIGNALS)
        if (sigismember(&taken, sig))
            ::sigaction(sig, &fallback, nullptr);
    ::pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
}

bool end_signals_child_mask(sigset_t* mask)
{
    if (taken_fd < 0)
        return false;
    ::pthread_sigmask(SIG_BLOCK, nullptr, mask);
    for (const int sig : END_SIGNALS)
        if (sigismember(&taken, sig))
            sigdelset(mask, sig);
    return true;
}
