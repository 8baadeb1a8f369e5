#pragma once
// Subsystem 21: the situation report and army list, the whole-map view, the standing orders,
// the settings dialogs, the system menu and the campaigns saved in battery RAM.
#include "runtime/dispatch/dispatch.h"

void register_reports_routines(DispatchTableBuilder& builder);

void report_sequence(); // $010BC0
void draw_situation_report(); // $010BEA
void report_site_item_draw(); // $010ED6
void print_weather_lines(); // $010F2E
void report_bar_tiles_setup(); // $010FA8
void report_bar_draw(); // $010FE6
void report_bar_cell_fill(); // $01103A
void draw_army_list(); // $011096
void whole_map_view(); // $011234
void standing_orders_window(); // $0112C0
void standing_orders_menu(); // $011318
void standing_order_label_bit0(); // $011390
void standing_order_label_bit1(); // $0113A8
void standing_order_label_bit2(); // $0113C0
void standing_order_label_bit3(); // $0113D8
void standing_order_toggle_bit0(); // $0113F0
void standing_order_toggle_bit2(); // $0113FE
void standing_order_toggle_bit1(); // $01140C
void standing_order_toggle_bit3(); // $01141A
void system_menu(); // $0117AA
void surrender_item(); // $011860
void current_army_surrender(); // $01189E
void quit_item(); // $0118B6
void quit_to_title(); // $0118E8
void load_game_menu(); // $0118F2
void load_chosen_game(); // $011946
void save_game_load(); // $0119AA
void save_game_write(); // $011AAE
void save_ram_read_long(); // $011BB4
void save_ram_write_long(); // $011BCE
void check_save_signature(); // $011BE8
void write_save_signature(); // $011C06
void draw_save_load_window(); // $011C66
void draw_slot_summary(); // $011D22
void slot_menu_confirm(); // $011DC6
void slot_confirm_yes(); // $011E0A
void slot_confirm_no(); // $011E10
void music_dialog_open(); // $011E2C
void draw_music_dialog(); // $011E30
void music_dialog_loop(); // $011F16
void fanfare_count_draw(); // $011FCA
void music_switch_toggle(); // $011FD8
void music_switch_draw(); // $012000
void army_music_step(); // $01201A
void army_music_name_draw(); // $01203A
void army_control_dialog_open(); // $012064
void draw_army_control_dialog(); // $01208C
void army_control_dialog_loop(); // $0121AA
void army_control_step(); // $0121FC
void army_control_draw(); // $012234
void cpu_turn_display_dialog_open(); // $01226E
void draw_cpu_turn_display_dialog(); // $012274
void cpu_turn_display_dialog_loop(); // $0122F2
void cpu_turn_display_draw(); // $012328
void cpu_turn_display_step(); // $012360
void weather_dialog_open(); // $012386
void draw_weather_dialog(); // $01238C
void weather_dialog_loop(); // $0123F8
void weather_switch_draw(); // $01242E
void weather_switch_toggle(); // $01244C
void settings_window_open(); // $01245A
void draw_settings_window(); // $012476
void settings_window_loop(); // $0124E2
void battle_display_draw(); // $012544
void unit_colours_draw(); // $012562
void enemy_unit_data_draw(); // $012580
void defence_choice_draw(); // $01259E
void battle_display_step(); // $0125BC
void unit_colours_toggle(); // $0125D0
void enemy_unit_data_toggle(); // $0125DA
void defence_choice_toggle(); // $0125E4
