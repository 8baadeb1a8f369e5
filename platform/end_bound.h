#pragma once
#include <cstddef>
#include <cstdint>

// The bound of an end that may wait on something another thread holds (the end taken while the
// main thread waits outside the game, or at a fault inside the allocator): once it has spent the
// bound outside the run's writes (platform/end_write.h) since it was armed, a line names the step
// the end is at and SIGALRM ends the process. Time in a write, on any thread, is never counted: a
// slow disk is let finish.

// Starts the bound's watch (a thread of its own, idle until armed). Not from a signal handler.
bool end_bound_prepare();

// The bound of an end taken elsewhere: END_BOUND_MS, shorter only where a test asked for it.
constexpr unsigned END_BOUND_MS = 10000;
void end_bound_set_ms(unsigned bound_ms);
unsigned end_bound_ms();

// Arms the bound, once; safe in a signal handler after end_bound_prepare (before it, alarm() is
// the bound, rounded up to whole seconds, and it counts writes too).
void end_bound_arm(unsigned bound_ms);

// What the end is at (a text that lives for the whole run), named by the bound's line.
void end_bound_step(const char* what);

// The process ended now by `sig`'s default action, from any thread (a watch's too). It never
// returns.
[[noreturn]] void end_by_signal_now(int sig);

// A watch thread's mask: every signal blocked but the faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP, SIGSYS, SIGABRT), so that one sent to the watch's thread ends the process as one sent
// to any other thread does.
void end_block_all_but_faults();

// Milliseconds on the monotonic clock.
int64_t end_now_ms();

// A time as the end's lines say it: "3 s", "1.5 s", or "40 ms" under a tenth of a second's
// precision. Safe in a signal handler.
void end_time_text(int64_t ms, char* text, size_t size);
