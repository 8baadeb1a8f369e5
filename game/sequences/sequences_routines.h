#pragma once
// The scripted screen sequences: the opening and attract loop, the sequence helpers, the
// closing roll and its letter lines, the outcome message, the ending, the campaign intro and
// the briefing.
#include "runtime/dispatch/dispatch.h"

void opening_sequence();           // $00054A
void ending_sequence();            // $00151E
void type_pstring_big();           // $0018EE
void wait_frames_120();            // $001912
void wait_frames_60();             // $00191C
void wait_frames_82();             // $001926
void wait_frame_timer();           // $00192E
void ending_palette_load();        // $00193E
void caption_rows_clear();         // $00195C
void closing_roll_sequence();      // $001972
void letter_line_build();          // $001BB0
void letters_stop_all();           // $001CB0
void letter_fly_right();           // $001CCC
void letter_fly_left();            // $001CEE
void letter_parked();              // $001D10
void outcome_message_sequence();   // $001D3E
void typing_char_sound();          // $001F92
void typing_end_sound();           // $001FC6
void campaign_intro_sequence();    // $002006
void next_map_briefing();          // $0020EC
void briefing_body();              // $002120
void map_picture_draw();           // $0023F4
void briefing_map_markers();       // $002460
void briefing_marker_start();      // $0024D4
void briefing_marker_blink();      // $0024F0

void register_sequences_routines(DispatchTableBuilder& builder);
