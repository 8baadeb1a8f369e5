#include "game/combat/combat_routines.h"

void register_combat_routines([[maybe_unused]] DispatchTableBuilder& builder)
{
    // Weapons, targets, firing, combat resolution, the combat entry and sequence.

    // Supply, replenishment, resupply, load-out, service and rearm, removal, merge, records.
}
