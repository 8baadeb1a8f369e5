#pragma once
// Work-RAM variables and image tables of the combat and service routines that the map-phase
// and battle layouts do not already name.
#include <cstdint>

#include "game/battle/battle_ram.h"
#include "game/map_loop/map_ram.h"

namespace combat_ram {

using map_ram::ram;

// ---- Image tables.
constexpr uint32_t UNIT_TYPES = 0x02B1F2;   // UnitTypeRecord, 34 bytes
constexpr uint32_t WEAPONS = 0x030D96;      // WeaponRecord, 14 bytes
constexpr uint32_t TERRAIN_COVER = 0x02B18E; // percent a cell's terrain takes off a hit chance

// ---- Game variables.
constexpr uint32_t WEATHER = map_ram::WEATHER_SHOWN;     // b: 0 none; 3 and 5 bad for weapons
constexpr uint32_t GROUND = map_ram::GROUND_CONDITION;   // b: 0-5; 5 grounds kinds 26-28

constexpr uint32_t ARMIES = map_ram::ARMY_RECORDS;
constexpr uint32_t EFFECT_HANDLERS = 0x015F08; // a handler address a shot kind
constexpr uint32_t RANDOM_WORD = map_ram::RANDOM_LOW; // w: the low word of the seed after a draw
constexpr uint32_t BATTLE_DISPLAY_MODE = battle_ram::DISPLAY_MODE;
constexpr uint32_t OBJECT_TABLE = 0xFFD100;     // 60 ObjectRecords
constexpr uint32_t OBJECT_TABLE_END = 0xFFE000;
constexpr uint32_t OBJECT_SIZE = 64;
constexpr int16_t UNIT_RECORD_SIZE = 24;
constexpr uint32_t SECOND_UNIT = battle_ram::UNIT_SIDE1; // l: the target, a merge partner, a supplier
constexpr uint32_t TARGET_EXPERIENCE_COPY = 0xFFD02E; // b: the target's experience at the start
constexpr uint32_t LOSING_ARMY = map_ram::CAPTURE_ARMY; // b: the army that cell_capture takes out
constexpr uint32_t BATTLE_SETTING = 0xFFCC19; // b: 0, 1 or 2

// ---- Routines of this subsystem that others call back.
constexpr uint32_t HIT_CHANCE = 0x00DEA0;
constexpr uint32_t HIT_CHANCE_CALC = 0x00DEBA;
constexpr uint32_t EXPERIENCE_CAP = 0x00DFF8;
constexpr uint32_t CARGO_STRENGTH_CUT = 0x00E012;

// ---- Routines of other subsystems.
constexpr uint32_t MAP_TERRAIN_AT = 0x019B26;
constexpr uint32_t RANDOM_NEXT = 0x005AF4;

// ---- The fields the firing step writes into the battle objects.
namespace object {
constexpr int16_t HANDLER = 0; // l
constexpr int16_t SHAPE = 6;   // w: effect objects, shot kind + 25
constexpr int16_t LINK = 32;   // l: a figure's first effect; an effect's victim (top byte 1)
constexpr int16_t MODE = 46;   // b: the firing mode of a figure
constexpr int16_t SHOTS = 47;  // b: shots a figure fired; 1 marks a figure hit by a first strike
} // namespace object

// ---- CombatantRecord fields (side 0 at $FFD060, side 1 at $FFD080).
namespace combatant {
constexpr int16_t HIT = 0;          // l: base, defence, cover, hit chance
constexpr int16_t HIT_CHANCE = 3;   // b: percent
constexpr int16_t SHOTS = 4;        // b: shots per figure
constexpr int16_t STRENGTH_START = 5; // b: figures that fire without objects
constexpr int16_t STRENGTH_LEFT = 6;  // b
constexpr int16_t INITIATIVE = 7;   // b
constexpr int16_t UNIT = 8;         // l
constexpr int16_t TERRAIN = 12;     // b: terrain kind of the side's own cell
constexpr int16_t SHOT_KIND = 13;   // b
constexpr int16_t OWN_FIGURES = 16; // l
constexpr int16_t OWN_EFFECTS = 20; // l
constexpr int16_t OTHER_FIGURES = 24; // l
constexpr int16_t STRENGTH_COPY = 28; // b: strength at the start, for the display
constexpr int16_t EXPERIENCE = 29;  // b: before this fight's gain
} // namespace combatant

// ---- ArmyRecord fields.
namespace army {
constexpr int16_t FIRST_UNIT = 4; // l
constexpr int16_t SLOT_COUNT = 8; // b
constexpr int16_t CONTROL = 9;    // b: 1 the player
} // namespace army

// ---- WeaponRecord fields.
namespace weapon {
constexpr int16_t KIND = 1;
constexpr int16_t EFFECT = 2;   // +2..+6 by target class
constexpr int16_t SHOTS = 7;    // bits 4-7 against class 0, 0-3 against the others
constexpr int16_t RANGE_INITIATIVE = 9;
constexpr int16_t FULL_AMMO = 10; // +10..+13 by load-out
} // namespace weapon

// ---- UnitTypeRecord fields.
namespace type {
constexpr int16_t DEFENCE_CLASS0 = 9;
constexpr int16_t DEFENCE_OTHER = 10;
constexpr int16_t FULL_SUPPLY = 12;
constexpr int16_t PRICE = 14;         // w: one strength point
constexpr int16_t FULL_STRENGTH = 18; // bits 0-3
constexpr int16_t KIND = 22;
constexpr int16_t CLASS = 23;
constexpr int16_t FLAGS25 = 25;
constexpr int16_t WEAPON0 = 26;
} // namespace type

// ---- UnitRecord fields.
namespace unit {
constexpr int16_t ROW = 0;
constexpr int16_t COLUMN = 1;
constexpr int16_t TYPE = 2;
constexpr int16_t STATUS = 4; // bits 0-3 strength, 4 aboard, 5 carries, 6 serviced, 7 acted
constexpr int16_t SUPPLY = 5;  // the supply counter
constexpr int16_t AMMO0 = 6;
constexpr int16_t CARGO0 = 10; // +10..+13: indexes in the army's units; bit 7 empty
constexpr int16_t EXPERIENCE = 14;
constexpr int16_t ARMY = 15;
constexpr int16_t LOADOUT = 16; // bits 5-6
} // namespace unit

} // namespace combat_ram

