#pragma once
// Direct drawing and unit scenes: sine and cosine, the map view's scroll words, the scaled
// picture copy, sprite animation frames, pattern upload in sprite order, the whole-map bitmap,
// the map overview sprite, the scene graphics and the unit conversion screen.
#include "runtime/dispatch/dispatch.h"

void unit_conversion_screen();          // $00F092
void draw_conversion_page();            // $00F296
void reset_scene_animation();           // $00F3E8
void scene_graphics_setup();            // $00F3F8
void bitmap_view_name_table();          // $0133D0
void bitmap_view_setup();               // $01342C
void bitmap_view_draw_cells();          // $0134AC
void bitmap_view_plot_units();          // $013518
void bitmap_view_draw_cell();           // $01359A
void plot_cell_picture();               // $0135D8
void setup_map_overview_sprite();       // $0136FA
void write_map_view_scroll();           // $0137C6
void write_strip_scroll_even();         // $013870
void write_strip_scroll_odd();          // $013880
void write_strip_scroll_even_shifted(); // $013890
void write_strip_scroll_odd_shifted();  // $0138A0
void write_panel_strip_scroll();        // $0138AE
void build_map_overview_tiles();        // $0138C0
void scale_picture_to_tiles();          // $01399E
void read_picture_pixel();              // $013A28
void plot_tile_block_pixel();           // $013A68
void sin_cos_lookup();                  // $013A9E
void vector_angle();                    // $013CD2
void reset_sprite_animation();          // $013E38
void sprite_animation_step();           // $013E54
void upload_pattern_block();            // $013EEA
void upload_pattern_strip();            // $013F22
void upload_pattern_sprite();           // $013F3A
void upload_pattern_column();           // $013F52
void send_tile_flipped();               // $013F6E
void tile_row_nibble_transform();       // $014040

void register_drawing_routines(DispatchTableBuilder& builder);
