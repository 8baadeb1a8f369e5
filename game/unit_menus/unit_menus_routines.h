#pragma once
// Unit menus: list screens, unit lists, the map command menu, unit creation and the message
// stubs.
#include "runtime/dispatch/dispatch.h"

void register_unit_menus_routines(DispatchTableBuilder& builder);

// Menu screen and window backdrop.
void menu_object_hide();
void show_menu_screen();
void draw_window_backdrop();

// Message stubs.
void msg_0EF653();
void msg_0EF668();
void msg_0EF67E();
void msg_0EF695();
void msg_0EF6A7();
void msg_0EF6BF();
void msg_0EF6D4();
void msg_0EF703();
void msg_0EF718();
void msg_0EF729();
void msg_0EF75F();
void msg_0EF77A();
void msg_0EF795();
void msg_0EF86B();
void msg_0EF8EE();
void msg_0EF8FE();
void msg_0EF916();
void msg_0EF96A();
void msg_0EF981();
void msg_0EF9D3();
void msg_0EFA31();
void msg_0EFA48();
void msg_0EFA8D();

// Unit creation.
void create_unit_at_cursor();
void create_unit();
void create_unit_and_refresh();

// List screen driver.
void open_list_screen();
void compute_deployment_mask();
void build_off_map_unit_list();

// Army unit list screens.
void deploy_unit_at_cursor();
void show_off_map_unit_menu();
void close_off_map_unit_menu();
void discard_off_map_unit();
void show_army_unit_list();

// Unit list builders and list windows.
void open_unit_list_window();
void draw_unit_list_window();
void show_list_choice_menu();
void build_army_unit_list();
void build_ready_unit_list();
void sort_unit_list();

// Unit list row and value printers.
void draw_unit_list_row();
void print_char_0EF093();
void print_value_0EF093();
void print_experience_mark();
void print_cargo_slots();
void print_cargo_slot();

// Unit values panel.
void draw_type_list_row();
void print_unit_values();
void print_type_placeholder();

// Production list screen.
void build_type_list();
void open_production_screen();

// Type list window.
void show_kind_types_window();
void draw_type_list_window();

// Type list screen.
void open_type_list_screen();

// Army site list screen.
void show_army_site_list();
void draw_site_list_row();

// Map command menu.
void map_command_menu();
