// Path tracing: the offset set by parity, the step list over a real reach, the stop cell for a
// destination reached, occupied or beyond this turn's reach, the executor's walk over the list,
// and the bounds the port adds (cost 0, offsets off the grid, a list with no stop cell).
#include "game/cpu_turn/cpu_turn_test_support.h"
#include "game/kit/layout.h"

namespace {

using namespace cpu_turn_test;

enum PathsTypes : uint16_t { T_FOOT = 1, T_OTHER = 2 };

struct Paths : TurnBench {
    void SetUp() override
    {
        TurnBench::SetUp();
        ASSERT_TRUE(bench.rom().words(PATH_OFFSETS, path_offsets()));
        type(T_FOOT, 7, 1);
        type(T_OTHER, 4, 1);
        square_map(16);
        army(0, 0, 4, 0x01);
        army(1, 8, 4, 0x02);
        turn_of(0);
        unit(0, 5, 5, T_FOOT, 0, 0x05, 20);
        acting(0, 1, 0);
    }
    void destination(int row, int column)
    {
        bench.ram16(unit_record(0) + unit::DESTINATION, static_cast<uint16_t>(0x1000 | cell(row, column)));
    }
    void trace_back(int row, int column)
    {
        m68k_regs.d[1] = static_cast<uint32_t>(column);
        m68k_regs.d[2] = static_cast<uint32_t>(row);
        ASSERT_TRUE(bench.call_keeping(0x020602, keeping("d0-d5/d7/a1-a4/a6")));
    }
    std::pair<int, int> stop() const { return {static_cast<int>(d(2) & 0xFF), static_cast<int>(d(1) & 0xFF)}; }
};

TEST_F(Paths, OffsetSetByParity)
{
    struct Case {
        int row, column;
        uint32_t set;
    };
    for (Case c : {Case{4, 7, 0x020698}, Case{5, 8, 0x02068C}, Case{4, 8, 0x0206A4}, Case{5, 7, 0x020680}}) {
        reach_from(c.row, c.column + 1, 1, 5, 0x10);
        bench.log().begin();
        trace_back(c.row, c.column);
        bool read = false;
        for (const Access& acc : bench.log().entries())
            read = read || (!acc.write() && acc.address == c.set);
        EXPECT_TRUE(read) << c.row << "," << c.column;
        EXPECT_GT(a(6) & 0xFFFFFF, c.set);
        EXPECT_LE(a(6) & 0xFFFFFF, c.set + 12);
    }
}

TEST_F(Paths, StepListFromTheDestinationBackToTheStart)
{
    // A corridor along row 5, one rough cell in it.
    for (int c = 0; c < 16; ++c) {
        terrain(4, c, WALL);
        terrain(6, c, WALL);
    }
    terrain(5, 7, ROUGH);
    reach_from(5, 5, 1, 250, 0x10);
    EXPECT_EQ(spent_at(5, 9), 5);
    trace_back(5, 9);
    std::vector<std::pair<int, int>> want = {{5, 9}, {5, 8}, {5, 7}, {5, 6}, {5, 5}};
    EXPECT_EQ(steps(a(2)), want);
    EXPECT_EQ(stop(), std::make_pair(5, 5));
    EXPECT_EQ(a(1) & 0xFFFFFF, CELL_FLAGS);
    EXPECT_EQ(a(3) & 0xFFFFFF, SPENT_MAP);
    EXPECT_EQ(a(4) & 0xFFFFFF, COST_MAP);
    // The destination is its own start: one pair.
    trace_back(5, 5);
    EXPECT_EQ(steps(a(2)).size(), 1u);
}

TEST_F(Paths, ZonesAreNotPassedButTheStartIs)
{
    reach_from(5, 5, 1, 250, 0x10);
    trace_back(5, 7);
    std::vector<std::pair<int, int>> open = {{5, 7}, {5, 6}, {5, 5}};
    EXPECT_EQ(steps(a(2)), open);
    // Bit 3 on (5, 6), the one cell of the right points: the trace ends at (5, 7).
    bench.ram8(CELL_FLAGS + cell(5, 6), 0x49);
    trace_back(5, 7);
    EXPECT_EQ(steps(a(2)).size(), 1u);
    // The traced cell itself is not tested for bit 3.
    trace_back(5, 6);
    std::vector<std::pair<int, int>> from_zone = {{5, 6}, {5, 5}};
    EXPECT_EQ(steps(a(2)), from_zone);
}

TEST_F(Paths, StopCellsOfReachedOccupiedAndDistantDestinations)
{
    // Reached and free: the destination.
    reach_from(5, 5, 1, 250, 0x00);
    destination(5, 8);
    ASSERT_TRUE(bench.call_keeping(0x0205A4, keeping("d0-d7/a0-a6")));
    EXPECT_EQ(stop(), std::make_pair(5, 8));
    EXPECT_EQ(a(5) & 0xFFFFFF, STEP_LIST);
    // Occupied by a unit of another army: the first neighbour of it that may be stopped on.
    unit(8, 5, 8, T_OTHER, 1);
    reach_from(5, 5, 1, 250, 0x00);
    ASSERT_TRUE(bench.call(0x0205A4));
    auto [r, c] = stop();
    EXPECT_NE(std::make_pair(r, c), std::make_pair(5, 8));
    EXPECT_EQ(flags_at(r, c) & 1, 1);
    EXPECT_EQ(bench.peek16(HC_ORIGIN_ROW), 0x0508);
    EXPECT_EQ(bench.peek8(a(5) & 0xFFFFFF), c);
    bench.ram8(unit_record(8), 0xFF);
    // Beyond this turn's reach: allowance 7 and supply 3 give a 3-point reach.
    bench.ram8(unit_record(0) + unit::SUPPLY, 3);
    reach_from(5, 5, 1, 250, 0x00);
    destination(5, 12);
    ASSERT_TRUE(bench.call(0x0205A4));
    EXPECT_EQ(stop(), std::make_pair(5, 8));
    EXPECT_EQ(bench.peek16(REACH_POINTS), 3);
    // Supply 0: the unit stays.
    bench.ram8(unit_record(0) + unit::SUPPLY, 0);
    reach_from(5, 5, 1, 250, 0x00);
    ASSERT_TRUE(bench.call(0x0205A4));
    EXPECT_EQ(stop(), std::make_pair(5, 5));
}

// The three path routines laid out along the paths of the stop-cell cases: each label at its
// address, and together they fill each routine. Own units on the destination and on its first
// neighbours make the walk look for the first free neighbour at each place in turn.
TEST_F(Paths, LaidOutAlongTheirPaths)
{
    kit::LayoutRecorder rec(0x0193E2);
    auto run = [&rec, this](int row, int column, std::vector<std::pair<int, int>> own = {}) {
        for (unsigned k = 0; k < 8; ++k)
            bench.ram8(unit_record(20 + k), 0xFF);
        for (size_t k = 0; k < own.size(); ++k)
            unit(20 + static_cast<unsigned>(k), static_cast<uint8_t>(own[k].first),
                 static_cast<uint8_t>(own[k].second), T_FOOT, 0);
        rec.restart(0x0193E2);
        reach_from(5, 5, 1, 250, 0x00);
        destination(row, column);
        rec.restart(0x0205A4);
        ASSERT_TRUE(bench.call(0x0205A4));
    };
    run(5, 8);
    run(6, 9);
    run(5, 5);
    // The neighbours of (5, 8) in their order.
    const std::vector<std::pair<int, int>> around = {{5, 8}, {6, 8}, {6, 9}, {5, 7}, {5, 9}, {4, 8}, {4, 9}};
    for (size_t n = 1; n <= around.size(); ++n)
        run(5, 8, {around.begin(), around.begin() + static_cast<long>(n)});
    // Beyond this turn's reach.
    bench.ram8(unit_record(0) + unit::SUPPLY, 3);
    run(5, 12);
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.tiles(0x0205A4, 0x020602), "");
    EXPECT_EQ(rec.tiles(0x020602, 0x020680), "");
    EXPECT_EQ(rec.tiles(0x0206B0, 0x020776), "");
}

