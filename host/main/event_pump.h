#pragma once
// Event polling for the frame loop and the state menu. Window systems whose move and resize
// loops block the event poll get a pump fiber; this desktop has none, so the calls go straight
// to SDL, and there is no pump to set up or tear down.
#include <cstdint>

union SDL_Event;
struct SDL_Window;
struct NoticeGate;
class SdlInputDevices;

// 1 when an event was returned, else 0.
int pump_poll_event(SDL_Event* event);

// Start-up: creates the pump when the window needs one. False when no pump exists.
bool pump_create(SDL_Window* window);

// Start-up, before SDL's video starts: where SDL will use X, a display that goes away ends the
// run in order where it is met, through `end_now`, which never returns (see
// platform/display_loss.h). False when no display is watched.
bool pump_watch_display(void (*end_now)());
// Once the window is made: a fault while its connection is gone is the display's loss too.
bool pump_watch_window(SDL_Window* window);

// A key or controller button press among the polled events as the notice band sees it at `now`
// (host milliseconds): true when the band takes it (it closes the band, or is held off by it) and
// nothing else may act on it. A key's auto-repeat is a repeat here; other events are never taken.
// Buttons are numbered by the slot of their controller in `devices`.
bool pump_notice_takes(NoticeGate& gate, const SDL_Event& event, uint32_t now, const SdlInputDevices& devices);
