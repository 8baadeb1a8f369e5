#pragma once
// Keyboard and controller slots as a test sets them: keys and buttons held, axes, plugged slots.
#include <set>

#include "host/input/gamepad_slots.h"
#include "host/input/input.h"

struct FakeDevices : InputDevices {
    std::set<int> keys;
    bool open[INPUT_PLAYERS] = {};
    bool attached[INPUT_PLAYERS] = {};
    std::set<int> buttons[INPUT_PLAYERS];
    int axes[INPUT_PLAYERS][CONTROLLER_AXIS_COUNT] = {};

    void plug(int slot)
    {
        open[slot] = true;
        attached[slot] = true;
    }
    bool key_down(int sc) const override { return keys.count(sc) != 0; }
    bool controller_open(int s) const override { return open[s]; }
    bool controller_attached(int s) const override { return attached[s]; }
    bool button_down(int s, int b) const override { return buttons[s].count(b) != 0; }
    int axis_value(int s, int a) const override { return axes[s][a]; }
};
