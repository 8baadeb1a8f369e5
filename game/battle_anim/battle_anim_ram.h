#pragma once
// Fields of the battle's ObjectRecords, the battle variables and image tables that the
// animation handlers use.
#include <cstdint>

#include "game/kit/kit.h"

namespace battle_anim {

// ObjectRecord fields (battle objects and effect objects).
enum : int16_t {
    HANDLER = 0, FRAME = 4, FRAME_SET = 6, FLAGS = 8, STATE = 9, ATTR = 10, COUNT = 12, RELOAD = 13,
    POS_X = 16, POS_Y = 20, VEL_X = 24, VEL_Y = 28, VEL_Y_LOW = 30, TARGET = 32, STAGE = 36, TIMER = 38,
    SIDE = 39, SCRIPT = 40, LANE = 44, GFX = 45, PHASE = 46, PENDING = 47, DEPTH = 48, DEPTH_STEP = 52,
    SET_ROW = 58, SPEED_SHIFT = 59,
};
constexpr uint32_t OBJECT_SIZE = 64;
// The missile's exhaust companion lies ten records further on.
constexpr int16_t COMPANION = 640;

// CombatantRecords and their fields.
constexpr uint32_t SIDE0 = 0xFFD060;
constexpr uint32_t SIDE1 = 0xFFD080;
enum : int16_t { C_LEFT = 6, C_SHOT_KIND = 13, C_PIECE_W = 14, C_PIECE_H = 15, C_COUNT = 28 };

// Battle variables and other RAM.
constexpr uint32_t SIDE0_UNIT = 0xFFCD0C;
constexpr uint32_t SIDE0_TYPE = 0xFFCD10;
constexpr uint32_t SIDE1_UNIT = 0xFFCD42;
constexpr uint32_t SIDE1_TYPE = 0xFFCD8A;
constexpr uint32_t TEXT_TILE_WORD = 0xFFCD04;
constexpr uint32_t TEXT_MODE = 0xFFCD92;
constexpr uint32_t BATTLE_KIND = 0xFFCDC5;
constexpr uint32_t PAN_SPEED = 0xFFCDD0;
constexpr uint32_t IMPACT_ART = 0xFFCDE1;
constexpr uint32_t SIDE0_TERRAIN_CLASS = 0xFFCDE2;
constexpr uint32_t SIDE1_TERRAIN_CLASS = 0xFFCDE3;
constexpr uint32_t TARGETS_OF_SIDE0 = 0xFFCDE4;
constexpr uint32_t TARGETS_OF_SIDE1 = 0xFFCDE5;
constexpr uint32_t SEED_HIGH = 0xFF0020;
constexpr uint32_t SEED_LOW = 0xFF0022;
constexpr uint32_t LINE2_COLOURS = 0xFF0340;
constexpr uint32_t LINE3_COLOURS = 0xFF0360;
constexpr uint32_t SIDE0_COUNT_CELL = 0xFF99E0;
constexpr uint32_t SIDE1_COUNT_CELL = 0xFF99B8;
// The end of work RAM's object area: the bound of the effect-object searches.
constexpr uint32_t OBJECT_AREA_END = 0xFFE000;

// Image tables.
constexpr uint32_t START_OFFSETS = 0x018F00;
constexpr uint32_t START_OFFSETS_MIXED = 0x019010;
constexpr uint32_t LANE_TIMERS = 0x01603E;
constexpr uint32_t TARGET_TABLE = 0x0191C6;
constexpr uint32_t DROP_GROUND_TABLE = 0x016532;
constexpr uint32_t MISSILE_ENTRY_TABLE = 0x018EF8;
constexpr uint32_t HIT_TABLE = 0x016682;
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
constexpr uint32_t RETURN_STUB = 0x017564;

// A work-RAM variable as an absolute word operand ($FF8000 up, where the sign extension reaches).
constexpr kit::Ea ram(uint32_t address) { return kit::absw(static_cast<int16_t>(address & 0xFFFF)); }

} // namespace battle_anim
