#pragma once
// The dispatch table of the game's translated routines, from every folder's registration list.
#include "runtime/dispatch/dispatch.h"

// Adds the rows of every game folder.
void register_game_routines(DispatchTableBuilder& builder);
// Builds and installs the table; false (with the builder's message) when a list is faulty.
bool game_dispatch_table_build();
