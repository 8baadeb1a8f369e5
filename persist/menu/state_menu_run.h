#pragma once
// The modal loop of the state menus over SDL: events, pad, key repeat, overlay presentation.
#include <cstdint>

#include <SDL.h>

// What the loop needs of the host (installed by the runner; all may be left empty).
struct StateMenuHost {
    uint32_t (*pad_buttons)() = nullptr; // SDL_GameController button bits of the first pad
    bool (*player1_six_button)() = nullptr;
    void (*gamepad_added)(int device_index) = nullptr;
    void (*gamepad_removed)(SDL_JoystickID id) = nullptr;
    bool (*audio_running)() = nullptr;
    void (*audio_set_running)(bool on) = nullptr;
    void (*audio_reset)() = nullptr; // the output bridge, under the bridge's lock
    bool* quick_save_latch = nullptr;
    bool* quick_load_latch = nullptr;
    // The presented frame size and whether interlaced frames are shown at full height.
    int presented_width = 320, presented_height = 224;
    bool interlace_full = false;
    uint32_t (*now_ms)() = nullptr; // SDL_GetTicks when empty
    int (*wait_event)(SDL_Event* event, int timeout_ms) = nullptr; // SDL_WaitEventTimeout when empty
    int wait_ms = 16;
};
extern StateMenuHost state_menu_host;

// Bits of pad_buttons(), one per SDL_GameControllerButton.
constexpr uint32_t pad_bit(SDL_GameControllerButton b) { return 1u << static_cast<unsigned>(b); }

// Runs while `running` is set and a menu is open; clears `running` on quit. `audio_paused` is
// the user's own pause, kept across the menu.
void state_menu_run(SDL_Renderer* renderer, SDL_Texture* game, bool* running, bool audio_paused);
