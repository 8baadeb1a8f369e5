#pragma once
// Unit actions: the unit in hand and type lookups, status messages and panel lines, unloading
// and placing, the action finish, the cell order and the unit-type data pages.
#include "runtime/dispatch/dispatch.h"

void register_unit_actions_routines(DispatchTableBuilder& builder);
