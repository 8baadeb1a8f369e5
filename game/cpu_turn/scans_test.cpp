// Army scans and cell marking: the turn's enemy, marks around a target by terrain, occupied
// cells out of the score map, the avoid map and the reach around it, the end of an action, the
// mission bytes at the end of the turn, the terrain accessors and the distance scoring.
#include "game/cpu_turn/cpu_turn_test_support.h"

namespace {

using namespace cpu_turn_test;

enum ScansTypes : uint16_t { SC_FOOT = 1, SC_SERVICE = 2, SC_RANGED = 3 };

struct Scans : TurnBench {
    void SetUp() override
    {
        TurnBench::SetUp();
        type(SC_FOOT, 3, 1);
        type(SC_SERVICE, 3, 1, 1, 0x80);
        ranged_type(SC_RANGED, 3);
        square_map(16);
    }
};

TEST_F(Scans, NearestEnemyArmy)
{
    struct Case {
        const char* what;
        std::vector<std::tuple<unsigned, uint8_t, uint8_t, uint8_t, uint8_t>> armies; // n, control, mask, row, column
        uint8_t enemy, row, column;
    };
    const Case cases[] = {
        {"equal distances: the higher number", {{0, 2, 0x01, 10, 10}, {2, 1, 0x04, 10, 14}, {5, 1, 0x20, 10, 6}}, 5, 10, 6},
        {"out of play and allied never", {{0, 2, 0x03, 10, 10}, {1, 1, 0x02, 10, 11}, {3, 0, 0x08, 10, 12}, {4, 1, 0x10, 20, 20}}, 4, 20, 20},
        {"none: army 0", {{0, 2, 0x01, 7, 9}, {1, 1, 0x03, 10, 11}}, 0, 7, 9},
    };
    for (const Case& c : cases) {
        for (unsigned n = 0; n < 8; ++n)
            bench.ram8(army_record(n) + army::CONTROL, 0);
        for (auto [n, control, mask, row, column] : c.armies)
            army(n, 0, 1, mask, control, row, column);
        turn_of(0);
        ASSERT_TRUE(bench.call_keeping(0x020462, keeping("d0-d7/a0/a6")));
        EXPECT_EQ(bench.peek8(AI_ENEMY), c.enemy) << c.what;
        EXPECT_EQ(bench.peek8(AI_ENEMY_ROW), c.row) << c.what;
        EXPECT_EQ(bench.peek8(AI_ENEMY_COLUMN), c.column) << c.what;
        EXPECT_EQ(a(0) & 0xFFFFFF, army_record(c.enemy)) << c.what;
    }
}

TEST_F(Scans, MarksAroundATargetHeldAt255)
{
    // Around (5, 10): a hill at (4, 10) (class 5), the others plain (class 1).
    terrain(4, 10, HILL);
    bench.ram8(SCORE_MAP + cell(6, 11), 252);
    bench.ram8(AI_MARK_ROW, 5);
    bench.ram8(AI_MARK_COLUMN, 10);
    bench.ram8(AI_MARK_BASE, 250);
    ASSERT_TRUE(bench.call_keeping(0x020138, keeping("")));
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(4, 10)), 255);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(6, 10)), 251);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(6, 11)), 252); // kept: already higher
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(5, 10)), 0);
    EXPECT_EQ(bench.peek16(HC_CELL), 0x050A);
    // Row 0: the neighbours above are off the grid; only the others are raised.
    bench.ram_fill(SCORE_MAP, 4096, 0);
    bench.ram8(AI_MARK_ROW, 0);
    bench.ram8(AI_MARK_COLUMN, 3);
    bench.ram8(AI_MARK_BASE, 10);
    bench.ram8(SCORE_MAP + 4095, 0);
    ASSERT_TRUE(bench.call(0x020138));
    int raised = 0;
    for (uint32_t i = 0; i < 4096; ++i)
        raised += bench.peek8(SCORE_MAP + i) != 0;
    EXPECT_EQ(raised, 4);
    // A candidate of row $FF changes nothing.
    m68k_regs.d[2] = 0xFF;
    m68k_regs.d[1] = 3;
    ASSERT_TRUE(bench.call_keeping(0x0201BA, keeping("")));
}

TEST_F(Scans, TerrainAccessors)
{
    terrain(4, 7, HILL);
    m68k_regs.d[2] = 4;
    m68k_regs.d[1] = 7;
    ASSERT_TRUE(bench.call_keeping(0x0201F8, keeping("d0/d3/a4")));
    EXPECT_EQ(d(3) & 0xFF, 5u);
    EXPECT_EQ(d(0), HILL);
    EXPECT_EQ(a(4), CLASS_VALUES);
    m68k_regs.d[2] = 0x44;
    m68k_regs.d[1] = 7;
    ASSERT_TRUE(bench.call_keeping(0x020214, keeping("d0/d2")));
    EXPECT_EQ(d(0), HILL);
    EXPECT_EQ(d(2), 4u);
    struct Case {
        uint32_t code, feature;
    };
    for (Case c : {Case{3, 3}, Case{68, 0}, Case{69, 0}, Case{0xC5, 0}}) {
        m68k_regs.d[0] = c.code;
        m68k_regs.d[1] = 0x11223344;
        ASSERT_TRUE(bench.call_keeping(0x020226, keeping("d0")));
        EXPECT_EQ(d(0), c.feature) << c.code;
    }
}

