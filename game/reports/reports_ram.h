#pragma once
// Work-RAM variables, battery-RAM slots and image addresses of the reports, settings dialogs and
// saved games.
#include <cstdint>

#include "game/kit/kit.h"

namespace reports_ram {

// A work-RAM variable as an absolute short operand ($CD00 is $FFCD00) from $FF8000 up.
constexpr kit::Ea ram(uint32_t address)
{
    return (address & 0x8000) ? kit::absw(static_cast<int16_t>(address & 0xFFFF)) : kit::absl(address);
}

// Battery RAM: three slots, one byte on every odd address.
constexpr uint32_t SLOT_0 = 0x200003;
constexpr uint32_t SLOT_1 = 0x205503;
constexpr uint32_t SLOT_2 = 0x20AA03;
constexpr uint32_t SLOT_SIGNATURE = 0x5400; // offset of the 64-byte signature
constexpr uint32_t SLOT_SUMS = 0x5480;      // offset of the six sums
constexpr uint32_t SIGNATURE = 0x011C1A;    // the image's 64 signature bytes

// Campaign state and screen variables.
constexpr uint32_t CAMPAIGN = 0xFFCC00;
constexpr uint32_t CURRENT_ARMY = 0xFFCC10; // long
constexpr uint32_t YEAR = 0xFFCC14;
constexpr uint32_t MONTH = 0xFFCC15;
constexpr uint32_t DAY = 0xFFCC16;
constexpr uint32_t ARMY_NUMBER = 0xFFCC17;
constexpr uint32_t DAYS_LEFT = 0xFFCC18;
constexpr uint32_t BATTLE_DISPLAY = 0xFFCC19;
constexpr uint32_t MUSIC_SWITCH = 0xFFCC1A;
constexpr uint32_t FANFARE_COUNT = 0xFFCC1B;
constexpr uint32_t ENEMY_UNIT_DATA = 0xFFCC1D;
constexpr uint32_t DEFENCE_CHOICE = 0xFFCC1E;
constexpr uint32_t SAVE_MARK = 0xFFCC24;
constexpr uint32_t UNIT_COLOURS_OFF = 0xFFCC25;
constexpr uint32_t WEATHER_SWITCH = 0xFFCC26;
constexpr uint32_t CPU_TURN_VIEW = 0xFFCC27;
constexpr uint32_t WEATHER_COUNTER = 0xFFCC2C;
constexpr uint32_t WEATHER_TREND = 0xFFCC2D;
constexpr uint32_t CAMPAIGN_VALUE = 0xFFCC2E;
constexpr uint32_t CAMPAIGN_STARTED = 0xFFCC38;
constexpr uint32_t SEQUENCE_MATCH = 0xFFCAF4;
constexpr uint32_t FOURTH_VIEW_OFFERED = 0xFFCAF5;

constexpr uint32_t TEXT_DEST = 0xFFCD00;
constexpr uint32_t TEXT_TILE_WORD = 0xFFCD04;
constexpr uint32_t VIEW_COLUMN = 0xFFCD20;
constexpr uint32_t VIEW_ROW = 0xFFCD21;
constexpr uint32_t MENU_STEPS = 0xFFCD30;   // word: column step, row step
constexpr uint32_t MENU_PER_ROW = 0xFFCD32; // word
constexpr uint32_t MENU_WINDOW = 0xFFCD34;  // long: origin column, row, width, height
constexpr uint32_t MENU_TEXT_START = 0xFFCD40;
constexpr uint32_t TEXT_BASE_WORD = 0xFFCD3E;
constexpr uint32_t TEXT_MODE = 0xFFCD92;
constexpr uint32_t DISPLAY_READY = 0xFFCDA0;
constexpr uint32_t WHOLE_MAP_MODE = 0xFFCDA5;
constexpr uint32_t MAP_LOOP_STACK = 0xFFCDA6; // long
constexpr uint32_t WEATHER = 0xFFCDAA;
constexpr uint32_t BLINK_COUNTDOWN = 0xFFCDB3;
constexpr uint32_t LOSING_ARMY = 0xFFCDBB;
constexpr uint32_t MAP_LOOP_MODE = 0xFFCDE6;
constexpr uint32_t CURSOR_ACTIVE = 0xFFD148;
constexpr uint32_t VBLANK_MODE = 0xFF0110;
constexpr uint32_t COLOUR_12_LINE_1 = 0xFF0338;
constexpr uint32_t COLOUR_13_LINE_1 = 0xFF033A;

constexpr uint32_t PLANE_A = 0xFF8000;
constexpr uint32_t VISIBILITY = 0xFF4000;
constexpr uint32_t BLANK_PLANE = 0xFF4500;
constexpr uint32_t MAP_CELLS = 0xFFA000;
constexpr uint32_t UNIT_RECORDS = 0xFFB000;
constexpr uint32_t ARMY_RECORDS = 0xFFC800;
constexpr uint32_t AVAILABILITY = 0xFFCA00;
constexpr uint32_t MENU_TABLE = 0xFFE420;
constexpr uint32_t WORK_LIST = 0xFFEC00;
constexpr uint32_t WORK_LIST_SIZE = 0xFFEC02;
constexpr uint32_t WORK_LIST_ENTRIES = 0xFFEC04;
constexpr uint32_t SCRATCH = 0xFFF000;

// ArmyRecord fields.
constexpr uint32_t ARMY_SIZE = 32;
constexpr int16_t ARMY_FIRST_UNIT = 4;
constexpr int16_t ARMY_SLOTS = 8;
constexpr int16_t ARMY_CONTROL = 9;
constexpr int16_t ARMY_MUSIC = 10;
constexpr int16_t ARMY_ALLIANCE = 11;
constexpr int16_t ARMY_NAME = 16;
constexpr int16_t ARMY_ORDERS = 24;

// VDP.
constexpr uint32_t VDP_DATA = 0xC00000;
constexpr uint32_t VDP_CONTROL = 0xC00004;
constexpr uint32_t VRAM_WRITE_03A0 = 0x43A00000;
constexpr uint32_t WINDOW_ART = 0x0C6496;
constexpr uint16_t WINDOW_BASE_WORD = 0xA01D;

// Routines of other folders.
constexpr uint32_t MENU_BUILD = 0x007C4E;
constexpr uint32_t MENU_CLEAR_LIST_POINTER = 0x007D5E;
constexpr uint32_t MENU_RUN = 0x007D64;
constexpr uint32_t MENU_RUN_AT = 0x007D6A;
constexpr uint32_t PRINT_PSTRING_TILES = 0x008104;
constexpr uint32_t PRINT_8CHAR_TILES = 0x008124;
constexpr uint32_t PRINT_PSTRING_BIG = 0x008166;
constexpr uint32_t LOAD_PALETTE_TABLE = 0x008284;
constexpr uint32_t UNPACK_TILEMAP_RECT = 0x00829A;
constexpr uint32_t PRINT_NUMBER = 0x0082C0;
constexpr uint32_t PRINT_NUMBER_BIG = 0x0083AC;
constexpr uint32_t WAIT_BUTTON = 0x0084B8;
constexpr uint32_t ARMY_MUSIC_PLAY = 0x008542;
constexpr uint32_t SOUND_COMMAND = 0x008564;
constexpr uint32_t DECOMP_ART_TO_VRAM = 0x005B1E;
constexpr uint32_t WAIT_VBLANK = 0x005AC6;
constexpr uint32_t TITLE_SCREEN = 0x005EAA;
constexpr uint32_t MAP_LOOP = 0x00863E;
constexpr uint32_t SCREEN_RESET = 0x00A138;
constexpr uint32_t MAP_SCREEN_SETUP = 0x009F38;
constexpr uint32_t WEATHER_UPDATE = 0x008EBA;
constexpr uint32_t UNIT_TILES_COLOURISE = 0x009E3C;

} // namespace reports_ram
