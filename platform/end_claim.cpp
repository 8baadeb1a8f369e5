#include "platform/end_claim.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace {

// One word, so that taking the end elsewhere and the main thread's leaving the display cannot
// cross: the end is taken elsewhere only while IN_DISPLAY is set, and the main thread that clears
// it sees whether it was.
constexpr uint32_t BY_MAIN = 1, BY_OTHER = 2, TAKEN = BY_MAIN | BY_OTHER, IN_DISPLAY = 4, DONE = 8;

std::atomic<uint32_t> state{0};
std::atomic<int> done_code{0};
std::atomic<int64_t> display_since{0};
std::atomic<const char*> display_what{""};
std::atomic<const char*> display_on{END_CLAIM_ON_DISPLAY};
thread_local int display_depth = 0; // the main thread's nesting

[[noreturn]] void park()
{
    for (;;)
        ::pause();
}

// The end's writes in flight, and how many began or ended: a step of the bound's watch with
// neither is time outside them.
std::atomic<int> writes_in_flight{0};
std::atomic<uint64_t> write_events{0};
std::atomic<const char*> end_step{""};

// The bound's watch: its thread waits for one byte, then counts.
int bound_wake[2] = {-1, -1};
std::atomic<pid_t> bound_owner{0}; // the process whose thread reads bound_wake (not a fork's child)
std::atomic<unsigned> bound_armed_s{0};

void say(const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

[[noreturn]] void end_by_bound(unsigned bound_s)
{
    char line[512];
    const char* step = end_step.load();
    std::snprintf(line, sizeof line,
                  "[session] the game's end spent %u s outside its writes%s%s (it may wait on something the "
                  "stuck game holds): it is ended; what it wrote before is kept, what it had not written is not\n",
                  bound_s, *step ? " while " : "", step);
    say(line);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGALRM, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::kill(::getpid(), SIGALRM);
    for (;;)
        ::pause();
}

void* bound_watch(void*)
{
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr); // the process's signals go to its other threads
    char byte = 0;
    ssize_t n;
    while ((n = ::read(bound_wake[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    const unsigned bound_s = bound_armed_s.load();
    if (n != 1 || bound_s == 0)
        return nullptr;
    const int64_t bound_ms = static_cast<int64_t>(bound_s) * 1000;
    int64_t outside = 0, last = end_claim_now_ms();
    uint64_t seen = write_events.load();
    const timespec step{0, 20 * 1000 * 1000};
    for (;;) {
        ::nanosleep(&step, nullptr);
        const int64_t now = end_claim_now_ms();
        const uint64_t events = write_events.load();
        if (events == seen && writes_in_flight.load() == 0)
            outside += now - last;
        seen = events;
        last = now;
        if (outside >= bound_ms)
            end_by_bound(bound_s);
    }
}

} // namespace

bool end_claim_bound_prepare()
{
    if (bound_owner.load() == ::getpid())
        return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    bound_wake[0] = fds[0];
    bound_wake[1] = fds[1];
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, bound_watch, nullptr) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        bound_wake[0] = bound_wake[1] = -1;
        return false;
    }
    ::pthread_detach(thread);
    bound_owner = ::getpid();
    return true;
}

void end_claim_bound(unsigned bound_s)
{
    unsigned none = 0;
    if (bound_s == 0 || !bound_armed_s.compare_exchange_strong(none, bound_s))
        return;
    const char byte = 1;
    if (bound_owner.load() == ::getpid() && ::write(bound_wake[1], &byte, 1) == 1)
        return;
    ::alarm(bound_s); // no watch: the bound counts writes too
}

void end_claim_write_enter()
{
    writes_in_flight.fetch_add(1);
    write_events.fetch_add(1);
}

void end_claim_write_leave()
{
    write_events.fetch_add(1);
    writes_in_flight.fetch_sub(1);
}

void end_claim_step(const char* what) { end_step = what ? what : ""; }

int64_t end_claim_now_ms()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void end_claim_main()
{
    uint32_t s = state.load();
    for (;;) {
        if (s & BY_OTHER)
            park();
        if (s & BY_MAIN)
            return;
        if (state.compare_exchange_weak(s, s | BY_MAIN))
            return;
    }
}

EndClaim end_claim_elsewhere(unsigned bound_s)
{
    uint32_t s = state.load();
    for (;;) {
        if (s & TAKEN)
            return (s & BY_MAIN) ? EndClaim::main_ending : EndClaim::other_ending;
        if (!(s & IN_DISPLAY))
            return EndClaim::main_busy;
        if (state.compare_exchange_weak(s, s | BY_OTHER))
            break;
    }
    if (bound_s) {
        end_claim_bound_prepare();
        end_claim_bound(bound_s);
    }
    return EndClaim::taken;
}

bool end_claim_taken() { return (state.load() & TAKEN) != 0; }

void end_claim_done(int code)
{
    done_code = code;
    state.fetch_or(DONE);
}

bool end_claim_is_done(int* code)
{
    if (!(state.load() & DONE))
        return false;
    if (code)
        *code = done_code;
    return true;
}

void end_claim_display_enter(const char* what, const char* on)
{
    if (display_depth++ > 0)
        return;
    display_what = what ? what : "";
    display_on = on ? on : END_CLAIM_ON_DISPLAY;
    display_since = end_claim_now_ms();
    state.fetch_or(IN_DISPLAY);
}

void end_claim_display_leave()
{
    if (display_depth <= 0 || --display_depth > 0)
        return;
    if (state.fetch_and(~IN_DISPLAY) & BY_OTHER)
        park();
}

int64_t end_claim_display_wait_ms(const char** what, const char** on)
{
    if (!(state.load() & IN_DISPLAY))
        return -1;
    if (what)
        *what = display_what;
    if (on)
        *on = display_on;
    const int64_t waited = end_claim_now_ms() - display_since;
    return waited < 0 ? 0 : waited;
}