TEST_F(Scans, OtherArmysRange)
{
    army(6, 30, 9, 0x44, 1);
    m68k_regs.d[3] = 6;
    ASSERT_TRUE(bench.call_keeping(0x020236, keeping("d0/a0")));
    EXPECT_EQ(bench.peek32(AI_OTHER_FIRST), unit_record(30));
    EXPECT_EQ(bench.peek8(AI_OTHER_SLOTS), 9);
    EXPECT_EQ(bench.peek8(AI_OTHER_CONTROL), 1);
    EXPECT_EQ(bench.peek8(AI_OTHER_ALLIANCE), 0x44);
}

TEST_F(Scans, OccupiedCellsOutOfTheScoreMap)
{
    army(0, 0, 4, 0x01);
    army(1, 8, 4, 0x02);
    turn_of(0);
    unit(0, 5, 5, SC_FOOT, 0);
    unit(1, 5, 5, SC_FOOT, 0);              // with the acting unit: its cell kept
    unit(2, 6, 6, SC_FOOT, 0);              // own, visible: cleared
    unit(8, 7, 7, SC_FOOT, 1);
    bench.ram8(unit_record(8) + unit::FLAGS, 0x80); // hidden enemy: kept
    unit(9, 8, 8, SC_FOOT, 1, 0x15);        // aboard: its cell is cleared too
    bench.ram32(AI_UNIT, unit_record(0));
    bench.ram_fill(SCORE_MAP, 4096, 9);
    ASSERT_TRUE(bench.call_keeping(0x02026A, keeping("d1-d4/a0/a2")));
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(5, 5)), 9);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(6, 6)), 0);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(7, 7)), 9);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(8, 8)), 0);
}

TEST_F(Scans, AvoidMapAndTheReachAroundIt)
{
    army(0, 0, 4, 0x01);
    army(1, 8, 4, 0x02);
    turn_of(0);
    unit(0, 5, 5, SC_FOOT, 0);
    unit(1, 9, 2, SC_FOOT, 0);              // own visible: its cell
    unit(2, 12, 12, SC_FOOT, 0, 0x15);      // aboard: nothing
    unit(8, 5, 9, SC_RANGED, 1);            // ranged: its 3-point range
    unit(9, 12, 2, SC_FOOT, 1);             // no ranged weapon: nothing
    unit(10, 1, 12, SC_RANGED, 1);
    bench.ram8(unit_record(10) + unit::FLAGS, 0x80); // hidden, ranged: its range all the same
    unit(11, 14, 2, SC_RANGED, 1);          // ranged without ammunition: nothing
    for (unsigned slot : {8u, 10u})
        bench.ram8(unit_record(slot) + unit::AMMO, 1);
    acting(0, 6, 0);
    bench.ram_fill(AVOID_MAP, 4096, 7);
    ASSERT_TRUE(bench.call(0x020316));
    EXPECT_EQ(bench.peek8(AVOID_MAP + cell(9, 2)), 1);
    EXPECT_EQ(bench.peek8(AVOID_MAP + cell(5, 5)), 1);
    EXPECT_EQ(bench.peek8(AVOID_MAP + cell(12, 12)), 0);
    EXPECT_EQ(bench.peek8(AVOID_MAP + cell(12, 2)), 0);
    EXPECT_EQ(bench.peek8(AVOID_MAP + cell(14, 2)), 0);
    EXPECT_EQ(bench.peek8(AVOID_MAP + cell(5, 6)), 1);  // 3 cells from (5, 9)
    EXPECT_EQ(bench.peek8(AVOID_MAP + cell(5, 12)), 1);
    EXPECT_EQ(bench.peek8(AVOID_MAP + cell(1, 9)), 1);
    int marked = 0;
    for (uint32_t i = 0; i < 4096; ++i)
        marked += bench.peek8(AVOID_MAP + i);
    EXPECT_LT(marked, 2 * 37 + 3);
    EXPECT_EQ(bench.peek8(AVOID_MAP + cell(5, 4)), 0);
    // The reach around it: MapCells as it was, every avoid cell but the start unreached.
    std::vector<uint8_t> cells(4096);
    for (uint32_t i = 0; i < 4096; ++i)
        cells[i] = bench.peek8(MAP_CELLS + i);
    ASSERT_TRUE(bench.call_keeping(0x0203E8, keeping("d7/a0-a2/a6")));
    for (uint32_t i = 0; i < 4096; ++i) {
        ASSERT_EQ(bench.peek8(MAP_CELLS + i), cells[i]) << i;
        if (bench.peek8(AVOID_MAP + i) && i != cell(5, 5)) {
            ASSERT_EQ(bench.peek8(SPENT_MAP + i), 0xFF) << i;
        }
    }
    EXPECT_EQ(spent_at(5, 5), 0);
    EXPECT_EQ(bench.peek16(REACH_POINTS), 250);
    EXPECT_EQ(a(1) & 0xFFFFFF, SCORE_MAP);
    EXPECT_EQ(a(2) & 0xFFFFFF, UNIT_RECORDS);
}

