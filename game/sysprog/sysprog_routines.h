#pragma once
// The system program's routines: the entry table, the expansion-port probe and the way out, the
// tile-map decompressor, the boot and states, the V-blank service, helpers, objects, messages,
// dial records and the number editor.
#include "runtime/dispatch/dispatch.h"

void sysprog_entry_boot();          // $0FA000
void sysprog_entry_reset_probe();   // $0FA006
void sysprog_entry_vint();          // $0FA00C
void sysprog_entry_read_port_id();  // $0FA018
void read_peripheral_id();          // $0FA556
void sysprog_link_reset_finish();   // $0FA770
void sysprog_exit();                // $0FAA10
void sysprog_link_reset();          // $0FAA24
void sysprog_reset_probe();         // $0FAA40

void sysprog_decomp_tilemap();                // $0FA86C
void sysprog_tilemap_decomp_loop();           // $0FA894
void sysprog_tilemap_mode_increment();        // $0FA8BE
void sysprog_tilemap_mode_repeat();           // $0FA8C8
void sysprog_tilemap_mode_value_repeat();     // $0FA8D0
void sysprog_tilemap_mode_value_increment();  // $0FA8DC
void sysprog_tilemap_mode_value_decrement();  // $0FA8EA
void sysprog_tilemap_mode_values();           // $0FA8F8
void sysprog_tilemap_slot01();                // $0FA90A, $0FA90C
void sysprog_tilemap_slot23();                // $0FA90E, $0FA910
void sysprog_tilemap_slot4();                 // $0FA912
void sysprog_tilemap_slot5();                 // $0FA914
void sysprog_tilemap_slot6();                 // $0FA916
void sysprog_tilemap_slot7();                 // $0FA918
void sysprog_tilemap_read_value();            // $0FA932

// Boot, main loop and state tables.
void sysprog_boot();                 // $0FA020
void sysprog_state_entry_0();        // $0FA06C, $0FA17C
void sysprog_state_entry_4();        // $0FA070
void sysprog_state_entry_8();        // $0FA074
void sysprog_state_entry_12();       // $0FA078
void sysprog_vint_entry_4();         // $0FA180
void sysprog_vint_entry_8();         // $0FA184
void sysprog_vint_entry_12();        // $0FA188
void sysprog_vdp_setup();            // $0FA18E

// V-blank service, pads and the number drawing.
void sysprog_vint_service();         // $0FA08E
void sysprog_read_pads();            // $0FA4E0
void sysprog_read_pad_ports();       // $0FA4FE
void sysprog_read_pad();             // $0FA510
void sysprog_vint_palette_dma();     // $0FA336
void sysprog_vint_transfer_clock();  // $0FBF2C
void sysprog_draw_decimal2();        // $0FA834
void sysprog_draw_hex2();            // $0FA846
void sysprog_draw_hex_digit();       // $0FA85A

// Display, sound, wait, art and clearing helpers.
void sysprog_hide_sprites();         // $0FA234
void sysprog_write_rect_vram();      // $0FA2C6
void sysprog_display_on();           // $0FA2E6
void sysprog_display_off();          // $0FA2F0
void sysprog_write_vdp_reg1();       // $0FA30A
void sysprog_load_colours();         // $0FA316
void sysprog_sound_request();        // $0FA5BC
void sysprog_wait_vint();            // $0FA73C
void sysprog_load_font();            // $0FA7A0
void sysprog_load_art_2000();        // $0FA7BC
void sysprog_load_art_3000();        // $0FA7D2
void sysprog_clear_plane_buffers();  // $0FA822
void sysprog_link_init();            // $0FA9C6
void sysprog_clear_link_area();      // $0FAA52
void sysprog_load_art();             // $0FAA68

// The art decompressor.
void sysprog_decomp_art_to_vram();     // $0FA3A6
void sysprog_art_decode_loop();        // $0FA3EE
void sysprog_art_row_to_vdp();         // $0FA466
void sysprog_art_row_to_vdp_xor();     // $0FA470
void sysprog_decomp_art_build_codes(); // $0FA492

// Objects.
void sysprog_object_move();          // $0FA5DC
void sysprog_object_clear();         // $0FA5F6
void sysprog_objects_clear_all();    // $0FA604
void sysprog_object_build_sprites(); // $0FA65A
void sysprog_objects_run();          // $0FA6D2
void sysprog_handler_entry_0();      // $0FA730
void sysprog_handler_entry_4();      // $0FA734
void sysprog_handler_entry_8();      // $0FA738

