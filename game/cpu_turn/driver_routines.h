#pragma once
// The computer army's turn: the driver and its passes (capture, attack-best, attack-unit, supply
// seeking, construction), the target and unloading choices, and the standing orders.
#include "runtime/dispatch/dispatch.h"

// ---- The driver.
void army_turn_auto();               // $019E7A

// ---- Capture passes, the move-and-capture step and the unloading choice.
void army_pass_capture_by_transport(); // $019FC8
void army_pass_capture();            // $01A02E
void capture_cells_evaluate();       // $01A080
void capture_site_covered_test();    // $01A23A
void capture_scores_to_neighbours(); // $01A30A
void ai_move_and_capture();          // $01A37E
void ai_unload_cargo_at_cell();      // $01A3C2
void ai_target_cell_select();        // $01A414
void cargo_capturer_find();          // $01A4FC
void ai_unload_area_check();         // $01A5EA
void ai_capturer_nearby_check();     // $01A67C
void ai_unload_cell_choose();        // $01A73C
void unload_candidates_filter();     // $01A974
void candidate_site_distance_test(); // $01AA3E
void candidate_terrain_test();       // $01AAC0
void unit_noattack_weapon_find();    // $01AAE0
void weapon_noattack_usable();       // $01AB1A
void unit_carries_capture_unit();    // $01AB60
void cargo_slot_capture_test();      // $01AB90
void army_alliance_test();           // $01ABB4

// ---- The attack-best pass.
void army_pass_attack_best();        // $01ABE6
void attack_targets_evaluate();      // $01AC78
void target_priority_score();        // $01ADE6
void unit_cell_marked();             // $01AF8E
void attack_best_hold_cell();        // $01AFAE
void attack_best_execute();          // $01AFF2

// ---- The attack-unit pass.
void army_pass_attack_unit();        // $01B5BC
void ai_attack_unit_engage();        // $01B606
void ai_attack_unit_choose();        // $01B678
void ai_unit_weapon_value();         // $01B7A4
void ai_weather_fire_test();         // $01B858

// ---- The supply-seeking pass.
void army_pass_seek_supply();        // $01B898
void seek_supply_run();              // $01B8C6
void supply_cells_evaluate();        // $01B9CA
void supply_move_or_board();         // $01BB98
void flag_map_save_to_1000();        // $01BBEE


// ---- The standing orders.
void standing_orders_run();          // $011428
void standing_orders_build();        // $011498
void standing_orders_capture();      // $011518
void army_units_replenish();         // $01159C
void pause_frames_1d();              // $011644
void standing_orders_move();         // $011652
void standing_move_path_prepare();   // $011750

void register_cpu_turn_driver_routines(DispatchTableBuilder& builder);
