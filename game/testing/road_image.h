#pragma once
// The road's cartridge: a small synthetic image that the shipped runner plays
// from the reset through the title and a new campaign into the player's first
// turn, a fight on the battle screen, the computer army's turn and the next day,
// saves the campaign into battery RAM from the system menu, and ends it: the
// player takes the enemy's base, which leads through the outcome message and a
// briefing to the campaign's second map; taking the enemy's base there, the
// outcome message, the ending and the closing roll lead back to the opening and
// the title.
// It holds the tables those screens and the computer's turn read, at their image
// addresses; every routine it reaches is translated (the stand-in list below is
// empty, and kept so that the checks over it stay in place).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/testing/image_records.h"
#include "game/testing/turn_tables.h"
#include "tools/fixture/fixture_image.h"

// A routine of a subsystem not translated yet, as 68000 code the interpreter
// runs.
struct RoadStandIn {
    uint32_t address;
    const char* name;
    const char* why;    // what the road needs of it
    const char* source; // GNU as syntax, assembled at `address`
    // A copy of a translated routine for interpreted callers only (the
    // interpreter runs its calls as 68000 code); the translated routine serves
    // every translated caller.
    bool interpreted_callers_only = false;
};
// Every stand-in of the image, in address order.
const std::vector<RoadStandIn>& road_stand_ins();
// The routines of the mode-6 transfer table $0049FA, by request byte.
const std::array<uint32_t, 10>& road_sequence_transfers();

// The campaign of the road: map 0 of a 64 x 64 MapCells image whose 16 x 16
// playing area is columns 1-16, rows 1-16; two armies (army 0 the player's,
// army 1 the computer's).
struct RoadUnit {
    uint8_t row, column;
    uint16_t type;
};
struct RoadArmy {
    const char* name; // 9 bytes in the army name table
    uint8_t slots, controller;
    uint16_t funds;
    uint8_t alliance;
    uint8_t home_row, home_column;
    std::vector<RoadUnit> units;
};
const std::vector<RoadArmy>& road_armies();
const std::vector<UnitType>& road_unit_types();
const std::vector<Weapon>& road_weapons();
// The scenario record of map 0.
Scenario road_scenario();
// MapCells as the packed map unpacks them (4,096 bytes, row x 64 + column).
std::vector<uint8_t> road_map_cells();

// Terrain codes of the road's map.
constexpr uint8_t ROAD_PLAIN = 1;
constexpr uint8_t ROAD_FOREST = 2;
constexpr uint8_t ROAD_SEA = 3;
constexpr uint8_t ROAD_OUTSIDE = 4;
// The towns, sites of site kind 1: a town of nobody, of army 0 and of army 1 (each on plain
// ground); the map has one town of nobody.
constexpr uint8_t ROAD_TOWN_NOBODY = 5;
constexpr uint8_t ROAD_TOWN_ARMY0 = 6;
constexpr uint8_t ROAD_TOWN_ARMY1 = 7;
constexpr uint8_t ROAD_TOWN_ROW = 10, ROAD_TOWN_COLUMN = 8;
// The armies' bases, sites of the home kind (site kind 2) that look and move like plain land:
// code 18 + army. Army 1's only base stands under the player's tanks, so that taking it knocks
// army 1 out and decides the map.
constexpr uint8_t ROAD_BASE_ARMY0 = 18;
constexpr uint8_t ROAD_BASE_ARMY1 = 19;
constexpr uint8_t ROAD_BASE_ROW = 5, ROAD_BASE_COLUMN = 6;
// Map 0's countdown runs for its first day. Won while it runs, the map leads to the campaign's
// second map, map 31; won after it, to map 43, the end of the campaign.
constexpr uint8_t ROAD_COUNTDOWN = 1;
constexpr uint8_t ROAD_SECOND_MAP = 31;
constexpr uint8_t ROAD_NEXT_MAP_LATE_WIN = 43;

// Map 31, the campaign's second map (map data 1): the player's army comes with its units off the
// map and puts them down next to its home cell (row 5, column 4), where army 1's only base stands;
// army 1 starts with no unit and no funds. A quick win of map 31 ends the campaign.
Scenario road_second_scenario();
std::vector<uint8_t> road_second_map_cells();
constexpr uint8_t ROAD_SECOND_COUNTDOWN = 2;
constexpr uint8_t ROAD_SECOND_BASE_ROW = 5, ROAD_SECOND_BASE_COLUMN = 5;
constexpr uint8_t ROAD_SECOND_TOWN_ROW = 12, ROAD_SECOND_TOWN_COLUMN = 3;
// Its briefing's one marker (x, y) and its one-line text.
constexpr uint16_t ROAD_SECOND_MARKER_X = 0x0050, ROAD_SECOND_MARKER_Y = 0x0038;
constexpr uint32_t ROAD_SECOND_BRIEFING_TEXT = 0x0B1400;
// The briefings' colours: colours 0-4 of palette line 1 ($0ECEE4), and the next-map briefing's
// colour cycle ($004992, four rows of colours 3-15 of line 0, shown from row 3 to row 0).
constexpr uint32_t ROAD_BRIEFING_COLOURS = 0x0ECEE4;
constexpr uint32_t ROAD_BRIEFING_CYCLE = 0x004992;
std::vector<uint16_t> road_briefing_colours();
std::vector<uint16_t> road_briefing_cycle_table(); // row 0 first

