#include "platform/end_claim.h"

#include <atomic>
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
thread_local int display_depth = 0; // the main thread's nesting

[[noreturn]] void park()
{
    for (;;)
        ::pause();
}

} // namespace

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
            return (s & BY_MAIN) ? EndClaim::main_ending : EndClaim::taken;
        if (!(s & IN_DISPLAY))
            return EndClaim::main_busy;
        if (state.compare_exchange_weak(s, s | BY_OTHER))
            break;
    }
    if (bound_s)
        ::alarm(bound_s);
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

void end_claim_display_enter(const char* what)
{
    if (display_depth++ > 0)
        return;
    display_what = what ? what : "";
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

int64_t end_claim_display_wait_ms(const char** what)
{
    if (!(state.load() & IN_DISPLAY))
        return -1;
    if (what)
        *what = display_what;
    const int64_t waited = end_claim_now_ms() - display_since;
    return waited < 0 ? 0 : waited;
}
