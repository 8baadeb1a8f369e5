#pragma once
// The video driver SDL may run on, from SDL_VIDEODRIVER as platform/display_names.h reads it.
// Unset or empty, SDL picks its own (x11 first where DISPLAY is set).
#include <string>
#include <vector>

#include "platform/display_names.h"

// True when SDL may run on its X11 driver: it is among the drivers asked for, or none is asked
// for and DISPLAY is set.
bool video_driver_x11_possible();

// The video drivers this SDL has, in its order.
std::vector<std::string> video_drivers_built();

// What the drivers asked for (`asked`) are where SDL started none of them, `built` the drivers
// this SDL has: "a video driver this build does not have" where it has none of them, "a video
// driver that could not start here" where it has each, "video drivers ..." for more than one, and
// "video drivers this build does not have or that could not start here" where it has some. ""
// where none is asked for.
std::string video_drivers_not_started(const std::vector<std::string>& asked, const std::vector<std::string>& built);
