// Moves: the move range's parameters, the path traced back through the reach maps, and the move
// along it: cells passed, points spent, the stop in an engaging zone, short of a taken cell, and
// the unit's record after.
#include "game/map_view/map_view_routines.h"
#include "game/orders/orders_scenarios.h"
#include "game/orders/orders_test_support.h"

namespace {

using namespace orders_test;

struct Moves : OrdersBench {
    void SetUp() override
    {
        OrdersBench::SetUp();
        ASSERT_TRUE(bench.use({register_orders_routines, register_map_view_routines})); // the real hex distance
        outside(bench);
        all_units_free();
        type(T_TANK, unit_type_of(5, 0, 6, 3));
        army(0, 0, 0, 8, 0x01);
        army(1, 0, 8, 8, 0x02);
        current_army(0);
        unit(0, 10, 10, T_TANK, 0x03, 0, 20);
        in_hand(0);
        reach_row(bench);
        bench.ram8(FRAME_COUNTER, 1);
    }
    // The step list as (column, row) pairs up to A2.
    std::vector<std::pair<int, int>> steps() const
    {
        std::vector<std::pair<int, int>> out;
        for (uint32_t p = PATH_STEPS; p < (m68k_regs.a[2] & 0xFFFFFF); p += 2)
            out.emplace_back(bench.peek8(p), bench.peek8(p + 1));
        return out;
    }
    using Steps = std::vector<std::pair<int, int>>;
};

TEST_F(Moves, RangeTakesTheSmallerOfAllowanceAndSupply)
{
    for (auto [supply, points] : std::vector<std::pair<uint8_t, uint16_t>>{{3, 3}, {6, 6}, {9, 6}, {0, 0}}) {
        trace.clear();
        bench.ram8(unit_record(0) + unit::SUPPLY, supply);
        bench.ram16(REACH_POINTS, 0xFFFF);
        // stand-ins: the view move, the reach and the redraw are whole-screen work; the case
        // checks the parameters they are given
        note(0x00909C, "view", [this] {
            EXPECT_EQ(d(1) & 0xFF, 10u);
            EXPECT_EQ(d(2) & 0xFF, 10u);
        });
        note(0x0193E2, "reach");
        note(0x012DC0, "redraw");
        ASSERT_TRUE(bench.call(0x00AADA));
        EXPECT_EQ(bench.peek8(CURSOR_STATE), 1);
        EXPECT_EQ(bench.peek16(REACH_POINTS), points) << +supply;
        EXPECT_EQ(bench.peek8(REACH_CLASS), 3);
        EXPECT_EQ(bench.peek16(REACH_START_ROW), 0x0A0A);
        EXPECT_EQ(bench.peek8(REACH_ARMY), 0);
        EXPECT_EQ(joined(), "view reach redraw");
    }
}

TEST_F(Moves, TraceFromTheDestinationBackToTheUnit)
{
    m68k_regs.d[1] = 0xFFFFFF00 | 13;
    m68k_regs.d[2] = 0xFFFFFF00 | 10;
    ASSERT_TRUE(bench.call_keeping(0x00AD92, keeping("d0-d5/d7/a1-a4/a6")));
    EXPECT_EQ(steps(), (Steps{{13, 10}, {12, 10}, {11, 10}, {10, 10}}));
    EXPECT_EQ(a(2), PATH_STEPS + 8);
    EXPECT_EQ(d(0) & 0xFFFF, cell(10, 10));
    EXPECT_EQ(d(4) & 0xFF, 0u); // the start reached
}

TEST_F(Moves, TraceOfTheStartCellIsOneEntry)
{
    m68k_regs.d[1] = 10;
    m68k_regs.d[2] = 10;
    ASSERT_TRUE(bench.call(0x00AD92));
    EXPECT_EQ(steps(), (Steps{{10, 10}}));
    EXPECT_EQ(a(2), PATH_STEPS + 2);
}

TEST_F(Moves, TraceTakesTheFirstMatchInTheParitySetAndSkipsZones)
{
    // (12, 11), at 4 points, has two neighbours at 2: (11, 11) and (11, 10). Its row is even
    // and its column odd: the set at +24, in which (11, 11) comes before (11, 10).
    bench.ram8(SPENT_MAP + cell(12, 11), 4);
    bench.ram8(SPENT_MAP + cell(11, 11), 2);
    bench.ram8(SPENT_MAP + cell(11, 10), 2);
    m68k_regs.d[1] = 11;
    m68k_regs.d[2] = 12;
    ASSERT_TRUE(bench.call(0x00AD92));
    Steps first = steps();
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first[1], (std::pair<int, int>{11, 11}));
    // A zone on (11, 11): the other.
    set_flags(11, 11, 0x49);
    m68k_regs.d[1] = 11;
    m68k_regs.d[2] = 12;
    ASSERT_TRUE(bench.call(0x00AD92));
    ASSERT_GE(steps().size(), 2u);
    EXPECT_EQ(steps()[1], (std::pair<int, int>{10, 11}));
    // Both in zones: the trace stops at the destination, D7 run out, D4 the points sought.
    set_flags(11, 10, 0x49);
    m68k_regs.d[1] = 11;
    m68k_regs.d[2] = 12;
    ASSERT_TRUE(bench.call(0x00AD92));
    EXPECT_EQ(steps(), (Steps{{11, 12}}));
    EXPECT_EQ(d(7) & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(d(4) & 0xFF, 2u);
}

TEST_F(Moves, TraceThroughCellsOfCostZero)
{
    // One cell of cost 0, (10, 12), at the points of its predecessor (10, 11): the trace passes
    // it and reaches the start.
    bench.ram8(COST_MAP + cell(10, 12), 0);
    bench.ram8(SPENT_MAP + cell(10, 12), 2);
    bench.ram8(SPENT_MAP + cell(10, 13), 4);
    m68k_regs.d[1] = 13;
    m68k_regs.d[2] = 10;
    ASSERT_TRUE(bench.call(0x00AD92));
    EXPECT_EQ(steps(), (Steps{{13, 10}, {12, 10}, {11, 10}, {10, 10}}));
    EXPECT_EQ(d(4) & 0xFF, 0u);
    // Mend: two cells of cost 0 at the same points, (10, 11) and (10, 12), each the other's
    // predecessor: the trace stops at the second instead of running back and forth.
    bench.ram8(COST_MAP + cell(10, 11), 0);
    bench.ram8(SPENT_MAP + cell(10, 11), 4);
    bench.ram8(SPENT_MAP + cell(10, 12), 4);
    bench.ram8(SPENT_MAP + cell(10, 13), 6);
    m68k_regs.d[1] = 13;
    m68k_regs.d[2] = 10;
    ASSERT_TRUE(bench.call(0x00AD92));
    EXPECT_EQ(steps(), (Steps{{13, 10}, {12, 10}, {11, 10}}));
    // The same when the costs wrap the points: 10 and 138 at cost 128 lead to each other.
    bench.ram8(COST_MAP + cell(10, 12), 128);
    bench.ram8(COST_MAP + cell(10, 11), 128);
    bench.ram8(SPENT_MAP + cell(10, 12), 10);
    bench.ram8(SPENT_MAP + cell(10, 11), 138);
    m68k_regs.d[1] = 12;
    m68k_regs.d[2] = 10;
    ASSERT_TRUE(bench.call(0x00AD92));
    EXPECT_EQ(steps(), (Steps{{12, 10}, {11, 10}}));
}

TEST_F(Moves, TraceReadsNoNeighbourOffTheMap)
{
    // Mend: from row 0 the neighbours above would lie before the flag and point maps; they are
    // passed over unread.
    bench.ram_fill(SPENT_MAP, 4096, 0xFF);
    bench.ram8(SPENT_MAP + cell(0, 5), 2);
    m68k_regs.d[1] = 5;
    m68k_regs.d[2] = 0;
    ASSERT_TRUE(bench.call(0x00AD92));
    EXPECT_EQ(steps(), (Steps{{5, 0}}));
    for (const Access& x : bench.log().entries()) {
        EXPECT_FALSE(x.address >= CELL_FLAGS - 0x100 && x.address < CELL_FLAGS) << std::hex << x.address;
        EXPECT_FALSE(x.address >= SPENT_MAP - 0x100 && x.address < SPENT_MAP) << std::hex << x.address;
    }
}

struct MoveCase {
    const char* what;
    uint8_t destination_flags; // (10, 13)
    uint8_t zone_at_12;        // extra flags of (10, 12)
    uint8_t display;
    uint8_t end_column;
    uint8_t stopped;
    uint8_t d0;
    uint8_t supply_after;
    int messages;
    int encounters;
};

TEST_F(Moves, MoveAlongThePath)
{
    const std::vector<MoveCase> cases = {
        {"free destination", 0x41, 0, 0, 13, 0, 1, 14, 0, 0},
        {"destination taken", 0x40, 0, 0, 12, 1, 0, 16, 1, 0},
        {"zone on the path", 0x41, 0x80, 0, 12, 0, 0, 16, 0, 1},
        {"taken, zone before", 0x40, 0x80, 1, 12, 0, 0, 16, 0, 1},
        {"unshown free", 0x41, 0, 1, 13, 0, 1, 14, 0, 0},
        {"unshown taken", 0x40, 0, 1, 12, 1, 0, 16, 1, 0},
        {"a carrier to board", 0x42, 0, 1, 13, 0, 1, 14, 0, 0},
    };
    for (const MoveCase& c : cases) {
        trace.clear();
        reach_row(bench);
        unit(0, 10, 10, T_TANK, 0x03, 0, 20);
        set_flags(10, 13, c.destination_flags);
        set_flags(10, 12, static_cast<uint8_t>(0x41 | c.zone_at_12));
        bench.ram8(CPU_TURN_DISPLAY, c.display);
        unit(8, 11, 12, T_TANK, 0x02, 1); // next to both (10, 12) and (10, 13)
        bench.ram8(unit_record(8) + unit::FLAGS, 0x80);
        // stand-ins: the engaging unit's weapon value is the case's choice (the evaluation has its
        // own tests with the combat scenes); the frame step, the message, the view and the sight
        // note the cells passed; the encounter's combat is a whole scene.
        bench.stand_in(0x00DD7E, [] { m68k_regs.d[1] = 4; });
        int slides = 0, messages = 0, encounters = 0;
        bool hidden_while_sliding = false;
        bench.stand_in(0x01405A, [&] {
            slides += 1;
            hidden_while_sliding = (m68k_read8(unit_record(0)) & 0x80) != 0;
        });
        bench.stand_in(0x00D176, [&] { messages += 1; });
        std::vector<int> passed, seen_from;
        bench.stand_in(0x0090DE, [&] { passed.push_back(static_cast<int>(m68k_regs.d[1] & 0xFF)); });
        bench.stand_in(0x01280A, [&] { seen_from.push_back(static_cast<int>(m68k_regs.d[1] & 0xFF)); });
        bench.ram_fill(MAP_CELLS, 4096, 7);
        bench.stand_in(0x00DA28, [&] { encounters += 1; });
        m68k_regs.d[1] = 13;
        m68k_regs.d[2] = 10;
        ASSERT_TRUE(bench.call(0x00AB34)) << c.what;
        EXPECT_EQ(bench.peek8(unit_record(0) + unit::COLUMN), c.end_column) << c.what;
        EXPECT_EQ(bench.peek8(unit_record(0) + unit::ROW), 10) << c.what; // the hidden mark cleared
        EXPECT_EQ(bench.peek8(STOPPED_SHORT), c.stopped) << c.what;
        EXPECT_EQ(d(0) & 0xFF, c.d0) << c.what;
        EXPECT_EQ(bench.peek8(unit_record(0) + unit::SUPPLY), c.supply_after) << c.what;
        EXPECT_EQ(messages, c.messages) << c.what;
        EXPECT_EQ(encounters, c.encounters) << c.what;
        if (c.encounters) {
            EXPECT_EQ(bench.peek32(ENGAGING_UNIT), unit_record(8)) << c.what;
        }
        // Four frames a cell passed while shown, none unshown; the view and the sight follow
        // each cell; the map itself is not changed by a move.
        int cells = c.end_column - 10;
        std::vector<int> expect_passed;
        for (int k = 11; k <= c.end_column && !c.display; ++k)
            expect_passed.push_back(k);
        EXPECT_EQ(passed, expect_passed) << c.what;
        EXPECT_EQ(seen_from, expect_passed) << c.what;
        for (uint32_t i = 0; i < 4096; ++i)
            ASSERT_EQ(bench.peek8(MAP_CELLS + i), 7) << c.what;
        EXPECT_EQ(slides, c.display ? 0 : 4 * cells) << c.what;
        if (!c.display) {
            EXPECT_TRUE(hidden_while_sliding) << c.what;
            EXPECT_EQ(bench.peek8(MAP_CURSOR_ACTIVE), 9) << c.what;
            EXPECT_EQ(bench.peek8(MOVING_SPRITE_ACTIVE), 9) << c.what;
        }
    }
}

TEST_F(Moves, StartInAZoneStaysAndEngages)
{
    // The start cell in an engaging zone: the move costs nothing, the unit stays, an encounter.
    set_flags(10, 10, 0xC1);
    bench.ram8(CPU_TURN_DISPLAY, 1);
    unit(8, 11, 10, T_TANK, 0x02, 1);
    bench.ram8(unit_record(8) + unit::FLAGS, 0x80);
    // stand-ins: the weapon value is the case's choice; the combat that starts is a whole scene
    bench.stand_in(0x00DD7E, [] { m68k_regs.d[1] = 4; });
    int encounters = 0;
    bench.stand_in(0x00DA28, [&] { encounters += 1; });
    m68k_regs.d[1] = 13;
    m68k_regs.d[2] = 10;
    ASSERT_TRUE(bench.call(0x00AB34));
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::COLUMN), 10);
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::SUPPLY), 20);
    EXPECT_EQ(encounters, 1);
    EXPECT_EQ(d(0), 0u);
}

