#include "host/main/video_driver.h"

bool video_driver_x11_possible()
{
    if (!video_drivers_asked().empty())
        return video_driver_asked("x11");
    return !x11_display_name().empty();
}
