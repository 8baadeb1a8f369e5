#pragma once
// The map screen: set-up and reset, view scrolling and centring, the cursor object, the status
// panel, the production screens, the map tiles and unit colours, plane-B messages and the
// candidate list menu.
#include "runtime/dispatch/dispatch.h"

void register_map_screen_routines(DispatchTableBuilder& builder);

// View centring and showing a cell.
void view_centre_on_army();        // $008FB2
void view_centre_on_unit_redraw(); // $008FD0
void view_centre_on_unit();        // $008FDE
void view_centre_on_cell();        // $008FEA
void view_show_unit();             // $009090
void view_show_cell();             // $00909C
void view_follow_cursor();         // $0090B4
void view_show_unit_quiet();       // $0090D2
void view_show_cell_quiet();       // $0090DE
// Cursor placement and the map cursor object.
void view_scroll_to_cell();        // $0090F0
void cursor_object_update();       // $009CC8
void cursor_object_place();        // $009CD8
// View scrolling.
void view_scroll_up();             // $00915E
void view_scroll_down();           // $0091FA
void view_scroll_left();           // $009298
void view_scroll_right();          // $009348
// Production screen and window.
void production_screen();          // $0093FC
void country_has_player_army();    // $0095B0
void production_offer_window();    // $0095E8
void production_offer_menu();      // $009700
void production_offer_decline();   // $00971E
void production_offer_accept();    // $00972C
// Production list drawing.
void production_list_scroll_up();  // $00974E
void production_entry_slide_left(); // $00977C
void production_entry_move_in();   // $0097B0
void wait_four_frames();           // $00981C
// Unit availability and the production list.
void unit_types_available_update(); // $00982C
void unit_types_available_mark();  // $009868
void production_list_build();      // $00989A
void unit_type_avail_get();        // $009A06
void unit_type_avail_set();        // $009A28
// Status panel and its lines.
void status_panel_draw();          // $009A52
void panel_date_print();           // $009BD8
void panel_cell_print();           // $009C14
void table_text_print();           // $009CAE
void panel_bar_draw();             // $00A1D0
// Map tiles and unit colours.
void map_tiles_load();             // $009D90
void unit_tiles_colourise();       // $009E3C
void panel_strip_load();           // $00A0B8
// Plane-B messages and cell lookups.
void plane_b_text_print();         // $009EE4
void plane_b_number_print();       // $009F0A
void cursor_cell();                // $00A192
void unit_map_cell();              // $00A1B4
// Map screen set-up and screen reset.
void map_screen_setup();           // $009F38
void status_panel_frame_draw();    // $00A0EE
void screen_reset();               // $00A138
// Candidate list menu.
void candidate_list_menu();        // $00A210
