#include "platform/display_names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/scoped_variable_test_support.h"

// An empty DISPLAY or WAYLAND_DISPLAY names no display, as an unset one; SDL_VIDEODRIVER's value
// is kept as set, and a driver is asked for by its name in any case, among the list's items only.
TEST(DisplayNames, EachNameIsReadAsTheWindowsDriversReadIt)
{
    const struct {
        const char* display; // nullptr: unset
        const char* wayland;
        const char* driver;
        std::string x11_name, wayland_name;
        bool named;
        bool x11_asked, wayland_asked;
    } cases[] = {
        {nullptr, nullptr, nullptr, "", "", false, false, false},
        {"", "", "", "", "", false, false, false},
        {":0", nullptr, nullptr, ":0", "", true, false, false},
        {"", "wayland-0", "Wayland", "", "wayland-0", true, false, true},
        {":1", "", "offscreen,X11", ":1", "", true, true, false},
        {":0", "wayland-1", "x11x,wayland1,,", ":0", "wayland-1", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("DISPLAY=") + (c.display ? c.display : "(unset)") +
                     " WAYLAND_DISPLAY=" + (c.wayland ? c.wayland : "(unset)") +
                     " SDL_VIDEODRIVER=" + (c.driver ? c.driver : "(unset)"));
        const ScopedVariable display("DISPLAY", c.display);
        const ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
        const ScopedVariable driver("SDL_VIDEODRIVER", c.driver);
        EXPECT_EQ(x11_display_name(), c.x11_name);
        EXPECT_EQ(wayland_display_name(), c.wayland_name);
        EXPECT_EQ(a_display_named(), c.named);
        EXPECT_EQ(video_drivers_value(), c.driver ? c.driver : "");
        EXPECT_EQ(video_driver_asked("x11"), c.x11_asked);
        EXPECT_EQ(video_driver_asked("wayland"), c.wayland_asked);
    }
}
