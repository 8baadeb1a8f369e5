#include "host/main/video_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scoped_variable_test_support.h"

// SDL's reading: names separated by commas, tried in order, in any case; an empty item names
// nothing. Every decision (the display's watch, a window possible at all, a fallback driver asked
// for) reads the list to its end.
TEST(VideoDriver, TheVariableIsReadAsSdlReadsItsList)
{
    const struct {
        const char* value; // nullptr: unset
        const char* display;
        std::vector<std::string> drivers;
        bool x11;       // the display's watch is set
        bool dummy;     // the dummy driver was asked for
        bool offscreen; // the offscreen driver was asked for
    } cases[] = {
        {nullptr, ":0", {}, true, false, false},
        {nullptr, nullptr, {}, false, false, false},
        {"", ":0", {}, true, false, false},
        {"x11", nullptr, {"x11"}, true, false, false},
        {"X11", ":0", {"X11"}, true, false, false},
        {"x11,offscreen", ":0", {"x11", "offscreen"}, true, false, true},
        {"x11,wayland", ":0", {"x11", "wayland"}, true, false, false},
        {"wayland,x11", ":0", {"wayland", "x11"}, true, false, false},
        {"x11,dummy", ":0", {"x11", "dummy"}, true, true, false},
        {",x11,", ":0", {"x11"}, true, false, false},
        {"wayland", ":0", {"wayland"}, false, false, false},
        {"dummy", ":0", {"dummy"}, false, true, false},
        {"Offscreen", nullptr, {"Offscreen"}, false, false, true},
        {"x11x,x1", ":0", {"x11x", "x1"}, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? std::string("SDL_VIDEODRIVER=") + c.value : "SDL_VIDEODRIVER unset");
        const ScopedVariable driver("SDL_VIDEODRIVER", c.value);
        const ScopedVariable display("DISPLAY", c.display);
        EXPECT_EQ(video_drivers_in(c.value), c.drivers);
        EXPECT_EQ(video_drivers_asked(), c.drivers);
        EXPECT_EQ(video_driver_x11_possible(), c.x11);
        EXPECT_EQ(video_driver_named(c.value, "dummy"), c.dummy);
        EXPECT_EQ(video_driver_named(c.value, "offscreen"), c.offscreen);
    }
}

// Where SDL started none of the drivers asked for, each is one this SDL does not have (a typo, a
// driver left out of the build) or one it has that could not start here (kmsdrm without a free
// console): the words say which, in any case of the names, for one driver or more.
TEST(VideoDriver, TheDriversNotStartedAreSaidAsThisSdlHasThem)
{
    const std::vector<std::string> built = {"x11", "wayland", "KMSDRM", "offscreen", "dummy"};
    const struct {
        std::vector<std::string> asked;
        const char* said;
    } cases[] = {
        {{}, ""},
        {{"foo"}, "a video driver this build does not have"},
        {{"Foo", "bar"}, "video drivers this build does not have"},
        {{"kmsdrm"}, "a video driver that could not start here"},
        {{"KmsDrm", "dummy"}, "video drivers that could not start here"},
        {{"foo", "kmsdrm"}, "video drivers this build does not have or that could not start here"},
        {{"kmsdrm", "kmsdrmx"}, "video drivers this build does not have or that could not start here"},
    };
    for (const auto& c : cases) {
        std::string asked;
        for (const std::string& name : c.asked)
            asked += (asked.empty() ? "" : ",") + name;
        SCOPED_TRACE("asked: " + asked);
        EXPECT_EQ(video_drivers_not_started(c.asked, built), c.said);
    }
    EXPECT_EQ(video_drivers_not_started({"kmsdrm"}, {}), "a video driver this build does not have");
}
