#include "port/hook/port_seams.h"

#include <SDL.h>

#include "port/camo/camo_frame.h"
#include "port/language/language_tables.h"
#include "port/ramrec/ram_recording.h"
#include "port/zoom/zoom_map.h"

namespace {
void nothing() {}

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

PortSeams port_seams = {language_init,        language_count,     language_current, language_item_text,
                        language_name_text,   language_code,      language_apply,   language_repoint_ram,
                        ram_recording_tick,   nothing,            zoom_map_toggle,  zoom_map_install,
                        camo_frame_install};
PortHostCalls port_host = {sdl_key_down, sdl_request_quit};
PortZoomShared port_zoom;
PortZoomPublished port_zoom_published;

void port_seams_defaults()
{
    port_seams = PortSeams{language_init,        language_count,     language_current, language_item_text,
                        language_name_text,   language_code,      language_apply,   language_repoint_ram,
                        ram_recording_tick,   nothing,            zoom_map_toggle,  zoom_map_install,
                        camo_frame_install};
}

void port_host_defaults() { port_host = {sdl_key_down, sdl_request_quit}; }
