#pragma once
// Which player slot a newly attached controller takes.
#include <cstdint>

#include "host/input/input_config.h"

constexpr int ASSIGNABLE_SLOTS = 2; // new controllers go to players 1 and 2 only

struct ControllerSlotTable {
    bool open[INPUT_PLAYERS] = {};
    int32_t instance[INPUT_PLAYERS] = {-1, -1, -1, -1, -1, -1};
};

// The first free slot among the first `assignable` ones, or -1.
int controller_slot_free(const ControllerSlotTable& t, int assignable);
// True when any of the six slots already holds this joystick instance.
bool controller_slot_holds(const ControllerSlotTable& t, int32_t instance);
