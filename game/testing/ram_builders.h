#pragma once
// Builders for the work-RAM records that every game folder shares. They write work RAM
// directly (test set-up, not guest accesses).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr uint32_t UNIT_TABLE = 0xFFB000;
constexpr uint32_t UNIT_RECORD_SIZE = 24;
constexpr int UNIT_COUNT = 256;
constexpr uint32_t ARMY_TABLE = 0xFFC800;
constexpr uint32_t ARMY_RECORD_SIZE = 32;
constexpr int ARMY_COUNT = 8;
constexpr uint32_t MAP_CELLS = 0xFFA000;
constexpr int MAP_SIDE = 64;
constexpr uint32_t CAMPAIGN_BLOCK = 0xFFCC00;

struct UnitFields {
    uint8_t row = 0;
    uint8_t column = 0;
    uint8_t type = 0;
    uint8_t status = 0;
    uint8_t carried[4] = {0, 0, 0, 0};
    uint8_t army = 0;
};
// Unit `index` (0-255): row +0, column +1, type +2, status +4, carried units +10..+13, army +15;
// the other bytes of the record are left as they are.
bool ram_put_unit(int index, const UnitFields& unit);
// Marks the slot free ($FF in +0).
bool ram_free_unit(int index);

// Army `army` (0-7): who controls it (+9) and its alliance mask (+11).
bool ram_put_army_control(int army, uint8_t control, uint8_t alliance_mask);

// Map cells from ASCII art: one string a row from row 0, one character a cell from column 0,
// each character looked up in `legend`. False (with a message) for an unknown character or a
// picture larger than 64 x 64.
bool ram_put_map(const std::vector<std::string>& rows, const std::map<char, uint8_t>& legend, std::string* error);
uint8_t ram_map_cell(int row, int column);

// Campaign block: current army pointer ($FFCC10) and number ($FFCC17), date ($FFCC14-$FFCC16).
void ram_put_current_army(uint32_t pointer, uint8_t number);
void ram_put_campaign_date(uint8_t year, uint8_t month, uint8_t day);

// View state: origin column and row ($FFCD20, $FFCD21) and the fine-scroll words ($FFCD14, $FFCD16).
void ram_put_view(uint8_t origin_column, uint8_t origin_row, int16_t fine_x, int16_t fine_y);
