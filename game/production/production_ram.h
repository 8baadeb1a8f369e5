#pragma once
// Work RAM and image tables of the computer army's production: the AiTurnBlock cells its scans,
// tests and options share, the placement and occupancy maps and the terrain tables it reads.
#include <cstdint>

#include "game/cpu_turn/cpu_turn_ram.h"

namespace production_ram {

using namespace cpu_turn_ram;

// ---- AiTurnBlock cells of the production.
constexpr uint32_t AI_SCRATCH = 0xFF0830;          // b: partial sums and counts of the tests
constexpr uint32_t AI_THREAT = 0xFF085A;           // b: threat level of the home base, 0-2
constexpr uint32_t AI_MODE = 0xFF085E;             // b: production mode, 0-2
constexpr uint32_t AI_PLACED = 0xFF08E2;           // b: 1 when a placement routine marked a cell
constexpr uint32_t ENEMY_KIND_COUNTS = 0xFF0900;   // 42 b: hostile units by kind
constexpr uint32_t AI_HOME = AI_HOME_ROW;          // w: row, column

// ---- Work maps during production.
constexpr uint32_t OCCUPIED_MAP = AVOID_MAP;       // 1 where a unit stands
constexpr uint32_t PLACEMENT_MAP = SCORE_MAP;      // 0 none, 1 placement cell, 4 preferred
constexpr uint8_t MARK_PLACE = 1;
constexpr uint8_t MARK_PREFERRED = 4;

// ---- ProductionSlots: word +0 of entry k is the unit type the army may buy for kind k.
constexpr uint32_t slot_word(unsigned kind) { return PRODUCTION_SLOTS + 8 * kind; }
constexpr uint16_t NO_TYPE = 0xFFFF;
constexpr unsigned KIND_COUNT = 42;

// ---- Image tables by terrain value.
constexpr uint32_t TERRAIN_OWNER_CLASS = 0x022C8C; // high nibble owner army, low nibble class
constexpr uint32_t NEXT_TO_HOME = 0x022C28;        // non-zero: placeable next to the home cell
constexpr uint32_t SITE_CODES = 0x01C3AA;          // $FF none, 0 own-site rules, 7 always
constexpr uint32_t REACH_CLASS_TO_HOME = 0x000005; // b: movement class of the kind-34 reach tests
constexpr uint32_t REACH_CLASS_FROM_BASE = 0x00000B;

// ---- Limits.
constexpr uint32_t MODE_RICH = 8000;               // mode 0 from here
constexpr uint32_t MODE_FAIR = 3000;               // mode 1 from here, else a draw
constexpr uint8_t NEAR_HOME = 6;                   // placement within distances below this
constexpr uint8_t THREAT_NEAR = 6;
constexpr uint8_t THREAT_REACH = 18;
constexpr uint8_t BASE_REACH = 70;
constexpr uint8_t NO_CELL = 0xFF;

// ---- UnitTypeRecord fields the production reads beyond map_ram's.
namespace ptype {
constexpr uint32_t REACH = 8;        // b
constexpr uint32_t MOVE_CLASS = 13;  // b
constexpr uint32_t PRICE = 14;       // w: price of one strength point
constexpr uint32_t CAPACITY = 16;    // w
constexpr uint32_t STRENGTH = 18;    // b: low nibble full strength
constexpr uint32_t KIND = 22;        // b
constexpr uint32_t CLASS = 23;       // b: low three bits
constexpr uint32_t FLAGS24 = 24;     // b
constexpr uint32_t FLAGS25 = 25;     // b
} // namespace ptype

} // namespace production_ram