TEST_F(Scans, EndOfAnActionServesForServiceTypes)
{
    note(0x00C6B0, "finish");
    ASSERT_TRUE(bench.count_calls(0x01159C)); // army_units_replenish
    army(0, 0, 4, 0x01);
    turn_of(0);
    for (uint16_t t : {SC_FOOT, SC_SERVICE}) {
        trace.clear();
        int before = bench.calls(0x01159C);
        unit(0, 5, 5, t, 0);
        bench.ram32(AI_UNIT, unit_record(0));
        ASSERT_TRUE(bench.call(0x0204D0));
        EXPECT_EQ(joined(), "finish");
        EXPECT_EQ(bench.calls(0x01159C) - before, t == SC_SERVICE ? 1 : 0);
        if (t == SC_SERVICE)
            continue; // the army walk leaves its own registers
        EXPECT_EQ(a(0), unit_record(0));
        EXPECT_EQ(a(6), unit_type_record(t));
    }
}

TEST_F(Scans, MissionBytesAtTheEndOfTheTurn)
{
    army(0, 0, 5, 0x01);
    turn_of(0);
    const uint8_t missions[] = {13, 17, 5, 22, 9};
    for (unsigned s = 0; s < 5; ++s) {
        unit(s, 1, static_cast<uint8_t>(s), SC_FOOT, 0);
        bench.ram8(unit_record(s) + ai_unit::MISSION, missions[s]);
    }
    bench.ram8(unit_record(4), 0xFE); // a free slot keeps its byte
    unit(5, 1, 9, SC_FOOT, 0);
    bench.ram8(unit_record(5) + ai_unit::MISSION, 3); // past the count
    ASSERT_TRUE(bench.call_keeping(0x020558, keeping("d3/a0")));
    const uint8_t after[] = {13, 17, 0, 0, 9, 3};
    for (unsigned s = 0; s < 6; ++s)
        EXPECT_EQ(bench.peek8(unit_record(s) + ai_unit::MISSION), after[s]) << s;
    // A count of 0 still examines the first record.
    bench.ram8(AI_SLOT_COUNT, 0);
    bench.ram8(unit_record(2) + ai_unit::MISSION, 5);
    bench.ram8(unit_record(0) + ai_unit::MISSION, 4);
    ASSERT_TRUE(bench.call(0x020558));
    EXPECT_EQ(bench.peek8(unit_record(0) + ai_unit::MISSION), 0);
    EXPECT_EQ(bench.peek8(unit_record(2) + ai_unit::MISSION), 5);
}

TEST_F(Scans, DistanceScoring)
{
    bench.ram8(AI_START_ROW, 5);
    bench.ram8(AI_START_COLUMN, 5);
    bench.ram8(SCORE_MAP + cell(5, 5), 3);
    bench.ram8(SCORE_MAP + cell(5, 6), 200);
    bench.ram8(SCORE_MAP + cell(5, 8), 255);
    bench.ram8(SCORE_MAP + 4095, 1);
    ASSERT_TRUE(bench.call_keeping(0x01BB5E, keeping("d0-d4/d7/a1")));
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(5, 5)), 250);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(5, 6)), 249);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(5, 8)), 247);
    EXPECT_EQ(bench.peek8(SCORE_MAP + 4095), 250 - 87); // (63, 63): dy 58, dx 116
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(5, 7)), 0);
    EXPECT_EQ(d(7), 0x1000u);
    EXPECT_EQ(a(1), 0xFF4000u);
    EXPECT_EQ(d(2) & 0xFF, 5u);
    EXPECT_EQ(d(1) & 0xFF, 5u);
    // No candidate: nothing written, D7 and A1 as ever.
    bench.ram_fill(SCORE_MAP, 4096, 0);
    m68k_regs.d[0] = 0x12345678;
    ASSERT_TRUE(bench.call(0x01BB5E));
    EXPECT_EQ(d(0), 0x12345678u);
    EXPECT_EQ(d(7), 0x1000u);
}

TEST_F(Scans, EqualDistancesScoreAlikeWhateverTheMark)
{
    bench.ram8(AI_START_ROW, 10);
    bench.ram8(AI_START_COLUMN, 10);
    const uint8_t marks[] = {1, 8, 10, 255};
    const std::pair<int, int> ring[] = {{10, 12}, {10, 8}, {12, 10}, {8, 10}}; // all at distance 2
    for (int k = 0; k < 4; ++k)
        bench.ram8(SCORE_MAP + cell(ring[k].first, ring[k].second), marks[k]);
    ASSERT_TRUE(bench.call(0x01BB5E));
    for (auto [r, c] : ring)
        EXPECT_EQ(bench.peek8(SCORE_MAP + cell(r, c)), 248);
}

} // namespace
