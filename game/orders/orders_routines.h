#pragma once
// The player's orders: cursor states, command and order menus, moves along hex paths,
// construction, boarding carriers, attack orders, strike resolution, site assault and capture,
// army elimination and the end-of-map notice.
#include "runtime/dispatch/dispatch.h"

// ---- Cursor states, menus, moves, construction, boarding.

// ---- Attacks, strikes, site assault and capture, army elimination, the end-of-map notice.

void register_orders_routines(DispatchTableBuilder& builder);
