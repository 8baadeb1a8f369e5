#pragma once
// The X display going away (its server ended, its connection dropped). Xlib's own handler prints
// a line and ends the process with exit code 1; a handler that returns leaves SDL and the GL driver
// going on with a dead connection (a thread spinning in Xlib, a fault in the driver). With the
// watch set, the run ends where the loss is met and never goes back into Xlib.
//
// Its parts: this watch; the event pump (host/main/event_pump.cpp), which ends the run at its next
// poll once another thread met the loss; the end itself, the runner's one end of a run
// (host/main/run_end.h), which writes what the run keeps without a call into the display.
//
// Xlib is reached only where the process has it loaded already (through SDL), so nothing here
// needs it to build.
#include <string>

// How long a thread that met the loss waits for the watcher's thread to end the run before it
// ends the run itself: the watcher's thread may be waiting on the display's lock, which Xlib
// keeps for the thread that met the loss.
constexpr int DISPLAY_LOSS_PATIENCE_MS = 2000;

// Watches every X connection of the process from now on: set it before SDL's video starts
// (`load`: Xlib is loaded here, where SDL is about to use it; else only an Xlib loaded already).
// At a loss `end_now` runs on the thread that meets it and never returns; it takes the run's end
// once, whoever calls it (platform/end_claim.h). On the thread that set the watch it runs at once
// (inside Xlib, which it must never return to); a loss met on another thread is noted
// (display_loss_happened) and left DISPLAY_LOSS_PATIENCE_MS to the watcher's thread
// (display_loss_end_if_lost) before `end_now` runs there too. After a fault at the loss the end is
// bounded (platform/end_bound.h): it may wait on a lock the faulting code held. False: no Xlib.
bool display_loss_watch(void (*end_now)(), bool load = false);

// Once the window is made, with its connection (an Xlib Display*): a fault (SIGSEGV, SIGBUS) met
// while that connection is gone is the loss too (a GL driver reading a reply that never came);
// any other fault, and the signal sent by a process, ends the process as before. False when it
// could not be set.
bool display_loss_watch_window(void* x_display);

// True once a connection was found lost.
bool display_loss_happened();

// On the watcher's thread, before a call into the display: once a loss was met elsewhere, the run
// ends here (`end_now`, which does not return).
void display_loss_end_if_lost();

// The name of the display that was lost (":0"), "" before a loss.
std::string display_loss_name();
