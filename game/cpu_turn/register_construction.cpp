/*
 * Pairs 68000 entry addresses with the C++ routines that stand for them and hands the pairs to the
 * table builder in one call.
 */
#include "game/cpu_turn/construction_routines.h"

void register_cpu_turn_construction_routines(DispatchTableBuilder& builder)
{
    // Callers name a routine by its address, so a changed number detaches it from them; the rows
    // ascend by address, which makes a duplicate easy to see.
    builder.add({
        {0x01BF56, army_pass_construct},
        {0x01BFE2, construct_site_scores},
        {0x01C0CA, construct_site_search},
        {0x01C1F8, construct_after_move},
        {0x01C256, construct_move_only},
        {0x01C28E, construct_at_unit_cell},
        {0x01C40E, army_pass_merge_units},
        {0x01C4A2, merge_partner_marks},
        {0x01C526, merge_partner_pick},
        {0x01C5DC, cell_class_at},
        {0x01C5EC, merge_move_and_join},
        {0x01C62A, army_pass_01c62a},
        {0x01C6C2, score_supply_need_cells},
        {0x01C85C, claim_supply_area},
        {0x01C8B8, clear_claimed_cells},
        {0x01C8D8, supply_move_and_claim},
        {0x01C94A, army_pass_attack_weapon},
        {0x01C9B8, mark_enemy_site_cells},
        {0x01CA2E, unit_weapon_usable},
        {0x01CA7E, move_then_attack_order},
    });
}
