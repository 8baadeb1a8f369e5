/*
 * Turns keyboard and controller state into pad bits for each player. A poll picks sources by the
 * player's device setting and ORs their bits; pad_button_state tries forced and scripted presses
 * before polling, and tick_input_frame_build gathers one tick's pad words and presence bits. State
 * and devices are only read here, so everything a call produces is in its return value or the
 * frame.
 */
#include "host/input/input.h"

#include <algorithm>
#include <cstring>

namespace {

// Pad bits of the eight three-button buttons in pad_button_state numbering.
constexpr uint16_t BUTTON_BITS[8] = {PAD_UP, PAD_DOWN, PAD_LEFT, PAD_RIGHT, PAD_A, PAD_B, PAD_C, PAD_START};
// These bits have no number in pad_button_state, so the frame builder takes them from the poll.
constexpr uint16_t SIX_BUTTON_BITS = PAD_X | PAD_Y | PAD_Z | PAD_MODE;

// Left stick axes.
constexpr int AXIS_LEFT_X = 0;
constexpr int AXIS_LEFT_Y = 1;

bool valid_player(int player) { return player >= 0 && player < INPUT_PLAYERS; }

// A start frame of 0 switches that script off. With a start of 100, Start is held on frames 100
// and 101, and A on 800, 801, 850, 851, 900 and 901. Right is separate and stays held from its own
// frame onwards.
bool scripted_press(const InputState& s, int button)
{
    const int64_t f = s.frame_number;
    if (s.script_start_frame != 0) {
        const int64_t st = s.script_start_frame;
        if (button == 7 && (f == st || f == st + 1))
            return true;
        if (button == 4) {
            for (int64_t off : {700, 701, 750, 751, 800, 801})
                if (f == st + off)
                    return true;
        }
    }
    return s.script_right_frame != 0 && button == 3 && f >= s.script_right_frame;
}

} // namespace

uint16_t gamepad_read_pad_bits(const InputState& state, const InputDevices& dev, int player)
{
    if (!valid_player(player) || !dev.controller_open(player))
        return 0;
    const PlayerInputConfig& c = state.players[player];
    // The dead zone is a percentage of full deflection: 25 gives 25 * 32767 / 100 = 8191.
    const int dz = std::clamp<int32_t>(c.deadzone, 0, 100) * 32767 / 100;
    const int count = c.pad_type == PAD_TYPE_SIX_BUTTON ? BINDING_COUNT : THREE_BUTTON_BINDINGS;
    uint16_t bits = 0;
    for (int b = 0; b < count; ++b) {
        const PadBinding& pb = c.pad[b];
        bool on = false;
        if (pb.kind == BIND_BUTTON && pb.number >= 0 && pb.number < CONTROLLER_BUTTON_COUNT) {
            on = dev.button_down(player, pb.number);
        } else if (pb.kind == BIND_AXIS && pb.number >= 0 && pb.number < CONTROLLER_AXIS_COUNT) {
            int v = dev.axis_value(player, pb.number);
            // Both comparisons are strict, so a centred axis stays off even with a dead zone of 0.
            on = pb.sign < 0 ? v < -dz : v > dz;
        }
        if (on)
            bits |= BINDING_PAD_BITS[b];
    }
    // The left stick gives directions whatever the bindings say, and negative Y is up.
    const int lx = dev.axis_value(player, AXIS_LEFT_X);
    const int ly = dev.axis_value(player, AXIS_LEFT_Y);
    if (lx < -dz)
        bits |= PAD_LEFT;
    if (lx > dz)
        bits |= PAD_RIGHT;
    if (ly < -dz)
        bits |= PAD_UP;
    if (ly > dz)
        bits |= PAD_DOWN;
    return bits;
}

