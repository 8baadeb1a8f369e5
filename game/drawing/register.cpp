#include "game/drawing/drawing_routines.h"

void register_drawing_routines(DispatchTableBuilder& builder)
{
    builder.add({
        {0x00F092, unit_conversion_screen},
        {0x00F296, draw_conversion_page},
        {0x00F3E8, reset_scene_animation},
        {0x00F3F8, scene_graphics_setup},
        {0x0133D0, bitmap_view_name_table},
        {0x01342C, bitmap_view_setup},
        {0x0134AC, bitmap_view_draw_cells},
        {0x013518, bitmap_view_plot_units},
        {0x01359A, bitmap_view_draw_cell},
        {0x0135D8, plot_cell_picture},
        {0x0136FA, setup_map_overview_sprite},
        {0x0137C6, write_map_view_scroll},
        {0x013870, write_strip_scroll_even},
        {0x013880, write_strip_scroll_odd},
        {0x013890, write_strip_scroll_even_shifted},
        {0x0138A0, write_strip_scroll_odd_shifted},
        {0x0138AE, write_panel_strip_scroll},
        {0x0138C0, build_map_overview_tiles},
        {0x01399E, scale_picture_to_tiles},
        {0x013A28, read_picture_pixel},
        {0x013A68, plot_tile_block_pixel},
        {0x013A9E, sin_cos_lookup},
        {0x013CD2, vector_angle},
        {0x013E38, reset_sprite_animation},
        {0x013E54, sprite_animation_step},
        {0x013EEA, upload_pattern_block},
        {0x013F22, upload_pattern_strip},
        {0x013F3A, upload_pattern_sprite},
        {0x013F52, upload_pattern_column},
        {0x013F6E, send_tile_flipped},
        {0x014040, tile_row_nibble_transform},
    });
}