TEST_F(Moves, CostsOfACarrierAndOfAnEmptyTank)
{
    // +14 of 245 with a cost of 6 for a unit that carries units: 250 (capped), and 248 after a
    // cost of 3; a unit that carries none keeps it. +5 of 4 with a cost of 6 leaves 0.
    struct Case {
        uint8_t status;
        uint8_t experience;
        uint8_t supply;
        uint8_t column;
        uint8_t experience_after;
        uint8_t supply_after;
    };
    for (Case c : {Case{0x23, 245, 20, 13, 250, 14}, Case{0x23, 245, 20, 11, 247, 18}, Case{0x23, 240, 20, 12, 244, 16},
                   Case{0x23, 250, 20, 11, 250, 18}, Case{0x03, 245, 20, 13, 245, 14}, Case{0x03, 9, 4, 13, 9, 0}}) {
        reach_row(bench);
        unit(0, 10, 10, T_TANK, c.status, 0, c.supply);
        bench.ram8(unit_record(0) + unit::EXPERIENCE, c.experience);
        bench.ram8(CPU_TURN_DISPLAY, 1);
        m68k_regs.d[1] = c.column;
        m68k_regs.d[2] = 10;
        ASSERT_TRUE(bench.call(0x00AB34));
        EXPECT_EQ(bench.peek8(unit_record(0) + unit::EXPERIENCE), c.experience_after) << +c.experience << " " << +c.column;
        EXPECT_EQ(bench.peek8(unit_record(0) + unit::SUPPLY), c.supply_after);
    }
}

