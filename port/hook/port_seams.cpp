#include "port/hook/port_seams.h"

#include <SDL.h>

#include "port/ramrec/ram_recording.h"

namespace {
void nothing() {}
int no_languages() { return 0; }
uint32_t no_text() { return 0; }
uint32_t no_name(int) { return 0; }
const char* no_code(int) { return ""; }
void no_apply(int) {}

bool sdl_key_down(int scancode)
{
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    return keys && scancode >= 0 && scancode < count && keys[scancode] != 0;
}

void sdl_request_quit()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}
} // namespace

PortSeams port_seams = {nothing, no_languages, no_languages, no_text, no_name, no_code, no_apply,
                        nothing, ram_recording_tick, nothing, nothing, nothing, nothing};
PortHostCalls port_host = {sdl_key_down, sdl_request_quit};
PortZoomShared port_zoom;

void port_seams_defaults()
{
    port_seams = {nothing, no_languages, no_languages, no_text, no_name, no_code, no_apply,
                  nothing, ram_recording_tick, nothing, nothing, nothing, nothing};
}

void port_host_defaults() { port_host = {sdl_key_down, sdl_request_quit}; }
