/*
 * Answers questions about the display variables by reading the environment afresh on each call, so
 * nothing is cached between calls. The driver questions all go through one splitter,
 * video_drivers_in, so a list is parsed alike whoever asks.
 */
#include "platform/display_names.h"

#include <cstdlib>
#include <string_view>

namespace {

std::string value_of(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Names compared as SDL compares a driver's: ASCII letters in any case.
bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

} // namespace

std::string x11_display_name() { return value_of("DISPLAY"); }

std::string wayland_display_name() { return value_of("WAYLAND_DISPLAY"); }

bool a_display_named() { return !x11_display_name().empty() || !wayland_display_name().empty(); }

std::vector<std::string> video_drivers_in(const char* value)
{
    std::vector<std::string> names;
    // The views point into value's own bytes, and each name is copied out. "x11,,wayland," gives
    // x11, skips the empty item, gives wayland and stops, as nothing follows the last comma.
    for (std::string_view rest = value ? value : ""; !rest.empty();) {
        const size_t comma = rest.find(',');
        if (const std::string_view name = rest.substr(0, comma); !name.empty())
            names.emplace_back(name);
        // Without the npos case, comma + 1 would wrap to 0 and the last item would be read again
        // for ever.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return names;
}

std::string video_drivers_value() { return value_of("SDL_VIDEODRIVER"); }

std::vector<std::string> video_drivers_asked() { return video_drivers_in(std::getenv("SDL_VIDEODRIVER")); }

bool video_driver_named(const char* value, const char* driver)
{
    // A null driver compares as "", which no listed name equals, so the answer is false.
    for (const std::string& name : video_drivers_in(value))
        if (same_name(name, driver ? driver : ""))
            return true;
    return false;
}

bool video_driver_asked(const char* driver) { return video_driver_named(std::getenv("SDL_VIDEODRIVER"), driver); }
