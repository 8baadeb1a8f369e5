/*
 * Backs the InputDevices queries with SDL2: controllers are opened into player slots, and key,
 * button and axis reads are passed to SDL. A filled slot keeps its SDL handle in handle_ and its
 * open flag and joystick instance id in table_, and the two change together. Opening takes a
 * device index but removal takes an instance id, so the id stored at opening ties a later removal
 * to its slot.
 */
#include "host/input/gamepad_sdl.h"

#include <SDL.h>

// Bindings and the shortcut map hold plain numbers, so the build stops here if SDL numbers things
// differently.
static_assert(SDL_CONTROLLER_BUTTON_MAX == CONTROLLER_BUTTON_COUNT);
static_assert(SDL_CONTROLLER_AXIS_MAX == CONTROLLER_AXIS_COUNT);
static_assert(SDL_NUM_SCANCODES == KEY_SCANCODE_MAX + 1);
static_assert(SDL_SCANCODE_UP == 82 && SDL_SCANCODE_RSHIFT == 229 && SDL_SCANCODE_BACKSPACE == 42);
static_assert(SDL_CONTROLLER_BUTTON_DPAD_UP == 11 && SDL_CONTROLLER_BUTTON_BACK == 4 &&
              SDL_CONTROLLER_BUTTON_RIGHTSTICK == 8 && SDL_CONTROLLER_BUTTON_RIGHTSHOULDER == 10);
static_assert(SDL_CONTROLLER_AXIS_LEFTX == 0 && SDL_CONTROLLER_AXIS_LEFTY == 1);

void SdlInputDevices::open_all(FILE* log)
{
    assignable_ = ASSIGNABLE_SLOTS;
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i)
        open(i, log);
}

void SdlInputDevices::open(int device_index, FILE* log)
{
    if (!SDL_IsGameController(device_index))
        return;
    // The slot is sought before the device is opened, so with no slot free there is no handle to
    // close.
    const int slot = controller_slot_free(table_, assignable_);
    if (slot < 0)
        return;
    SDL_GameController* gc = SDL_GameControllerOpen(device_index);
    if (!gc) {
        std::fprintf(log, "[gamepad] SDL_GameControllerOpen(%d): %s\n", device_index, SDL_GetError());
        return;
    }
    const int32_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
    // SDL counts opens per device and returns the same controller again. Closing here gives back
    // only the extra count, so the slot that already holds it keeps working.
    if (controller_slot_holds(table_, id)) {
        SDL_GameControllerClose(gc);
        return;
    }
    handle_[slot] = gc;
    table_.open[slot] = true;
    table_.instance[slot] = id;
    const char* name = SDL_GameControllerName(gc);
    std::fprintf(log, "[gamepad] P%d: %s\n", slot + 1, name ? name : "");
}

void SdlInputDevices::remove(int32_t id, FILE* log)
{
    for (int s = 0; s < INPUT_PLAYERS; ++s) {
        if (!table_.open[s] || table_.instance[s] != id)
            continue;
        // The name has to be read before the close, which invalidates the handle.
        const char* name = SDL_GameControllerName(handle_[s]);
        std::fprintf(log, "[gamepad] P%d removed: %s\n", s + 1, name ? name : "");
        SDL_GameControllerClose(handle_[s]);
        handle_[s] = nullptr;
        table_.open[s] = false;
        table_.instance[s] = -1;
    }
}

void SdlInputDevices::close_all()
{
    for (int s = 0; s < INPUT_PLAYERS; ++s) {
        if (handle_[s])
            SDL_GameControllerClose(handle_[s]);
        // The null handle lets the destructor run after an explicit close without closing anything
        // twice.
        handle_[s] = nullptr;
        table_.open[s] = false;
        table_.instance[s] = -1;
    }
}

int32_t SdlInputDevices::instance(int slot) const
{
    return slot >= 0 && slot < INPUT_PLAYERS ? table_.instance[slot] : -1;
}

bool SdlInputDevices::key_down(int scancode) const
{
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    return keys && scancode >= 0 && scancode < count && keys[scancode] != 0;
}

bool SdlInputDevices::controller_open(int slot) const
{
    return slot >= 0 && slot < INPUT_PLAYERS && handle_[slot] != nullptr;
}

bool SdlInputDevices::controller_attached(int slot) const
{
    return controller_open(slot) && SDL_GameControllerGetAttached(handle_[slot]) == SDL_TRUE;
}

bool SdlInputDevices::button_down(int slot, int button) const
{
    // controller_open also checks the slot range, so it must come before handle_ is indexed.
    if (!controller_open(slot) || button < 0 || button >= CONTROLLER_BUTTON_COUNT)
        return false;
    return SDL_GameControllerGetButton(handle_[slot], static_cast<SDL_GameControllerButton>(button)) != 0;
}

int SdlInputDevices::axis_value(int slot, int axis) const
{
    if (!controller_open(slot) || axis < 0 || axis >= CONTROLLER_AXIS_COUNT)
        return 0;
    return SDL_GameControllerGetAxis(handle_[slot], static_cast<SDL_GameControllerAxis>(axis));
}
