#include "host/main/event_pump.h"

#include <SDL.h>

#include <cstring>

#include "host/input/gamepad_sdl.h"
#include "host/main/frame_control.h"
#include "persist/menu/notice_band.h"
#include "host/main/video_driver.h"
#include "platform/display_loss.h"
#include "platform/end_claim.h"

// The window's X connection is read without X's headers: the x11 part of the information begins
// with it.
#undef SDL_VIDEO_DRIVER_X11
#include <SDL_syswm.h>

// Each poll first ends the run when another thread met a lost display: the display is not called.
// A poll is a wait on the display (platform/end_claim.h).
int pump_poll_event(SDL_Event* event)
{
    const OutsideWait call("reading the window's events");
    display_loss_end_if_lost();
    return SDL_PollEvent(event) ? 1 : 0;
}

bool pump_create(SDL_Window*) { return false; }

bool pump_watch_display(void (*end_now)())
{
    // Wherever SDL may run on its X11 driver.
    return video_driver_x11_possible() && display_loss_watch(end_now, true);
}

bool pump_watch_window(SDL_Window* window)
{
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    void* display = nullptr;
    std::memcpy(&display, &info.info, sizeof display);
    return display_loss_watch_window(display);
}

namespace {

// A pad button in the notice gate's numbering (none for a controller in no slot).
int pad_key_of(const SdlInputDevices& devices, SDL_JoystickID which, int button)
{
    for (int slot = 0; slot < INPUT_PLAYERS; ++slot)
        if (devices.instance(slot) == which)
            return HeldOffInputDevices::pad_key(slot, button);
    return NoticeGate::NO_KEY;
}

} // namespace

bool pump_notice_takes(NoticeGate& gate, const SDL_Event& event, uint32_t now, const SdlInputDevices& devices)
{
    switch (event.type) {
    case SDL_KEYDOWN:
        return gate.press(now, NOTICE_READ_MS, event.key.keysym.scancode, event.key.repeat != 0);
    case SDL_CONTROLLERBUTTONDOWN:
        return gate.press(now, NOTICE_READ_MS, pad_key_of(devices, event.cbutton.which, event.cbutton.button), false);
    default:
        return false;
    }
}
