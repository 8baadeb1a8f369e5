#pragma once
// The run's end, in one place.
//
// How it is asked: every taker asks once, the same way (run_end_ask, with what asked it), where it
// meets the end: the player's quit (in play or under a menu), the frame limit, a script's exit,
// the display's loss on either thread, an end signal.
//
// Who may end a run: the main thread (the frame loop's end, an input script's exit, a display lost
// where it polls), or another thread (the watch of an end signal, a display lost there) only while
// the main thread is in an outside wait (platform/end_claim.h: the display, ffmpeg taking a frame,
// the sound device's close) — for the patience after the first ask, at once after a loss. A main
// thread at work of its own (a slot save, the battery RAM's write) is let finish, and that is said.
//
// What the ask hands the parts that wait outside: the recording's frame writes and, from the ask
// on, its close are limited by the end's bound (port/video/video_recorder.h); the sound is
// silenced without a call into its device; the window's hide, the sound device's close and the
// display have the patience. The write layer's sweeps are put off to the end's last step
// (platform/file_replace.h).
// Before the game begins an end signal ends the process at once (platform/end_signals.h).
//
// How it is claimed: once, by end_claim_main or end_claim_elsewhere. A thread that finds the end
// taken by another parks (end_claim_wait_for_end); so does a main thread coming back from its wait.
// The end another thread takes is bounded outside the run's writes (platform/end_bound.h).
//
// Its order, for every taker: the claim, the end's line (said before anything is written, in words
// true then, its times those at the moment it is said), the writes (the sound silenced without a
// call into its device, then the battery RAM first, captures' last bytes, replay report, evidence:
// nothing outside the write layer comes before the battery RAM), the exit code (a battery RAM that
// could not be written fails the run), then the exit: the main thread returns through SDL's
// teardown (the sound device closed first, then the window, each an outside wait); another thread
// ends the process without the display (the recording stopped, the battery RAM's failure said
// last).
#include <functional>
#include <string>

// The patience and the bound are shorter only where a test asks for it (KORV_TEST_END_PATIENCE_MS,
// KORV_TEST_END_BOUND_MS, in milliseconds); `said` gets the "[seam]" line's text, or the option
// error's when a value is not taken (false).
bool run_end_times_from_environment(std::string* said);

// From the start: the battery RAM's failure said last at exit, the end signals watched.
void run_end_start();

// From SDL's start on: a display that goes away ends the run (`benchmark`: no battery RAM is
// written).
void run_end_watch_display(bool benchmark);

// The frame loop is entered: an end signal ends the run in order from now on.
void run_end_game_begun();

// What asked the run to end, as the end's lines name it.
enum class EndAsk {
    player_quit,  // Escape, the window's close wherever the game is (its menus too), the system menu's quit
    frame_limit,  // --max-frames
    script_exit,  // an input script's EXIT
    display_lost, // the display went away, met on whichever thread
    end_signal,   // SIGTERM, SIGINT, SIGHUP, SIGQUIT in play (named by the signal)
    run_end,      // any other end of the frame loop (a replay completed, the game stopped)
};

// The one ask of the run's end, for every taker, on whichever thread: the sound silenced at once
// where the main thread asks (a signal's or a loss's end silences it in its writes), the
// recording's close limited by the end's bound, and from now on every wait of the end (the
// window's hide, the sound device's close, the display) has the patience and the bound an end
// signal gives it, counted from the first ask. The first ask names the end; later ones change
// nothing but what they hand on. An end signal's ask also stops the frame loop.
void run_end_ask(EndAsk why);

// The main thread's end: claimed (one taken elsewhere parks it for good), written; `code` is asked
// once the writes are done. Returns the run's exit code.
int run_end_on_main(const std::function<int()>& code);

// SDL's teardown once the end is written: the sound device closed, then `close_window`, each an
// outside wait.
void run_end_teardown(const std::function<void()>& close_window);
