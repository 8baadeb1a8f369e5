#include "game/orders/orders_routines.h"

void register_orders_routines([[maybe_unused]] DispatchTableBuilder& builder)
{
    // Cursor states, menus, moves, construction, boarding.

    // Attacks, strikes, site assault and capture, army elimination, the end-of-map notice.
    builder.add({
        {0x00AE40, attack_order_start},
        {0x00AEB8, strike_resolve},
        {0x00B126, blast_cell},
        {0x00B18A, attack_range_setup},
        {0x00B1FC, attack_target_confirm},
        {0x00B2E6, strike_rolls_quick},
        {0x00B328, strike_rolls_shown},
        {0x00B3FA, attack_cell_resolve},
        {0x00B540, alliance_break},
        {0x00B56A, capture_update},
        {0x00B616, cell_capture},
        {0x00B730, end_of_map_notice},
        {0x00B80A, army_survivors_check},
        {0x00B83A, cell_owner_check},
    });
}
