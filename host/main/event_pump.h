#pragma once
// Event polling for the frame loop and the state menu. Window systems whose move and resize
// loops block the event poll get a pump fiber; this desktop has none, so the calls go straight
// to SDL and the pump's set-up and tear-down always succeed with no pump.
#include <cstdint>

union SDL_Event;
struct SDL_Window;
struct NoticeGate;
class SdlInputDevices;

// 1 when an event was returned, else 0.
int pump_poll_event(SDL_Event* event);
// 1 when an event arrived within about 16 ms, else 0.
int pump_wait_event_timeout(SDL_Event* event);

// Start-up: creates the pump when the window needs one. False when no pump exists.
bool pump_create(SDL_Window* window);
// Shut-down: false when a modal loop could not be ended (the runner then exits with 1).
bool pump_teardown();

// Start-up, once the window is made: where it is on X, its display going away ends the run as
// SIGTERM does (the event poll gives SDL_QUIT); `end_now` ends the process where Xlib would end it
// first. False when no display is watched.
bool pump_watch_display(SDL_Window* window, void (*end_now)());
// True once the display's connection was lost: SDL's shut-down, which would reach it, is skipped.
bool pump_display_lost();

// A key or controller button press among the polled events as the notice band sees it at `now`
// (host milliseconds): true when the band takes it (it closes the band, or is held off by it) and
// nothing else may act on it. A key's auto-repeat is a repeat here; other events are never taken.
// Buttons are numbered by the slot of their controller in `devices`.
bool pump_notice_takes(NoticeGate& gate, const SDL_Event& event, uint32_t now, const SdlInputDevices& devices);
