#pragma once
// Work RAM and image addresses of the unit menus and command screens that the map phase's
// layout (game/map_loop/map_ram.h) does not name.
#include <cstdint>

#include "game/map_loop/map_ram.h"

namespace unit_menus_ram {

using namespace map_ram;

// ---- Work RAM.
constexpr uint32_t MENU_COLUMN_STEP = 0xFFCD30;   // b (word with the row step)
constexpr uint32_t MENU_PER_ROW = 0xFFCD32;       // w
constexpr uint32_t MENU_TILE_WORD = 0xFFCD40;     // w: first glyph tile word of the item texts
constexpr uint32_t FREE_SLOT = 0xFFCD42;          // l: first free UnitRecord found
constexpr uint32_t DEPLOY_MASK = 0xFFCD76;        // b: deployment classes of the cursor cell
constexpr uint32_t WINDOW_BUFFER = 0xFFE200;      // b width, b height, then tile words
constexpr uint32_t WINDOW_TILES = 0xFFE202;
constexpr uint32_t MENU_ENTRIES = 0xFFE420;       // 14-byte MenuEntry records
constexpr uint32_t ARMY_COLOURS = 0xFF0374;       // l: colours 10 and 11 of palette line 3
constexpr uint32_t LIST_CURSOR_OBJECT = 0xFFD100; // ObjectRecord of the list cursor
constexpr uint32_t LIST_CURSOR_ACTIVE = 0xFFD108;
constexpr uint32_t MENU_OBJECT_ACTIVE = 0xFFD148;
constexpr uint32_t OBJECT_D188_ACTIVE = 0xFFD188;
constexpr uint32_t MAP_CURSOR_ACTIVE = 0xFFD1C8;
constexpr uint32_t WORK_LIST_COUNT = 0xFFEC00;    // w
constexpr uint32_t WORK_LIST_STRIDE = 0xFFEC02;   // w
constexpr uint32_t WORK_LIST_ENTRIES = 0xFFEC04;

// ---- Image data.
constexpr uint32_t MENU_PATTERNS = 0x03A60A;
constexpr uint32_t MENU_FRAME_RECORD = 0x038440;  // width, height, long tile-map address
constexpr uint32_t BACKDROP_PATTERNS = 0x03B02C;
constexpr uint32_t BACKDROP_MAP_A = 0x0C5900;
constexpr uint32_t BACKDROP_MAP_B = 0x0C7A30;
constexpr uint32_t BACKDROP_PALETTE = 0x0C77E6;
constexpr uint32_t BACKDROP_COLOURS = 0x00F8AA;   // 4 longs, one per pair of armies

constexpr uint32_t LIST_WINDOW_PATTERNS = 0x0C6496;
constexpr uint32_t LIST_WINDOW_PALETTE = 0x0C78CA;
constexpr uint32_t LIST_WINDOW_MAP = 0x0C664A;
constexpr uint32_t LIST_HEADINGS = 0x0EF1BE;     // ten length-prefixed texts
constexpr uint32_t UNIT_LIST_ITEMS = 0x01076C;
constexpr uint32_t CHOICE_WINDOW_MAP = 0x0C6BB2;
constexpr uint32_t CHOICE_TITLE = 0x0EF3FC;
constexpr uint32_t CHOICE_ITEMS = 0x0107DA;
constexpr uint32_t OFF_MAP_MENU_ITEMS = 0x010584;
constexpr uint32_t OFF_MAP_MENU_TITLE = 0x0EF297;
constexpr uint32_t SMALL_FONT = 0x03850E;
constexpr uint32_t KIND_CODES = 0x0EF093;       // two characters a unit kind
constexpr uint32_t EXPERIENCE_MARKS = 0x0EF0EC; // six characters, one a band of 50
constexpr uint32_t EMPTY_CARGO = 0x0EF2FF;
constexpr uint32_t HOME_EXCLUSIONS = 0x010234;  // terrain values, ended by $FF
constexpr uint32_t LIST_MENU_TITLE = 0x0EF24D;
constexpr uint32_t LIST_MENU_ITEMS = 0x00F76C;

// ---- Site codes (a MapCells byte minus the current army's number).
constexpr uint8_t SITE_HOME = 26;     // classes 0 and 1
constexpr uint8_t SITE_PORT = 9;      // classes 0 and 1
constexpr uint8_t SITE_CLASS_2 = 18;
constexpr uint8_t SITE_CLASS_3 = 36;

// Room of the list windows: the MenuEntry table from $FFE420 meets the WorkList at $FFEC00
// after 143 entries and its terminator. A unit list (one column) fills them all; the site list
// stands two to a row, where an odd count takes a filler entry, so it keeps 142.
constexpr unsigned UNIT_LIST_ROOM = 143;
constexpr unsigned SITE_LIST_ROOM = 142;

// A byte of work RAM read without a bus access (the port's own bounds; non-RAM addresses
// give `otherwise`).
inline uint8_t work_ram_byte(uint32_t address, uint8_t otherwise)
{
    address &= 0xFFFFFF;
    return address >= 0xFF0000 ? work_ram[address & 0xFFFF] : otherwise;
}

} // namespace unit_menus_ram
