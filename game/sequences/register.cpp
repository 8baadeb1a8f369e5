#include "game/sequences/sequences_routines.h"

void register_sequences_routines(DispatchTableBuilder& builder)
{
    builder.add({
        {0x00054A, opening_sequence},
        {0x00151E, ending_sequence},
        {0x0018EE, type_pstring_big},
        {0x001912, wait_frames_120},
        {0x00191C, wait_frames_60},
        {0x001926, wait_frames_82},
        {0x00192E, wait_frame_timer},
        {0x00193E, ending_palette_load},
        {0x00195C, caption_rows_clear},
        {0x001972, closing_roll_sequence},
        {0x001BB0, letter_line_build},
        {0x001CB0, letters_stop_all},
        {0x001CCC, letter_fly_right},
        {0x001CEE, letter_fly_left},
        {0x001D10, letter_parked},
        {0x001D3E, outcome_message_sequence},
        {0x001F92, typing_char_sound},
        {0x001FC6, typing_end_sound},
        {0x002006, campaign_intro_sequence},
        {0x0020EC, next_map_briefing},
        {0x002120, briefing_body},
        {0x0023F4, map_picture_draw},
        {0x002460, briefing_map_markers},
        {0x0024D4, briefing_marker_start},
        {0x0024F0, briefing_marker_blink},
    });
}
