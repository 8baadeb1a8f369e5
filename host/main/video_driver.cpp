#include "host/main/video_driver.h"

#include <SDL.h>

#include <cstdlib>
#include <string_view>

std::vector<std::string> video_drivers_in(const char* value)
{
    std::vector<std::string> names;
    for (std::string_view rest = value ? value : ""; !rest.empty();) {
        const size_t comma = rest.find(',');
        if (const std::string_view name = rest.substr(0, comma); !name.empty())
            names.emplace_back(name);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return names;
}

std::vector<std::string> video_drivers_asked() { return video_drivers_in(std::getenv("SDL_VIDEODRIVER")); }

bool video_driver_named(const char* value, const char* driver)
{
    for (const std::string& name : video_drivers_in(value))
        if (SDL_strcasecmp(name.c_str(), driver) == 0)
            return true;
    return false;
}

bool video_driver_x11_possible()
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!video_drivers_in(asked).empty())
        return video_driver_named(asked, "x11");
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}
