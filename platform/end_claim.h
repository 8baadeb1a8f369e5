#pragma once
// Who makes the run's end, once: the main thread (the frame loop's end, an input script's exit, a
// display lost there), or another thread (an end signal's watch, a display lost elsewhere) only
// while the main thread is in an outside wait. The main thread marks each of its waits on
// something outside the game (OutsideWait: the display's calls, ffmpeg taking a frame); one that
// comes back after another thread took the end parks there for good and touches nothing that end
// writes. Every thread that waits for another's end parks in end_claim_wait_for_end. The end itself is host/main/run_end.h.
#include <cstdint>

// Takes the end for the main thread. Returns when it is the main thread's (taken now or before);
// when another thread took it, the main thread parks here for good.
void end_claim_main();

enum class EndClaim {
    taken,        // this thread makes the end
    main_ending,  // the main thread took it: its end runs to its finish
    main_busy,    // the main thread works outside any outside wait: it reaches its own end
    other_ending, // another thread (not the main one) took it: its end ends the process
};

// Takes the end for another thread, only while the main thread is in an outside wait.
EndClaim end_claim_elsewhere();

// True once any thread took the end.
bool end_claim_taken();

// The end is written and its exit code known.
void end_claim_done(int code);
// True once the end is written, with its exit code.
bool end_claim_is_done(int* code);

// The main thread's end is written and it is in an outside wait (its teardown): another thread
// ends the process in its place. True for the one thread that does: from then on the main thread,
// coming back from its wait, parks for good, so that one thread alone ends the process. False when
// the main thread is in no outside wait (it exits itself); a second thread that asks parks.
bool end_claim_exit_elsewhere();

// Parks the calling thread for good: the end another thread makes ends the process.
[[noreturn]] void end_claim_wait_for_end();

// What the main thread waits on inside an outside wait, unless the wait names another: the display.
inline constexpr const char* END_CLAIM_ON_DISPLAY = "a display that does not answer";

// An outside wait of the main thread: `what` (a text that lives for the whole run) says what it
// waits for, `on` what it waits on. Nested waits count as the outer one. The wait's end parks the
// main thread for good when another thread took the end meanwhile. Main thread only.
void end_claim_wait_enter(const char* what, const char* on = END_CLAIM_ON_DISPLAY);
void end_claim_wait_leave();
// The main thread that makes the end from inside an outside wait it never comes back to (a display
// lost inside one of its calls) waits on nothing outside from now on. Once it holds the end.
void end_claim_wait_abandon();

// How long (ms, monotonic) the main thread has been inside its current outside wait, and what it
// waits for and on; -1 when it is in none.
int64_t end_claim_outside_wait_ms(const char** what = nullptr, const char** on = nullptr);

struct OutsideWait {
    explicit OutsideWait(const char* what, const char* on = END_CLAIM_ON_DISPLAY) { end_claim_wait_enter(what, on); }
    ~OutsideWait() { end_claim_wait_leave(); }
    OutsideWait(const OutsideWait&) = delete;
    OutsideWait& operator=(const OutsideWait&) = delete;
};
