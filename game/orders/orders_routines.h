#pragma once
// The player's orders: cursor states, command and order menus, moves along hex paths,
// construction, boarding carriers, attack orders, strike resolution, site assault and capture,
// army elimination and the end-of-map notice.
#include "runtime/dispatch/dispatch.h"

// ---- Cursor states, menus, moves, construction, boarding.

// ---- Attacks, strikes, site assault and capture, army elimination, the end-of-map notice.
void attack_order_start();    // $00AE40
void strike_resolve();        // $00AEB8
void blast_cell();            // $00B126
void attack_range_setup();    // $00B18A
void attack_target_confirm(); // $00B1FC
void strike_rolls_quick();    // $00B2E6
void strike_rolls_shown();    // $00B328
void attack_cell_resolve();   // $00B3FA
void alliance_break();        // $00B540
void capture_update();        // $00B56A
void cell_capture();          // $00B616
void end_of_map_notice();     // $00B730
void army_survivors_check();  // $00B80A
void cell_owner_check();      // $00B83A

void register_orders_routines(DispatchTableBuilder& builder);