TEST_F(Paths, SetUpKeepsA6AndTheEnd)
{
    reach_from(5, 5, 1, 250, 0x00);
    destination(5, 7);
    m68k_regs.a[6] = 0x00C0FFEE;
    ASSERT_TRUE(bench.call(0x01FA30));
    EXPECT_EQ(a(6), 0x00C0FFEEu);
    EXPECT_EQ(bench.peek32(AI_PATH_END), a(2));
    EXPECT_EQ(steps(a(2)).size(), 3u);
}

// Mend: cells of cost 0 at equal points would lead back and forth for ever; the trace ends at
// a cell of cost 0, the list stops at its bound of 251 pairs at the latest and never writes past
// $FFD000.
TEST_F(Paths, CostZeroAndFullListsAreBounded)
{
    bench.ram_fill(SPENT_MAP, 4096, 0xFF);
    bench.ram_fill(COST_MAP, 4096, 0);
    bench.ram_fill(CELL_FLAGS, 4096, 0);
    bench.ram8(SPENT_MAP + cell(5, 5), 4);
    bench.ram8(SPENT_MAP + cell(5, 6), 4);
    bench.ram8(STEP_LIST + 502, 0x5A);
    trace_back(5, 5);
    EXPECT_LE(steps(a(2)).size(), 251u);
    // The neighbour of equal points is not taken: the list is the traced cell alone.
    EXPECT_EQ(steps(a(2)), (std::vector<std::pair<int, int>>{{5, 5}}));
    EXPECT_EQ(bench.peek8(STEP_LIST + 502), 0x5A);
    // Points that rise along the way (cost above the points left) end the trace too.
    bench.ram8(COST_MAP + cell(5, 5), 9);
    trace_back(5, 5);
    EXPECT_EQ(steps(a(2)).size(), 1u);
    // A long corridor of cost 1 from 250 points down: 251 pairs, the bound exactly.
    bench.ram_fill(SPENT_MAP, 4096, 0xFF);
    bench.ram_fill(COST_MAP, 4096, 1);
    int points = 250;
    for (int r = 0; r < 64 && points >= 0; r += 2)
        for (int k = 0; k < 64 && points >= 0; ++k) {
            int c = (r / 2) % 2 ? 63 - k : k;
            bench.ram8(SPENT_MAP + cell(r, c), static_cast<uint8_t>(points--));
        }
    trace_back(0, 0);
    EXPECT_EQ(steps(a(2)).size(), 64u);
}