TEST_F(Moves, EncounterPicksTheAbleNeighbourOfHighestValue)
{
    // Units 8-11 of army 1 on the end cell's neighbours, hidden, and unit 12 two cells off; the
    // stand-in gives their value against the mover. Equal value does not replace; allies, units
    // aboard and visible units are passed over.
    set_flags(10, 13, 0xC1);
    bench.ram8(CPU_TURN_DISPLAY, 1);
    unit(8, 11, 13, T_TANK, 0x02, 1);
    unit(9, 11, 12, T_TANK, 0x02, 1);
    unit(10, 9, 13, T_TANK, 0x02, 1);
    unit(11, 10, 14, T_TANK, 0x12, 1); // aboard
    unit(12, 9, 11, T_TANK, 0x02, 1);  // far
    unit(1, 10, 14, T_TANK, 0x02, 0);  // own army
    for (unsigned s : {8u, 9u, 10u, 11u, 12u, 1u})
        bench.ram8(unit_record(s) + unit::FLAGS, 0x80);
    unit(13, 10, 12, T_TANK, 0x02, 1); // visible
    // stand-in: each unit's weapon value is the case's choice, to show the pick by value.
    bench.stand_in(0x00DD7E, [] {
        uint32_t u = m68k_regs.a[5];
        m68k_regs.d[1] = u == unit_record(8) ? 3 : u == unit_record(9) ? 7 : u == unit_record(10) ? 7 : 9;
    });
    m68k_regs.d[1] = 13;
    m68k_regs.d[2] = 10;
    ASSERT_TRUE(bench.call(0x00AB34));
    EXPECT_EQ(bench.peek32(ENGAGING_UNIT), unit_record(9));
    EXPECT_EQ(d(0), 0u);
}

