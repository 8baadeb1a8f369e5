#pragma once
// The map screen: set-up and reset, view scrolling and centring, the cursor object, the status
// panel, the production screens, the map tiles and unit colours, plane-B messages and the
// candidate list menu.
#include "runtime/dispatch/dispatch.h"

void register_map_screen_routines(DispatchTableBuilder& builder);
