/*
 * Ties the 68000 entry address of each map-loop routine to the C++ function that carries it out,
 * since the routines name each other by address.
 */
#include "game/map_loop/map_loop_routines.h"

// An address here must equal the one callers pass: turn_change reaches army_turn_screen only as
// 0x008B1A.
void register_map_loop_routines(DispatchTableBuilder& builder)
{
    // A routine entered by falling through needs its own row too: turn_start_music at 0x008CAA
    // ends in KIT_TAIL(0x008CB0), cpu_turn_display_update.
    builder.add({
        {0x0085D4, map_start},
        {0x00863E, map_loop},
        {0x008652, map_loop_turn},
        {0x008662, map_loop_body},
        {0x00869A, turn_fanfare},
        {0x0086BE, player_command_loop},
        {0x00895A, cursor_step_up},
        {0x00895E, cursor_step_down},
        {0x008962, cursor_step_left},
        {0x008966, cursor_step_right},
        {0x00896A, cursor_step_up_left},
        {0x008976, cursor_step_down_left},
        {0x008982, cursor_step_up_right},
        {0x00898E, cursor_step_down_right},
        {0x00899A, army_upkeep},
        {0x008B1A, army_turn_screen},
        {0x008BD8, print_date},
        {0x008C1A, next_army},
        {0x008C5A, turn_change},
        {0x008C78, next_army_quick},
        {0x008CAA, turn_start_music},
        {0x008CB0, cpu_turn_display_update},
        {0x008CDC, advance_date},
        {0x008D20, map_end},
        {0x008D5E, end_of_day},
        {0x008EBA, weather_update},
    });
}
