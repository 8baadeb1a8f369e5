#pragma once
// The system program's routines that the game runs: the entry table, the expansion-port probe
// and the way out, and the system program's copy of the tile-map decompressor.
#include "runtime/dispatch/dispatch.h"

void sysprog_entry_boot();          // $0FA000
void sysprog_entry_reset_probe();   // $0FA006
void sysprog_entry_vint();          // $0FA00C
void sysprog_entry_read_port_id();  // $0FA018
void read_peripheral_id();          // $0FA556
void sysprog_link_reset_finish();   // $0FA770
void sysprog_exit();                // $0FAA10
void sysprog_link_reset();          // $0FAA24
void sysprog_reset_probe();         // $0FAA40

void sysprog_decomp_tilemap();                // $0FA86C
void sysprog_tilemap_decomp_loop();           // $0FA894
void sysprog_tilemap_mode_increment();        // $0FA8BE
void sysprog_tilemap_mode_repeat();           // $0FA8C8
void sysprog_tilemap_mode_value_repeat();     // $0FA8D0
void sysprog_tilemap_mode_value_increment();  // $0FA8DC
void sysprog_tilemap_mode_value_decrement();  // $0FA8EA
void sysprog_tilemap_mode_values();           // $0FA8F8
void sysprog_tilemap_slot01();                // $0FA90A, $0FA90C
void sysprog_tilemap_slot23();                // $0FA90E, $0FA910
void sysprog_tilemap_slot4();                 // $0FA912
void sysprog_tilemap_slot5();                 // $0FA914
void sysprog_tilemap_slot6();                 // $0FA916
void sysprog_tilemap_slot7();                 // $0FA918
void sysprog_tilemap_read_value();            // $0FA932

void register_sysprog_routines(DispatchTableBuilder& builder);
