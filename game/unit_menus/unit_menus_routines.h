#pragma once
// Unit menus: list screens, unit lists, the map command menu, unit creation and the message
// stubs.
#include "runtime/dispatch/dispatch.h"

void register_unit_menus_routines(DispatchTableBuilder& builder);
