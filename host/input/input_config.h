#pragma once
// Per-player bindings: which keys and controller inputs drive each of the twelve pad bits.
#include <cstdint>
#include <string_view>

#include "runtime/bus/bus.h"

constexpr int INPUT_PLAYERS = 6;
constexpr int BINDING_COUNT = 12;
constexpr int BINDING_NONE = 12; // index of a name outside the list; no key takes it
constexpr int THREE_BUTTON_BINDINGS = 8;

// Binding order: Up Down Left Right A B C Start X Y Z Mode.
extern const char* const BINDING_NAMES[BINDING_COUNT];
extern const uint16_t BINDING_PAD_BITS[BINDING_COUNT];

enum : int32_t { DEVICE_KEYBOARD = 1, DEVICE_CONTROLLER = 2 };
enum : int32_t { PAD_TYPE_SIX_BUTTON = 1 };
enum : int32_t { BIND_NONE = 0, BIND_BUTTON = 1, BIND_AXIS = 2 };

// Controller numbering as the game-controller interface gives it.
constexpr int CONTROLLER_BUTTON_COUNT = 21;
constexpr int CONTROLLER_AXIS_COUNT = 6;
constexpr int KEY_SCANCODE_MAX = 511;

struct PadBinding {
    int32_t kind;   // BIND_NONE, BIND_BUTTON, BIND_AXIS
    int32_t number; // controller button or axis
    int32_t sign;   // axis direction, -1 or +1
};

struct PlayerInputConfig {
    int32_t device;   // DEVICE_KEYBOARD | DEVICE_CONTROLLER bits
    int32_t pad_type; // PAD_TYPE_SIX_BUTTON, other = three-button
    int32_t deadzone; // percent, clamped to 0..100 when used
    int32_t keys[BINDING_COUNT];
    PadBinding pad[BINDING_COUNT];
};

// 0..11 for the twelve names (exact, case-sensitive), BINDING_NONE otherwise.
int binding_index(std::string_view name);

// Fills the six players with the start-up defaults.
void input_default_bindings(PlayerInputConfig (&players)[INPUT_PLAYERS]);
