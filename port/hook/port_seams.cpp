/*
 * Two tables of function pointers are filled here: one leads to the port's language, recording,
 * map and camouflage code, the other to SDL for keys, quitting and controllers. Callers go through
 * a row, so a test can swap one without touching the component behind it. The two defaults
 * functions write the same rows again, which undoes such swaps. The SDL functions keep no state of
 * their own between calls.
 */
#include "port/hook/port_seams.h"

#include <SDL.h>

#include "port/camo/camo_frame.h"
#include "port/language/language_tables.h"
#include "port/ramrec/ram_recording.h"
#include "port/video/video_recorder.h"
#include "port/zoom/zoom_map.h"

namespace {

bool sdl_key_down(int scancode)
{
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    // The array belongs to SDL and is not freed here; a scancode outside its length reads as not
    // pressed.
    return keys && scancode >= 0 && scancode < count && keys[scancode] != 0;
}

void sdl_request_quit()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

bool sdl_game_pad(int index, uint32_t* pad_bits, bool* stick_click)
{
    static constexpr struct {
        SDL_GameControllerButton button;
        uint32_t bit;
    } PAD[] = {{SDL_CONTROLLER_BUTTON_DPAD_UP, PORT_PAD_UP},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PORT_PAD_DOWN},
               {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PORT_PAD_LEFT}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PORT_PAD_RIGHT},
               {SDL_CONTROLLER_BUTTON_A, PORT_PAD_A},            {SDL_CONTROLLER_BUTTON_B, PORT_PAD_B},
               {SDL_CONTROLLER_BUTTON_X, PORT_PAD_X},            {SDL_CONTROLLER_BUTTON_Y, PORT_PAD_Y}};
    // Both outputs keep their old values whenever false is returned.
    if (index < 0 || index >= SDL_NumJoysticks() || !SDL_IsGameController(index))
        return false;
    SDL_GameController* pad = SDL_GameControllerOpen(index);
    if (!pad)
        return false;
    uint32_t bits = 0;
    for (const auto& p : PAD)
        if (SDL_GameControllerGetButton(pad, p.button))
            bits |= p.bit;
    *pad_bits = bits;
    *stick_click = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_LEFTSTICK) != 0;
    // SDL counts the opens of a controller, so this close undoes only the open above and a handle
    // held elsewhere stays valid.
    SDL_GameControllerClose(pad);
    return true;
}
} // namespace

PortSeams port_seams = {language_init,        language_count,     language_current, language_item_text,
                        language_name_text,   language_code,      language_apply,   language_repoint_ram,
                        ram_recording_tick,   video_rec_tick,     zoom_map_toggle,  zoom_map_install,
                        camo_frame_install};
PortHostCalls port_host = {sdl_key_down, sdl_request_quit, sdl_game_pad};
PortZoomShared port_zoom;
PortZoomPublished port_zoom_published;

void port_seams_defaults()
{
    port_seams = PortSeams{language_init,        language_count,     language_current, language_item_text,
                        language_name_text,   language_code,      language_apply,   language_repoint_ram,
                        ram_recording_tick,   video_rec_tick,     zoom_map_toggle,  zoom_map_install,
                        camo_frame_install};
}

void port_host_defaults() { port_host = {sdl_key_down, sdl_request_quit, sdl_game_pad}; }