uint16_t keyboard_read_pad_bits(const InputState& state, const InputDevices& dev, int player)
{
    if (!valid_player(player))
        return 0;
    uint16_t bits = 0;
    // Unlike the controller read, this goes through all bindings whatever the pad type.
    for (int b = 0; b < BINDING_COUNT; ++b) {
        const int32_t key = state.players[player].keys[b];
        if (key >= 1 && key <= KEY_SCANCODE_MAX && dev.key_down(key))
            bits |= BINDING_PAD_BITS[b];
    }
    return bits;
}

uint16_t input_poll_players(const InputState& state, const InputDevices& dev, int player)
{
    if (!valid_player(player))
        return 0;
    const int32_t device = state.players[player].device;
    uint16_t bits = 0;
    if (device & DEVICE_KEYBOARD)
        bits |= keyboard_read_pad_bits(state, dev, player);
    if (device & DEVICE_CONTROLLER)
        bits |= gamepad_read_pad_bits(state, dev, player);
    return bits;
}

bool pad_button_state(const InputState& state, const InputDevices& dev, int port, int button)
{
    if (port < 0 || port > 1 || button < 0 || button > 7)
        return false;
    const uint16_t bit = BUTTON_BITS[button];
    // Forced bits need a running script; the frame-timed presses below do not, but they reach port
    // 0 alone.
    if (state.script.running && (state.script.forced[port] & bit))
        return true;
    if (port == 0 && scripted_press(state, button))
        return true;
    return (input_poll_players(state, dev, port) & bit) != 0;
}

uint32_t gamepad_shortcut_buttons(const InputDevices& dev)
{
    // Shortcuts use the first slot's raw button numbers, so bindings and the device setting have
    // no effect on them.
    if (!dev.controller_open(0))
        return 0;
    static constexpr struct {
        int button;
        uint32_t bit;
    } map[] = {{4, SHORTCUT_BACK},       {8, SHORTCUT_RIGHT_STICK},  {10, SHORTCUT_RIGHT_SHOULDER},
               {11, SHORTCUT_DPAD_UP},   {12, SHORTCUT_DPAD_DOWN},   {13, SHORTCUT_DPAD_LEFT},
               {14, SHORTCUT_DPAD_RIGHT}, {0, SHORTCUT_A},           {1, SHORTCUT_B},
               {2, SHORTCUT_X}};
    uint32_t bits = 0;
    for (const auto& m : map)
        if (dev.button_down(0, m.button))
            bits |= m.bit;
    return bits;
}

void tick_input_frame_build(TickInputFrame& frame, const InputState& state, const InputDevices& dev)
{
    // present is built up by OR and six_button is only ever set to 1, so both must start at zero.
    std::memset(&frame, 0, sizeof frame);
    for (int p = 0; p < 2; ++p) {
        uint16_t word = 0;
        for (int b = 0; b < 8; ++b)
            if (pad_button_state(state, dev, p, b))
                word |= BUTTON_BITS[b];
        if (state.players[p].pad_type == PAD_TYPE_SIX_BUTTON) {
            frame.six_button[p] = 1;
            word |= input_poll_players(state, dev, p) & SIX_BUTTON_BITS;
        }
        frame.pad[p] = word;
    }
    // pad_button_state accepts only ports 0 and 1, so later players are polled directly and their
    // forced bits merged here.
    for (int p = 2; p < INPUT_PLAYERS; ++p) {
        uint16_t word = input_poll_players(state, dev, p);
        if (state.script.running)
            word |= state.script.forced[p];
        frame.pad[p] = word;
    }
    for (int p = 0; p < INPUT_PLAYERS; ++p) {
        const int32_t device = state.players[p].device;
        // A keyboard player counts as present without a device check, while a controller must be
        // both open and attached. Players 0 and 2 present give a mask of 1 + 4 = 5.
        bool present = (device & DEVICE_KEYBOARD) ||
                       ((device & DEVICE_CONTROLLER) && dev.controller_open(p) && dev.controller_attached(p)) ||
                       (state.script.running && (state.script.present_mask & (1u << p)));
        if (present)
            frame.present |= 1u << p;
    }
}
