#pragma once
// Combat and service: weapon and target choice, the combat sequence and its rounds, supply,
// replenishment and rearming, unit removal and merge.
#include "runtime/dispatch/dispatch.h"

// ---- Weapons, targets, firing, combat resolution, the combat entry and sequence.
void combat_best_weapon_mode4();  // $00DD7E
void combat_best_weapon_mode3();  // $00DD82
void combat_best_weapon_scan();   // $00DD84
void combat_can_engage();         // $00DE4A
void combat_hit_chance();         // $00DEA0
void combat_hit_chance_calc();    // $00DEBA
void combatant_fill_firing();     // $00DBAE
void combatant_fill_silent();     // $00DC22
void combat_fire_step();          // $00DC6C
void combat_resolve();            // $00D88A
void target_cell_flash();         // $00DA5C
void marker_frame_show();         // $00DB7E
void combat_is_computer_only();   // $00E0B2
void battle_display_mode_pick();  // $00E0E0
void combat_experience_gain();    // $00DF82
void unit_experience_cap();       // $00DFF8
void unit_cargo_strength_cut();   // $00E012
void weapon_menu();               // $00D212
void weapon_entry_draw();         // $00D326
void weapon_select_gate();        // $00D3BC
void weapon_select();             // $00D404
void combat_target_menu();        // $00D448
void target_entry_draw();         // $00D5D8
void combat_target_store();       // $00D682

// ---- Supply, replenishment, resupply, load-out, service and rearm, removal, merge, records.
void unit_remove_and_refresh();   // $00E81C
void unit_remove_walk();          // $00E842
void army_units_service();        // $00EE48
void unit_rearm_confirmed();      // $00EF2A
void unit_rearm_test();           // $00EF30
void unit_rearm_pay();            // $00EFF8
void unit_resupply_order();       // $00E38C
void unit_replenish();            // $00E3C2
void unit_ammo_replenish();       // $00E550
void unit_slot_ammo_buy();        // $00E618
void unit_supply_level();         // $00E686
void supply_site_entry01();       // $00E6DA, $00E6DE
void supply_site_entry2();        // $00E6E2
void supply_site_entry3();        // $00E6E6
void supply_site_kind01();        // $00E6EA
void supply_site_kind2();         // $00E700
void supply_site_kind3();         // $00E710
void unit_supplier_search();      // $00E720

// ---- The combat entry and sequence.
void combat_flow_entry();          // $00D688
void combat_attacker_side_setup(); // $00D73C
void combat_target_answer();       // $00D770
void combat_target_silent();       // $00D872
void combat_start_after_move();    // $00DA28
void combat_missed_shot();         // $00DB0A
void combat_pair_show();           // $00DF4A
void combat_pause();               // $00DF76


// ---- Load-out screen and the service sub-menus.
void unit_loadout_screen();       // $00E110
void loadout_restricted_test();   // $00E26C
void loadout_option_draw();       // $00E29A
void loadout_bar_draw();          // $00E32A
void submenu_00E806();            // $00E7E8
void submenu_close();             // $00E7FE, $00EF0C
void rearm_submenu();             // $00EEB8

// ---- Unit merge scene and its partner menu.
void merge_partner_menu();        // $00E88C
void unit_merge_scene();          // $00E9E2
void unit_merge_scene_mode();     // $00EDD4
void merge_ammo_print();          // $00EDDC
void merge_field_print();         // $00EE02

void register_combat_routines(DispatchTableBuilder& builder);
