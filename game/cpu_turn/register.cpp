/*
 * Ties the 68000 addresses of the computer turn's routines to the C++ functions that stand for
 * them, so that a call made by address can reach its function. The shared routines are added here
 * in one block, then the same builder goes to four further functions that add the driver,
 * construction, transport and removal groups. No state is kept here: all results go into the
 * caller's builder.
 */
#include "game/cpu_turn/construction_routines.h"
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/cpu_turn/driver_routines.h"
#include "game/cpu_turn/transport_routines.h"
#include "game/cpu_turn/removal_routines.h"

// Takes the builder by reference and adds to it in place, so the caller must pass the one its
// table is made from. Nothing is returned and no failure is reported from here.
void register_cpu_turn_routines(DispatchTableBuilder& builder)
{
    // The rows run in ascending address order, which makes a doubled or misplaced address easy to
    // see. An address must be the exact entry point: 0x01F78A and 0x01F78C lie only two bytes
    // apart, yet in the reference program the first swaps d1 and d2 before running into the
    // second. Swapping their functions would exchange row and column.
    builder.add({
        {0x01B04E, ai_start_combat},
        {0x01B0B4, ai_set_unit_destination},
        {0x01BB5E, ai_cells_score_by_distance},
        {0x01EE6E, begin_unit_action},
        {0x01EEC8, prepare_unit_range},
        {0x01EF38, execute_unit_action},
        {0x01F056, path_turn_end_cell},
        {0x01F0D0, refine_destination_by_terrain},
        {0x01F232, refine_class_record},
        {0x01F316, unit_cell_owner_check},
        {0x01F338, ai_capture_cell},
        {0x01F348, mark_work_map_bits},
        {0x01F36C, pick_destination_cell},
        {0x01F446, fill_candidate_list},
        {0x01F6B0, clear_work_map_3000},
        {0x01F6CE, clear_work_map_1000},
        {0x01F70A, unit_can_act},
        {0x01F730, unit_type_record},
        {0x01F74C, unit_type_record_a1},
        {0x01F768, army_unit_record},
        {0x01F78A, jump_find_army_unit_at},
        {0x01F78C, find_army_unit_at},
        {0x01F810, candidate_cell_probe},
        {0x01F8B6, clip_cell_coords},
        {0x01F8D6, map_cell_index_row_first},
        {0x01F8EA, map_cell_index},
        {0x01F8FE, hex_neighbours_from_0860},
        {0x01F994, hex_neighbours_walk_0860},
        {0x01FA2A, jump_hex_cell_neighbours},
        {0x01FA30, path_setup_08e4},
        {0x01FA46, call_map_range_saving_regs},
        {0x01FA56, move_unit_to_destination},
        {0x01FAA6, map_cell_distance},
        {0x01FAD0, set_current_unit},
        {0x01FAEC, ai_cursor_to_unit},
        {0x01FB08, random_keep_d1},
        {0x01FB18, choose_best_candidate},
        {0x01FDF0, candidate_attack_score},
        {0x01FEE8, evaluate_attack_value},
        {0x01FFBA, weapon_exchange_values},
        {0x020022, close_weapon_value},
        {0x0200EE, close_weapon_value4},
        {0x020124, weapon_record},
        {0x020138, process_candidates_0832},
        {0x0201BA, raise_cell_score},
        {0x0201F8, cell_class_value},
        {0x020214, terrain_at_cell},
        {0x020226, terrain_entry_of_code},
        {0x020236, load_army_unit_range},
        {0x02025C, army_record_address},
        {0x02026A, clear_cells_of_visible_units},
        {0x020316, mark_avoid_cells},
        {0x02039C, mark_unit_threat_range},
        {0x0203E8, mark_map_and_range},
        {0x020434, unit_range_cost_250},
        {0x020462, find_nearest_enemy_army},
        {0x0204D0, update_screen_after_action},
        {0x0204F2, find_unit_carrier},
        {0x020558, clear_unit_byte_22},
        {0x0205A4, trace_unit_path},
        {0x020602, trace_path_back},
        {0x0206B0, find_path_stop_cell},
    });
    // The remaining groups receive the same builder, so their rows join those above. Leaving out
    // one of these four calls would leave out the rows that its group adds.
    register_cpu_turn_driver_routines(builder);
    register_cpu_turn_construction_routines(builder);
    register_cpu_turn_transport_routines(builder);
    register_cpu_turn_removal_routines(builder);
}