// ---- The unit list windows of the target and merge partner menus.
namespace combat_ram {
constexpr uint32_t WINDOW_MAP = 0x0398E6, WINDOW_ART = 0x03995C;
constexpr uint32_t WINDOW_LAYOUT = 0xFFE200; // width byte, height byte, then the tile words
constexpr uint32_t WINDOW_ART_AT = 0xFFF000;
constexpr uint32_t LIST_ENTRY_SIZE = 12;
// A list may not run into the window art at $FFF000: 85 entries of 12 bytes from $FFEC04.
constexpr int LIST_ROOM = 85;
constexpr uint32_t MENU_COLUMN_STEP = 0xFFCD30;
constexpr uint32_t MENU_PER_ROW = 0xFFCD32;
constexpr uint32_t MENU_TILE_WORD = 0xFFCD40;
} // namespace combat_ram

// ---- Unit merge scene and its partner menu.
namespace combat_ram {
constexpr uint32_t MERGE_MODE = 0xFFCDA4;     // b: 0 points into the current unit, 2 the pad, else the partner
constexpr uint32_t PARTNER_BACKUP = 0xFFD020; // 24 b: the partner as it was on entry
constexpr uint32_t COPY_CURRENT = 0xFFD0A0;   // 24 b: working copy of the current unit
constexpr uint32_t COPY_PARTNER = 0xFFD0C0;   // 24 b: working copy of the partner
constexpr uint32_t HIGHLIGHT_CURRENT = 0xFF030A; // w: palette 0 colour 5, lit for a point in
constexpr uint32_t HIGHLIGHT_PARTNER = 0xFF031C; // w: palette 0 colour 14, lit for a point out
constexpr int16_t TYPE_REACH = 8;              // UnitTypeRecord +8: movement allowance
} // namespace combat_ram
