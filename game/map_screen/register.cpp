/*
 * Adds no entries to the dispatch table; the builder stays untouched.
 */
#include "game/map_screen/map_screen_routines.h"

void register_map_screen_routines([[maybe_unused]] DispatchTableBuilder& builder)
{
}
