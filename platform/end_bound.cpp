/*
 * Ends a process whose end is stuck, by a thread that adds up the time spent outside writes.
 * end_bound_prepare starts that thread, which sleeps on a pipe; end_bound_arm stores the bound and
 * sends the one byte that wakes it. From then on it samples the write layer about every 20 ms
 * until the sum reaches the bound.
 */
#include "platform/end_bound.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include "platform/end_write.h"

namespace {

std::atomic<const char*> step{""};

// The watch's thread waits for one byte, then counts.
int wake[2] = {-1, -1};
std::atomic<pid_t> owner{0}; // the process whose thread reads `wake` (not a fork's child)
std::atomic<unsigned> armed_ms{0};
std::atomic<unsigned> bound_set_ms{END_BOUND_MS};

// Goes straight to write, since a stuck thread may hold stdio's lock on stderr. A short write
// continues with the rest; any failure but EINTR gives up on the line.
void say(const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

[[noreturn]] void end_by_bound(unsigned bound_ms)
{
    char spent[32];
    end_time_text(bound_ms, spent, sizeof spent);
    char line[512];
    const char* at = step.load();
    std::snprintf(line, sizeof line,
                  "[session] the game's end spent %s outside its writes%s%s (it may wait on something the "
                  "stuck game holds): it is ended; what it wrote before is kept, what it had not written is not\n",
                  spent, *at ? " while " : "", at);
    say(line);
    end_by_signal_now(SIGALRM);
}

void* watch(void*)
{
    end_block_all_but_faults(); // the process's signals go to its other threads
    char byte = 0;
    ssize_t n;
    while ((n = ::read(wake[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    // The bound is stored before the byte is sent, so it is already there when the read returns.
    const unsigned bound_ms = armed_ms.load();
    if (n != 1 || bound_ms == 0)
        return nullptr;
    int64_t outside = 0, last = end_now_ms();
    uint64_t seen = end_write_events();
    const timespec tick{0, 20 * 1000 * 1000};
    for (;;) {
        ::nanosleep(&tick, nullptr);
        const int64_t now = end_now_ms();
        const uint64_t events = end_write_events();
        // A changed event count voids the tick even if the write began and finished between two
        // samples. A write pauses the sum without resetting it: 600 ms outside, a write, then 400
        // ms outside reach a bound of 1000.
        if (events == seen && end_write_in_flight() == 0)
            outside += now - last;
        seen = events;
        // Moves on for voided ticks too, or the next idle tick would add the write's time.
        last = now;
        if (outside >= bound_ms)
            end_by_bound(bound_ms);
    }
}

} // namespace

bool end_bound_prepare()
{
    // A forked child inherits owner and the pipe but not the thread; its pid differs, so it makes
    // its own.
    if (owner.load() == ::getpid())
        return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    wake[0] = fds[0];
    wake[1] = fds[1];
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, watch, nullptr) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        wake[0] = wake[1] = -1;
        return false;
    }
    ::pthread_detach(thread);
    // Set last, so that a matching owner means the pipe and its reader both exist.
    owner = ::getpid();
    return true;
}

void end_bound_arm(unsigned bound_ms)
{
    // The first bound other than 0 wins; later calls neither extend nor shorten it.
    unsigned none = 0;
    if (bound_ms == 0 || !armed_ms.compare_exchange_strong(none, bound_ms))
        return;
    const char byte = 1;
    // A forked child must not write to an inherited pipe, as the byte would wake its parent's
    // thread. It gets the alarm instead: 1500 ms becomes 2499 / 1000 = 2 s.
    if (owner.load() == ::getpid() && ::write(wake[1], &byte, 1) == 1)
        return;
    ::alarm((bound_ms + 999) / 1000); // no watch: the bound counts writes too
}

[[noreturn]] void end_by_signal_now(int sig)
{
    // The default action is restored before unblocking, so a pending signal cannot run the old
    // handler.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    // To this thread, which no longer blocks it: the default end comes before raise returns.
    ::raise(sig);
    ::_exit(128 + sig); // not reached
}

void end_block_all_but_faults()
{
    sigset_t set;
    sigfillset(&set);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
        sigdelset(&set, fault);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void end_bound_set_ms(unsigned bound_ms) { bound_set_ms = bound_ms; }
unsigned end_bound_ms() { return bound_set_ms; }

// Null becomes "", for which the bound's line leaves out " while ".
void end_bound_step(const char* what) { step = what ? what : ""; }

int64_t end_now_ms()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void end_time_text(int64_t ms, char* text, size_t size)
{
    const long long whole = static_cast<long long>(ms);
    // Nothing is rounded: 1250 fails both tests and reads "1250 ms".
    if (whole % 1000 == 0)
        std::snprintf(text, size, "%lld s", whole / 1000);
    else if (whole % 100 == 0)
        std::snprintf(text, size, "%lld.%lld s", whole / 1000, whole / 100 % 10);
    else
        std::snprintf(text, size, "%lld ms", whole);
}
