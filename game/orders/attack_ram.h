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
constexpr uint32_t OUTCOME_MESSAGE_SEQUENCE = 0x001D3E;
constexpr uint32_t RANDOM_NEXT = 0x005AF4;
constexpr uint32_t PRINT_PSTRING_BIG = 0x008166;
constexpr uint32_t PRINT_PSTRING_BIG_BODY = 0x00816A;
constexpr uint32_t WAIT_BUTTON = 0x0084B8;
constexpr uint32_t SOUND_COMMAND = 0x008564;
constexpr uint32_t PRINT_DATE = 0x008BD8;
constexpr uint32_t VIEW_SHOW_CELL = 0x00909C;
constexpr uint32_t UNIT_TYPE_AVAIL_SET = 0x009A28;
constexpr uint32_t STATUS_PANEL_DRAW = 0x009A52;
constexpr uint32_t STATUS_PANEL_FRAME_DRAW = 0x00A0EE;
constexpr uint32_t SCREEN_RESET = 0x00A138;
constexpr uint32_t CURSOR_CELL = 0x00A192;
constexpr uint32_t UNIT_MAP_CELL = 0x00A1B4;
constexpr uint32_t ATTACK_RANGE_SETUP = 0x00B18A;
constexpr uint32_t STRIKE_ROLLS_QUICK = 0x00B2E6;
constexpr uint32_t STRIKE_ROLLS_SHOWN = 0x00B328;
constexpr uint32_t ALLIANCE_BREAK = 0x00B540;
constexpr uint32_t CAPTURE_UPDATE = 0x00B56A;
constexpr uint32_t CELL_CAPTURE = 0x00B616;
constexpr uint32_t END_OF_MAP_NOTICE = 0x00B730;
constexpr uint32_t ARMY_SURVIVORS_CHECK = 0x00B80A;
constexpr uint32_t CELL_OWNER_CHECK = 0x00B83A;
constexpr uint32_t CELL_TERRAIN_VALUE = 0x00CA00;
constexpr uint32_t UNIT_WEAPON_PICK = 0x00D060;
constexpr uint32_t MSG_NOT_TAKEABLE = 0x00D0B2; // msg_0EF6ED
constexpr uint32_t MSG_NO_WEAPON = 0x00D0CE; // msg_0EF7CC
constexpr uint32_t MSG_TERRAIN = 0x00D0DC; // msg_0EF7E1
constexpr uint32_t MSG_TARGET = 0x00D0EA; // msg_0EF7E1_panel
constexpr uint32_t MSG_BUSY = 0x00D0F8; // msg_0EF7F4
constexpr uint32_t MSG_WEATHER = 0x00D184; // msg_0EF9A9
constexpr uint32_t TARGET_CELL_FLASH = 0x00DA5C;
constexpr uint32_t UNIT_EXPERIENCE_CAP = 0x00DFF8;
constexpr uint32_t UNIT_REMOVE_AND_REFRESH = 0x00E81C;
constexpr uint32_t HEX_DISTANCE_OF_RECORDS = 0x00F52A;
constexpr uint32_t HEX_DISTANCE = 0x00F53A;
constexpr uint32_t BUILD_VISIBILITY_BITMAP = 0x012776;
constexpr uint32_t WALK_CELL_RING = 0x01287E;
constexpr uint32_t REDRAW_MAP_VIEW = 0x012DC0;
constexpr uint32_t FRAME_TICK = 0x01405A;
constexpr uint32_t BATTLE_START_STRIKE = 0x014D34;
constexpr uint32_t MAP_REACH_COMPUTE = 0x0193E2;
constexpr uint32_t TERRAIN_ATTR_LOOKUP = 0x019B40;

} // namespace attack_ram
