#pragma once
// The game-controller slots and the keyboard, read through SDL2.
#include <cstdio>

#include "host/input/gamepad_slots.h"
#include "host/input/input.h"

struct _SDL_GameController;

class SdlInputDevices final : public InputDevices {
public:
    SdlInputDevices() = default;
    SdlInputDevices(const SdlInputDevices&) = delete;
    SdlInputDevices& operator=(const SdlInputDevices&) = delete;
    ~SdlInputDevices() override { close_all(); }

    // Messages go to `log` (standard error in the runner).
    void open_all(FILE* log);
    void open(int device_index, FILE* log);
    void remove(int32_t instance, FILE* log);
    // Closes every controller and empties the slots.
    void close_all();
    // The joystick instance in a slot, -1 when empty.
    int32_t instance(int slot) const;

    bool key_down(int scancode) const override;
    bool controller_open(int slot) const override;
    bool controller_attached(int slot) const override;
    bool button_down(int slot, int button) const override;
    int axis_value(int slot, int axis) const override;

private:
    ControllerSlotTable table_;
    _SDL_GameController* handle_[INPUT_PLAYERS] = {};
    int assignable_ = ASSIGNABLE_SLOTS;
};
