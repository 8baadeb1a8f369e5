// Hex distances, terrain lookups, the unit on a cell and the six neighbours of a cell.
#include <random>

#include "game/map_view/map_view_test_support.h"

namespace {

using namespace map_view_test;

// Arguments go into m68k_regs, the routine is called by its address, and the answer is read back
// from the registers.
struct HexGrid : MapBench {
    // hex_distance with D1..D4's upper bytes set, to show they are kept.
    int distance(int r1, int c1, int r2, int c2, bool* zero = nullptr)
    {
        m68k_regs.d[1] = 0xABCDEF00u | static_cast<uint32_t>(c1);
        m68k_regs.d[2] = 0x12345600u | static_cast<uint32_t>(r1);
        m68k_regs.d[3] = 0x77777700u | static_cast<uint32_t>(c2);
        m68k_regs.d[4] = 0x99999900u | static_cast<uint32_t>(r2);
        EXPECT_TRUE(bench.call(0x00F53A));
        EXPECT_EQ(m68k_regs.d[1] >> 8, 0xABCDEFu);
        EXPECT_EQ(m68k_regs.d[2] >> 8, 0x123456u);
        // D4 must come back whole because row 2 is only read from it. D3 goes unchecked since its
        // low byte is doubled in place; the low byte of D2 ends as the row difference.
        EXPECT_EQ(m68k_regs.d[4], 0x99999900u | static_cast<uint32_t>(r2));
        if (zero)
            *zero = (m68k_regs.sr & SR_Z) != 0;
        return static_cast<int>(m68k_regs.d[1] & 0xFF);
    }
};

TEST_F(HexGrid, DistanceOfWorkedPairs)
{
    struct Case { int r1, c1, r2, c2, d; };
    // Columns are doubled and odd rows shifted by one: (0,0) to (1,1) gives columns 0 and 3 with
    // rows 1 apart, so (1 + 3) / 2 = 2. The corners (0,0) and (63,63) give (63 + 127) / 2 = 95,
    // and the sum 190 still fits a byte. From (0,0) to (2,0) the column difference does not exceed
    // the row difference, which is then the answer.
    const Case cases[] = {
        {0, 0, 0, 3, 3}, {0, 0, 1, 0, 1}, {0, 0, 1, 1, 2}, {1, 0, 0, 1, 1}, {0, 0, 2, 0, 2},
        {0, 0, 63, 63, 95}, {63, 0, 0, 63, 94}, {5, 7, 5, 7, 0}, {10, 20, 10, 4, 16},
        {1, 5, 2, 5, 1}, {1, 5, 2, 6, 1}, {2, 5, 1, 4, 1}, {2, 5, 1, 6, 2}, {63, 63, 62, 63, 1},
    };
    for (const Case& c : cases) {
        bool zero = false;
        EXPECT_EQ(distance(c.r1, c.c1, c.r2, c.c2, &zero), c.d) << c.r1 << "," << c.c1 << " - " << c.r2 << "," << c.c2;
        EXPECT_EQ(zero, c.d == 0);
    }
}

TEST_F(HexGrid, DistanceAgreesWithStepsOverTheSixNeighbours)
{
    // The fixed seed repeats the same 60 pairs under one standard library; another library's
    // distribution may map the same generator output to other cells.
    std::mt19937 rng(28);
    std::uniform_int_distribution<int> any(0, 63);
    for (int i = 0; i < 60; ++i) {
        int r1 = any(rng), c1 = any(rng), r2 = any(rng), c2 = any(rng);
        ASSERT_EQ(distance(r1, c1, r2, c2), bfs_distance(r1, c1, r2, c2)) << r1 << "," << c1 << " - " << r2 << "," << c2;
    }
}

TEST_F(HexGrid, DistanceOfRecordsReadsRowAndColumnBytes)
{
    bench.ram8(0xFF2000, 0);
    bench.ram8(0xFF2001, 0);
    bench.ram8(0xFF2100, 63);
    bench.ram8(0xFF2101, 63);
    m68k_regs.a[0] = 0xFF2000;
    m68k_regs.a[1] = 0xFF2100;
    EXPECT_TRUE(bench.call_keeping(0x00F52A, {"d1-d4", "Z0", {}}));
    EXPECT_EQ(m68k_regs.d[1] & 0xFF, 95u);
}

TEST_F(HexGrid, TerrainAttributesByGroundCondition)
{
    // One pair of bytes per ground condition for terrain code 7. The lookup lands at 12 x code + 2
    // x condition, so condition 3 reads bytes 90 and 91 of the table, which hold 13 and 43.
    TerrainRow row;
    for (int g = 0; g < 6; ++g)
        row[static_cast<size_t>(g)] = {static_cast<uint8_t>(10 + g), static_cast<uint8_t>(40 + g)};
    ASSERT_TRUE(bench.rom().terrain_row(7, row));
    cell(3, 5, 7);
    // As an unsigned byte this is 135, so the test for codes below 69 refuses it before the mask
    // 0x7F could turn it into code 7.
    cell(0, 0, 0x87); // off the map
    cell(0, 1, 69);   // no terrain attributes
    for (int g = 0; g < 6; ++g) {
        bench.ram8(GROUND_CONDITION, static_cast<uint8_t>(g));
        // Only the low word is masked and used for the index. The lookup clears D1 before loading
        // the movement kind, so the full 32-bit comparison below also catches a leftover upper
        // word.
        m68k_regs.d[1] = 0xFFFF0000u | (64 + 5); // column 69 wraps to 5
        m68k_regs.d[2] = 3;
        m68k_regs.d[6] = 0x66666666;
        m68k_regs.a[6] = 0x00ABCDEF;
        ASSERT_TRUE(bench.call_keeping(0x019B26, {"d0-d2", "Z0 N0", {}}));
        EXPECT_EQ(m68k_regs.d[1], static_cast<uint32_t>(10 + g));
        EXPECT_EQ(m68k_regs.d[0], static_cast<uint32_t>(40 + g));
        EXPECT_EQ(m68k_regs.d[2], 3u);
    }
    for (int column : {0, 1}) {
        m68k_regs.d[1] = static_cast<uint32_t>(column);
        m68k_regs.d[2] = 0;
        ASSERT_TRUE(bench.call_keeping(0x019B26, {"d0-d2", "Z1", {}}));
        EXPECT_EQ(m68k_regs.d[0], 0u);
        EXPECT_EQ(m68k_regs.d[1], static_cast<uint32_t>(column)) << "D1 keeps the masked column";
    }
}

TEST_F(HexGrid, FindUnitAtCell)
{
    // Records 3 and 7 share a cell; the scan runs upward from record 0, so record 3 must win.
    unit(3, {.row = 10, .column = 12, .type = 2, .army = 1});
    unit(7, {.row = 10, .column = 12, .type = 5, .army = 1});
    unit(1, {.row = 20, .column = 30, .type = 4, .status = 0x10}); // aboard a carrier
    struct Case { uint32_t row, column; bool found; uint32_t record; uint16_t type; };
    const Case cases[] = {
        {10, 12, true, unit_at(3), 2}, {64 + 10, 128 + 12, true, unit_at(3), 2}, {20, 30, false, 0, 0}, {10, 13, false, 0, 0},
    };
    for (const Case& c : cases) {
        m68k_regs.d[1] = c.column;
        m68k_regs.d[2] = c.row;
        m68k_regs.a[0] = 0x123456;
        // A miss never reaches type_record_of, so D6 and A0 join the list of changed registers
        // only when a unit is found. D7 is in both lists as the loop counter.
        ASSERT_TRUE(bench.call_keeping(0x012630, {c.found ? "d0-d2/d6-d7/a0-a1" : "d0-d2/d7/a1", c.found ? "Z0" : "Z1", {}}));
        EXPECT_EQ(m68k_regs.d[0], c.found ? 1u : 0u);
        EXPECT_EQ(m68k_regs.d[1], c.column & 63);
        if (c.found) {
            EXPECT_EQ(m68k_regs.a[1], ptr(c.record));
            EXPECT_EQ(m68k_regs.a[0], unit_type::TABLE + 34u * c.type);
            EXPECT_EQ(m68k_regs.d[6], 34u * c.type);
        } else {
            // After 256 records of 24 bytes the scan pointer stands just past the last one.
            EXPECT_EQ(m68k_regs.a[1], ptr(UNITS_END));
            EXPECT_EQ(m68k_regs.a[0], 0x123456u);
        }
    }
}

TEST_F(HexGrid, UnitUnderCursorAddsTheViewBytes)
{
    unit(9, {.row = 4, .column = 2, .type = 1});
    bench.ram8(CURSOR_COLUMN, 250);
    bench.ram8(ORIGIN_COLUMN, 72); // 322 & 255 = 66, masked to 2
    bench.ram8(CURSOR_ROW, 3);
    bench.ram8(ORIGIN_ROW, 1);
    ASSERT_TRUE(bench.call(0x012620));
    EXPECT_EQ(m68k_regs.d[0], 1u);
    EXPECT_EQ(m68k_regs.a[1], ptr(unit_at(9)));
}

struct Neighbours : MapBench {
    struct N { int row, column; }; // row -1: off the map
    void expect(int row, int column, std::array<N, 6> want)
    {
        bench.ram8(NB_ROW, static_cast<uint8_t>(row));
        bench.ram8(NB_COLUMN, static_cast<uint8_t>(column));
        // The block is 26 bytes: one word for the centre and six pairs of words. The filler is
        // neither a valid result here nor $FFFF, so a skipped store shows.
        bench.ram_fill(NB_CENTRE, 26, 0x5A);
        ASSERT_TRUE(bench.call_keeping(0x01999C, {"d4-d6", "", {}}));
        EXPECT_EQ(bench.peek16(NB_CENTRE), row * 64 + column);
        const uint32_t at[6] = {NB_N1, NB_N2, NB_N3, NB_N4, NB_N5, NB_N6};
        for (int k = 0; k < 6; ++k) {
            uint16_t coord = bench.peek16(at[k]), index = bench.peek16(at[k] + 2);
            if (want[static_cast<size_t>(k)].row < 0) {
                EXPECT_EQ(coord, 0xFFFF) << "N" << k + 1 << " of " << row << "," << column;
                EXPECT_EQ(index, 0xFFFF) << "N" << k + 1;
            } else {
                int r = want[static_cast<size_t>(k)].row, c = want[static_cast<size_t>(k)].column;
                EXPECT_EQ(coord, r * 256 + c) << "N" << k + 1 << " of " << row << "," << column;
                EXPECT_EQ(index, r * 64 + c) << "N" << k + 1;
            }
        }
    }
};

TEST_F(Neighbours, EdgesAndParities)
{
    // Leaving the grid to the left turns column 0 into the byte 255, and to the right gives 64;
    // one unsigned test against 64 catches both. On odd row 1, column 63, N2 and N6 would need
    // column 64, while N1 and N5 keep column 63.
    const N off{-1, 0};
    expect(0, 0, {off, N{1, 0}, off, N{0, 1}, off, off});
    expect(1, 0, {N{2, 0}, N{2, 1}, off, N{1, 1}, N{0, 0}, N{0, 1}});
    expect(1, 63, {N{2, 63}, off, N{1, 62}, off, N{0, 63}, off});
    expect(63, 63, {off, off, N{63, 62}, off, N{62, 63}, off});
    expect(62, 0, {off, N{63, 0}, off, N{62, 1}, off, N{61, 0}});
    expect(30, 30, {N{31, 29}, N{31, 30}, N{30, 29}, N{30, 31}, N{29, 29}, N{29, 30}});
}

TEST_F(Neighbours, EverySixNeighbourIsOneStepAway)
{
    // One odd and one even row, with columns that keep all six neighbours on the grid, so no $FFFF
    // pair reaches bfs_distance.
    for (int row : {5, 6})
        for (int column : {1, 40}) {
            bench.ram8(NB_ROW, static_cast<uint8_t>(row));
            bench.ram8(NB_COLUMN, static_cast<uint8_t>(column));
            ASSERT_TRUE(bench.call(0x01999C));
            for (uint32_t at : {NB_N1, NB_N2, NB_N3, NB_N4, NB_N5, NB_N6}) {
                uint16_t coord = bench.peek16(at);
                EXPECT_EQ(bfs_distance(row, column, coord >> 8, coord & 0xFF), 1);
            }
        }
}

} // namespace
