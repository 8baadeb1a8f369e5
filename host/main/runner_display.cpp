#include "host/main/runner_display.h"

#include <SDL.h>

#include "host/main/video_driver.h"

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

// True when SDL's video opens its `driver`'s display now (started, then stopped again). SDL's
// error is left as it was: where nothing else is said, the runner says SDL's own.
bool display_opens(const char* driver)
{
    const std::string said = SDL_GetError();
    const bool opens = SDL_VideoInit(driver) == 0;
    if (opens)
        SDL_VideoQuit();
    SDL_SetError("%s", said.c_str());
    return opens;
}

// The display named whose driver SDL_VIDEODRIVER leaves out, the X display first: its words
// ("X display :0 (DISPLAY)") and driver; both "" when there is none.
struct DisplayLeftOut {
    std::string display, driver;
};
DisplayLeftOut display_left_out()
{
    if (const std::string x11 = x11_display_name(); !video_driver_asked("x11") && !x11.empty())
        return {"X display " + x11 + " (DISPLAY)", "x11"};
    if (const std::string wayland = wayland_display_name(); !video_driver_asked("wayland") && !wayland.empty())
        return {"Wayland display " + wayland + " (WAYLAND_DISPLAY)", "wayland"};
    return {};
}

// Why no window can be shown where SDL_VIDEODRIVER names the drivers: SDL started none of them
// (`sdl_said`, its reason), each display they try could not be opened. A display of a driver left
// out is named too: the variable is what to change, and where that display answers, the way on
// says how.
std::string no_display_under_drivers(const std::string& sdl_said)
{
    const std::string asked = video_drivers_value();
    const bool x11 = video_driver_asked("x11"), wayland = video_driver_asked("wayland");
    const bool have_x11 = !x11_display_name().empty(), have_wayland = !wayland_display_name().empty();
    const DisplayLeftOut left = display_left_out();
    const std::string left_out = left.display.empty() ? "" : ", which does not try the " + left.display;
    std::string way_on = "Start Korvrun on a desktop, or set SDL_VIDEODRIVER to the video driver to use.";
    if (!left.driver.empty() && display_opens(left.driver.c_str()))
        way_on = "The " + left.display + " answers: unset SDL_VIDEODRIVER, or add " + left.driver + " to it.";
    const bool any_named = (x11 && have_x11) || (wayland && have_wayland);
    return "No display: " + displays_not_opened(x11, wayland) +
           (any_named ? ": no server answers there or it refused the connection, so" : ", so") +
           " no window can be shown (SDL_VIDEODRIVER is \"" + asked + "\"" + left_out + "; SDL said: " + sdl_said +
           "). " + way_on + "\n";
}

// SDL's failure (`sdl_said`) where SDL_VIDEODRIVER names drivers SDL started none of (this SDL
// does not have them, or they could not start here) and a display it leaves out answers: the
// variable is what to change. "" otherwise.
std::string drivers_not_started(const std::string& sdl_said)
{
    const std::string what = video_drivers_not_started(video_drivers_asked(), video_drivers_built());
    if (what.empty())
        return "";
    const DisplayLeftOut left = display_left_out();
    if (left.driver.empty() || !display_opens(left.driver.c_str()))
        return "";
    return "SDL_Init: " + sdl_said + ". SDL_VIDEODRIVER is \"" + video_drivers_value() + "\", " + what + "; the " +
           left.display + " answers: unset SDL_VIDEODRIVER, or change it to " + left.driver + ".\n";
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
    return display_driver_asked() ? no_display_under_drivers(sdl_said) : drivers_not_started(sdl_said);
}

std::string runner_display_unseen()
{
    const std::string unseen = unseen_video_driver();
    return unseen.empty() ? "" : no_display_reached(unseen);
}
