#pragma once
// The player's orders: cursor states, command and order menus, moves along hex paths,
// construction, boarding carriers, attack orders, strike resolution, site assault and capture,
// army elimination and the end-of-map notice.
#include "runtime/dispatch/dispatch.h"

// ---- Cursor states, menus, moves, construction, boarding.
void cursor_state_dispatch();
void cursor_state_dispatch_b();
void cursor_state_dispatch_c();
void bra_command_menu_idle();
void bra_command_menu_after_move();
void bra_carried_units_menu();
void bra_cell_order_target_handler();
void bra_unit_select_at_cursor();
void bra_move_target_confirm();
void bra_attack_target_confirm();
void bra_next_unit_prompt();
void bra_order_cancel_to_command_menu();
void bra_order_cancel_to_carried_units_menu();
void bra_order_cancel_to_cell_order_menu();
void next_unit_prompt();
void order_cancel_to_command_menu();
void order_cancel_to_carried_units_menu();
void order_cancel_to_cell_order_menu();
void unit_select_at_cursor();
void command_menu_idle();
void move_target_confirm();
void after_move_menu();
void command_menu_cursor_setup();
void command_menu_item_mask();
void move_order_start();
void move_range_setup();
void unit_move_execute();
void move_path_trace();
void unit_order_menu();
void order_item_draw_cost();
void unit_on_own_site_check();
void site_reinforce_menu();
void construction_level_list();
void construction_entry_print();
void construction_build_level();
void build_code46();
void build_code1();
void build_code_swap();
void build_code56();
void build_item_pick_cell();
void build_repair_adjacent();
void build_code3();
void build_army_site();
void build_site_value_reset();
void build_order_done();
void construction_execute();
void build_order_auto();
void return_d0_one();
void return_d0_two();
void unit_board_carrier();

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
