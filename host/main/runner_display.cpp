#include "host/main/runner_display.h"

#include <SDL.h>

#include "platform/display_names.h"

namespace {

// The video driver SDL runs on when it shows the player nothing and SDL_VIDEODRIVER did not ask
// for it by name; "" otherwise.
std::string unseen_video_driver()
{
    const char* current = SDL_GetCurrentVideoDriver();
    if (!current || (SDL_strcasecmp(current, "offscreen") != 0 && SDL_strcasecmp(current, "dummy") != 0 &&
                     SDL_strcasecmp(current, "evdev") != 0))
        return "";
    return video_driver_asked(current) ? "" : current;
}

// The displays the video drivers tried, each not opened: DISPLAY's for x11, WAYLAND_DISPLAY's for
// wayland.
std::string displays_not_opened(bool x11_tried, bool wayland_tried)
{
    const std::string x11 = x11_display_name();
    const std::string wayland = wayland_display_name();
    const bool have_x11 = !x11.empty(), have_wayland = !wayland.empty();
    if (x11_tried && wayland_tried) {
        if (have_x11 && have_wayland)
            return "the X display " + x11 + " (DISPLAY) and the Wayland display " + wayland +
                   " (WAYLAND_DISPLAY) could not be opened";
        if (have_x11)
            return "the X display " + x11 + " (DISPLAY) could not be opened, and WAYLAND_DISPLAY is not set";
        if (have_wayland)
            return "the Wayland display " + wayland + " (WAYLAND_DISPLAY) could not be opened, and " +
                   "DISPLAY is not set";
        return "DISPLAY and WAYLAND_DISPLAY are not set";
    }
    if (x11_tried)
        return have_x11 ? "the X display " + x11 + " (DISPLAY) could not be opened" : "DISPLAY is not set";
    return have_wayland ? "the Wayland display " + wayland + " (WAYLAND_DISPLAY) could not be opened"
                        : "WAYLAND_DISPLAY is not set";
}

// Why no window can be shown: each display named could not be opened.
std::string no_display_reached(const std::string& driver)
{
    return "No display: " + displays_not_opened(true, true) +
           ": no server answers there or it refused the connection, so no window can be shown (SDL offered only "
           "its " + driver + " driver, which shows nothing). Start Korvrun on a desktop, or set SDL_VIDEODRIVER to "
           "the video driver to use.\n";
}

// True when SDL_VIDEODRIVER names a driver that shows a window on a display (x11, wayland).
bool display_driver_asked() { return video_driver_asked("x11") || video_driver_asked("wayland"); }

// True when SDL's video opens its `driver`'s display now (started, then stopped again).
bool display_opens(const char* driver)
{
    if (SDL_VideoInit(driver) != 0)
        return false;
    SDL_VideoQuit();
    return true;
}

// Why no window can be shown where SDL_VIDEODRIVER names the drivers: SDL started none of them
// (`sdl_said`, its reason), each display they try could not be opened. A display of a driver left
// out is named too: the variable is what to change, and where that display answers, the way on
// says how.
std::string no_display_under_drivers(const std::string& sdl_said)
{
    const std::string asked = video_drivers_value();
    const bool x11 = video_driver_asked("x11"), wayland = video_driver_asked("wayland");
    const std::string x11_display = x11_display_name();
    const std::string wayland_display = wayland_display_name();
    const bool have_x11 = !x11_display.empty(), have_wayland = !wayland_display.empty();
    std::string left_out, left_out_driver, left_out_display;
    if (!x11 && have_x11) {
        left_out_display = "X display " + x11_display + " (DISPLAY)";
        left_out_driver = "x11";
    } else if (!wayland && have_wayland) {
        left_out_display = "Wayland display " + wayland_display + " (WAYLAND_DISPLAY)";
        left_out_driver = "wayland";
    }
    if (!left_out_display.empty())
        left_out = ", which does not try the " + left_out_display;
    std::string way_on = "Start Korvrun on a desktop, or set SDL_VIDEODRIVER to the video driver to use.";
    if (!left_out_driver.empty() && display_opens(left_out_driver.c_str()))
        way_on = "The " + left_out_display + " answers: unset SDL_VIDEODRIVER, or add " + left_out_driver + " to it.";
    const bool any_named = (x11 && have_x11) || (wayland && have_wayland);
    return "No display: " + displays_not_opened(x11, wayland) +
           (any_named ? ": no server answers there or it refused the connection, so" : ", so") +
           " no window can be shown (SDL_VIDEODRIVER is \"" + asked + "\"" + left_out + "; SDL said: " + sdl_said +
           "). " + way_on + "\n";
}

} // namespace

std::string runner_display_missing()
{
    if (a_display_named() || !video_drivers_asked().empty())
        return "";
    return "No display: DISPLAY and WAYLAND_DISPLAY are not set, so no window can be shown. Start Korvrun "
           "on a desktop, or set SDL_VIDEODRIVER to the video driver to use.\n";
}

std::string runner_display_not_started(const std::string& sdl_said)
{
    return display_driver_asked() ? no_display_under_drivers(sdl_said) : "";
}

std::string runner_display_unseen()
{
    const std::string unseen = unseen_video_driver();
    return unseen.empty() ? "" : no_display_reached(unseen);
}
