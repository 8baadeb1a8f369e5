#pragma once
// Addresses of the map screen that the shared map-phase layout (map_ram.h) does not name: the
// VDP ports, the image tables of the panel, the production screens and the tile sets.
#include <cstdint>

#include "game/map_loop/map_ram.h"

namespace map_screen_ram {

using namespace map_ram;

constexpr uint32_t VDP_DATA = 0xC00000;
constexpr uint32_t VDP_CONTROL = 0xC00004;
constexpr uint32_t HSCROLL_A = 0xFF0200;              // w: horizontal scroll of plane A
constexpr uint32_t HSCROLL_B = 0xFF0202;              // w
constexpr uint32_t PLANE_A_CLEARED_LONGS = 960;       // rows 0-29
constexpr uint32_t PLANE_B_CLEARED_LONGS = 896;       // rows 0-27
constexpr uint32_t GLYPH_COLOURS = GLYPH_INK;         // w: ink and paper bytes together

// A PlaneBuffer cell.
constexpr uint32_t cell(uint32_t plane, unsigned row, unsigned column) { return plane + row * 128 + column * 2; }

// ---- Production.
constexpr uint32_t DEV_RECORDS = 0x0280EC;            // UnitTypeDevRecord, 12 bytes a type
constexpr uint32_t DEV_SIZE = 12;
constexpr unsigned TYPE_COUNT = 690;
namespace dev {
constexpr uint32_t LEVEL = 0;        // signed b
constexpr uint32_t PRICE = 2;        // w
constexpr uint32_t DATE = 4;         // w: year x 256 + month
constexpr uint32_t BUILDER = 6;      // b: BuilderMaskTable index
constexpr uint32_t PREREQUISITE = 8; // signed w, negative = none
constexpr uint32_t CAMPAIGN_MASK = 10;
} // namespace dev
constexpr uint32_t dev_record(unsigned type) { return DEV_RECORDS + DEV_SIZE * type; }
constexpr uint32_t BUILDER_MASKS = 0x0099AA;          // 23 longs: sets of country numbers
constexpr uint32_t KIND_POSITION_COUNTS = 0x00A2F4;   // 19 rows of 44 bytes
constexpr uint32_t KIND_ROW = 44;
constexpr uint32_t NO_TYPE = 0xFFFF;
constexpr uint8_t MODE_REPLACE = 3;
constexpr uint8_t MODE_FILL = 0;
constexpr uint8_t MODE_APPEND = 0x80;

// The production offer window.
constexpr uint32_t OFFER_FRAME_MAP = 0x0C5B08;
constexpr uint32_t VALUE_BOX_MAP = 0x0C5C2A;
constexpr uint32_t OFFER_HEADING = 0x0EF64E;
constexpr uint32_t OFFER_MENU_TABLE = 0x009708;
constexpr uint32_t BLANK_CELLS = 0x80008000;          // two blank tile words

// ---- Status panel.
constexpr uint32_t LABEL_COLUMN = 0x0EF17F;
constexpr uint32_t LABEL_ROW = 0x0EF182;
constexpr uint32_t LABEL_FUNDS = 0x0EF185;
constexpr uint32_t LABEL_STRENGTH = 0x0EF18D;
constexpr uint32_t LABEL_EXPERIENCE = 0x0EF18F;
constexpr uint32_t LABEL_TERRAIN_VALUE = 0x0EF195;
constexpr uint32_t LABEL_SITE = 0x0EF197;
constexpr uint32_t DATE_SEPARATOR = 0x0EF080;
constexpr uint32_t EDIT_MODE_NAME = 0x0236CA;
constexpr uint32_t TERRAIN_NAMES = 0x02AE76;          // 8 characters a terrain class
constexpr uint32_t TERRAIN_VALUES = 0x02B18E;         // 1 byte a terrain class
constexpr uint16_t PANEL_BLANK = 0x861B;

// ---- Map screen set-up and tiles.
constexpr uint32_t MAP_PALETTE = 0x03822E;
constexpr uint32_t MAP_PALETTE_WET = 0x0382B0;        // ground conditions 3-5
constexpr uint32_t PANEL_FRAME_MAP = 0x03981C;
constexpr uint32_t WEATHER_ICONS = 0x03992C;          // 8 bytes a weather value
constexpr uint32_t SPRITE_HEAD = 0x009E94;            // 40 words streamed to VRAM $D800
constexpr uint32_t MAP_TILE_ART = 0x038A56;
constexpr uint32_t UNIT_OVERLAY = 0x039A1E;           // 6 tiles unpacked
constexpr uint32_t MAP_ART_2 = 0x03540E;
constexpr uint32_t PANEL_FRAME_ART = 0x03995C;
constexpr uint32_t MAP_ART_3 = 0x03A49E;
constexpr uint32_t UNIT_TILE_ART = 0x037E64;
constexpr uint32_t UNIT_MASK = 0x039F5E;
constexpr uint32_t STRIP_ART = 0x0C752C;
constexpr uint32_t STRIP_MAP = 0x0C7512;

// VDP control longs of a VRAM write at `address`.
constexpr uint32_t vram_write(uint32_t address) { return 0x40000000u + ((address & 0x3FFF) << 16) + (address >> 14); }

} // namespace map_screen_ram
