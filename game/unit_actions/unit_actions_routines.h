#pragma once
// Unit actions: the unit in hand and type lookups, status messages and panel lines, unloading
// and placing, the action finish, the cell order and the unit-type data pages.
#include "runtime/dispatch/dispatch.h"

// ---- The unit in hand and its lookups.
void unit_type_lookup();     // $00C9B0
void cell_terrain_value();   // $00CA00
void weapon_slot_name_ptr(); // $00CA58
void unit_context_load();    // $00CA90
void unit_weapon_pick();     // $00D060

// ---- Status messages.
void status_message_show();     // $00D1BC
void status_message_show_now(); // $00D1C2
void wait_90_frames();          // $00D1E4
void status_message_print();    // $00D1F4
void msg_0EF6ED();              // $00D0B2
void msg_0EF7CC();              // $00D0CE
void msg_0EF7E1();              // $00D0DC
void msg_0EF7E1_panel();        // $00D0EA
void msg_0EF7F4();              // $00D0F8
void msg_0EF80E();              // $00D106
void msg_0EF842();              // $00D114
void msg_0EF853();              // $00D122
void msg_0EF86B_order_menu();   // $00D130
void msg_0EF87B();              // $00D13E
void msg_0EF894();              // $00D14C
void msg_0EF8A9();              // $00D15A
void msg_0EF8DB();              // $00D168
void msg_0EFA5F();              // $00D176
void msg_0EF9A9();              // $00D184
void msg_0EF9BE();              // $00D192
void msg_0EF9EA();              // $00D1A0
void msg_0EFA01();              // $00D1AE

// ---- Status panel lines.
void carried_unit_row_draw();       // $00C672
void status_panel_frame_draw_alt(); // $00C7B4
void panel_numbers_draw();          // $00C7DA
void panel_unit_lines_draw();       // $00C8A0
void panel_digit_label_print();     // $00C968
void weapon_slot_name_print();      // $00CA50
void unit_ammo_print();             // $00CA80

// ---- Unloading, placing and the neighbouring cells.
void cargo_unload_start();        // $00C062
void cargo_unload_choose_unit();  // $00C092
void cargo_unload_choose_cell();  // $00C0F6
void cargo_unload_abort();        // $00C1A0
void cargo_unload_end();          // $00C1B0
void unit_place_from_list();      // $00C246
void unit_cell_action_allowed();  // $00C444
void adjacent_cell_select();      // $00C51A
void neighbour_cell_in_bounds();  // $00C612
void cargo_follow_carrier();      // $00C76A

// ---- The carried-units menu.
void carried_unit_pick();       // $00C302
void carried_units_menu();      // $00C334
void unit_switch_from_list();   // $00C3D8
void carried_units_list_menu(); // $00C496

// ---- The action finish.
void unit_action_finish_entry();  // $00C6AC
void unit_action_finish();        // $00C6B0
void unit_action_finish_update(); // $00C706
void cargo_follow_current_unit(); // $00C766
void unit_counter_min_charge();   // $00C9C2

// ---- The cell order.
void cell_order_menu();           // $00CAD2
void cell_order_range_setup();    // $00CB20
void cell_order_cancel();         // $00CB70
void cell_order_show();           // $00CB88
void cell_order_target_handler(); // $00CC0C

// ---- The unit-type data page.
void type_info_entry();      // $00CC70
void type_info_screen();     // $00CC7C
void type_info_page2_draw(); // $00CF2A

void register_unit_actions_routines(DispatchTableBuilder& builder);
