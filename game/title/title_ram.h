#pragma once
// Work-RAM variables and image tables of the text, menu and title routines.
#include <cstdint>

#include "game/kit/kit.h"

namespace title_ram {

// A work-RAM variable as an absolute operand: 16-bit ($CD00 is $FFCD00) from $FF8000 up, where
// the sign extension reaches, 32-bit below.
constexpr kit::Ea ram(uint32_t address)
{
    return (address & 0x8000) ? kit::absw(static_cast<int16_t>(address & 0xFFFF)) : kit::absl(address);
}

constexpr uint32_t TEXT_DEST = 0xFFCD00;      // long: where the last print ended
constexpr uint32_t TEXT_TILE_WORD = 0xFFCD04; // word: tile word of the next rendered tile
constexpr uint32_t TEXT_INK = 0xFFCD06;
constexpr uint32_t TEXT_PAPER = 0xFFCD07;
constexpr uint32_t TEXT_BASE_WORD = 0xFFCD3E; // word: tile word of code 0
constexpr uint32_t TEXT_MODE = 0xFFCD92;      // byte: 0 tile words, else rendered glyphs
constexpr uint32_t DISPLAY_READY = 0xFFCDA0;
constexpr uint32_t TILE_WORK = 0xFFF000;      // rendered tiles of a RAM window
constexpr uint32_t RAM_WINDOW = 0xFFE200;     // width byte, height byte, then the name table

// MenuWindow.
constexpr uint32_t MENU_COLUMN_STEP = 0xFFCD30;
constexpr uint32_t MENU_ROW_STEP = 0xFFCD31;
constexpr uint32_t MENU_PER_ROW = 0xFFCD32;   // word
constexpr uint32_t WINDOW_COLUMN = 0xFFCD34;
constexpr uint32_t WINDOW_ROW = 0xFFCD35;     // bit 7: RAM window
constexpr uint32_t WINDOW_WIDTH = 0xFFCD36;
constexpr uint32_t WINDOW_HEIGHT = 0xFFCD37;
constexpr uint32_t CURSOR_COLUMN = 0xFFCD38;
constexpr uint32_t CURSOR_ROW = 0xFFCD39;
constexpr uint32_t FIRST_COLUMN = 0xFFCD3A;
constexpr uint32_t FIRST_ROW = 0xFFCD3B;
constexpr uint32_t LAST_DRAWN = 0xFFCD3D;
constexpr uint32_t MENU_TILE_WORD = 0xFFCD40; // word
constexpr uint32_t MENU_ITEM_FLAGS = 0xFFCD74;
constexpr uint32_t SECOND_CONFIRM = 0xFFCDB0;
constexpr uint32_t ROWS_DRAWN = 0xFFCDBC;     // word
constexpr uint32_t MENU_ENTRIES = 0xFFE420;   // 14-byte MenuEntry records
constexpr uint32_t WORK_LIST = 0xFFEC00;
constexpr uint32_t HISTORY = 0xFFCAC0;        // 16 bytes of newly pressed directions
constexpr uint32_t HISTORY_END = 0xFFCAD0;
constexpr uint32_t HISTORY_POINTER = 0xFFCAF0;
constexpr uint32_t SEQUENCE_MATCH = 0xFFCAF4;
constexpr uint32_t FRAME_COUNTER = 0xFF0122;
constexpr uint32_t PAD1_HELD = 0xFF0140;
constexpr uint32_t PAD1_PRESSED = 0xFF0141;
constexpr uint32_t BUTTON_LAYOUT = 0xFFCDE7;

// Image tables.
constexpr uint32_t SMALL_FONT = 0x03850E;
constexpr uint32_t BIG_FONT = 0x03C86A;
constexpr uint32_t ADDED_GLYPHS = 0x210000;
constexpr uint32_t REMAP_TABLE = 0x100100;
constexpr uint32_t BUTTON_SEQUENCES = 0x0085BE;
constexpr uint32_t ARMY_MUSIC = 0x00855C;

// Title, new games and the set-up screen.
constexpr uint32_t SCENARIO_CHOSEN = 0xFFCDB9; // byte: a scenario is loaded for play
constexpr uint32_t SETUP_VARIANT = 0xFFCAF6;   // byte: the title's menu run matched sequence 1
constexpr uint32_t CAMPAIGN_BYTE_39 = 0xFFCC39; // byte: cleared when a campaign starts
constexpr uint32_t LAYOUT_LETTER_1 = 0x20FFF9; // battery save RAM: 'A' and 'C' for layout 1
constexpr uint32_t LAYOUT_LETTER_2 = 0x20FFFB;
constexpr uint32_t EXPANSION_PORT_DATA = 0xA10007;

// Image tables of the title, the new games and the set-up screen.
constexpr uint32_t TITLE_ITEMS = 0x005F58;      // four MenuEntry records and the end word
constexpr uint32_t TITLE_ITEMS_LINK = 0x005F92; // five, when the link device is present
constexpr uint32_t LAYOUT_ALT_LABEL = 0x0EF15E;
constexpr uint32_t CONTINUE_CAPTION = 0x0EF473;
constexpr uint32_t BLANK_SCENARIO = 0x07EEB8;   // the record just ahead of the table (map $FF)
constexpr uint32_t SCENARIO_TABLE = 0x07EF28;   // 44 records of 112 bytes
constexpr uint32_t SETUP_PALETTE_1 = 0x0C7EBC;
constexpr uint32_t SETUP_PALETTE_2 = 0x0C7E78;
constexpr uint32_t SETUP_PANEL_ART = 0x0C70CE;
constexpr uint32_t SETUP_PANEL_MAP = 0x0C7032;
constexpr uint32_t SETUP_MENU = 0x00621E;
constexpr uint32_t SETUP_HANDLER_PALETTE = 0x007C0C;
constexpr uint32_t MAP_LIST_WINDOW = 0x0C6FB8;
constexpr uint32_t MAP_LIST_CAPTION = 0x0EF16C;
constexpr uint32_t MAP_LIST_MENU = 0x006444;
constexpr uint32_t SEQUENCE_PICTURE = 0x0C6E4A;
constexpr uint32_t SEQUENCE_TEXT_1 = 0x0EF48A;
constexpr uint32_t SEQUENCE_TEXT_2 = 0x0EF492;
constexpr uint32_t SEQUENCE_TEXT_3 = 0x0EF499;
constexpr uint32_t SEQUENCE_MENU = 0x006A48;    // 1,002 longs copied whole

} // namespace title_ram
