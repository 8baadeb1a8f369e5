#include "game/orders/orders_routines.h"

void register_orders_routines([[maybe_unused]] DispatchTableBuilder& builder)
{
    // Cursor states, menus, moves, construction, boarding.

    // Attacks, strikes, site assault and capture, army elimination, the end-of-map notice.
}
