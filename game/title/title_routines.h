#pragma once
// The game's text printers, number printing, screen helpers, sound commands, button reading,
// LZSS decompressor and menu engine; the title screen, the starts of play, the set-up screen and
// scenario loading.
#include "runtime/dispatch/dispatch.h"

void lzss_decompress();           // $007B98
void menu_build();                // $007C4E
void menu_add_list_entries();     // $007CF8
void menu_layout_item_cells();    // $007D22, $0FC29A
void menu_match_sequence();       // $007D40
void menu_clear_list_pointer();   // $007D5E, $0FC2B8
void menu_run();                  // $007D64
void menu_run_at();               // $007D6A
void menu_cursor_loop();          // $007D70
void menu_direction_none();       // $007F00, $007F0C
void menu_direction_up();         // $007F04
void menu_direction_down();       // $007F08
void menu_direction_left();       // $007F10, $007F1C
void menu_direction_up_left();    // $007F14
void menu_direction_down_left();  // $007F18
void menu_direction_right();      // $007F20
void menu_direction_up_right();   // $007F24
void menu_direction_down_right(); // $007F28
void menu_cursor_up();            // $007F2E
void menu_cursor_down();          // $007F6C
void menu_cursor_left();          // $007F92
void menu_cursor_right();         // $007FAA
void menu_cursor_up_left();       // $007FC2
void menu_cursor_down_left();     // $007FC8
void menu_cursor_up_right();      // $007FCC
void menu_cursor_down_right();    // $007FD2
void menu_draw();                 // $007FD6
void menu_locate_entries();       // $0080BE
void print_pstring_tiles();       // $008104
void print_tiles_count();         // $008108
void print_8char_tiles();         // $008124
void print_pstring_glyphs();      // $008128
void render_glyph_tiles();        // $00812C
void render_8_glyphs();           // $008162
void print_pstring_big();         // $008166
void print_pstring_big_body();    // $00816A
void render_big_glyphs();         // $0081B8
void upload_font();               // $0081FE
void glyph_to_vram();             // $00820C
void load_palette_table();        // $008284
void unpack_tilemap_rect();       // $00829A
void print_number();              // $0082C0
void print_number_tiles();        // $0082D8
void print_number_glyphs();       // $008338
void print_number_big();          // $0083AC
void find_byte();                 // $00842C
void copy_rect_to_vram();         // $008444
void copy_words();                // $008480
void copy_tile_block();           // $008496
void wait_button();               // $0084B8
void read_buttons_mapped();       // $0084E2
void text_cursor_from_cell();     // $008510, $0FC644
void army_music_play();           // $008542
void sound_command();             // $008564
void clear_screen_planes();       // $008592
void clear_plane_a_rows();        // $008596
void clear_plane_b_rows();        // $0085AA
void trpatch_glyph_source();      // $100000
void trpatch_pointer_remap();     // $100060
void trpatch_briefing_text();     // $1000C0
void trpatch_outcome_text();      // $1000D0
void trpatch_turn_screen_date();  // $101F00

void title_screen();                   // $005EAA
void title_menu_loop();                // $005F50
void title_toggle_layout();            // $005FDA
void title_item_draw_layout();         // $006004
void title_item_draw();                // $006026
void continue_game();                  // $00603C
void new_campaign();                   // $006088
void campaign_settings_defaults();     // $0060C0
void single_map_game_setup();          // $0060EA
void setup_screen();                   // $006146
void setup_report_option();            // $00627A
void setup_army_control_option();      // $0062B8
void setup_music_option();             // $0062CC
void setup_cpu_turn_display_option();  // $0062DA
void setup_weather_option();           // $0062E8
void setup_settings_option();          // $0062F6
void begin_play();                     // $00632E
void setup_choose_map();               // $0063C0
void scenario_load();                  // $006488
void scenario_from_record();           // $0064F0
void scenario_init();                  // $00650E
void scenario_list_entry_draw();       // $0066F0
void army_units_place();               // $006758
void army_units_skip();                // $006820
void campaign_carry_over();            // $006832
void unit_records_clear();             // $0068E0
void army_units_refit();               // $00690C
void setup_sequence_screen();          // $00698E

void register_title_routines(DispatchTableBuilder& builder);