// Where the road keeps the data that its tables point to (free space of the
// image).
constexpr uint32_t ROAD_MAP_STREAM = 0x0A0000;
constexpr uint32_t ROAD_PLACEMENT_STREAM = 0x0A2000;
constexpr uint32_t ROAD_SECOND_MAP_STREAM = 0x0A1000;
constexpr uint32_t ROAD_SECOND_PLACEMENT_STREAM = 0x0A2100;
constexpr uint32_t ROAD_MAP_DATA_TABLE = 0x06F9D0;
constexpr uint32_t ROAD_PLACEMENT_TABLE = 0x08026C;
constexpr uint32_t ROAD_ARMY_NAMES = 0x0233F1;
constexpr uint32_t ROAD_TEXTS = 0x0A3000;
constexpr uint32_t ROAD_GROUND_GRAPHICS = 0x0A3C00;
constexpr uint32_t ROAD_MOVE_COSTS = 0x0238FA;
constexpr uint32_t ROAD_CURSOR_MAPS = 0x0A3800;
constexpr uint32_t ROAD_CURSOR_STEP_TABLE = 0x008918;
// The unit's command menu (the move, the attack) and the menu after a move (done, the attack).
constexpr uint32_t ROAD_COMMAND_MENU = 0x00A7FE;
constexpr uint32_t ROAD_AFTER_MOVE_MENU = 0x00A924;
constexpr uint32_t ROAD_MOVE_ORDER = 0x00AADA;
constexpr uint32_t ROAD_ACTION_FINISH = 0x00C6B0;
constexpr uint32_t ROAD_ATTACK_ORDER = 0x00AE40;
// The attack after a move: the weapon choice, the target choice and the fight.
constexpr uint32_t ROAD_WEAPON_GATE = 0x00D3BC;
// The assault of the unit in hand on the site it stands on (the command menu's third item).
constexpr uint32_t ROAD_TAKE_SITE = 0x00B3FA;
// The one word of the unit-data panel's frame and of the weapon menu's strip: the first panel
// tile, palette line 1, priority (the base word their callers give the decoder).
constexpr uint16_t ROAD_PANEL_FLAT_WORD = 0xA6B0;
constexpr uint32_t ROAD_WEAPON_MENU_ITEMS = 0x00D318;
constexpr uint32_t ROAD_TARGET_MENU_ITEMS = 0x00D5CC;
// The battle screen's art, its picture piece's tile map and piece list.
constexpr uint32_t ROAD_BATTLE_ART = 0x0A5000;
constexpr uint32_t ROAD_BATTLE_PIECE_MAP = 0x0A5400;
constexpr uint32_t ROAD_BATTLE_PIECES = 0x0A5500;
// The side pictures' variant records and their tile map.
constexpr uint32_t ROAD_BATTLE_PICTURE = 0x0A5600;
constexpr uint32_t ROAD_BATTLE_PICTURE_MAP = 0x0A5700;
// The map menu: one item, the end of the turn (a handler that returns D0 = 1: the command loop
// ends and no automatic turn follows).
constexpr uint32_t ROAD_MAP_MENU = 0x0088F8;
constexpr uint32_t ROAD_MAP_MENU_TITLE = 0x0EF247;
constexpr uint32_t ROAD_END_TURN = 0x0088BE;
constexpr uint32_t ROAD_SYSTEM_MENU = 0x0117AA;
// The computer-turn display dialog: its driver (the list menu's last item) and item table; the
// button sequence table (sequence n at + 4 x (n - 1)).
constexpr uint32_t ROAD_VIEW_DIALOG = 0x01226E;
constexpr uint32_t ROAD_VIEW_ITEMS = 0x012318;
constexpr uint32_t ROAD_BUTTON_SEQUENCES = 0x0085BE;
// The 64 bytes a saved slot's signature copies.
constexpr uint32_t ROAD_SAVE_SIGNATURE = 0x011C1A;
std::vector<uint8_t> road_save_signature();

// The ending's texts (length-prefixed, two characters each: variant 1's captions "CA".."CT" and
// typed lines "TA".."TG", variant 0's typed lines "WA".."WH") and the picture's ten colours of
// palette line 1.
constexpr uint32_t ROAD_ENDING_TEXTS_1 = 0x0EFC70;
constexpr uint32_t ROAD_ENDING_TEXTS_0 = 0x0EFE89;
constexpr uint32_t ROAD_ENDING_COLOURS = 0x0CFFDA;
std::vector<uint16_t> road_ending_colours();
// The closing roll's 38 target colours: palette lines 0 and 1, then colours 0-5 of line 2.
constexpr uint32_t ROAD_ROLL_COLOURS = 0x0EDCD8;
constexpr uint32_t ROAD_ROLL_LINE_2_COLOURS = 0x0D49BC;
std::vector<uint16_t> road_roll_colours();

// The opening's Z80 program (353 bytes, loaded to Z80 $0000 in the opening's animated scene) and
// the 4 bytes loaded beside it at Z80 $1FF8. The program echoes the command byte at Z80 $1FFF
// into Z80 $1FF4.
constexpr uint32_t ROAD_OPENING_Z80_PROGRAM = 0x0C57A4;
constexpr uint32_t ROAD_OPENING_Z80_TAIL = 0x000542;
std::vector<uint8_t> road_opening_z80_program();
std::vector<uint8_t> road_opening_z80_tail();

// The tables of the computer's turn and production for the road's terrain and unit kinds, and
// the free space where the rows and texts they point to lie.
TurnTables road_turn_tables();
constexpr uint32_t ROAD_TURN_DATA = 0x0A8000;

// Lays the road's image out (boot, title and campaign tables, stand-ins); false
// with a message.
bool road_image_build(FixtureImage& img, std::string* error);
// The finished image (identity forced) written to `path`.
bool road_image_write(const std::string& path, std::string* error);
