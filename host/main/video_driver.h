#pragma once
// The video driver SDL may run on, from SDL_VIDEODRIVER as platform/display_names.h reads it.
// Unset or empty, SDL picks its own (x11 first where DISPLAY is set).
#include "platform/display_names.h"

// True when SDL may run on its X11 driver: it is among the drivers asked for, or none is asked
// for and DISPLAY is set.
bool video_driver_x11_possible();
