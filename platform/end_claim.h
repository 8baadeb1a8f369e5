#pragma once
// Who makes the run's end, once: the main thread (the frame loop's end, an input script's exit, a
// display lost there), or another thread (an end signal's watch, a display lost elsewhere) only
// while the main thread waits on the display. The main thread marks each of its calls into the
// display (polling events, presenting, the window's closing); one that comes back after another
// thread took the end parks there for good and touches nothing that end writes.
#include <cstdint>

// Takes the end for the main thread. Returns when it is the main thread's (taken now or before);
// when another thread took it, the main thread parks here for good.
void end_claim_main();

enum class EndClaim {
    taken,        // this thread makes the end
    main_ending,  // the main thread took it: its end runs to its finish
    main_busy,    // the main thread works outside the display: it reaches its own end
    other_ending, // another thread (not the main one) took it: its end ends the process
};

// Takes the end for another thread, only while the main thread is inside a call into the display.
// Once taken, the end is bounded (end_claim_bound, `bound_s`; 0: no bound): it may wait on a lock
// the main thread holds. Not from a signal handler.
EndClaim end_claim_elsewhere(unsigned bound_s);

// The bound of an end that may wait on something another thread holds: once it has spent
// `bound_s` seconds outside the end's writes (below) since now, a line says so and SIGALRM ends
// the process. Time in a write is never counted: a slow disk is let finish. Armed once; safe in a
// signal handler after end_claim_bound_prepare (before it, alarm() is the bound).
void end_claim_bound(unsigned bound_s);
// Starts the bound's watch (a thread of its own, idle until armed). Not from a signal handler.
bool end_claim_bound_prepare();

// Around each write of what the run keeps (a file's bytes, its fsync, a rename, a folder's sync), on
// any thread; nested writes count as one.
void end_claim_write_enter();
void end_claim_write_leave();

struct EndWrite {
    EndWrite() { end_claim_write_enter(); }
    ~EndWrite() { end_claim_write_leave(); }
    EndWrite(const EndWrite&) = delete;
    EndWrite& operator=(const EndWrite&) = delete;
};

// What the end is at (a text that lives for the whole run), named by the bound's line.
void end_claim_step(const char* what);

// True once any thread took the end.
bool end_claim_taken();

// The end is written and its exit code known.
void end_claim_done(int code);
// True once the end is written, with its exit code.
bool end_claim_is_done(int* code);

// What the main thread waits on inside such a call, unless the call names another: the display.
inline constexpr const char* END_CLAIM_ON_DISPLAY = "a display that does not answer";

// Around each call of the main thread into the display, or into something outside the game that
// may hold it as long (ffmpeg taking a frame); `what` (a text that lives for the whole run) says
// what it waits for, `on` what it waits on. Nested calls count as the outer one. The call's end
// parks the main thread for good when another thread took the end meanwhile.
void end_claim_display_enter(const char* what, const char* on = END_CLAIM_ON_DISPLAY);
void end_claim_display_leave();

// How long (ms, monotonic) the main thread has been inside its current call into the display, and
// what it waits for and on; -1 when it is in none.
int64_t end_claim_display_wait_ms(const char** what = nullptr, const char** on = nullptr);

struct DisplayCall {
    explicit DisplayCall(const char* what, const char* on = END_CLAIM_ON_DISPLAY) { end_claim_display_enter(what, on); }
    ~DisplayCall() { end_claim_display_leave(); }
    DisplayCall(const DisplayCall&) = delete;
    DisplayCall& operator=(const DisplayCall&) = delete;
};

// Milliseconds on the monotonic clock.
int64_t end_claim_now_ms();