// Mend: an offset across the side edge (column 0 to column 63 of the row before) or outside the
// maps gives no neighbour.
TEST_F(Paths, OffsetsOffTheGridAreNoNeighbours)
{
    bench.ram_fill(SPENT_MAP, 4096, 0xFF);
    bench.ram_fill(COST_MAP, 4096, 1);
    bench.ram_fill(CELL_FLAGS, 4096, 0);
    bench.ram8(SPENT_MAP + cell(6, 0), 5);
    bench.ram8(SPENT_MAP + cell(5, 63), 4); // index - 1: across the edge
    bench.ram8(SPENT_MAP + 0xFFF, 0x33);
    trace_back(6, 0);
    EXPECT_EQ(steps(a(2)).size(), 1u);
    // Row 0: the offsets above would index before the maps.
    bench.ram8(SPENT_MAP + cell(0, 3), 5);
    bench.ram8(SPENT_MAP - 64 + 3, 4);
    trace_back(0, 3);
    EXPECT_EQ(steps(a(2)).size(), 1u);
}

// Mend: a list that ends short of the unit's cell and offers no stop cell gives the unit's cell.
TEST_F(Paths, NoStopCellGivesTheUnitsOwnCell)
{
    reach_from(5, 5, 1, 2, 0x00);
    bench.ram8(STEP_LIST, 12);
    bench.ram8(STEP_LIST + 1, 12);
    m68k_regs.a[2] = STEP_LIST + 2;
    ASSERT_TRUE(bench.call(0x0206B0));
    EXPECT_EQ(stop(), std::make_pair(5, 5));
}

struct TurnEnd : Paths {
    // A step list of (row, column) cells; A2 at its end.
    void list(const std::vector<std::pair<int, int>>& cells)
    {
        uint32_t p = STEP_LIST;
        for (auto [r, c] : cells) {
            bench.ram8(p++, static_cast<uint8_t>(c));
            bench.ram8(p++, static_cast<uint8_t>(r));
        }
        m68k_regs.a[2] = p;
    }
    void walk() { ASSERT_TRUE(bench.call_keeping(0x01F056, keeping("d1-d3/d6/a0/a2/a6"))); }
};

TEST_F(TurnEnd, DestinationReachedAndFreeClearsThePendingBit)
{
    reach_from(5, 5, 1, 7, 0x00);
    bench.ram16(unit_record(0) + unit::DESTINATION, static_cast<uint16_t>(0xF000 | cell(5, 8)));
    list({{5, 8}, {5, 7}, {5, 6}, {5, 5}});
    walk();
    EXPECT_EQ(stop(), std::make_pair(5, 8));
    EXPECT_EQ(destination_of(0), 0xE000 | cell(5, 8));
    EXPECT_EQ(d(1) >> 8, 0u);
}

