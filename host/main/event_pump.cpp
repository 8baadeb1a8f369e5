#include "host/main/event_pump.h"

#include <SDL.h>

#include "host/input/gamepad_sdl.h"
#include "host/main/frame_control.h"
#include "persist/menu/notice_band.h"

int pump_poll_event(SDL_Event* event) { return SDL_PollEvent(event) ? 1 : 0; }

int pump_wait_event_timeout(SDL_Event* event) { return SDL_WaitEventTimeout(event, 16) ? 1 : 0; }

bool pump_create(SDL_Window*) { return false; }

bool pump_teardown() { return true; }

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
