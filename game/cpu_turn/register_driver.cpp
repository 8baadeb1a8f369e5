/*
 * Binds the 68000 entry addresses of the standing orders and of the capture, attack and supply
 * passes to their C++ routines. The whole-turn driver is bound by a function of its own, so a
 * table can be built with the passes and without the driver.
 */
#include "game/cpu_turn/driver_routines.h"

void register_cpu_turn_driver_routines(DispatchTableBuilder& builder)
{
    // The addresses ascend in two blocks, $011428 to $011750 and $019FC8 to $01BBEE. The routine
    // names play no part in the pairing, so renaming one is harmless while altering its address is
    // not.
    builder.add({
        {0x011428, standing_orders_run},
        {0x011498, standing_orders_build},
        {0x011518, standing_orders_capture},
        {0x01159C, army_units_replenish},
        {0x011644, pause_frames_1d},
        {0x011652, standing_orders_move},
        {0x011750, standing_move_path_prepare},
        {0x019FC8, army_pass_capture_by_transport},
        {0x01A02E, army_pass_capture},
        {0x01A080, capture_cells_evaluate},
        {0x01A23A, capture_site_covered_test},
        {0x01A30A, capture_scores_to_neighbours},
        {0x01A37E, ai_move_and_capture},
        {0x01A3C2, ai_unload_cargo_at_cell},
        {0x01A414, ai_target_cell_select},
        {0x01A4FC, cargo_capturer_find},
        {0x01A5EA, ai_unload_area_check},
        {0x01A67C, ai_capturer_nearby_check},
        {0x01A73C, ai_unload_cell_choose},
        {0x01A974, unload_candidates_filter},
        {0x01AA3E, candidate_site_distance_test},
        {0x01AAC0, candidate_terrain_test},
        {0x01AAE0, unit_noattack_weapon_find},
        {0x01AB1A, weapon_noattack_usable},
        {0x01AB60, unit_carries_capture_unit},
        {0x01AB90, cargo_slot_capture_test},
        {0x01ABB4, army_alliance_test},
        {0x01ABE6, army_pass_attack_best},
        {0x01AC78, attack_targets_evaluate},
        {0x01ADE6, target_priority_score},
        {0x01AF8E, unit_cell_marked},
        {0x01AFAE, attack_best_hold_cell},
        {0x01AFF2, attack_best_execute},
        {0x01B5BC, army_pass_attack_unit},
        {0x01B606, ai_attack_unit_engage},
        {0x01B678, ai_attack_unit_choose},
        {0x01B7A4, ai_unit_weapon_value},
        {0x01B858, ai_weather_fire_test},
        {0x01B898, army_pass_seek_supply},
        {0x01B8C6, seek_supply_run},
        {0x01B9CA, supply_cells_evaluate},
        {0x01BB98, supply_move_or_board},
        {0x01BBEE, flag_map_save_to_1000},
    });
}

// Seam: the driver joins the table once the passes of the later issues have landed; until then
// the map loop runs the road's stand-in at $019E7A, and the tests add the driver with this list.
void register_army_turn_auto(DispatchTableBuilder& builder)
{
    builder.add({{0x019E7A, army_turn_auto}});
}
