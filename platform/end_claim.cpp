/*
 * Settles on one atomic word which thread makes the end and, separately, which one ends the
 * process. The main thread can claim the end whenever no other thread has; another thread succeeds
 * only while WAITING is set, from the main thread's outermost enter to its matching leave or an
 * abandon. Claim bits are never cleared, so a later caller parks or learns who won.
 */
#include "platform/end_claim.h"

#include "platform/end_bound.h"

#include <atomic>
#include <unistd.h>

namespace {

// One word, so that taking the end elsewhere and the main thread's leaving its outside wait cannot
// cross: the end is taken elsewhere only while WAITING is set, and the main thread that clears it
// sees whether it was.
constexpr uint32_t BY_MAIN = 1, BY_OTHER = 2, TAKEN = BY_MAIN | BY_OTHER, WAITING = 4, DONE = 8, EXITING = 16;

std::atomic<uint32_t> state{0};
std::atomic<int> done_code{0};
std::atomic<int64_t> wait_since{0};
std::atomic<const char*> wait_what{""};
std::atomic<const char*> wait_on{END_CLAIM_ON_DISPLAY};
thread_local int wait_depth = 0; // the main thread's nesting

[[noreturn]] void park()
{
    for (;;)
        ::pause();
}

} // namespace

void end_claim_main()
{
    uint32_t s = state.load();
    for (;;) {
        if (s & BY_OTHER)
            park();
        if (s & BY_MAIN)
            return;
        // A failed exchange reloads s, so the checks above run again on the new state.
        if (state.compare_exchange_weak(s, s | BY_MAIN))
            return;
    }
}

EndClaim end_claim_elsewhere()
{
    uint32_t s = state.load();
    for (;;) {
        if (s & TAKEN)
            return (s & BY_MAIN) ? EndClaim::main_ending : EndClaim::other_ending;
        if (!(s & WAITING))
            return EndClaim::main_busy;
        if (state.compare_exchange_weak(s, s | BY_OTHER))
            return EndClaim::taken;
    }
}

bool end_claim_exit_elsewhere()
{
    uint32_t s = state.load();
    for (;;) {
        // Tested before WAITING, so a second asker parks even after the main thread has left its
        // wait.
        if (s & EXITING)
            park();
        if (!(s & WAITING))
            return false;
        if (state.compare_exchange_weak(s, s | EXITING))
            return true;
    }
}

void end_claim_wait_for_end() { park(); }

bool end_claim_taken() { return (state.load() & TAKEN) != 0; }

void end_claim_done(int code)
{
    // Stored before DONE is set, so a reader that sees the bit reads this code.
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

void end_claim_wait_enter(const char* what, const char* on)
{
    if (wait_depth++ > 0)
        return;
    wait_what = what ? what : "";
    wait_on = on ? on : END_CLAIM_ON_DISPLAY;
    wait_since = end_now_ms();
    state.fetch_or(WAITING);
}

void end_claim_wait_leave()
{
    // Depth is already 0 when an OutsideWait unwinds after an abandon; that leave does nothing.
    if (wait_depth <= 0 || --wait_depth > 0)
        return;
    // fetch_and returns the word before clearing: 6 (WAITING, BY_OTHER) parks, 5 (WAITING,
    // BY_MAIN) goes on.
    if (state.fetch_and(~WAITING) & (BY_OTHER | EXITING))
        park();
}

void end_claim_wait_abandon()
{
    if (!(state.load() & BY_MAIN))
        return;
    wait_depth = 0;
    if (state.fetch_and(~WAITING) & EXITING)
        park(); // another thread ends the process already
}

int64_t end_claim_outside_wait_ms(const char** what, const char** on)
{
    if (!(state.load() & WAITING))
        return -1;
    if (what)
        *what = wait_what;
    if (on)
        *on = wait_on;
    const int64_t waited = end_now_ms() - wait_since;
    // A new wait may begin between the two reads, making the difference negative.
    return waited < 0 ? 0 : waited;
}
