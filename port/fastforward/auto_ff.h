#pragma once
// Automatic fast-forward: the speed factor the frame loop applies while a computer army plays
// its turn without drawing the map (0 = no automatic speed-up).
#include <cstdint>

extern double AutoFastForward;

struct AutoFfState {
    double factor = -1;          // KV_AUTO_FF (default 128); -1 until the settings are read
    uint32_t fast_enemy_turn = 1;
    uint32_t enemy_battles = 0;  // 0 "1x", 1 "2x", 2 "4x", 3 "max"
    uint32_t menu_suspension = 0;
    double last_target = 0;
    uint32_t stable_count = 0;
    bool settings_read = false;
    bool env_off = false;        // KV_AUTO_FF set to 1 or less
};
extern AutoFfState auto_ff;

// Reads KV_AUTO_FF and the choices fast_enemy_turn and enemy_battles once.
void auto_ff_settings();
// Once per V-blank: computes the target from work RAM and publishes it. True when
// AutoFastForward changed in this step; `battle` tells whether a battle display was seen.
bool auto_ff_publish(bool* battle = nullptr);
// The map command menu opened (suspends the speed-up at once) or the unit's action ended.
void auto_ff_menu_opened();
void auto_ff_menu_closed();
// Settings-dialog items: toggle the computer-turn speed-up and step the battle speed; both
// store their choice.
void auto_ff_toggle_fast_enemy_turn();
void auto_ff_step_enemy_battles();
const char* auto_ff_battles_name(uint32_t choice);

// Forgets the settings and the published value (tests).
void auto_ff_reset();
