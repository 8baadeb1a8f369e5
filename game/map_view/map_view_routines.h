#pragma once
// The map display and its calculations: hex-grid lookups, the reach computation, the fog of
// war, the frame step and its object pool, the map view's layers, the mini-map chooser and
// the map menu screen.
#include "runtime/dispatch/dispatch.h"

void hex_distance_of_records();       // $00F52A
void hex_distance();                  // $00F53A
void army_site_income();              // $00F6BC
void map_cursor_loop();               // $00FE98
void minimap_hide();                  // $00FF48
void minimap_step_up();               // $00FF98
void minimap_step_down();             // $00FFA2
void minimap_step_left();             // $00FFB2
void minimap_step_right();            // $00FFBC
void minimap_step_up_left();          // $00FFCC
void minimap_step_down_left();        // $00FFD0
void minimap_step_up_right();         // $00FFD4
void minimap_step_down_right();       // $00FFD8
void map_menu_screen();               // $00FFDC
void count_current_army_free_slots(); // $0125EE
void count_free_unit_slots();         // $0125F6
void unit_under_cursor();             // $012620
void find_unit_at_cell();             // $012630
void msg_0EF92E();                    // $0126B4
void msg_0EFA77();                    // $0126C4
void clear_visibility_bitmap();       // $0126D2
void apply_visibility_map();          // $0126E4
void build_visibility_bitmap();       // $012776
void mark_unit_visibility();          // $01280A
void mark_cells_in_range();           // $01284C
void walk_cell_ring();                // $01287E
void mark_visible_cell();             // $0128C6
void fog_applies();                   // $0128FE
void draw_view_units();               // $01293E
void scroll_units_up();               // $01296C
void scroll_units_down();             // $01299C
void scroll_units_left();             // $0129CA
void scroll_units_right();            // $0129FE
void scroll_units_cell();             // $012A30
void draw_view_unit();                // $012B3A
void upload_unit_tiles();             // $012D00
void build_units_in_view();           // $012D4A
void redraw_map_view();               // $012DC0
void draw_exposed_terrain_up();       // $012E14
void draw_exposed_terrain_down();     // $012E44
void draw_exposed_terrain_left();     // $012E78
void draw_exposed_terrain_right();    // $012EA8
void draw_terrain_cell();             // $012EDA
void terrain_neighbour_mask();        // $01307A
void terrain_overlay_variant();       // $0130AC
void frame_tick();                    // $01405A
void object_motion_step();            // $014150
void object_sprite_emit();            // $01416A
void effect_objects_tick();           // $0142EA
void objects_shift_all();             // $0143BC
void objects_pool_init();             // $0143E6
void objects_pool_init_upper();       // $01440C
void object_release();                // $014444
void map_reach_compute();             // $0193E2
void reach_start_cell_clear();        // $01940A
void reach_mark_targets();            // $019420
void carrier_strength_compare();      // $019534
void carrier_capacity_check();        // $019564
void carrier_capacity_word();         // $0195AC
void cargo_class_count_slot();        // $0195F0
void reach_mark_enemy_adjacent();     // $019630
void reach_zone_of_control();         // $0196E8
void reach_zone_mark_unit();          // $019710
void reach_flood_fill();              // $0197DE
void reach_visit_neighbour();         // $019894
void reach_cost_map_build();          // $0198E4
void reach_flood_seed();              // $019962
void hex_cell_neighbours();           // $01999C
void map_terrain_at();                // $019B26
void terrain_attr_lookup();           // $019B40

void register_map_view_routines(DispatchTableBuilder& builder);
