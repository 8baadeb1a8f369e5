#pragma once
// Work-RAM variables and image tables of the player's orders: cursor states, the command and
// order menus, moves, construction and boarding. The records and the map screen's variables are
// map_ram's; the reach maps are map_view_ram's.
#include <cstdint>

#include "game/map_view/map_view_ram.h"

namespace orders_ram {

using namespace map_view_ram;

// ---- The unit in hand and its copies.
constexpr uint32_t UNIT_COPY = 0xFFD000;        // 24 bytes: the unit as it was taken in hand
constexpr uint32_t VISIBILITY_COPY = 0xFF4200;  // 512 bytes: the VisibilityBitmap then
constexpr uint32_t ENGAGING_UNIT = 0xFFCD42;    // l: the unit that engages a moved unit
constexpr uint32_t EQUIPMENT_SLOT = 0xFFCD86;   // w: weapon slot of the order under way
constexpr uint32_t INSPECT_OTHERS = 0xFFCC1D;   // b: 0 = other armies' units may not be inspected
constexpr uint32_t NEXT_UNIT_INDEX = 0xFFCDBA;  // b: where the next-unit search resumes
constexpr uint32_t STOPPED_SHORT = 0xFFCDDA;    // b: 1 when the last move ended before its cell
constexpr uint32_t SPARE_VALUE = 0xFFCDB1;      // b: the value byte of a cell that is no site
constexpr uint32_t FRAME_COUNTER = 0xFF0122;    // b

// ---- Menus.
constexpr uint32_t MENU_FIRST = 0xFFCD30;       // w
constexpr uint32_t MENU_PER_ROW = 0xFFCD32;     // w
constexpr uint32_t MENU_TILE_WORD = 0xFFCD40;   // w
constexpr uint32_t WINDOW_MAP = 0xFFE200;       // w size bytes, then tile words from $FFE202
constexpr uint32_t WINDOW_TILES = 0xFFE202;
constexpr uint32_t MENU_ENTRIES = 0xFFE420;     // 14-byte MenuEntry records
constexpr uint32_t MENU_CURSOR_ACTIVE = MENU_CURSOR_OBJECT + 8;
constexpr uint32_t MOVING_SPRITE = 0xFFD200;    // ObjectRecord of the moving unit's sprite
constexpr uint32_t MOVING_SPRITE_ACTIVE = MOVING_SPRITE + 8;
constexpr uint32_t MAP_CURSOR_ACTIVE = MAP_CURSOR_OBJECT + 8;
constexpr uint32_t MAP_CURSOR_X = MAP_CURSOR_OBJECT + 16; // w: pixels
constexpr uint32_t MAP_CURSOR_Y = MAP_CURSOR_OBJECT + 20;

// ---- Moves.
constexpr uint32_t PATH_STEPS = 0xFFCE00;       // 2-byte entries (column, row), destination first
constexpr uint32_t NEIGHBOUR_OFFSETS = 0x00AE10; // 4 sets of 6 signed words
constexpr uint32_t CELL_FLAGS_FROM_CELLS = MAP_CELLS - CELL_FLAGS; // $3000
constexpr int PATH_MOST_STEPS = 255;           // a reached cell's points are at most 254

// ---- Image tables.
constexpr uint32_t COMMAND_ITEMS = 0x00A7FE;
constexpr uint32_t AFTER_MOVE_ITEMS = 0x00A924;
constexpr uint32_t BOARDING_ITEMS = 0x00A96C;
constexpr uint32_t CURSOR_PICTURES = 0x03840A;  // 6-byte records: size bytes, tile-map long
constexpr uint32_t MENU_GRAPHICS = 0x03A60A;
constexpr uint32_t WINDOW_MAPS = 0x03844C;      // 6-byte records: size bytes, tile-map long
constexpr uint32_t ORDER_TITLE = 0x0EF367;
constexpr uint32_t ORDER_ITEMS = 0x00BA4E;
constexpr uint32_t REINFORCE_ITEMS = 0x00BBCE;
constexpr uint32_t REINFORCE_TITLE = 0x0EF3BE;
constexpr uint32_t NEXT_UNIT_TEXT = 0x0EFAFC;
constexpr uint32_t NEXT_UNIT_TEXT_ALT = 0x0EFB13;
constexpr uint32_t SWAP_LIST_A = 0x00BD4B;
constexpr uint32_t SWAP_LIST_B = 0x00BD4F;
constexpr uint32_t REPAIR_CODES = 0x00BDD0;
constexpr uint32_t REPAIR_CODES_ALT = 0x00BE16;
constexpr uint32_t CONSTRUCTION_COSTS = 0x00BF96;
constexpr uint32_t CONSTRUCTION_ROUTINES = 0x00BFA6;

constexpr uint8_t WORK_EQUIPMENT = 131;        // weapon code of the work equipment
constexpr uint8_t COUNTRY_ALT = 2;             // the country whose construction codes differ

// D<d>.w := the MapCells index (row x 64 + column) of the record at A<a>: its word +0 with the
// column byte shifted left by 2, then the word right by 2.
inline void cell_index_of(int a, int d)
{
    kit::move_w(kit::ind(a), kit::dn(d));
    kit::lsl_b(2, d);
    kit::lsr_w(2, d);
}

} // namespace orders_ram
