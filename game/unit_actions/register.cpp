/*
 * Provides an empty registration function that leaves the builder it is given unchanged.
 */
#include "game/unit_actions/unit_actions_routines.h"

void register_unit_actions_routines([[maybe_unused]] DispatchTableBuilder& builder)
{
}
