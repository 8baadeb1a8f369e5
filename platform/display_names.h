#pragma once
// The displays the environment names for a window, read in one place: DISPLAY (an X display),
// WAYLAND_DISPLAY (a Wayland display) and SDL_VIDEODRIVER as SDL reads it (the video drivers to
// try, in order, separated by commas, their names in any case; unset or empty, SDL picks its own).
#include <string>
#include <vector>

// DISPLAY's value; "" when it is unset or empty.
std::string x11_display_name();
// WAYLAND_DISPLAY's value; "" when it is unset or empty.
std::string wayland_display_name();
// True when DISPLAY or WAYLAND_DISPLAY names a display.
bool a_display_named();

// The names a SDL_VIDEODRIVER value asks for, in order (empty items skipped): "wayland,x11"
// gives {"wayland", "x11"}.
std::vector<std::string> video_drivers_in(const char* value);
// SDL_VIDEODRIVER's value as set; "" when it is unset.
std::string video_drivers_value();
// The drivers SDL_VIDEODRIVER asks for now; empty when it asks for none.
std::vector<std::string> video_drivers_asked();
// True when the value names `driver` (in any case) among its drivers.
bool video_driver_named(const char* value, const char* driver);
// True when SDL_VIDEODRIVER names `driver` (in any case) among its drivers.
bool video_driver_asked(const char* driver);
