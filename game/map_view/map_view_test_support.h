/*
 * Writes units, armies, map cells and bounds into the bench's memory as raw record bytes, and
 * reads back the cell maps and video memory the routines leave there. Before each test the fixture
 * registers the routines and takes all 256 units off the map, so a test places just the units it
 * needs. The breadth-first distance uses no guest memory, which gives an independent value to
 * compare with.
 */
#pragma once
// Shared pieces of the map-view tests: the bench with the game's lists, record writers for the
// map phase's RAM and image tables, and simple models of the grid.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "game/map_view/map_view_ram.h"
#include "game/map_view/map_view_routines.h"
#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "game/testing/image_records.h"
#include "game/title/title_routines.h"
#include "runtime/cpu/m68k.h"

namespace map_view_test {

using namespace map_view_ram;

struct Unit {
    uint8_t row = 0, column = 0;
    uint16_t type = 0;
    uint8_t status = 0;
    uint8_t army = 0;
    bool hidden = false;
    // Bit 7 set means an empty slot; otherwise the byte counts records from the army's first unit.
    uint8_t cargo[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t points = 0;
};

// The hex distance of the grid's own definition: steps over the six neighbours (breadth first).
inline int bfs_distance(int r1, int c1, int r2, int c2)
{
    // -1 marks a cell not yet reached; the start must lie on the grid, as its index is not
    // checked.
    std::vector<int> dist(4096, -1);
    std::deque<int> q;
    dist[r1 * 64 + c1] = 0;
    q.push_back(r1 * 64 + c1);
    while (!q.empty()) {
        int i = q.front();
        q.pop_front();
        int r = i / 64, c = i % 64;
        if (r == r2 && c == c2)
            return dist[i];
        // Odd rows sit half a cell to the right, so p shifts the diagonal steps (c cancels out):
        // from (3, 5) they lead to columns 5 and 6, from (2, 5) to columns 4 and 5.
        int p = r & 1;
        const int steps[6][2] = {{0, -1}, {0, 1}, {-1, c - 1 + p - c}, {-1, p}, {1, -1 + p}, {1, p}};
        for (auto& s : steps) {
            int nr = r + s[0], nc = c + s[1];
            if (nr < 0 || nr > 63 || nc < 0 || nc > 63 || dist[nr * 64 + nc] >= 0)
                continue;
            dist[nr * 64 + nc] = dist[i] + 1;
            q.push_back(nr * 64 + nc);
        }
    }
    // Comes here only for a target off the grid, since its cells all connect.
    return -1;
}

struct MapBench : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines, register_title_routines, register_map_view_routines}));
        m68k_write16(0xC00004, 0x8F02); // VDP auto-increment 2
        // The reach code skips a unit whose row byte is 0xFE or more.
        for (int i = 0; i < 256; ++i)
            bench.ram8(UNIT_RECORDS + 24 * static_cast<uint32_t>(i), 0xFF);
    }
    // Bytes 6-9, 14 and 17-23 of the record keep their earlier contents.
    void unit(int index, const Unit& u)
    {
        uint32_t at = UNIT_RECORDS + 24 * static_cast<uint32_t>(index);
        bench.ram8(at + 0, u.row);
        bench.ram8(at + 1, u.column);
        bench.ram16(at + 2, u.type);
        bench.ram8(at + 4, u.status);
        bench.ram8(at + 5, u.points);
        for (int k = 0; k < 4; ++k)
            bench.ram8(at + 10 + static_cast<uint32_t>(k), u.cargo[k]);
        bench.ram8(at + 15, u.army);
        bench.ram8(at + 16, u.hidden ? 0x80 : 0x00);
    }
    static uint32_t unit_at(int index) { return UNIT_RECORDS + 24 * static_cast<uint32_t>(index); }
    // A work-RAM address as the game's registers hold it (LEA of a short address sign-extends).
    static uint32_t ptr(uint32_t address) { return 0xFF000000u | address; }
    void army(int n, uint8_t control, uint8_t alliance, uint32_t first_unit = UNIT_RECORDS, uint8_t slots = 0)
    {
        uint32_t at = ARMY_RECORDS + 32 * static_cast<uint32_t>(n);
        bench.ram32(at + 4, first_unit);
        bench.ram8(at + 8, slots);
        bench.ram8(at + 9, control);
        bench.ram8(at + 11, alliance);
    }
    // Armies 0 (the player's, current) and 1 (the computer's), not allied; bounds the whole map.
    void two_armies()
    {
        bench.ram8(BOUND_COLUMN_MIN, 0);
        bench.ram8(BOUND_ROW_MIN, 0);
        bench.ram8(BOUND_COLUMN_MAX, 64);
        bench.ram8(BOUND_ROW_MAX, 64);
        // Alliance bit n stands for army n, so each army here is allied only with itself.
        army(0, 1, 0x01);
        army(1, 2, 0x02);
        current_army(0);
    }
    // Pointer and number must agree: target marking knows own units by the number but reads
    // alliances through the pointer.
    void current_army(int n)
    {
        bench.ram32(CURRENT_ARMY, ARMY_RECORDS + 32 * static_cast<uint32_t>(n));
        bench.ram8(CURRENT_ARMY_NUMBER, static_cast<uint8_t>(n));
    }
    // A value with bit 7 set gets entry cost 0xFF, which the flood fill never enters.
    void cell(int row, int column, uint8_t v) { bench.ram8(MAP_CELLS + 64 * static_cast<uint32_t>(row) + static_cast<uint32_t>(column), v); }
    void fill_map(uint8_t v) { bench.ram_fill(MAP_CELLS, 4096, v); }
    uint8_t flags(int row, int column) const { return bench.peek8(CELL_FLAGS + 64 * static_cast<uint32_t>(row) + static_cast<uint32_t>(column)); }
    // 0xFF means the flood fill did not reach the cell.
    uint8_t spent(int row, int column) const { return bench.peek8(SPENT_MAP + 64 * static_cast<uint32_t>(row) + static_cast<uint32_t>(column)); }
    // Takes columns before rows, unlike the cell helpers.
    void bounds(uint8_t min_col, uint8_t min_row, uint8_t max_col, uint8_t max_row)
    {
        bench.ram8(BOUND_COLUMN_MIN, min_col);
        bench.ram8(BOUND_ROW_MIN, min_row);
        bench.ram8(BOUND_COLUMN_MAX, max_col);
        bench.ram8(BOUND_ROW_MAX, max_row);
    }
    uint32_t vram32(uint32_t a) const
    {
        return static_cast<uint32_t>(bench.vram(a)) << 24 | bench.vram(a + 1) << 16 | bench.vram(a + 2) << 8 | bench.vram(a + 3);
    }
};

} // namespace map_view_test
