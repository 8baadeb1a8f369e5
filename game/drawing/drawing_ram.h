#pragma once
// Work-RAM variables and image tables of the drawing routines and unit scenes.
#include <cstdint>

#include "game/kit/kit.h"

namespace drawing_ram {

// A work-RAM variable as an absolute operand: 16-bit from $FF8000 up, 32-bit below.
constexpr kit::Ea ram(uint32_t address)
{
    return (address & 0x8000) ? kit::absw(static_cast<int16_t>(address & 0xFFFF)) : kit::absl(address);
}

constexpr uint32_t VDP_DATA = 0xC00000;
constexpr uint32_t VDP_CONTROL = 0xC00004;

// Sprite animation table.
constexpr uint32_t ANIM_TILE_WORD = 0xFFCD18;  // word: tile word of the next piece
constexpr uint32_t ANIM_PIECE_X = 0xFFCD1A;    // byte
constexpr uint32_t ANIM_PIECE_Y = 0xFFCD1B;    // byte
constexpr uint32_t ANIM_PIECE_COUNT = 0xFFCDC7; // byte
constexpr uint32_t ANIM_FRAME_POINTER = 0xFFCDC8; // long: next free frame-start byte
constexpr uint32_t ANIM_PIECES = 0xFFE000;     // 5-byte SpritePieces
constexpr uint32_t ANIM_FRAME_STARTS = 0xFFE180; // one byte per frame

// Pattern upload.
constexpr uint32_t TILES_SENT = 0xFFCD1C;      // word
constexpr uint32_t PATTERN_BUFFER = 0xFFF000;  // 4 KB scratch patterns
constexpr uint32_t PICTURE_HEADER = 0xFFE200;  // width, height, name words

// Map view state.
constexpr uint32_t FINE_COLUMN = 0xFFCD14;     // word
constexpr uint32_t FINE_ROW = 0xFFCD16;        // word
constexpr uint32_t ORIGIN_COLUMN = 0xFFCD20;   // byte
constexpr uint32_t ORIGIN_ROW = 0xFFCD21;      // byte
constexpr uint32_t DISPLAY_READY = 0xFFCDA0;   // byte
constexpr uint32_t TEXT_TILE_WORD = 0xFFCD04;  // word
constexpr uint32_t TEXT_INK = 0xFFCD06;        // byte (word with the paper byte)
constexpr uint32_t FOG_SWITCH = 0xFFCDA5;      // byte
constexpr uint32_t GROUND_CONDITION = 0xFFCDAB; // byte
constexpr uint32_t MAP_CELLS = 0xFFA000;       // 64 x 64 bytes
constexpr uint32_t CELL_FLAGS = 0xFF7000;      // 0 hidden, $FF seen
constexpr uint32_t UNITS = 0xFFB000;           // 256 UnitRecords of 24 bytes

// Unit in hand and the army.
constexpr uint32_t UNIT_IN_HAND = 0xFFCD0C;    // long: UnitRecord
constexpr uint32_t TYPE_IN_HAND = 0xFFCD10;    // long: UnitTypeRecord
constexpr uint32_t UNIT_COPY = 0xFFD000;
constexpr uint32_t CURRENT_ARMY = 0xFFCC10;    // long: ArmyRecord
constexpr uint32_t CANDIDATES = 0xFFD0E0;      // candidate list before its copy
constexpr uint32_t WORK_LIST = 0xFFEC00;
constexpr uint32_t SCENE_OBJECT = 0xFFD100;    // ObjectRecord
constexpr uint32_t OVERVIEW_OBJECT = 0xFFD140;
constexpr uint32_t FRAME_OBJECT = 0xFFD180;
constexpr uint32_t CURSOR_ACTIVE = 0xFFD1C8;   // byte: the map cursor object shown

// Scene buffers.
constexpr uint32_t SET_PATTERNS = 0xFFE800;
constexpr uint32_t SET_NAMES = 0xFFE200;
constexpr uint32_t SPRITE_BLOCK = 0xFF4500;    // 2,048 bytes
constexpr uint32_t COLOUR_2_LINE_3 = 0xFF0364;
constexpr uint32_t COLOUR_3_LINE_3 = 0xFF0366;

// Image tables.
constexpr uint32_t DIRECTIONS = 0x013AD2;      // 256 signed words
constexpr uint32_t ARCTANGENTS = 0x013D36;     // 257 bytes
constexpr uint32_t CELL_PICTURES = 0x0C7C26;   // 6 bytes per terrain value
constexpr uint32_t UNIT_PICTURES = 0x01397C;   // 6 bytes per pair of armies
constexpr uint32_t TERRAIN_PALETTE = 0x0C7E78;
constexpr uint32_t OVERLAY_PALETTE = 0x0C7E9A;
constexpr uint32_t UNIT_PALETTE = 0x013994;
constexpr uint32_t OVERVIEW_COLOURS = 0x013918; // one byte per terrain value
constexpr uint32_t MARKER_GRAPHIC = 0x03848E;
constexpr uint32_t FRAME_ART = 0x0C7B24;
constexpr uint32_t PICTURE_ENTRIES = 0x0890F4; // 4 bytes per picture index
constexpr uint32_t SET_COLOURS = 0x085800;     // 20 bytes per graphics set
constexpr uint32_t SET_ART = 0x092B74;         // longs
constexpr uint32_t SET_TILEMAPS = 0x0F14B0;    // longs
constexpr uint32_t SET_FRAMES = 0x0F0F6C;      // longs: 3-byte PictureFrames
constexpr uint32_t UNIT_TYPES = 0x02B1F2;      // 34-byte UnitTypeRecords
constexpr uint32_t PRODUCTION_ROWS = 0x0280EC; // 12 bytes per type
constexpr uint32_t CONVERSION_ROWS = 0x02A144; // five words per row
constexpr uint32_t CONVERSION_ITEM = 0x00F28A; // menu item table of the conversion screen
constexpr uint32_t PAGE_MAPS = 0x00F3A2;       // five longs
constexpr uint32_t KIND_CODE_PLACES = 0x00F3B6; // five records of five words

// Routines of other subsystems.
constexpr uint32_t DECOMP_ART_TO_VRAM = 0x005B1E;
constexpr uint32_t DECOMP_ART_TO_RAM = 0x005B30;
constexpr uint32_t DECOMP_TILEMAP = 0x005C60;
constexpr uint32_t MENU_BUILD = 0x007C4E;
constexpr uint32_t MENU_CLEAR_LIST_POINTER = 0x007D5E;
constexpr uint32_t MENU_RUN = 0x007D64;
constexpr uint32_t PRINT_PSTRING_BIG = 0x008166;
constexpr uint32_t PRINT_PSTRING_BIG_BODY = 0x00816A;
constexpr uint32_t LOAD_PALETTE_TABLE = 0x008284;
constexpr uint32_t UNPACK_TILEMAP_RECT = 0x00829A;
constexpr uint32_t PRINT_NUMBER_BIG = 0x0083AC;
constexpr uint32_t UNIT_TYPE_AVAIL_GET = 0x009A06;
constexpr uint32_t MAP_SCREEN_SETUP = 0x009F38;
constexpr uint32_t SCREEN_RESET = 0x00A138;
constexpr uint32_t CURSOR_STATE_DISPATCH = 0x00A638;
constexpr uint32_t UNIT_SUPPLY_LEVEL = 0x00E686;
constexpr uint32_t UNIT_REARM_PAY = 0x00EFF8;
constexpr uint32_t MSG_0EF77A = 0x00F5FE;
constexpr uint32_t MSG_0EF916 = 0x00F648;
constexpr uint32_t MSG_0EFA8D = 0x00F6AE;
constexpr uint32_t PRINT_VALUE_0EF093 = 0x010AF2;
constexpr uint32_t FRAME_TICK = 0x01405A;
constexpr uint32_t MAP_TERRAIN_AT = 0x019B26;
constexpr uint32_t TERRAIN_ATTR_LOOKUP = 0x019B40;

} // namespace drawing_ram