TEST_F(TurnEnd, OccupiedUnreachedAndFlagThreeFallBackTowardsTheUnit)
{
    reach_from(5, 5, 1, 2, 0x00);
    destination(5, 9);
    list({{5, 9}, {5, 8}, {5, 7}, {5, 6}, {5, 5}});
    walk();
    EXPECT_EQ(stop(), std::make_pair(5, 7));
    EXPECT_EQ(destination_of(0) & 0x1000, 0x1000);
    // Reached but flagged 3: passed over.
    bench.ram8(CELL_FLAGS + cell(5, 7), 3);
    list({{5, 9}, {5, 8}, {5, 7}, {5, 6}, {5, 5}});
    walk();
    EXPECT_EQ(stop(), std::make_pair(5, 6));
    // The destination reached but without bit 0 (another unit on it).
    reach_from(5, 5, 1, 7, 0x00);
    bench.ram8(CELL_FLAGS + cell(5, 9), 0x40);
    list({{5, 9}, {5, 8}, {5, 7}, {5, 6}, {5, 5}});
    walk();
    EXPECT_EQ(stop(), std::make_pair(5, 8));
    EXPECT_EQ(destination_of(0) & 0x1000, 0x1000);
}

// The turn-end walk laid out along the cases above: each label at its address, and the walk
// fills $01F056-$01F0CC, 4 bytes short of the refinement's entry $01F0D0.
TEST_F(TurnEnd, LaidOutAlongItsPaths)
{
    kit::LayoutRecorder rec(0x0193E2);
    auto run = [&rec, this](int points, std::pair<int, int> dest, std::vector<std::pair<int, int>> cells,
                            std::pair<int, int> flag3 = {-1, -1}, std::pair<int, int> occupied = {-1, -1}) {
        rec.restart(0x0193E2);
        reach_from(5, 5, 1, points, 0x00);
        if (flag3.first >= 0)
            bench.ram8(CELL_FLAGS + cell(flag3.first, flag3.second), 3);
        if (occupied.first >= 0)
            bench.ram8(CELL_FLAGS + cell(occupied.first, occupied.second), 0x40);
        destination(dest.first, dest.second);
        list(cells);
        rec.restart(0x01F056);
        ASSERT_TRUE(bench.call(0x01F056));
    };
    const std::vector<std::pair<int, int>> row5 = {{5, 9}, {5, 8}, {5, 7}, {5, 6}, {5, 5}};
    run(7, {5, 9}, row5);
    run(2, {5, 9}, row5);
    run(2, {5, 9}, row5, {5, 7});
    run(7, {5, 9}, row5, {5, 9});
    run(7, {5, 9}, row5, {-1, -1}, {5, 9});
    run(7, {5, 5}, {{5, 5}});
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.tiles(0x01F056, 0x01F0CC), "");
}

TEST_F(TurnEnd, OwnCellDestination)
{
    reach_from(5, 5, 1, 7, 0x00);
    destination(5, 5);
    list({{5, 5}});
    walk();
    EXPECT_EQ(stop(), std::make_pair(5, 5));
    EXPECT_EQ(destination_of(0), cell(5, 5));
}

// Mend: the forward walk ends at the list's end; nothing to stop on gives the unit's own cell.
TEST_F(TurnEnd, ForwardWalkStopsAtTheListsEnd)
{
    reach_from(5, 5, 1, 7, 0x00);
    destination(9, 9);
    bench.ram_fill(CELL_FLAGS, 4096, 0);
    list({{9, 9}, {9, 8}});
    bench.ram8(SPENT_MAP + cell(9, 9), 0xFF);
    walk();
    EXPECT_EQ(stop(), std::make_pair(5, 5));
}

} // namespace

namespace {

using namespace cpu_turn_test;

struct TurnEndStart : Paths {};

// Mend: a destination off the list with every pair reached: the backward walk ends at the list's
// start and the forward walk takes its first free pair, not a pair read from the bytes before it
// (here a reached free cell, then an unreached one).
TEST_F(TurnEndStart, BackwardWalkStopsAtTheListsStart)
{
    reach_from(5, 5, 1, 3, 0x00);
    destination(9, 9);
    const std::pair<int, int> cells[] = {{5, 7}, {5, 6}, {5, 5}};
    uint32_t p = STEP_LIST;
    for (auto [r, c] : cells) {
        bench.ram8(p++, static_cast<uint8_t>(c));
        bench.ram8(p++, static_cast<uint8_t>(r));
    }
    bench.ram8(STEP_LIST - 2, 6); // (4, 6)
    bench.ram8(STEP_LIST - 1, 4);
    bench.ram8(STEP_LIST - 4, 0); // (0, 0), out of reach
    bench.ram8(STEP_LIST - 3, 0);
    m68k_regs.a[2] = p;
    ASSERT_TRUE(bench.call_keeping(0x01F056, keeping("d1-d3/d6/a0/a2/a6")));
    EXPECT_EQ(stop(), std::make_pair(5, 7));
    EXPECT_EQ(destination_of(0), 0x1000 | cell(9, 9));
}

} // namespace
