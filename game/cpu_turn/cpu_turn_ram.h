#pragma once
// Work RAM of the computer army's turn: the scratch block AiTurnBlock ($FF0800-$FF0956), the
// per-cell work maps, the step list and the image tables the turn reads. The records, the reach
// maps and the neighbour block are map_ram's and map_view_ram's.
#include <cstdint>

#include "game/map_view/map_view_ram.h"

namespace cpu_turn_ram {

using namespace map_view_ram;

// ---- AiTurnBlock: the army whose turn it is (written by the driver at its entry).
constexpr uint32_t AI_BLOCK = 0xFF0800;
constexpr uint32_t AI_ARMY = 0xFF0800;            // b: 0-7
constexpr uint32_t AI_HOME_ROW = 0xFF0802;        // b: ArmyRecord +12
constexpr uint32_t AI_HOME_COLUMN = 0xFF0803;     // b: ArmyRecord +13
constexpr uint32_t AI_FIRST_UNIT = 0xFF0804;      // l: ArmyRecord +4
constexpr uint32_t AI_PASS_VARIANT = 0xFF0808;    // b: 0 move within reach, else plan for the executor
constexpr uint32_t AI_SAVED_VARIANT = 0xFF0809;   // b
constexpr uint32_t AI_IGNORE_UNITS = 0xFF080A;    // b: one-shot: the next reach ignores all units
constexpr uint32_t AI_ENEMY_BEYOND = 0xFF080D;    // b: 1 = the enemy base lies beyond the 70-point reach
constexpr uint32_t AI_NEED_KIND = 0xFF080E;       // b
constexpr uint32_t AI_SERVICE_FLAGS = 0xFF080F;   // b
constexpr uint32_t AI_SLOT_COUNT = 0xFF0820;      // b: ArmyRecord +8
constexpr uint32_t AI_ALLIANCE = 0xFF0821;        // b: ArmyRecord +11

// ---- The unit in hand (begin_unit_action).
constexpr uint32_t AI_UNIT_INDEX = 0xFF0810;      // b
constexpr uint32_t AI_ACTION = 0xFF0812;          // b: action code 1-25
constexpr uint32_t AI_UNIT = 0xFF0814;            // l: UnitRecord
constexpr uint32_t AI_UNIT_TYPE = 0xFF082C;       // l: UnitTypeRecord
constexpr uint32_t AI_START_ROW = 0xFF083C;       // b
constexpr uint32_t AI_START_COLUMN = 0xFF083D;    // b
constexpr uint32_t AI_ALLOWANCE = 0xFF08E0;       // b: UnitTypeRecord +8

// ---- Candidate choice.
constexpr uint32_t AI_CANDIDATE_ARMY = 0xFF0818;  // b
constexpr uint32_t AI_BEST_SCORE = 0xFF081A;      // b
constexpr uint32_t AI_TIE_COUNT = 0xFF081C;       // b
constexpr uint32_t AI_TIE_START = 0xFF081E;       // b: 1-16
constexpr uint32_t AI_CANDIDATE_SCORES = 0xFF0840; // 6 b
constexpr uint32_t AI_SCORING_MODE = 0xFF085C;    // b: 0 strict, else lenient

// ---- Another army's range (load_army_unit_range).
constexpr uint32_t AI_OTHER_FIRST = 0xFF0822;     // l
constexpr uint32_t AI_OTHER_SLOTS = 0xFF0826;     // b
constexpr uint32_t AI_OTHER_CONTROL = 0xFF0827;   // b
constexpr uint32_t AI_OTHER_ALLIANCE = 0xFF0828;  // b

// ---- Values passed between a pass and its callees.
constexpr uint32_t AI_PRIORITY = 0xFF0830;        // b: target priority (target_priority_score)
constexpr uint32_t AI_CARGO_SLOT = 0xFF0831;      // b
constexpr uint32_t AI_MARK_ROW = 0xFF0832;        // b
constexpr uint32_t AI_MARK_COLUMN = 0xFF0833;     // b
constexpr uint32_t AI_MARK_BASE = 0xFF0834;       // b
constexpr uint32_t AI_PICK_SCORE = 0xFF0836;      // b: 0 = none chosen
constexpr uint32_t AI_DEST = 0xFF0838;            // w: row, column; $FFFF none
constexpr uint32_t AI_DEST_ROW = 0xFF0838;
constexpr uint32_t AI_DEST_COLUMN = 0xFF0839;
constexpr uint32_t AI_TARGET = 0xFF083A;          // w: row, column; $FFFF none
constexpr uint32_t AI_TARGET_ROW = 0xFF083A;
constexpr uint32_t AI_TARGET_COLUMN = 0xFF083B;
constexpr uint32_t AI_RANDOM_COUNT = 0xFF083E;    // b: tie countdown of the destination choice
constexpr uint32_t AI_STRENGTH_GAP = 0xFF0848;    // w: 0-15
constexpr uint32_t AI_MERGE_TYPE = 0xFF0852;      // w
constexpr uint32_t AI_MERGE_INDEX = 0xFF0854;     // b
constexpr uint32_t AI_MERGE_STRENGTH = 0xFF0855;  // b
constexpr uint32_t AI_TRANSPORT_ROW = 0xFF0858;   // b
constexpr uint32_t AI_TRANSPORT_COLUMN = 0xFF0859; // b

// ---- The neighbour stamp.
constexpr uint32_t AI_STAMP_ROW = 0xFF0860;       // b
constexpr uint32_t AI_STAMP_COLUMN = 0xFF0861;    // b
constexpr uint32_t AI_STAMP_VALUE = 0xFF0862;     // b
constexpr uint32_t AI_STAMP_MAP = 0xFF0864;       // l: base of the 4 KB map

// ---- The turn's enemy.
constexpr uint32_t AI_ENEMY = 0xFF0868;           // b
constexpr uint32_t AI_ENEMY_ROW = 0xFF086A;       // b
constexpr uint32_t AI_ENEMY_COLUMN = 0xFF086B;    // b
constexpr uint32_t AI_MERGE_CHOICE = 0xFF086D;    // b

// ---- The attack evaluation.
constexpr uint32_t AI_RELATION = 0xFF086E;        // b
constexpr uint32_t AI_ATTACK_VALUE = 0xFF08BA;    // b: A
constexpr uint32_t AI_PASS_THROUGH = 0xFF08BB;    // b: P
constexpr uint32_t AI_EVAL_ARMY = 0xFF08BD;       // b
constexpr uint32_t AI_EVAL_INDEX = 0xFF08BE;      // b
constexpr uint32_t AI_COUNTER_VALUE = 0xFF08C8;   // b: K

// ---- HexCandidates: seven entries (origin, neighbours 1-6) in four arrays of words.
constexpr uint32_t HC_CELL = 0xFF0870;            // row, column; $FFFF off the map
constexpr uint32_t HC_ORIGIN_ROW = 0xFF0870;
constexpr uint32_t HC_ORIGIN_COLUMN = 0xFF0871;
constexpr uint32_t HC_NEIGHBOURS = 0xFF0872;
constexpr uint32_t HC_INDEX = 0xFF0880;           // row x 64 + column
constexpr uint32_t HC_REACH = 0xFF088E;           // ReachMaps byte, spare byte
constexpr uint32_t HC_OCCUPANT = 0xFF08A0;        // index, army; $FF $FF none
constexpr uint32_t HC_END = 0xFF08AE;

// ---- The cell probe.
constexpr uint32_t PROBE_ROW = 0xFF08D0;          // b (the word: row, column)
constexpr uint32_t PROBE_COLUMN = 0xFF08D1;
constexpr uint32_t PROBE_INDEX = 0xFF08D2;        // w
constexpr uint32_t PROBE_REACH = 0xFF08D4;        // b, then a spare byte
constexpr uint32_t PROBE_UNIT = 0xFF08D6;         // b index, b army

// ---- Paths, carriers, the refinement.
constexpr uint32_t AI_PATH_END = 0xFF08E4;        // l: end of the step list of the last trace
constexpr uint32_t AI_CARGO_COUNTS = 0xFF08E8;    // 5 b
constexpr uint32_t AI_WEAPON_FOUND = 0xFF0930;    // w
constexpr uint32_t AI_CARRIER = 0xFF0940;         // l
constexpr uint32_t AI_CARRIER_SLOT = 0xFF0944;    // l: address of the cargo slot byte
constexpr uint32_t AI_CLASS_RECORDS = 0xFF0950;   // 8 b: centre, neighbours 1-6, spare
constexpr uint32_t AI_BLOCK_END = 0xFF0957;

// ---- Work maps, 4 KB each.
constexpr uint32_t AVOID_MAP = 0xFF1000;
constexpr uint32_t MAP_COPY = 0xFF2000;
constexpr uint32_t SCORE_MAP = 0xFF3000;
constexpr uint32_t WORK_MAP_SIZE = 0x1000;

// ---- The step list: (column, row) pairs from the traced cell back to the unit.
constexpr uint32_t STEP_LIST = 0xFFCE00;
constexpr int STEP_LIST_MOST_PAIRS = 251;         // a 250-point reach with costs of at least 1

// ---- Other game variables the turn reaches.
constexpr uint32_t UNIT_COPY = 0xFFD000;          // 24 bytes: the current unit as made current
constexpr uint32_t DEFENDER = 0xFFCD42;           // l
constexpr uint32_t CARRIER_SLOT_POINTER = 0xFFCD7C; // l
constexpr uint32_t COMBAT_WEAPON = 0xFFCD82;      // l: WeaponRecord
constexpr uint32_t COMBAT_SLOT = 0xFFCD86;        // w
constexpr uint32_t DEFENDER_TYPE = 0xFFCD8A;      // l
constexpr uint32_t RANDOM_SEED = 0xFF0020;        // l

// ---- Image tables.
constexpr uint32_t REACH_POINTS_BY_DAY = 0x020776; // 8 words
constexpr uint32_t ACTION_TEXTS = 0x020786;       // longs by action code
constexpr uint32_t PATH_OFFSETS = 0x020680;       // 4 sets of 6 signed words
constexpr uint32_t ATTACK_RELATIONS = 0x022D54;   // longs by kind, each a row of bytes by kind
constexpr uint32_t CLASS_VALUES = 0x02B18E;       // b by feature code
constexpr uint32_t TERRAIN_CLASSES = 0x022C8C;    // b by feature code

// ---- UnitTypeRecord fields of the turn.
namespace ai_type {
constexpr uint32_t ALLOWANCE = 8;     // b
constexpr uint32_t PROTECT_VS_B1 = 9; // b: % against a type with +25 bit 1
constexpr uint32_t PROTECT = 10;      // b: % against others
constexpr uint32_t MOVE_CLASS = 13;   // b
constexpr uint32_t KIND = 22;         // b
constexpr uint32_t TARGET_CLASS = 23; // b: bits 0-2
constexpr uint32_t FLAGS = 25;        // b: bit 0 captures, bit 1 acts from aboard, bits 6-7 service
constexpr uint32_t WEAPONS = 26;      // 4 w
} // namespace ai_type

// ---- UnitRecord fields of the turn.
namespace ai_unit {
constexpr uint32_t MISSION = 22;      // b
constexpr uint16_t DEST_PENDING = 0x1000;
constexpr uint16_t DEST_KEPT = 0xE000;
} // namespace ai_unit

} // namespace cpu_turn_ram
