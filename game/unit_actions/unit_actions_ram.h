#pragma once
// Work RAM and image addresses of the unit actions, beside the shared map-phase layout.
#include <cstdint>

#include "game/kit/kit.h"
#include "game/map_loop/map_ram.h"

namespace unit_actions_ram {

using namespace map_ram;

// Absolute operands in the form the instruction uses: abs.W (sign-extended, $FF8000 up) or abs.L.
constexpr kit::Ea w(uint32_t address) { return kit::absw(static_cast<int16_t>(address & 0xFFFF)); }
constexpr kit::Ea l(uint32_t address) { return kit::absl(address); }

// ---- The unit in hand and its companions.
constexpr uint32_t UNIT_COPY = 0xFFD000;          // 24 b: the unit as taken in hand
constexpr uint32_t VISIBILITY_COPY = 0xFF4200;    // 512 b: the visibility bitmap as it was then
constexpr uint32_t SECOND_UNIT = 0xFFCD42;        // l: strike target, or the carried unit chosen
constexpr uint32_t CARRIER_COPY = 0xFFD040;       // 24 b: the carrier while one of its units is in hand
constexpr uint32_t SAVED_CARRIER = 0xFFCD78;      // l
constexpr uint32_t CARGO_BYTE = 0xFFCD7C;         // l: address of the chosen cargo byte
constexpr uint32_t OFFERED_DIRECTION = 0xFFCD80;  // w: 0-5
constexpr uint32_t PANEL_ROW = 0xFFCD08;          // l: current row of a panel list
constexpr uint32_t SPARE_CONDITION = 0xFFCDB1;    // b: condition byte of a cell without a site
constexpr uint32_t SITE_CONDITIONS = SITE_VALUES; // 256 b
constexpr uint32_t MENU_CURSOR_ACTIVE = MENU_CURSOR_OBJECT + 8;
constexpr uint32_t MOVER_ACTIVE = 0xFFD208;       // object $FFD200, +8
constexpr uint32_t MAP_CURSOR_ACTIVE = MAP_CURSOR_OBJECT + 8;
constexpr uint32_t SPENT_MAP = 0xFF5000;          // points spent to reach each cell

// ---- Reach parameters.
constexpr uint32_t REACH_CLASS = 0xFFCD4A;
constexpr uint32_t REACH_POINTS = 0xFFCD4C;
constexpr uint32_t REACH_ROW = 0xFFCD4E;
constexpr uint32_t REACH_COLUMN = 0xFFCD4F;
constexpr uint32_t REACH_ARMY = 0xFFCD52;
constexpr uint8_t REACH_ARMY_NONE = 16;

// ---- Image tables.
constexpr uint32_t WEAPON_NAMES = 0x033DB6;       // 8 characters a name index
constexpr uint32_t CELL_ACTION_TABLE = 0x019C28;  // 6 b a terrain value
constexpr uint32_t SET_DOWN_TABLE = 0x00C1D8;     // 1 b a terrain value
constexpr uint32_t MOVE_COST_ROWS = 0x0238FA;     // 60 b a movement class
constexpr uint32_t NEIGHBOURS_EVEN = 0x00C65A;    // 6 x (column step, row step)
constexpr uint32_t NEIGHBOURS_ODD = 0x00C666;
constexpr uint32_t CARRIED_COMMAND_ITEMS = 0x00C36E;
constexpr uint32_t CARRIED_LIST_ITEMS = 0x00C50E;
constexpr uint32_t CELL_ORDER_ITEMS = 0x00CB00;

// ---- Weapon kinds.
constexpr uint8_t WEAPON_KIND_CARGO = 0x84;       // a unit set down spends one

// ---- Plane-buffer positions.
constexpr uint32_t MESSAGE_LINE = 0xFF8D84;       // row 27, column 2
constexpr uint32_t PANEL_FRAME_AT = 0xFF8C02;     // row 24, column 1
constexpr uint32_t PANEL_SECTION_AT = 0xFF8C84;   // row 25, column 2

} // namespace unit_actions_ram
