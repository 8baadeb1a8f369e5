#pragma once
// Combat and service: weapon and target choice, the combat sequence and its rounds, supply,
// replenishment and rearming, unit removal and merge.
#include "runtime/dispatch/dispatch.h"

// ---- Weapons, targets, firing, combat resolution, the combat entry and sequence.

// ---- Supply, replenishment, resupply, load-out, service and rearm, removal, merge, records.

void register_combat_routines(DispatchTableBuilder& builder);
