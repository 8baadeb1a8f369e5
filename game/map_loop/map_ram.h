#pragma once
// Work-RAM layout of the map phase: the campaign state block, the game variables of the map
// screen and the fields of the unit, army and unit-type records. Every folder of the map phase
// takes its addresses from here.
#include <cstdint>

#include "game/kit/kit.h"

namespace map_ram {

// A work-RAM variable as an absolute operand: 16-bit ($CD00 is $FFCD00) from $FF8000 up, where
// the sign extension reaches, 32-bit below.
constexpr kit::Ea ram(uint32_t address)
{
    return (address & 0x8000) ? kit::absw(static_cast<int16_t>(address & 0xFFFF)) : kit::absl(address);
}

// ---- Campaign state ($FFCC00-$FFCC3F, saved with the game).
constexpr uint32_t CAMPAIGN_BYTE = 0xFFCC08;        // b: every bit of a type's campaign mask must be set here
constexpr uint32_t PERMITTED_KINDS = 0xFFCC09;      // 7 b: kind k permitted when bit k%8 of byte +k/8 is set
constexpr uint32_t CURRENT_ARMY = 0xFFCC10;         // l: the current ArmyRecord
constexpr uint32_t DATE = 0xFFCC14;                 // w: year (high byte) and month, compared as one number
constexpr uint32_t DATE_YEAR = 0xFFCC14;            // b: 39-99 in play
constexpr uint32_t DATE_MONTH = 0xFFCC15;           // b: 1-12
constexpr uint32_t DATE_DAY = 0xFFCC16;             // b: from 1
constexpr uint32_t CURRENT_ARMY_NUMBER = 0xFFCC17;  // b: 0-7; 255 before the first turn, 8 after the income pass
constexpr uint32_t DAYS_LEFT = 0xFFCC18;            // b: today included; 0 ends the map
constexpr uint32_t MUSIC_SETTING = 0xFFCC1A;        // b: 0 = no army music
constexpr uint32_t FANFARE_SETTING = 0xFFCC1B;      // b: times the turn fanfare plays
constexpr uint32_t WEATHER_KIND = 0xFFCC1F;         // b: drawn once a day
constexpr uint32_t BOUND_COLUMN_MIN = 0xFFCC20;     // b: least column
constexpr uint32_t BOUND_ROW_MIN = 0xFFCC21;        // b: least row
constexpr uint32_t BOUND_COLUMN_MAX = 0xFFCC22;     // b: greatest column
constexpr uint32_t BOUND_ROW_MAX = 0xFFCC23;        // b: greatest row
constexpr uint32_t PRODUCTION_REQUEST = 0xFFCC24;   // b: non-zero shows the production screen at the loop entry
constexpr uint32_t ARMY_COLOUR_SETTING = 0xFFCC25;  // b: 0 = unit tiles masked and overlaid
constexpr uint32_t WEATHER_SETTING = 0xFFCC26;      // b: 0 = weather off
constexpr uint32_t CPU_TURN_SETTING = 0xFFCC27;     // b: display of computer turns 0-3
constexpr uint32_t GROUND_COUNTER = 0xFFCC2C;       // b: 0-12
constexpr uint32_t SEASON = 0xFFCC2D;               // b: 0 or not 0
constexpr uint32_t WEATHER_ROW = 0xFFCC2E;          // b: row of the month tables of the weather draw
constexpr uint32_t COUNTDOWN = 0xFFCC2F;            // b: the map's countdown in days, 0 = none
constexpr uint32_t TIMEOUT_OUTCOME = 0xFFCC35;      // b: outcome when the days run out
constexpr uint32_t MAP_TO_LOAD = 0xFFCC37;          // b: index of the scenario table
constexpr uint32_t SPECIAL_MAP = 0xFFCC38;          // b: 1 only for the title's special map

// ---- Game variables ($FFCD00-$FFCDFF).
constexpr uint32_t TEXT_END = 0xFFCD00;             // l: end position of the last text printed
constexpr uint32_t TEXT_TILE_WORD = 0xFFCD04;       // w
constexpr uint32_t GLYPH_INK = 0xFFCD06;            // b
constexpr uint32_t GLYPH_PAPER = 0xFFCD07;          // b
constexpr uint32_t CURRENT_UNIT = 0xFFCD0C;         // l: current UnitRecord
constexpr uint32_t CURRENT_UNIT_TYPE = 0xFFCD10;    // l: current UnitTypeRecord
constexpr uint32_t FINE_SCROLL_X = 0xFFCD14;        // w: 8-pixel steps 0-2, 0 between scrolls
constexpr uint32_t FINE_SCROLL_Y = 0xFFCD16;        // w: 8-pixel steps 0-1
constexpr uint32_t CURSOR_COLUMN = 0xFFCD1E;        // b: within the view (signed)
constexpr uint32_t CURSOR_ROW = 0xFFCD1F;           // b
constexpr uint32_t ORIGIN_COLUMN = 0xFFCD20;        // b: map column of the view's top-left cell
constexpr uint32_t ORIGIN_ROW = 0xFFCD21;           // b
constexpr uint32_t PLANE_X = 0xFFCD22;              // w: plane position in tiles (V-blank routine)
constexpr uint32_t PLANE_Y = 0xFFCD24;              // w
constexpr uint32_t VIEW_UPDATE = 0xFFCD2E;          // b: bit 0 asks the V-blank routine to apply the origin
constexpr uint32_t MENU_WINDOW = 0xFFCD30;          // MenuWindow $FFCD30-$FFCD40
constexpr uint32_t MENU_WINDOW_POSITION = 0xFFCD34; // l
constexpr uint32_t BIG_TEXT_MODE = 0xFFCD35;        // b: mode byte of the big-text printers (bit 7)
constexpr uint32_t TEXT_BASE_WORD = 0xFFCD3E;       // w: base tile word of tile-word text
constexpr uint32_t ANIM_COUNTDOWN_A = 0xFFCD46;     // b: animation countdowns of the map's V-blank routine
constexpr uint32_t ANIM_COUNTDOWN_B = 0xFFCD89;
constexpr uint32_t ANIM_COUNTDOWN_C = 0xFFCDA2;
constexpr uint32_t CURSOR_STATE = 0xFFCD48;         // b: 0-4, 0 idle
constexpr uint32_t MENU_CHOICE = 0xFFCD70;          // b: terrain code picked in the candidate list
constexpr uint32_t MENU_ITEM_BITS = 0xFFCD74;       // b: bit n shows item n of the next menu
constexpr uint32_t TEXT_MODE = 0xFFCD92;            // b: 0 tile-word text, else rendered glyphs
constexpr uint32_t DISPLAY_READY = 0xFFCDA0;        // b: while 0 the colour buffer is not copied to CRAM
constexpr uint32_t SPRITE_COUNT_START = 0xFFCDA3;   // b: 10 on the map screen
constexpr uint32_t WHOLE_MAP_FOG = 0xFFCDA5;        // b: the whole-map drawing reads the fog while not 0
constexpr uint32_t MAP_LOOP_STACK = 0xFFCDA6;       // l: A7 at the start of each army's turn
constexpr uint32_t WEATHER_SHOWN = 0xFFCDAA;        // b: weather byte of the panel icon and reports
constexpr uint32_t GROUND_CONDITION = 0xFFCDAB;     // b: 0-5, picks the terrain pair
constexpr uint32_t UNIT_CYCLE_POSITION = 0xFFCDBA;  // b: position of the unit-cycling command
constexpr uint32_t CAPTURE_ARMY = 0xFFCDBB;         // b: army argument of the capture search
constexpr uint32_t OFFER_SLOTS = 0xFFCDBE;          // l: ProductionSlots entry of the kind on offer
constexpr uint32_t OFFER_KIND = 0xFFCDC2;           // w: unit kind on offer
constexpr uint32_t CAMPAIGN_START = 0xFFCDC3;       // b: 1 takes the date from the scenario record
constexpr uint32_t OFFER_DEV_RECORD = 0xFFCDCC;     // l: UnitTypeDevRecord of the type on offer
constexpr uint32_t CPU_TURN_DISPLAY = 0xFFCDD2;     // b: Computer-turn display flag
constexpr uint32_t EDIT_MODE = 0xFFCDE6;            // b: 0 in play, 1 terrain editing, 2 unit editing
constexpr uint32_t BUTTON_LAYOUT = 0xFFCDE7;        // b: non-zero exchanges A and C
constexpr uint32_t COST_WARNING_OFF = 0xFFCDE8;     // b

// ---- Other work RAM of the map phase.
constexpr uint32_t RANDOM_HIGH = 0xFF0020;          // w: random state, read without advancing it
constexpr uint32_t RANDOM_LOW = 0xFF0022;           // w
constexpr uint32_t VBLANK_MODE = 0xFF0110;          // b: 0 map screen, 1 plain full screen, 5 whole map
constexpr uint32_t PAD1_HELD = 0xFF0140;
constexpr uint32_t PAD1_PRESSED = 0xFF0141;
constexpr uint32_t FADE_RANGE = 0xFF0210;           // w first colour, w count
constexpr uint32_t COLOUR_BUFFER = 0xFF0300;        // $FF0300-$FF037F
constexpr uint32_t VISIBILITY_BITMAP = 0xFF4000;    // 512 bytes, one bit a cell
constexpr uint32_t FOG_BYTES = 0xFF7000;            // one byte a cell
constexpr uint32_t PLANE_A = 0xFF8000;              // PlaneBuffer, 64 cells of 2 bytes a row
constexpr uint32_t PLANE_B = 0xFF9000;
constexpr uint32_t PRODUCTION_SLOTS = 0xFF9E00;
constexpr uint32_t MAP_CELLS = 0xFFA000;            // 64 x 64, index row x 64 + column
// MapCells as a register holds it after absolute short addressing: the cell look-ups compare
// all 32 bits of such addresses.
constexpr uint32_t MAP_CELLS_SIGN_EXTENDED = 0xFFFFA000;
constexpr uint32_t UNIT_RECORDS = 0xFFB000;         // 256 x 24 bytes
constexpr uint32_t ARMY_RECORDS = 0xFFC800;         // 8 x 32 bytes
constexpr uint32_t SITE_VALUES = 0xFFC900;          // 256 b: one per site cell in map order, 0-100
constexpr uint32_t AVAILABILITY_BITMAP = 0xFFCA00;
constexpr uint32_t OBJECT_RECORDS = 0xFFD100;       // 64-byte ObjectRecords
constexpr uint32_t MENU_CURSOR_OBJECT = 0xFFD140;
constexpr uint32_t MAP_CURSOR_OBJECT = 0xFFD1C0;
constexpr uint32_t WORK_LIST = 0xFFEC00;
constexpr uint32_t WORK_AREA = 0xFFF000;            // 4 KB

constexpr int MAP_SIDE = 64;
constexpr int UNIT_COUNT = 256;
constexpr int ARMY_COUNT = 8;
constexpr int SITE_COUNT = 256;
constexpr uint32_t ARMY_BEFORE_FIRST = ARMY_RECORDS - 32; // $FFC7E0: the first rotation step lands on army 0
constexpr uint8_t NO_ARMY = 255;
constexpr uint8_t ARMIES_DONE = 8;

// ---- ArmyRecord (32 bytes at $FFC800 + 32 x army).
namespace army {
constexpr uint32_t SIZE = 32;
constexpr uint32_t FUNDS = 0;         // l, unsigned
constexpr uint32_t FIRST_UNIT = 4;    // l: first UnitRecord of the army's block of slots
constexpr uint32_t SLOT_COUNT = 8;    // b: slots in the block
constexpr uint32_t CONTROL = 9;       // b: see the CONTROL_ values
constexpr uint32_t MUSIC = 10;        // b
constexpr uint32_t ALLIANCE = 11;     // b: bit n set = army n friendly (own bit included)
constexpr uint32_t HOME_ROW = 12;     // b: $FF for none
constexpr uint32_t HOME_COLUMN = 13;  // b
constexpr uint32_t COUNTRY = 15;      // b: 0-18
constexpr uint32_t NAME = 16;         // 8 characters
constexpr uint32_t STANDING_ORDERS = 24;
constexpr uint8_t CONTROL_OUT = 0;
constexpr uint8_t CONTROL_PLAYER = 1;
constexpr uint8_t CONTROL_COMPUTER = 2;       // without the map view when the display setting is 1 or 2
constexpr uint8_t CONTROL_COMPUTER_SHOWN = 0x80;
} // namespace army

constexpr uint32_t army_record(unsigned n) { return ARMY_RECORDS + army::SIZE * n; }

// ---- UnitRecord (24 bytes at $FFB000 + 24 x slot).
namespace unit {
constexpr uint32_t SIZE = 24;
constexpr uint32_t ROW = 0;           // b: $FE/$FF free slot; bit 7 moved this turn (hidden mark)
constexpr uint32_t COLUMN = 1;        // b
constexpr uint32_t TYPE = 2;          // w: unit-type index
constexpr uint32_t STATUS = 4;        // b: see the STATUS_ values
constexpr uint32_t SUPPLY = 5;        // b
constexpr uint32_t AMMO = 6;          // 4 b: weapon slots 0-3
constexpr uint32_t CARGO = 10;        // 4 b: carried units (bit 7 = empty slot)
constexpr uint32_t EXPERIENCE = 14;   // b: 0-250
constexpr uint32_t ARMY = 15;         // b
constexpr uint32_t FLAGS = 16;        // b (high byte of the word +16): bit 7 hidden
constexpr uint32_t DESTINATION = 16;  // w: bit 12 set with a destination cell in bits 0-11
constexpr uint8_t ROW_FREE = 0xFE;    // $FE and $FF mark a free slot
constexpr uint8_t ROW_MOVED = 0x80;
constexpr uint8_t STATUS_STRENGTH = 0x0F;
constexpr uint8_t STATUS_ABOARD = 0x10;
constexpr uint8_t STATUS_SECOND_LOSS = 0x20;  // second loss message (also: carries units)
constexpr uint8_t STATUS_CARRIES = 0x20;
constexpr uint8_t STATUS_SERVICED = 0x40;
constexpr uint8_t STATUS_ACTED = 0x80;
constexpr uint8_t FLAGS_HIDDEN = 0x80;
} // namespace unit

constexpr uint32_t unit_record(unsigned slot) { return UNIT_RECORDS + unit::SIZE * slot; }

// ---- UnitTypeRecord (34 bytes at $02B1F2 + 34 x type, in the image).
namespace unit_type {
constexpr uint32_t TABLE = 0x02B1F2;
constexpr uint32_t SIZE = 34;
constexpr uint32_t NAME = 0;          // 8 characters
constexpr uint32_t REACH = 8;         // b: reach points (movement allowance of one action)
constexpr uint32_t FULL_SUPPLY = 12;  // b
constexpr uint32_t MOVE_CLASS = 13;   // b
constexpr uint32_t PRICE = 14;        // w: price of one strength point
constexpr uint32_t CAPACITY = 16;     // w
constexpr uint32_t STRENGTH_SIGHT = 18; // b: full strength low nibble, sight high nibble
constexpr uint32_t PICTURE = 20;      // w
constexpr uint32_t KIND = 22;         // b: 0-41
constexpr uint32_t ACTION_COLUMN = 23; // b: high nibble
constexpr uint32_t FLAG_BITS = 25;    // b: bit 1 spends supply every turn
constexpr uint32_t WEAPONS = 26;      // 4 w: WeaponRecord indices of slots 0-3
constexpr uint8_t FLAG_SUPPLY_USE = 0x02;
} // namespace unit_type

constexpr uint32_t unit_type_record(unsigned type) { return unit_type::TABLE + unit_type::SIZE * type; }

// ---- WeaponRecord (14 bytes at $030D96 + 14 x index, in the image).
namespace weapon {
constexpr uint32_t TABLE = 0x030D96;
constexpr uint32_t SIZE = 14;
constexpr uint32_t KIND = 1;          // b
constexpr uint8_t KIND_SUPPLY = 0x82; // a reserve of supply
} // namespace weapon

// ---- Image tables read by the map phase.
constexpr uint32_t TERRAIN_SITE_TABLE = 0x019B7C;  // one byte a cell code
constexpr uint32_t TERRAIN_PAIRS = 0x02AB3A;       // 12 bytes a cell code
constexpr uint32_t WEATHER_ODDS_ROWS = 0x008F0A;   // 12 bytes a weather row: the month's threshold
constexpr uint32_t SEASON_ROWS = 0x008F46;         // 12 bytes a weather row: the month's season byte
constexpr uint32_t WEATHER_NEXT_KIND = 0x008F82;   // 4 bytes a weather kind, by class
constexpr uint32_t MONTH_LENGTHS = 0x008F99;       // by month 1-12: the first day number it lacks
constexpr uint32_t LEAP_MONTH_LENGTHS = 0x008FA5;  // the same in a leap year

// ---- Cell codes with a meaning in the map phase.
constexpr uint8_t CELL_SUPPLY_FREE = 17;           // spares units the per-turn supply use
constexpr uint8_t CELL_BASE_FIRST = 18;            // 18 + army: the army's base cell
constexpr uint8_t CELL_HOME_FIRST = 26;            // 26-33: home cells of armies 0-7 (edit mode)
constexpr uint8_t CELL_HOME_LAST = 33;
constexpr uint8_t CELL_NO_TERRAIN = 69;            // codes from here on have no terrain pair

} // namespace map_ram
