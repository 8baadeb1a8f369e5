/*
 * Decides from the driver names asked for and the display name whether X11 may be used, and
 * matches asked names against SDL's built-in list to word a failed start.
 */
#include "host/main/video_driver.h"

#include <SDL.h>

bool video_driver_x11_possible()
{
    // A non-empty list decides alone: "wayland" rules X11 out even with DISPLAY set.
    if (!video_drivers_asked().empty())
        return video_driver_asked("x11");
    return !x11_display_name().empty();
}

std::vector<std::string> video_drivers_built()
{
    std::vector<std::string> built;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
        if (const char* name = SDL_GetVideoDriver(i))
            built.emplace_back(name);
    return built;
}

std::string video_drivers_not_started(const std::vector<std::string>& asked, const std::vector<std::string>& built)
{
    if (asked.empty())
        return "";
    size_t have = 0;
    for (const std::string& name : asked)
        for (const std::string& driver : built)
            if (video_driver_named(name.c_str(), driver.c_str())) {
                ++have;
                // Counts each asked name once at most, so have can equal asked.size() only when
                // every name matched.
                break;
            }
    if (asked.size() == 1)
        return have ? "a video driver that could not start here" : "a video driver this build does not have";
    if (have == 0)
        return "video drivers this build does not have";
    if (have == asked.size())
        return "video drivers that could not start here";
    // Asked "foo,kmsdrm" with only kmsdrm built, have is 1 of 2.
    return "video drivers this build does not have or that could not start here";
}
