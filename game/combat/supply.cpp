// How far the unit in hand can be serviced where it stands, and the search for a supplier unit
// next to it.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"