// Messages and text.
void sysprog_show_message_24();      // $0FAA04
void sysprog_show_substate_message(); // $0FAA88
void sysprog_show_message();         // $0FAA8E
void sysprog_draw_message();         // $0FAA9E
void sysprog_msg_block_large();      // $0FAADE
void sysprog_msg_block_small();      // $0FAB08
void sysprog_draw_big_text();        // $0FAB30
void sysprog_draw_big_char();        // $0FAB4A
void sysprog_draw_keypad();          // $0FAB66
void sysprog_copy_block_to_plane();  // $0FAB8E

// Dial-number records, the bar and the backdrop.
void sysprog_load_record();          // $0FABA4
void sysprog_store_record();         // $0FABFC
void sysprog_draw_backdrop();        // $0FAC24
void sysprog_record_bar_active();    // $0FAC5C
void sysprog_record_bar_fill();      // $0FAC62
void sysprog_record_bar_row();       // $0FAC7E
void sysprog_record_bar_idle();      // $0FAC88

// The number editor and the text cursor.
void sysprog_number_editor();        // $0FBA58
void sysprog_editor_put_char();      // $0FBC0E
void sysprog_editor_finish();        // $0FBC18
void sysprog_text_cursor();          // $0FBD02

// State 4: the main screen, its sub-states and the cursor handlers.
void sysprog_state_main();           // $0FB242
void sysprog_main_setup();           // $0FB2EE
void sysprog_substate_entry_0();     // $0FB296
void sysprog_substate_entry_4();     // $0FB29A
void sysprog_substate_entry_8();     // $0FB29E
void sysprog_substate_entry_12();    // $0FB2A2
void sysprog_substate_entry_16();    // $0FB2A6
void sysprog_substate_entry_20();    // $0FB2AA
void sysprog_substate_entry_24();    // $0FB2AE
void sysprog_substate_entry_28();    // $0FB2B2
void sysprog_substate_entry_32();    // $0FB2B6
void sysprog_substate_entry_36();    // $0FB2BA, $0FB2BE
void sysprog_substate_entry_44();    // $0FB2C2
void sysprog_substate_entry_48();    // $0FB2C6
void sysprog_substate_entry_52();    // $0FB2CA
void sysprog_substate_entry_56();    // $0FB2CE
void sysprog_substate_entry_60();    // $0FB2D2
void sysprog_substate_entry_64();    // $0FB2D6
void sysprog_substate_entry_68();    // $0FB2DA
void sysprog_substate_entry_72();    // $0FB2DE, $0FB2E6
void sysprog_substate_entry_76();    // $0FB2E2
void sysprog_substate_entry_84();    // $0FB2EA
void sysprog_sub_menu_start();       // $0FB4E6
void sysprog_sub_menu_mode();        // $0FB512
void sysprog_sub_enter_number();     // $0FB5F2
void sysprog_sub_wait_ready();       // $0FB632
void sysprog_sub_menu_quit();        // $0FB664
void sysprog_sub_dial_failed();      // $0FB6CE
void sysprog_key_object();           // $0FB8DA
void sysprog_cursor_entry_options(); // $0FB90E, $0FB912, $0FB916, $0FB926, $0FB936, $0FB93E
void sysprog_cursor_entry_editor();  // $0FB91A
void sysprog_cursor_entry_hide();    // the other entries of $0FB90E-$0FB961
void sysprog_cursor_entry_value();   // $0FB942, $0FB946
void sysprog_option_chooser();       // $0FB970
void sysprog_value_chooser();        // $0FBC7A
void sysprog_cursor_hide();          // $0FBCFA
void sysprog_cursor_colour_cycle();  // $0FBD3A

// The menu engine, the glyph upload and the save-slot chooser.
void sysprog_choose_save_slot();     // $0FC068
void sysprog_check_save_signature(); // $0FC174
void sysprog_menu_build();           // $0FC1E6
void sysprog_menu_add_list();        // $0FC272
void sysprog_menu_run();             // $0FC2BE
void sysprog_menu_dir_none();        // $0FC350
void sysprog_menu_dir_up();          // $0FC354, $0FC35C
void sysprog_menu_dir_down();        // $0FC358
void sysprog_menu_cursor_up();       // $0FC362
void sysprog_menu_cursor_down();     // $0FC396
void sysprog_menu_draw();            // $0FC3B2
void sysprog_menu_locate();          // $0FC44E
void sysprog_upload_glyphs();        // $0FC4D8

void register_sysprog_routines(DispatchTableBuilder& builder);
