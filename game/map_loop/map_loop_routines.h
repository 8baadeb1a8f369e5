#pragma once
// The map phase's spine: map start and loop, the player's command loop, army upkeep, the army
// rotation and turn change, the turn screen, the end of the day, the date and weather, and the
// map end.
#include "runtime/dispatch/dispatch.h"

void map_start();               // $0085D4
void map_loop();                // $00863E
void map_loop_turn();           // $008652
void map_loop_body();           // $008662
void turn_fanfare();            // $00869A
void player_command_loop();     // $0086BE
void cursor_step_up();          // $00895A
void cursor_step_down();        // $00895E
void cursor_step_left();        // $008962
void cursor_step_right();       // $008966
void cursor_step_up_left();     // $00896A
void cursor_step_down_left();   // $008976
void cursor_step_up_right();    // $008982
void cursor_step_down_right();  // $00898E
void army_upkeep();             // $00899A
void army_turn_screen();        // $008B1A
void print_date();              // $008BD8
void next_army();               // $008C1A
void turn_change();             // $008C5A
void next_army_quick();         // $008C78
void turn_start_music();        // $008CAA
void cpu_turn_display_update(); // $008CB0
void advance_date();            // $008CDC
void map_end();                 // $008D20
void end_of_day();              // $008D5E
void weather_update();          // $008EBA

void register_map_loop_routines(DispatchTableBuilder& builder);
