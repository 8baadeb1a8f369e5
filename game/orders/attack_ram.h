#pragma once
// Work-RAM variables and image tables of the attack orders, strikes, site assaults, captures
// and the end-of-map notice. The records and the map-phase variables are map_ram's, the reach
// parameters map_view_ram's.
#include <cstdint>

#include "game/kit/kit.h"
#include "game/map_loop/map_ram.h"
#include "game/map_view/map_view_ram.h"

namespace attack_ram {

using namespace map_view_ram;

// ---- Work RAM.
constexpr uint32_t WEAPON_RECORD = 0xFFCD82;   // l: the WeaponRecord of the strike under way
constexpr uint32_t WEAPON_SLOT = 0xFFCD86;     // w: weapon slot 0-3
constexpr uint32_t SPARE_CONDITION = 0xFFCDB1; // b: condition of a cell that holds no site
constexpr uint32_t BATTLE_KIND = 0xFFCDC5;     // b: 0 direct, 1 a long-range shot
constexpr uint32_t DISPLAY_MODE = 0xFFCDDB;    // b: 0 the strike is shown, 2 not
constexpr uint32_t SIDE0 = 0xFFD060;           // CombatantRecord of the acting unit
constexpr uint32_t SIDE1 = 0xFFD080;           // CombatantRecord of the struck cell
constexpr uint32_t SIDE0_POWER = SIDE0 + 0;
constexpr uint32_t SIDE0_CHANCE = SIDE0 + 3;
constexpr uint32_t SIDE0_FIELD7 = SIDE0 + 7;
constexpr uint32_t SIDE0_EXPERIENCE = SIDE0 + 29;
constexpr uint32_t SIDE1_SHOTS = SIDE1 + 1;
constexpr uint32_t SIDE1_EXPERIENCE = SIDE1 + 2;
constexpr uint32_t SIDE1_FIELD7 = SIDE1 + 7;
constexpr uint32_t SIDE1_TERRAIN = SIDE1 + 12;
constexpr uint32_t SIDE1_CONDITION = SIDE1 + 28;
constexpr uint32_t FIGURE_OBJECTS = 0xFFD100;  // one a strength point
constexpr uint32_t SHOT_OBJECTS = 0xFFD600;    // one a shot
constexpr uint32_t BATTLE_OBJECTS_END = 0xFFDFFC;
// Scratch of the home-cell search (A6 in it): +0 the smallest distance ($FF none), +1 $FF,
// +2/+3 column and row of the best site, +4/+5 those of the site under test, +6 the move flag.
constexpr uint32_t CAPTURE_SCRATCH = 0xFFF000;

// ---- Campaign bytes of a map's end.
constexpr uint32_t QUICK_WIN_NEXT_MAP = 0xFFCC31;
constexpr uint32_t LATE_WIN_NEXT_MAP = 0xFFCC33;
constexpr uint32_t QUICK_WINS = 0xFFCC39;      // 3 selects the ending

// ---- Image tables.
constexpr uint32_t WRECKED_TERRAIN = 0x00AFFA;  // by terrain code; negative: no target, no wreck
constexpr uint32_t CAPTURE_CODE_BASE = 0x00B4FE; // by site kind: code of a site of army 0
constexpr uint32_t NOBODY_CODE_BASE = 0x00B502;  // by site kind: code of a site of nobody, plus 1
constexpr uint32_t CAPTURE_BONUS = 0x00B506;     // by UnitTypeRecord +9 / 5
constexpr uint32_t NOTICE_TEXTS = 0x00B7A0;      // 4 longs: the text of each outcome code
constexpr uint32_t NOTICE_HEADING = 0x0EFE84;
constexpr uint32_t SHOT_HANDLERS = 0x015F08;     // long a shot kind

// ---- Record fields used here.
constexpr uint32_t T_CAPTURE_BONUS = 9;          // UnitTypeRecord +9, divided by 5
constexpr uint32_t W_SHOT_KIND = 0;              // WeaponRecord +0
constexpr uint32_t W_SHOTS = 7;                  // low nibble: shots per strength point
constexpr uint32_t W_RANGE_POWER = 9;            // high nibble range, low nibble accuracy/power
constexpr uint8_t WEAPON_AREA = 33;
constexpr uint8_t KIND_WEATHER_BOUND = 11;
constexpr uint8_t KIND_SPENT = 42;
constexpr uint8_t KIND_AIMED = 43;
constexpr uint8_t SITE_HOME_KIND = 0xA0;         // $A0 + army: a site that can be a home cell
constexpr uint8_t OWNER_NOBODY = 8;

// ---- Routines called.
constexpr uint32_t CURSOR_STATE_DISPATCH = 0x00A638;
constexpr uint32_t UNIT_ACTION_FINISH = 0x00C6B0;
constexpr uint32_t UNIT_ACTION_FINISH_ENTRY = 0x00C6AC;
constexpr uint32_t STRIKE_RESOLVE = 0x00AEB8;
constexpr uint32_t BLAST_CELL = 0x00B126;
constexpr uint32_t TITLE_SCREEN = 0x005EAA;
constexpr uint32_t MAP_END = 0x008D20;
constexpr uint32_t ENDING_SEQUENCE = 0x00151E;

} // namespace attack_ram
