/*
 * Sets up test state by storing bytes straight into work_ram at fixed table and block offsets. The
 * indexed builders check their index first and return false without writing. Wider values pass
 * through put16 and end, like the single bytes, in put8, which does the masking.
 */
#include "game/testing/ram_builders.h"

#include <cstdio>

#include "runtime/cpu/m68k.h"

namespace {
// The mask turns a 24-bit address into an offset in the 64 KB array: 0xFFB000 becomes 0xB000.
void put8(uint32_t address, uint8_t v) { work_ram[address & 0xFFFF] = v; }
// High byte first, the 68000's order, whatever the host's byte order is.
void put16(uint32_t address, uint16_t v)
{
    put8(address, static_cast<uint8_t>(v >> 8));
    put8(address + 1, static_cast<uint8_t>(v));
}
} // namespace

bool ram_put_unit(int index, const UnitFields& unit)
{
    // Record 255 ends at 0xFFC7FF; index 256 would land on 0xFFC800, the first army record.
    if (index < 0 || index >= UNIT_COUNT)
        return false;
    uint32_t at = UNIT_TABLE + UNIT_RECORD_SIZE * static_cast<uint32_t>(index);
    put8(at + 0, unit.row);
    put8(at + 1, unit.column);
    put8(at + 2, unit.type);
    put8(at + 4, unit.status);
    for (int i = 0; i < 4; ++i)
        put8(at + 10 + static_cast<uint32_t>(i), unit.carried[i]);
    put8(at + 15, unit.army);
    return true;
}

bool ram_free_unit(int index)
{
    if (index < 0 || index >= UNIT_COUNT)
        return false;
    // Only the row byte changes, so the rest of the old unit's record stays readable.
    put8(UNIT_TABLE + UNIT_RECORD_SIZE * static_cast<uint32_t>(index), 0xFF);
    return true;
}

bool ram_put_army_control(int army, uint8_t control, uint8_t alliance_mask)
{
    if (army < 0 || army >= ARMY_COUNT)
        return false;
    uint32_t at = ARMY_TABLE + ARMY_RECORD_SIZE * static_cast<uint32_t>(army);
    put8(at + 9, control);
    put8(at + 11, alliance_mask);
    return true;
}

bool ram_put_map(const std::vector<std::string>& rows, const std::map<char, uint8_t>& legend, std::string* error)
{
    if (rows.size() > MAP_SIDE) {
        if (error)
            *error = "map picture has more than 64 rows";
        return false;
    }
    // The whole picture is checked before the first write, so a rejected one leaves the map as it
    // was. It also means legend.at below cannot throw.
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].size() > MAP_SIDE) {
            if (error)
                *error = "map row " + std::to_string(r) + " has more than 64 cells";
            return false;
        }
        for (char c : rows[r]) {
            if (!legend.count(c)) {
                if (error)
                    *error = std::string("map character '") + c + "' is not in the legend";
                return false;
            }
        }
    }
    // Row 1, column 2 goes to 0xFFA000 + 66. Cells past a short row's end, or below the last row,
    // keep their values.
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            put8(MAP_CELLS + static_cast<uint32_t>(r * MAP_SIDE + c), legend.at(rows[r][c]));
    return true;
}

uint8_t ram_map_cell(int row, int column)
{
    // Both coordinates wrap at 64: row 64 reads row 0, column -1 reads column 63.
    return work_ram[(MAP_CELLS + static_cast<uint32_t>((row & 63) * MAP_SIDE + (column & 63))) & 0xFFFF];
}

void ram_put_current_army(uint32_t pointer, uint8_t number)
{
    // Pointer and number are stored independently, so the caller must keep them in step.
    put16(CAMPAIGN_BLOCK + 0x10, static_cast<uint16_t>(pointer >> 16));
    put16(CAMPAIGN_BLOCK + 0x12, static_cast<uint16_t>(pointer));
    put8(CAMPAIGN_BLOCK + 0x17, number);
}

void ram_put_campaign_date(uint8_t year, uint8_t month, uint8_t day)
{
    put8(CAMPAIGN_BLOCK + 0x14, year);
    put8(CAMPAIGN_BLOCK + 0x15, month);
    put8(CAMPAIGN_BLOCK + 0x16, day);
}

void ram_put_view(uint8_t origin_column, uint8_t origin_row, int16_t fine_x, int16_t fine_y)
{
    put8(0xFFCD20, origin_column);
    put8(0xFFCD21, origin_row);
    put16(0xFFCD14, static_cast<uint16_t>(fine_x));
    put16(0xFFCD16, static_cast<uint16_t>(fine_y));
}