TEST_F(Moves, AnEncounterZoneWithNoEngagingUnitStartsNoCombat)
{
    // The end cell lies in a zone, but no unit around passes the scan (the one there is of the
    // mover's own army): $FFCD42 still names the unit of an earlier fight, so no combat is
    // started with it and the move ends as one without an encounter.
    for (uint8_t destination : {0xC1, 0xC0}) {
        reach_row(bench);
        unit(0, 10, 10, T_TANK, 0x03, 0, 20);
        set_flags(10, 13, destination);
        bench.ram8(CPU_TURN_DISPLAY, 1);
        unit(1, 11, 13, T_TANK, 0x02, 0);
        bench.ram8(unit_record(1) + unit::FLAGS, 0x80);
        bench.ram32(ENGAGING_UNIT, unit_record(40));
        // stand-ins: distance and weapon value are the case's choice; combat and message note calls
        bench.stand_in(0x00F52A, [] { m68k_regs.d[1] = 1; });
        bench.stand_in(0x00DD7E, [] { m68k_regs.d[1] = 4; });
        bench.record_calls(0x00DA28);
        bench.record_calls(0x00D176);
        m68k_regs.d[1] = 13;
        m68k_regs.d[2] = 10;
        ASSERT_TRUE(bench.call(0x00AB34));
        // A free end cell: the unit stands on it (D0.b = 1). A taken one (bit 0 clear): the
        // move stops short at column 12, which lies in no zone here, with the message (D0.b = 0).
        bool free_end = destination & 1;
        EXPECT_EQ(bench.calls(0x00DA28), 0);
        EXPECT_EQ(bench.peek32(ENGAGING_UNIT), unit_record(40));
        EXPECT_EQ(bench.peek8(unit_record(0) + unit::COLUMN), free_end ? 13 : 12);
        EXPECT_EQ(d(0) & 0xFF, free_end ? 1u : 0u);
        EXPECT_EQ(bench.calls(0x00D176), free_end ? 0 : 1);
    }
}

} // namespace
