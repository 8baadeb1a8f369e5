#pragma once
// The display the runner's window is shown on: whether there is one before SDL starts, and
// whether SDL's video reached it. Each check gives "" when the start goes on, else the line
// that says why no window can be shown ("No display: ...") and how to go on.
#include <string>

// Before SDL: a window needs a display (X11 or Wayland), or a video driver asked for by name
// (SDL_VIDEODRIVER; its dummy and offscreen drivers run without one).
std::string runner_display_missing();

// After SDL's video failed to start (`sdl_said`, its reason) where SDL_VIDEODRIVER names drivers:
// one that shows a window on a display (x11, wayland), or others, which this SDL does not have or
// which could not start here. A display named that the variable leaves out is opened to learn
// whether it answers: the line then says how to change the variable. "" where the variable names
// none, and where it names neither x11 nor wayland and no display left out answers (SDL's own
// failure, said as before).
std::string runner_display_not_started(const std::string& sdl_said);

// After SDL's video started: SDL falls back to a driver that shows nothing when the display
// named cannot be opened; said unless SDL_VIDEODRIVER asked for that driver by name.
std::string runner_display_unseen();
