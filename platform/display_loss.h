#pragma once
// The X display going away (its server ended, its connection dropped): Xlib's own handlers print
// a line and end the process with exit code 1 at once. With the watch on, the run ends in order.
// Xlib is reached only where the process has it loaded already (through SDL), so nothing here
// needs it to build.
#include <string>

enum class DisplayLossWatch { none, exit_handler, io_handler };

// Watches `x_display` (an Xlib Display*: the window's connection). Where Xlib has an exit handler
// (libX11 1.7 on), a lost connection is noted (display_loss_happened), SIGTERM is raised where a
// handler takes it, and the program goes on: Xlib's later calls on that connection return at
// once. Without one (or with `use_exit_handler` false, as tests ask), and on any other connection
// of the process, Xlib's error handler calls `end_now` on the thread that set the watch; it must
// end the process and never return to Xlib. Another thread that meets a lost connection notes it,
// raises SIGTERM and waits there for the end. `none`: no Xlib in the process, or no display.
DisplayLossWatch display_loss_watch(void* x_display, void (*end_now)(), bool use_exit_handler = true);

// True once a connection was found lost.
bool display_loss_happened();

// The name of the watched display (":0"), "" before a watch.
std::string display_loss_name();
