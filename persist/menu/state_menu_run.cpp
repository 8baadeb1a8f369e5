/*
 * Runs an already open menu in its own loop: it turns keys, pad buttons and held directions into
 * steps and actions, and presents the overlay over the game picture until the menu closes or
 * *running turns false. Running sound is stopped first and set again last, after a second loop has
 * waited for held keys and buttons to be let go. The hooks in state_menu_host are optional; each
 * is tested before its call.
 */
#include "persist/menu/state_menu_run.h"

#include <algorithm>

#include "persist/menu/state_menu.h"
#include "persist/rewind/rewind.h"
#include "platform/display_loss.h"
#include "platform/end_claim.h"

StateMenuHost state_menu_host;

namespace {

constexpr uint32_t DPAD = pad_bit(SDL_CONTROLLER_BUTTON_DPAD_UP) | pad_bit(SDL_CONTROLLER_BUTTON_DPAD_DOWN) |
                          pad_bit(SDL_CONTROLLER_BUTTON_DPAD_LEFT) | pad_bit(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);

uint32_t now() { return state_menu_host.now_ms ? state_menu_host.now_ms() : SDL_GetTicks(); }
uint32_t buttons() { return state_menu_host.pad_buttons ? state_menu_host.pad_buttons() : 0; }
// Each wait first ends the run when another thread met a lost display: the display is not called
// again.
bool wait_event(SDL_Event* e)
{
    const OutsideWait call("waiting for the window's events");
    display_loss_end_if_lost();
    const int ms = state_menu_host.wait_ms;
    // A timeout gives false as well, so the menu loop still reads the pad and redraws when no
    // event comes.
    return (state_menu_host.wait_event ? state_menu_host.wait_event(e, ms) : SDL_WaitEventTimeout(e, ms)) != 0;
}

void reset_audio_bridge()
{
    if (state_menu_host.audio_reset)
        state_menu_host.audio_reset();
}

void confirm()
{
    // Read before confirming, since a successful confirm closes the menu and clears the mode. Only
    // a rewind resets the audio bridge here.
    const bool rewind = state_menu.mode == STATE_MENU_REWIND;
    if (state_menu_confirm() && rewind)
        reset_audio_bridge();
}

// Left/right/up/down steps. state_menu_move turns the rewind strip's way itself: Left (-1) is
// one capture older there.
void step(int dx, int dy)
{
    if (dx)
        state_menu_move(dx);
    // Rows hold three slots, so Down from index 1 gives 4; the clamp makes Down from 7 give 8. The
    // rewind strip ignores up and down.
    if (dy && state_menu.mode == STATE_MENU_SAVE_STATES)
        state_menu.selection = std::clamp(state_menu.selection + 3 * dy, 0, SLOT_COUNT - 1);
}

void shoulder_latches(const SDL_Event& e)
{
    if (e.type != SDL_CONTROLLERBUTTONDOWN || e.cbutton.which != 0)
        return;
    if (state_menu_host.player1_six_button && state_menu_host.player1_six_button())
        return;
    if (e.cbutton.button == SDL_CONTROLLER_BUTTON_LEFTSHOULDER && state_menu_host.quick_save_latch)
        *state_menu_host.quick_save_latch = true;
    if (e.cbutton.button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER && state_menu_host.quick_load_latch &&
        !(buttons() & pad_bit(SDL_CONTROLLER_BUTTON_BACK)))
        *state_menu_host.quick_load_latch = true;
}

bool device_or_quit(const SDL_Event& e, bool* running)
{
    if (e.type == SDL_CONTROLLERDEVICEADDED && state_menu_host.gamepad_added) {
        state_menu_host.gamepad_added(e.cdevice.which);
        return true;
    }
    if (e.type == SDL_CONTROLLERDEVICEREMOVED && state_menu_host.gamepad_removed) {
        state_menu_host.gamepad_removed(e.cdevice.which);
        return true;
    }
    if (e.type == SDL_QUIT) {
        *running = false;
        return true;
    }
    return false;
}

void handle_key(const SDL_KeyboardEvent& k)
{
    const SDL_Keycode key = k.keysym.sym;
    const bool repeat = k.repeat != 0;
    // Closing, confirming and saving ignore key repeat, so a held key does them once; the arrows
    // accept it and keep stepping.
    if (!repeat && (key == SDLK_ESCAPE || key == SDLK_F7 || key == SDLK_F8)) {
        state_menu_close();
        return;
    }
    if (key == SDLK_LEFT)
        step(-1, 0);
    else if (key == SDLK_RIGHT)
        step(1, 0);
    else if (key == SDLK_UP)
        step(0, -1);
    else if (key == SDLK_DOWN)
        step(0, 1);
    else if (!repeat && (key == SDLK_RETURN || key == SDLK_SPACE))
        confirm();
    else if (!repeat && key == SDLK_s && state_menu.mode == STATE_MENU_SAVE_STATES)
        state_menu_save_slot();
}

bool release_keys_held(bool* running)
{
    // SDL updates this array as events are pumped, so the caller has to keep waiting for events or
    // a released key would still read as held.
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    const SDL_Scancode held_keys[] = {SDL_SCANCODE_RETURN, SDL_SCANCODE_SPACE, SDL_SCANCODE_S, SDL_SCANCODE_F7,
                                      SDL_SCANCODE_F8};
    for (SDL_Scancode s : held_keys)
        if (keys && keys[s])
            return *running;
    const uint32_t pad = pad_bit(SDL_CONTROLLER_BUTTON_BACK) | pad_bit(SDL_CONTROLLER_BUTTON_RIGHTSTICK) |
                         pad_bit(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) | pad_bit(SDL_CONTROLLER_BUTTON_A) |
                         pad_bit(SDL_CONTROLLER_BUTTON_B);
    return *running && (buttons() & pad);
}

} // namespace

