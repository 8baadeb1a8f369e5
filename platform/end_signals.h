#pragma once
// The signals that end a run: SIGTERM, SIGINT (Ctrl+C), SIGHUP (the terminal closed) and SIGQUIT
// (Ctrl+\). SIGHUP and SIGQUIT end it as SIGTERM does. A signal the process was started with
// ignored (nohup, a background job's SIGINT) stays ignored.
//
// Before the game begins there is nothing to keep: the process ends at once, wherever the start
// waits, by SIGTERM (by SIGINT for SIGINT), and the dialog the start waits on with it. Once it
// began, the first signal asks the run to end in order (`ask`, on a thread of its own); should the
// main thread then be in an outside wait (platform/end_claim.h) for `patience_ms`,
// `end_without_main` runs on that thread: it ends the process, or returns when the main thread came
// back meanwhile (the watch then goes on). Work of the main thread's own is never cut: from the
// patience on, `still_at_work` runs at each look (every 10 ms) that finds the main thread at it,
// and says what it has to say once. Later signals change nothing. A quit of the main thread's own
// (end_signals_ask_end) is watched the same way from its ask.
//
// The four are blocked in every thread and taken by the watch's own thread from the process's queue,
// whatever the others do: a main thread asleep in the kernel (a write to a disk that does not
// answer) holds none, and the patience counts from the signal. A signal sent to one thread alone
// is taken only where that thread does not block them (one a library started with a mask of its
// own). What the process starts gets them unblocked (end_signals_child_mask), and so does the
// child of a fork that asks for it (end_signals_reset_in_child).
#include <csignal>
#include <cstdint>

// How long the main thread may be in an outside wait after an end signal before the run ends
// without it.
constexpr int END_SIGNAL_PATIENCE_MS = 3000;

// Takes the four signals over from now on (SDL must not install its own). False when the watch
// could not be set: the signals then keep their default end. `end_with_process` (optional) runs on
// the watch thread before a signal ends the process at once: what the start waits on (a dialog)
// goes with it. Without `end_without_main` an outside wait is only waited for.
bool end_signals_watch(void (*ask)(), void (*end_without_main)(), int patience_ms = END_SIGNAL_PATIENCE_MS,
                       void (*still_at_work)() = nullptr, void (*end_with_process)() = nullptr);

// The game began: from now on a signal ends the run in order.
void end_signals_game_begun();

// The main thread ends the run without a signal (the player's quit, the frame limit, a script's
// exit): from now on its end has the patience and the watch an end signal gives it, counted from
// now, `ask` aside. Once: after an end signal (or a first quit) it changes nothing.
void end_signals_ask_end();

// The signal that asked the run to end in order, as received (0: none, or the main thread asked
// first).
int end_signal_received();
// When the end was first asked, by a signal (when it came) or by the main thread (end_now_ms; -1:
// not yet).
int64_t end_signals_asked_ms();

// The signal mask a child started now should have: this thread's, less the four the watch
// blocks. False when the watch is not set (the mask is left alone).
bool end_signals_child_mask(sigset_t* mask);

// In the child of a fork (safe there, as in a signal handler): the signals the watch takes are
// this process's own again, at their default and unblocked, as a program a terminal starts has
// them; one the process was started with ignored stays ignored. Nothing when the watch is not set.
void end_signals_reset_in_child();
