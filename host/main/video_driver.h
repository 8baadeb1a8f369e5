#pragma once
// SDL_VIDEODRIVER as SDL reads it, for every decision the runner makes on it: the video drivers
// to try, in order, separated by commas, their names in any case. Unset or empty, SDL picks its
// own (x11 first where DISPLAY is set).
#include <string>
#include <vector>

// The names the variable's value asks for, in order (empty items skipped): "wayland,x11" gives
// {"wayland", "x11"}.
std::vector<std::string> video_drivers_in(const char* value);

// The drivers SDL_VIDEODRIVER asks for now; empty when it asks for none.
std::vector<std::string> video_drivers_asked();

// True when the variable's value names `driver` (in any case) among its drivers.
bool video_driver_named(const char* value, const char* driver);

// True when SDL may run on its X11 driver: it is among the drivers asked for, or none is asked
// for and DISPLAY is set.
bool video_driver_x11_possible();