void state_menu_run(SDL_Renderer* renderer, SDL_Texture* game, bool* running, bool audio_paused)
{
    SDL_Texture* tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, OVERLAY_W,
                                         OVERLAY_H);
    if (!tex) {
        // Without this the mode would stay open with no loop to serve it. Sound has not been
        // touched yet.
        state_menu_close();
        return;
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    if (state_menu_host.audio_running && state_menu_host.audio_running() && state_menu_host.audio_set_running) {
        reset_audio_bridge();
        state_menu_host.audio_set_running(false);
    }
    // Buttons already down on entry are not taken as new presses. held starts at 0 instead, so a
    // direction held since then begins repeating after 350 ms.
    uint32_t previous = buttons(), held = 0, repeat_at = 0;
    while (*running && state_menu.mode != STATE_MENU_CLOSED) {
        SDL_Event e;
        bool have = wait_event(&e);
        while (have) {
            if (!device_or_quit(e, running)) {
                shoulder_latches(e);
                if (e.type == SDL_KEYDOWN)
                    handle_key(e.key);
            }
            if (!*running || state_menu.mode == STATE_MENU_CLOSED)
                break;
            const OutsideWait call("reading the window's events");
            have = SDL_PollEvent(&e) != 0;
        }
        if (!*running || state_menu.mode == STATE_MENU_CLOSED)
            break;
        const uint32_t b = buttons();
        // Down now but not on the last pass: previous 01 and b 11 give 10. The chain below acts on
        // one press per pass, B before the others.
        const uint32_t pressed = b & ~previous;
        auto is = [pressed](SDL_GameControllerButton x) { return (pressed & pad_bit(x)) != 0; };
        if (is(SDL_CONTROLLER_BUTTON_B))
            state_menu_close();
        else if (is(SDL_CONTROLLER_BUTTON_A))
            confirm();
        else if (is(SDL_CONTROLLER_BUTTON_X) && state_menu.mode == STATE_MENU_SAVE_STATES)
            state_menu_save_slot();
        else if (is(SDL_CONTROLLER_BUTTON_DPAD_LEFT))
            step(-1, 0);
        else if (is(SDL_CONTROLLER_BUTTON_DPAD_RIGHT))
            step(1, 0);
        else if (is(SDL_CONTROLLER_BUTTON_DPAD_UP))
            step(0, -1);
        else if (is(SDL_CONTROLLER_BUTTON_DPAD_DOWN))
            step(0, 1);
        const uint32_t d = b & DPAD;
        if (d != held) {
            // The press itself made the first step; the next comes after 350 ms, then one every 90
            // or so. The signed difference keeps the test right when the millisecond counter
            // wraps: at 0xFFFFFFF8, with repeat_at wrapped to 0x14E, it is still negative.
            held = d;
            repeat_at = now() + 350;
        } else if (d && static_cast<int32_t>(now() - repeat_at) >= 0) {
            if (d & pad_bit(SDL_CONTROLLER_BUTTON_DPAD_LEFT))
                step(-1, 0);
            else if (d & pad_bit(SDL_CONTROLLER_BUTTON_DPAD_RIGHT))
                step(1, 0);
            else if (d & pad_bit(SDL_CONTROLLER_BUTTON_DPAD_UP))
                step(0, -1);
            else
                step(0, 1);
            repeat_at = now() + 90;
        }
        const uint32_t* pixels;
        int w, h;
        // False when a pad button closed the menu earlier in this pass.
        if (!state_menu_render(&pixels, &w, &h))
            break;
        const OutsideWait call("presenting the menu");
        SDL_UpdateTexture(tex, nullptr, pixels, OVERLAY_W * 4);
        int lw = 0, lh = 0;
        SDL_RenderGetLogicalSize(renderer, &lw, &lh);
        // With no logical size set, one is worked out from the game picture: width 256 counts as
        // 320, and 448 lines without interlace_full become 224.
        if (lw == 0 || lh == 0) {
            lw = state_menu_host.presented_width == 256 ? 320 : state_menu_host.presented_width;
            lh = state_menu_host.presented_height;
            if (lh > 240 && !state_menu_host.interlace_full)
                lh = (lh + 1) / 2;
        }
        // Keeps the overlay's 640:448 shape at full height, centred: lh 224 gives 320, which
        // starts at x 40 when lw is 400. Height 240 would give 342, so an lw of 320 caps it.
        const int ow = std::min(OVERLAY_W * lh / OVERLAY_H, lw);
        SDL_Rect dst{(lw - ow) / 2, 0, ow, lh};
        SDL_Rect src{0, 0, state_menu_host.presented_width, state_menu_host.presented_height};
        SDL_RenderClear(renderer);
        if (game)
            SDL_RenderCopy(renderer, game, &src, nullptr);
        SDL_RenderCopy(renderer, tex, nullptr, &dst);
        SDL_RenderPresent(renderer);
        previous = b;
    }
    SDL_DestroyTexture(tex);
    // Shoulder presses latched while the menu was up are dropped here; one made in the loop below
    // comes later and stays latched.
    if (state_menu_host.quick_save_latch)
        *state_menu_host.quick_save_latch = false;
    if (state_menu_host.quick_load_latch)
        *state_menu_host.quick_load_latch = false;
    // Key events taken here are thrown away, so the press that confirmed or closed is not still
    // held when this returns, unless the run is ending.
    while (release_keys_held(running)) {
        SDL_Event e;
        if (wait_event(&e))
            if (!device_or_quit(e, running))
                shoulder_latches(e);
    }
    // Follows the caller's audio_paused, whether or not sound was running on entry.
    if (state_menu_host.audio_set_running)
        state_menu_host.audio_set_running(!audio_paused);
}
