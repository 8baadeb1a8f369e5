#pragma once
// The computer army's turn: work areas, accessors, the unit action frame, destination and
// candidate choice, the attack evaluation, army scans and cell marking, path tracing, the action
// executor and the driver's combat start, destination setter and distance scoring.
#include "runtime/dispatch/dispatch.h"

// ---- The unit action frame.
void begin_unit_action();            // $01EE6E
void prepare_unit_range();           // $01EEC8

// ---- The action executor and the destination refinement.
void execute_unit_action();          // $01EF38
void path_turn_end_cell();           // $01F056
void refine_destination_by_terrain(); // $01F0D0
void refine_class_record();          // $01F232
void unit_cell_owner_check();        // $01F316
void ai_capture_cell();              // $01F338

// ---- Destination choice.
void mark_work_map_bits();           // $01F348
void pick_destination_cell();        // $01F36C

// ---- Candidate list and hex neighbours.
void fill_candidate_list();          // $01F446
void hex_neighbours_from_0860();     // $01F8FE
void hex_neighbours_walk_0860();     // $01F994

// ---- Unit, army and map accessors.
void clear_work_map_3000();          // $01F6B0
void clear_work_map_1000();          // $01F6CE
void unit_can_act();                 // $01F70A
void unit_type_record();             // $01F730
void unit_type_record_a1();          // $01F74C
void army_unit_record();             // $01F768
void jump_find_army_unit_at();       // $01F78A
void jump_hex_cell_neighbours();     // $01FA2A
void find_army_unit_at();            // $01F78C
void candidate_cell_probe();         // $01F810
void clip_cell_coords();             // $01F8B6
void map_cell_index_row_first();     // $01F8D6
void map_cell_index();               // $01F8EA
void call_map_range_saving_regs();   // $01FA46
void move_unit_to_destination();     // $01FA56
void map_cell_distance();            // $01FAA6
void set_current_unit();             // $01FAD0
void ai_cursor_to_unit();            // $01FAEC
void random_keep_d1();               // $01FB08
void find_unit_carrier();            // $0204F2

// ---- Candidate choice and attack evaluation.
void choose_best_candidate();        // $01FB18
void candidate_attack_score();       // $01FDF0
void evaluate_attack_value();        // $01FEE8
void weapon_exchange_values();       // $01FFBA
void close_weapon_value();           // $020022
void close_weapon_value4();          // $0200EE
void weapon_record();                // $020124

// ---- Army scans and cell marking.
void process_candidates_0832();      // $020138
void raise_cell_score();             // $0201BA
void cell_class_value();             // $0201F8
void terrain_at_cell();              // $020214
void terrain_entry_of_code();        // $020226
void load_army_unit_range();         // $020236
void army_record_address();          // $02025C
void clear_cells_of_visible_units(); // $02026A
void mark_avoid_cells();             // $020316
void mark_unit_threat_range();       // $02039C
void mark_map_and_range();           // $0203E8
void unit_range_cost_250();          // $020434
void find_nearest_enemy_army();      // $020462
void update_screen_after_action();   // $0204D0
void clear_unit_byte_22();           // $020558

// ---- Path tracing.
void path_setup_08e4();              // $01FA30
void trace_unit_path();              // $0205A4
void trace_path_back();              // $020602
void find_path_stop_cell();          // $0206B0

// ---- The driver's combat start, destination setter and distance scoring.
void ai_start_combat();              // $01B04E
void ai_set_unit_destination();      // $01B0B4
void ai_cells_score_by_distance();   // $01BB5E

void register_cpu_turn_routines(DispatchTableBuilder& builder);
