#include "host/main/event_pump.h"

#include <SDL.h>

int pump_poll_event(SDL_Event* event) { return SDL_PollEvent(event) ? 1 : 0; }

int pump_wait_event_timeout(SDL_Event* event) { return SDL_WaitEventTimeout(event, 16) ? 1 : 0; }

bool pump_create(SDL_Window*) { return false; }

bool pump_teardown() { return true; }
