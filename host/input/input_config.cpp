/*
 * Ties each binding position to its name, pad bit, default key and default controller button, and
 * fills the players' start-up settings from those tables. One index from 0 to 11 runs through the
 * twelve-entry arrays, so reordering one means reordering the others. The device table goes by
 * player instead.
 */
#include "host/input/input_config.h"

#include <cstring>

const char* const BINDING_NAMES[BINDING_COUNT] = {"Up", "Down", "Left", "Right", "A", "B",
                                                  "C",  "Start", "X",   "Y",     "Z", "Mode"};
const uint16_t BINDING_PAD_BITS[BINDING_COUNT] = {PAD_UP, PAD_DOWN, PAD_LEFT, PAD_RIGHT, PAD_A, PAD_B,
                                                  PAD_C,  PAD_START, PAD_X,  PAD_Y,     PAD_Z, PAD_MODE};

namespace {

// Keyboard scancodes (USB usage numbers) of players 1 and 2, in binding order.
constexpr int32_t P1_KEYS[BINDING_COUNT] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
constexpr int32_t P2_KEYS[BINDING_COUNT] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
// Controller buttons of every player: D-pad, B, A, X, Start, Y, shoulders, Back.
constexpr int32_t PAD_BUTTONS[BINDING_COUNT] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};
constexpr int32_t DEFAULT_DEVICES[INPUT_PLAYERS] = {DEVICE_KEYBOARD | DEVICE_CONTROLLER, 0, DEVICE_CONTROLLER,
                                                    DEVICE_CONTROLLER, DEVICE_CONTROLLER, DEVICE_CONTROLLER};

} // namespace

// Compares whole strings, length included, so "Start " with a trailing space misses and ends in
// BINDING_NONE.
int binding_index(std::string_view name)
{
    for (int i = 0; i < BINDING_COUNT; ++i)
        if (name == BINDING_NAMES[i])
            return i;
    return BINDING_NONE;
}

void input_default_bindings(PlayerInputConfig (&players)[INPUT_PLAYERS])
{
    std::memset(players, 0, sizeof players);
    for (int p = 0; p < INPUT_PLAYERS; ++p) {
        PlayerInputConfig& c = players[p];
        c.device = DEFAULT_DEVICES[p];
        c.pad_type = 0;
        c.deadzone = 25;
        for (int b = 0; b < BINDING_COUNT; ++b) {
            // Players 3 to 6 get key 0, which lies outside the readable scancodes 1..511 and so
            // means no key.
            c.keys[b] = p == 0 ? P1_KEYS[b] : p == 1 ? P2_KEYS[b] : 0;
            c.pad[b] = PadBinding{BIND_BUTTON, PAD_BUTTONS[b], 0};
        }
    }
}
