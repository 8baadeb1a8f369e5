#include "game/combat/combat_routines.h"

void register_combat_routines(DispatchTableBuilder& builder)
{
    // Weapons, targets, firing, combat resolution, the combat entry and sequence.
    builder.add({
        {0x00D88A, combat_resolve},
        {0x00DA5C, target_cell_flash},
        {0x00DB7E, marker_frame_show},
        {0x00DBAE, combatant_fill_firing},
        {0x00DC22, combatant_fill_silent},
        {0x00DC6C, combat_fire_step},
        {0x00DD7E, combat_best_weapon_mode4},
        {0x00DD82, combat_best_weapon_mode3},
        {0x00DD84, combat_best_weapon_scan},
        {0x00DE4A, combat_can_engage},
        {0x00DEA0, combat_hit_chance},
        {0x00DEBA, combat_hit_chance_calc},
        {0x00DF82, combat_experience_gain},
        {0x00DFF8, unit_experience_cap},
        {0x00E012, unit_cargo_strength_cut},
        {0x00E0B2, combat_is_computer_only},
        {0x00E0E0, battle_display_mode_pick},
    });
    builder.add({
        {0x00D212, weapon_menu},
        {0x00D326, weapon_entry_draw},
        {0x00D3BC, weapon_select_gate},
        {0x00D404, weapon_select},
        {0x00D448, combat_target_menu},
        {0x00D5D8, target_entry_draw},
        {0x00D682, combat_target_store},
    });

    // Supply, replenishment, resupply, load-out, service and rearm, removal, merge, records.
    builder.add({
        {0x00E81C, unit_remove_and_refresh},
        {0x00E842, unit_remove_walk},
        {0x00EE48, army_units_service},
        {0x00EF2A, unit_rearm_confirmed},
        {0x00EF30, unit_rearm_test},
        {0x00EFF8, unit_rearm_pay},
    });

    // Supply level, replenishment and the resupply order.
    builder.add({
        {0x00E38C, unit_resupply_order},
        {0x00E3C2, unit_replenish},
        {0x00E550, unit_ammo_replenish},
        {0x00E618, unit_slot_ammo_buy},
        {0x00E686, unit_supply_level},
        {0x00E6DA, supply_site_entry01}, // the site table's branches, a kind each
        {0x00E6DE, supply_site_entry01},
        {0x00E6E2, supply_site_entry2},
        {0x00E6E6, supply_site_entry3},
        {0x00E6EA, supply_site_kind01},
        {0x00E700, supply_site_kind2},
        {0x00E710, supply_site_kind3},
        {0x00E720, unit_supplier_search},
    });

    // The combat entry and sequence.
    builder.add({
        {0x00D688, combat_flow_entry},
        {0x00D73C, combat_attacker_side_setup},
        {0x00D770, combat_target_answer},
        {0x00D872, combat_target_silent},
        {0x00DA28, combat_start_after_move},
        {0x00DB0A, combat_missed_shot},
        {0x00DF4A, combat_pair_show},
        {0x00DF76, combat_pause},
    });

    // Load-out screen and the service sub-menus.
    builder.add({
        {0x00E110, unit_loadout_screen},
        {0x00E26C, loadout_restricted_test},
        {0x00E29A, loadout_option_draw},
        {0x00E32A, loadout_bar_draw},
        {0x00E7E8, submenu_00E806},
        {0x00E7FE, submenu_close},
        {0x00EEB8, rearm_submenu},
        {0x00EF0C, submenu_close}, // the rearm menu's cancel
    });

    // Unit merge scene and its partner menu.
    builder.add({
        {0x00E88C, merge_partner_menu},
        {0x00E9E2, unit_merge_scene},
        {0x00EDD4, unit_merge_scene_mode},
        {0x00EDDC, merge_ammo_print},
        {0x00EE02, merge_field_print},
    });
}
