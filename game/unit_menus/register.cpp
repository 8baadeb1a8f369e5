#include "game/unit_menus/unit_menus_routines.h"

void register_unit_menus_routines([[maybe_unused]] DispatchTableBuilder& builder)
{
}
