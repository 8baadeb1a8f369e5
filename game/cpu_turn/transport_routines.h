#pragma once
// The computer army's carriers and transports: boarding a carrier and the pick-up of waiting
// units, the cargo tests, the two transport passes of the first group, the unloading of cargo,
// the transport unloading pass of the second group, the pass into the enemy army's reach and the
// enemy reach count map.
#include "runtime/dispatch/dispatch.h"

// ---- Boarding a carrier.
void army_pass_board_carrier();          // $01B136
void ai_site_within_three_moves();       // $01B242
void reach_foreign_site_test();          // $01B286
void unit_far_from_transport_origin();   // $01B2CC
void carrier_cells_score();              // $01B2FA
void board_carrier_move();               // $01B37A

// ---- The pick-up of waiting units.
void army_pass_transport_pickup();       // $01B3B8
void pickup_cells_score();               // $01B438
void transport_pickup_move();            // $01B59C

// ---- Cargo tests.
void unit_cargo_state();                 // $01CB58
void unit_cargo_count();                 // $01CBC2
void unit_cargo_kinds_scan();            // $01CBEE
void cargo_count_by_class();             // $01CC78
void cargo_class_tally();                // $01CCC2

// ---- Transport passes of the first group.
void army_pass_transport_01cab6();       // $01CAB6
void transport_score_target_cells();     // $01CCEC
void transport_mark_home_cells();        // $01CD8E
void transport_deliver_finish();         // $01CDF0
void transport_return_finish();          // $01CE0C
void army_pass_transport_01ce2c();       // $01CE2C
void transport_score_landing_cells();    // $01CF2C
void transport_score_home_cells();       // $01D22C
void transport_landing_finish();         // $01D2BA
void transport_home_finish();            // $01D3A6

// ---- Unloading of cargo.
void unload_cell_pick_by_target();       // $01D022
void unload_cell_pick();                 // $01D056
void unload_neighbour_draw();            // $01D080
void unload_cell_test();                 // $01D1F2
void transport_move_and_unload_near_target(); // $01D2E0
void unload_listed_unit();               // $01D3C6

// ---- The transport unloading pass of the second group.
void army_pass_transport_unload();       // $01D43A
void transport_score_enemy_base();       // $01D500
void transport_score_home_base();        // $01D54A
void transport_move_and_unload_on_arrival(); // $01D5C0
void transport_move_only();              // $01D726

// ---- The pass into the enemy army's reach and the enemy reach count map.
void army_pass_01da42();                 // $01DA42
void enemy_reach_map_build();            // $01DB5A
void contact_move_and_unload();          // $01DBC6
void near_army_unit_scan();              // $01DC70
void unit_reach_threat_max();            // $01DD18
void contact_weapon_test();              // $01DD6A
void unit_own_reach_250();               // $01DDA4
void cargo_slot_find_class5();           // $01DDCE
void cargo_slot_is_class5();             // $01DE04
void cargo_unload_class5();              // $01DE34
void type_weapon_byte2_any();            // $01DE5C
void weapon_byte2_test();                // $01DE7A

void register_cpu_turn_transport_routines(DispatchTableBuilder& builder);
