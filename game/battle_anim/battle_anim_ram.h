/*
 * Gives the animation handlers short names for the record fields, RAM addresses, tables and
 * routines they work with. Field names are displacements, used with an address register that
 * points at a record, as in disp(0, FRAME) for the object at A0. Most of the layout is taken from
 * battle_ram, so a change there reaches the handlers through these aliases. The other addresses
 * are written out here and have to agree with the image and with literals used elsewhere.
 */
#pragma once
// Fields of the battle's ObjectRecords, the battle variables and image tables that the
// animation handlers use.
#include <cstdint>

#include "game/battle/battle_ram.h"
#include "game/kit/kit.h"

namespace battle_anim {

namespace obj = battle_ram::object;
namespace cmb = battle_ram::combatant;
// A 68000 displacement is a signed 16-bit value. The cast keeps offsets up to 32767 unchanged and
// lets them serve as int16_t enumerators.
constexpr int16_t field(uint32_t offset) { return static_cast<int16_t>(offset); }

// ObjectRecord fields (battle objects and effect objects), as displacements.
enum : int16_t {
    HANDLER = field(obj::HANDLER), FRAME = field(obj::FRAME), FRAME_SET = field(obj::FRAME_SET),
    FLAGS = field(obj::FLAGS), STATE = field(obj::STATE), ATTR = field(obj::ATTRIBUTE), COUNT = field(obj::COUNTDOWN),
    // RELOAD goes into COUNT before the handler runs, so a handler that writes COUNT itself, as
    // the frame chains do, sets the wait for that one step.
    RELOAD = field(obj::RELOAD), POS_X = field(obj::X), POS_Y = field(obj::Y), VEL_X = field(obj::X_SPEED),
    // Speeds are longs with 16 fraction bits. A speed of 1.5 is $00018000: the word at VEL_Y is 1
    // and the word at VEL_Y_LOW is $8000.
    VEL_Y = field(obj::Y_SPEED), VEL_Y_LOW = field(obj::Y_SPEED + 2), TARGET = field(obj::LINK),
    STAGE = field(obj::STAGE_TIMER), TIMER = field(obj::TIMER), SIDE = field(obj::SIDE), SCRIPT = field(obj::SCRIPT),
    LANE = field(obj::LANE), GFX = field(obj::GFX_CHOICE), PHASE = field(obj::PHASE), PENDING = field(obj::EFFECTS_LEFT),
    DEPTH = field(obj::DEPTH), DEPTH_STEP = field(obj::DEPTH_STEP), SET_ROW = field(obj::FIGURE_ROW),
    SPEED_SHIFT = field(obj::SPEED_SHIFT),
};
using battle_ram::OBJECT_SIZE;
// The missile's exhaust companion lies ten records further on.
constexpr int16_t COMPANION = 10 * OBJECT_SIZE;

// CombatantRecords and their fields.
constexpr uint32_t SIDE0 = battle_ram::COMBATANT_SIDE0;
constexpr uint32_t SIDE1 = battle_ram::COMBATANT_SIDE1;
enum : int16_t {
    C_LEFT = field(cmb::STRENGTH_LEFT), C_SHOT_KIND = field(cmb::SHOT_KIND), C_PIECE_W = field(cmb::PIECE_WIDTH),
    C_PIECE_H = field(cmb::PIECE_HEIGHT), C_COUNT = field(cmb::PANEL_COUNT),
};

// Battle variables and other RAM.
constexpr uint32_t SIDE0_UNIT = battle_ram::UNIT_SIDE0;
// A RAM cell holding a pointer, to be loaded with movea_l; SIDE0 and SIDE1 above are the addresses
// of the records themselves.
constexpr uint32_t SIDE0_TYPE = battle_ram::TYPE_SIDE0;
constexpr uint32_t SIDE1_UNIT = battle_ram::UNIT_SIDE1;
constexpr uint32_t SIDE1_TYPE = battle_ram::TYPE_SIDE1;
using battle_ram::BATTLE_KIND;
using battle_ram::IMPACT_ART;
using battle_ram::PAN_SPEED;
using battle_ram::TEXT_MODE;
using battle_ram::TEXT_TILE_WORD;
constexpr uint32_t SIDE0_TERRAIN_CLASS = battle_ram::TERRAIN_CLASS_SIDE0;
constexpr uint32_t SIDE1_TERRAIN_CLASS = battle_ram::TERRAIN_CLASS_SIDE1;
constexpr uint32_t TARGETS_OF_SIDE0 = battle_ram::TARGET_BLOCK_SIDE0;
constexpr uint32_t TARGETS_OF_SIDE1 = battle_ram::TARGET_BLOCK_SIDE1;
constexpr uint32_t SEED_HIGH = 0xFF0020;
constexpr uint32_t SEED_LOW = 0xFF0022;
constexpr uint32_t LINE2_COLOURS = battle_ram::COLOURS + 2 * 32;
constexpr uint32_t LINE3_COLOURS = battle_ram::COLOURS + 3 * 32;
constexpr uint32_t SIDE0_COUNT_CELL = 0xFF99E0;
// battle_sequence prints side 1's numbers at this same address, written there as a literal, so the
// two must change together.
constexpr uint32_t SIDE1_COUNT_CELL = 0xFF99B8;
// The end of the effect-object area: the bound of the effect-object searches.
constexpr uint32_t OBJECT_AREA_END = battle_ram::EFFECTS + battle_ram::EFFECT_OBJECTS * OBJECT_SIZE;

// Image tables.
constexpr uint32_t START_OFFSETS = 0x018F00;
constexpr uint32_t START_OFFSETS_MIXED = 0x019010;
constexpr uint32_t LANE_TIMERS = 0x01603E;
constexpr uint32_t TARGET_TABLE = 0x0191C6;
constexpr uint32_t DROP_GROUND_TABLE = 0x016532;
constexpr uint32_t MISSILE_ENTRY_TABLE = 0x018EF8;
constexpr uint32_t HIT_TABLE = 0x016682;
// Frame counts read one byte per step; a negative byte ends the script.
constexpr uint32_t DELAY_SCRIPT = 0x0167F0;
constexpr uint32_t BLAST_PUFF_SCRIPT = 0x016772;
constexpr uint32_t GROUND_EFFECT_SLOTS = 0x016AEE;
constexpr uint32_t POSE_CYCLE_LIST = 0x016E18;
constexpr uint32_t POSE_CYCLE_END = 0x016E2A;
constexpr uint32_t VOLLEY_POSITIONS = 0x01812A;
constexpr uint32_t VOLLEY_LANE_DEPTHS = 0x016F26;
constexpr uint32_t COLOUR_SCRIPTS = 0x019120;
constexpr uint32_t COLOUR_SETS = 0x092930;
constexpr uint32_t AIM_DROP_TABLE = 0x0174B0;

// Routines called or installed.
constexpr uint32_t RANDOM_NEXT = 0x005AF4;
constexpr uint32_t SOUND_COMMAND = 0x008564;
constexpr uint32_t PRINT_NUMBER = 0x0082C0;
constexpr uint32_t SIN_COS_LOOKUP = 0x013A9E;
constexpr uint32_t VECTOR_ANGLE = 0x013CD2;
constexpr uint32_t SIDE_EFFECTS_START = 0x015DFC;
using battle_ram::RETURN_STUB;

using battle_ram::ram;

} // namespace battle_anim
