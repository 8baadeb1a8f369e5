#pragma once
// The battle screen: its two entries, the battle sequence and its frame loop, the exchange
// results window, the graphics loading, captions, side pictures and the set-up of both sides'
// figures.
#include "runtime/dispatch/dispatch.h"

void battle_tile_buffer_send();      // $0149C4
void battle_exchange_results();      // $0149D8
void text_palette_from_army();       // $014C54
void print_exchange_values();        // $014C70
void battle_wait_60_frames();        // $014CB0
void battle_screen_enter();          // $014CBE
void battle_start_strike();          // $014D34
void battle_exchange();              // $014E5C
void battle_sequence();              // $0150B0
void battle_effect_art_load();       // $014456
void battle_shot_art_load();         // $0144A4
void battle_gfx_load_plain();        // $014532
void battle_gfx_load();              // $01459C
void battle_captions_draw();         // $0146BE
void battle_piece_frames_upload();   // $014872
void battle_column_upload();         // $015432
void exchange_variant_side0();       // $01548A
void shot_kind_variant();            // $0154BE
void exchange_variant_side1();       // $0154E0
void battle_object_kind();           // $015514
void picture_number_pick();          // $015538
void battle_pictures_draw();         // $0156B8
void picture_pair_variants();        // $0157E0
void pair_variant_ground_d1();       // $015806
void pair_variant_ground_d2();       // $015816
void side_picture_draw();            // $015908
void side_picture_draw_mirrored();   // $0159CC
void picture_art_load();             // $015A8C
void picture_palette_variant();      // $015AE8
void picture_variant_skip();         // $015B10
void battle_objects_start_side0();   // $015B2C
void battle_objects_start_side1();   // $015C64
void shot_kind_26_to_28_test();      // $015DC6
void both_sides_type_bit1_test();    // $015DD8
void battle_side_effects_start();    // $015DFC

void register_battle_routines(DispatchTableBuilder& builder);
