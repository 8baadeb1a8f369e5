#pragma once
// Reading the players' pads and building the per-tick input record. Device access goes through
// InputDevices so that the logic runs without a window system.
#include <cstddef>
#include <cstdint>

#include "host/input/input_config.h"

// One tick's input: six pad words, the six-button flags of players 1 and 2, presence bits.
struct TickInputFrame {
    uint16_t pad[INPUT_PLAYERS];
    uint8_t six_button[2];
    uint16_t reserved; // 0
    uint32_t present;  // $01 player 1 ... $20 player 6
};
static_assert(sizeof(TickInputFrame) == 20, "the tick input frame is a 20-byte record");
static_assert(offsetof(TickInputFrame, pad) == 0 && offsetof(TickInputFrame, six_button) == 12);
static_assert(offsetof(TickInputFrame, reserved) == 14 && offsetof(TickInputFrame, present) == 16);

// What the keyboard and the controller slots report right now.
class InputDevices {
public:
    virtual ~InputDevices() = default;
    virtual bool key_down(int scancode) const = 0;         // 1..511
    virtual bool controller_open(int slot) const = 0;      // a handle is in the slot
    virtual bool controller_attached(int slot) const = 0;  // and it is still plugged in
    virtual bool button_down(int slot, int button) const = 0;
    virtual int axis_value(int slot, int axis) const = 0;  // -32768..32767
};

// Pad bits forced by a running input script (seam: filled by the input-script layer).
struct ScriptInput {
    bool running = false;
    uint8_t forced[INPUT_PLAYERS] = {}; // bits of the eight three-button buttons
    uint8_t present_mask = 0;           // players the script marks present
};

// Everything the pad reads depend on besides the devices.
struct InputState {
    PlayerInputConfig players[INPUT_PLAYERS];
    ScriptInput script;
    int32_t script_start_frame = 0; // --script-start, 0 = off
    int32_t script_right_frame = 0; // --script-right, 0 = off
    uint32_t frame_number = 0;      // frames the loop has run before this tick
};

// Front-end shortcut bits of the first controller.
enum : uint32_t {
    SHORTCUT_BACK = 0x001, SHORTCUT_RIGHT_STICK = 0x002, SHORTCUT_RIGHT_SHOULDER = 0x004,
    SHORTCUT_DPAD_UP = 0x008, SHORTCUT_DPAD_DOWN = 0x010, SHORTCUT_DPAD_LEFT = 0x020,
    SHORTCUT_DPAD_RIGHT = 0x040, SHORTCUT_A = 0x080, SHORTCUT_B = 0x100, SHORTCUT_X = 0x200,
};

uint16_t gamepad_read_pad_bits(const InputState& state, const InputDevices& dev, int player);
uint16_t keyboard_read_pad_bits(const InputState& state, const InputDevices& dev, int player);
uint16_t input_poll_players(const InputState& state, const InputDevices& dev, int player);
// Port 0 or 1; button 0 Up, 1 Down, 2 Left, 3 Right, 4 A, 5 B, 6 C, 7 Start.
bool pad_button_state(const InputState& state, const InputDevices& dev, int port, int button);
uint32_t gamepad_shortcut_buttons(const InputDevices& dev);
void tick_input_frame_build(TickInputFrame& frame, const InputState& state, const InputDevices& dev);
