#pragma once
// Work-RAM variables and image tables of the map view, the hex-grid lookups, the reach
// computation, the fog of war and the frame step. The map phase's shared layout (records,
// campaign state, map-screen variables) is map_ram's.
#include <cstdint>

#include "game/kit/kit.h"
#include "game/map_loop/map_ram.h"

namespace map_view_ram {

using namespace map_ram;

constexpr uint32_t UNITS_END = unit_record(UNIT_COUNT); // just past the last UnitRecord
constexpr uint32_t CELL_FLAGS = FOG_BYTES;               // CellFlagMap: fog bytes, or the reach flags

// UnitTypeRecord +24: bits 5-7 the cargo class.
constexpr uint32_t T_CARGO = 24;

// ---- Reach computation.
constexpr uint32_t REACH_QUEUE = 0xFF4500;    // ring of 1408 words
constexpr uint32_t REACH_QUEUE_END = 0xFF5000;
constexpr uint32_t SPENT_MAP = 0xFF5000;
constexpr uint32_t COST_MAP = 0xFF6000;
constexpr uint32_t REACH_CLASS = 0xFFCD4A;
constexpr uint32_t REACH_POINTS = 0xFFCD4C;
constexpr uint32_t REACH_START_ROW = 0xFFCD4E;
constexpr uint32_t REACH_START_COLUMN = 0xFFCD4F;
constexpr uint32_t REACH_CELL_SPENT = 0xFFCD50;
constexpr uint32_t REACH_ARMY = 0xFFCD52;
// HexNeighbours: the cell, its index, and six (coordinate word, index word) pairs.
constexpr uint32_t NB_ROW = 0xFFCD54;
constexpr uint32_t NB_COLUMN = 0xFFCD55;
constexpr uint32_t NB_CENTRE = 0xFFCD56;
constexpr uint32_t NB_N1 = 0xFFCD58;
constexpr uint32_t NB_N2 = 0xFFCD5C;
constexpr uint32_t NB_N3 = 0xFFCD60;
constexpr uint32_t NB_N4 = 0xFFCD64;
constexpr uint32_t NB_N5 = 0xFFCD68;
constexpr uint32_t NB_N6 = 0xFFCD6C;
constexpr uint32_t CARGO_COUNTS = 0xFFCD94;   // 7 class counters, then the total at +7
constexpr uint32_t BOARDING_ROWS = 0x019C28;
constexpr uint32_t MOVE_COSTS = 0x0238FA;

// ---- Counts.
constexpr uint32_t FIRST_FREE_SLOT = 0xFFCD42; // l

// ---- Frame step and object pool.
constexpr uint32_t SPRITE_BUFFER = 0xFF0400;  // 128 entries of 8 bytes
constexpr uint32_t SPRITE_BUFFER_END = 0xFF0800;
constexpr uint32_t SPRITE_POINTER = 0xFF0152; // l: next free entry
constexpr uint32_t LINK_COUNTER = 0xFF0160;
constexpr uint32_t OTHER_TYPE = 0xFFCD8A;     // l: the other combatant's UnitTypeRecord
constexpr uint32_t FREE_OBJECTS = 0xFFCD9C;   // l: head of the free list
constexpr uint32_t EFFECT_OBJECTS = OBJECT_RECORDS + 20 * 64;
constexpr uint32_t RAM_FRAMES = 0xFFE180;
constexpr uint32_t RAM_PIECES = 0xFFE000;
enum : int16_t {
    O_HANDLER = 0, O_FRAME = 4, O_SET = 6, O_FLAGS = 8, O_STATE = 9, O_ATTR = 10, O_COUNT = 12, O_RELOAD = 13,
    O_X = 16, O_Y = 20, O_VX = 24, O_VY = 28, O_LINK = 32, O_TIMER = 38, O_X2 = 54, O_Y2 = 56,
};
constexpr uint32_t MARKER_OBJECT = OBJECT_RECORDS;      // the mini-map's marker
constexpr uint32_t PICTURE_OBJECT = MENU_CURSOR_OBJECT; // the mini-map picture, then the map menu's cursor
constexpr uint32_t FRAME_OBJECT = 0xFFD180;             // the mini-map's frame
constexpr uint32_t SPRITE_ORDER_MAP = 0x01411A;
constexpr uint32_t SPRITE_ORDER_BATTLE = 0x01412C;
constexpr uint32_t SPRITE_ORDER_BATTLE_ALT = 0x01413E;
constexpr uint32_t SPRITE_SETS = 0x038AD8;
constexpr uint32_t SPRITE_FRAME_TABLES = 0x038B5C;
constexpr uint32_t SPRITE_PIECES = 0x038BDC;
constexpr uint32_t EFFECT_HITS = 0x016682;

// ---- Unit and terrain layers.
constexpr uint32_t UNITS_IN_VIEW = 0xFFE300;  // 10 x 12 words
constexpr uint32_t TERRAIN_SPRITE_FLAGS = 0x012AF4;
constexpr uint32_t UNIT_GRAPHIC_TILES = 0x05B42A;
constexpr uint32_t UNIT_TILE_ART = 0x04852A;
constexpr uint32_t OVERLAY_MASKS = 0x039F5E;
constexpr uint32_t OVERLAY_PATTERNS = 0x039A1E;
constexpr uint32_t GROUND_GRAPHICS = 0x013214;
constexpr uint32_t CLASS_MASKS = 0x0130FC;
constexpr uint32_t NEIGHBOURS_ODD = 0x0130D8;
constexpr uint32_t NEIGHBOURS_EVEN = 0x0130E4;
constexpr uint32_t PLAIN_GRAPHICS = 0x038332;
constexpr uint32_t NEIGHBOUR_GRAPHICS = 0x04342A;

// ---- Mini-map and map menu.
constexpr uint32_t MINIMAP_STEPS = 0x00FF56;
constexpr uint32_t MAP_MENU_ITEMS = 0x010082;

} // namespace map_view_ram
