/*
 * Ties entry addresses of the system program, from $0FA000 to $0FAA40, to the C++ routines that
 * take their place, by handing the dispatch table builder one list of address and function pairs.
 */
#include "game/sysprog/sysprog_routines.h"

void register_sysprog_routines(DispatchTableBuilder& builder)
{
    // Two routines are entered at two addresses each, so both need a row: $0FA90A and $0FA90C lead
    // to the slot 0/1 routine, $0FA90E and $0FA910 to the slot 2/3 one. Slots 4 to 7 have one row
    // each, still two bytes apart. Rows run in ascending address order.
    builder.add({
        {0x0FA000, sysprog_entry_boot},
        {0x0FA006, sysprog_entry_reset_probe},
        {0x0FA00C, sysprog_entry_vint},
        {0x0FA018, sysprog_entry_read_port_id},
        {0x0FA556, read_peripheral_id},
        {0x0FA770, sysprog_link_reset_finish},
        {0x0FA86C, sysprog_decomp_tilemap},
        {0x0FA894, sysprog_tilemap_decomp_loop},
        {0x0FA8BE, sysprog_tilemap_mode_increment},
        {0x0FA8C8, sysprog_tilemap_mode_repeat},
        {0x0FA8D0, sysprog_tilemap_mode_value_repeat},
        {0x0FA8DC, sysprog_tilemap_mode_value_increment},
        {0x0FA8EA, sysprog_tilemap_mode_value_decrement},
        {0x0FA8F8, sysprog_tilemap_mode_values},
        {0x0FA90A, sysprog_tilemap_slot01},
        {0x0FA90C, sysprog_tilemap_slot01},
        {0x0FA90E, sysprog_tilemap_slot23},
        {0x0FA910, sysprog_tilemap_slot23},
        {0x0FA912, sysprog_tilemap_slot4},
        {0x0FA914, sysprog_tilemap_slot5},
        {0x0FA916, sysprog_tilemap_slot6},
        {0x0FA918, sysprog_tilemap_slot7},
        {0x0FA932, sysprog_tilemap_read_value},
        {0x0FAA10, sysprog_exit},
        {0x0FAA24, sysprog_link_reset},
        {0x0FAA40, sysprog_reset_probe},
    });
}
