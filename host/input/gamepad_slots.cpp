/*
 * Searches the slot table for a free place and for a joystick instance already seated; neither
 * search changes the table.
 */
#include "host/input/gamepad_slots.h"

int controller_slot_free(const ControllerSlotTable& t, int assignable)
{
    for (int s = 0; s < assignable && s < INPUT_PLAYERS; ++s)
        if (!t.open[s])
            return s;
    return -1;
}

bool controller_slot_holds(const ControllerSlotTable& t, int32_t instance)
{
    for (int s = 0; s < INPUT_PLAYERS; ++s)
        if (t.open[s] && t.instance[s] == instance)
            return true;
    return false;
}
