// The dispatcher's lists and the situation scans: mode, enemy kind counts, threat level and the
// enemy base flag.
#include "game/production/production_test_support.h"

namespace {

using namespace production_test;

constexpr uint32_t LIST_A[32] = {0x0215CC, 0x021572, 0x02168E, 0x021632, 0x020AF8, 0x0209C6, 0x020B52, 0x02128E,
                                 0x020C1E, 0x020CEA, 0x020C84, 0x021060, 0x020F98, 0x020FFC, 0x0210EE, 0x021150,
                                 0x020F32, 0x0213DE, 0x021444, 0x02131C, 0x020DB4, 0x020E6A, 0x020BB8, 0x0214AA,
                                 0x02150E, 0x0208FA, 0x02122A, 0x0211C6, 0x020A2C, 0x020A92, 0x020D50, 0x020960};
// List B by the list-A positions of its entries.
constexpr int LIST_B_FROM_A[28] = {13, 14, 15, 18, 19, 20, 3, 16, 17, 7, 8, 9, 10, 11,
                                   12, 21, 22, 23, 24, 25, 2, 26, 27, 28, 29, 30, 31, 32};

std::string hex(uint32_t v)
{
    char s[8];
    snprintf(s, sizeof s, "%06X", v);
    return s;
}

struct Scans : ProductionBench {
    void SetUp() override
    {
        ProductionBench::SetUp();
        fill(0, 0, 40, 40, PLAIN);
        army(0, 0, 8, 5000, army::CONTROL_COMPUTER, 0x01, 10, 10);
        army(1, 20, 8, 5000, army::CONTROL_COMPUTER, 0x02, 30, 30);
        turn_of(0);
        type(1, 5);
        UnitType ranged = make_type(6);
        ranged.flags25 = 0x02; // measured by hex distance
        type(2, ranged);
    }
    // Every option of both lists noted by its address.
    void note_options()
    {
        for (uint32_t o : LIST_A)
            note(o, hex(o));
    }
    std::string expected(bool list_b) const
    {
        std::string out;
        for (int i = 0; i < (list_b ? 28 : 32); ++i)
            out += (out.empty() ? "" : " ") + hex(LIST_A[list_b ? LIST_B_FROM_A[i] - 1 : i]);
        return out;
    }
};

TEST_F(Scans, ThreatLevelTwoRunsListBAndElseListA)
{
    note_options();
    struct Case {
        int row, column; // the hostile unit (-1: none)
        uint8_t threat;
    };
    const Case cases[] = {{10, 10, 2}, {10, 16, 1}, {10, 28, 0}, {-1, -1, 0}};
    for (const Case& c : cases) {
        trace.clear();
        free_slot(20);
        if (c.row >= 0)
            unit(20, static_cast<uint8_t>(c.row), static_cast<uint8_t>(c.column), 1, 1);
        ASSERT_TRUE(bench.call(0x0207EE));
        EXPECT_EQ(bench.peek8(AI_THREAT), c.threat) << c.column;
        EXPECT_EQ(joined(), expected(c.threat == 2)) << c.column;
    }
    // List B leaves out kinds 28, 26, 39 and 10.
    for (uint32_t o : {0x0215CCu, 0x021632u, 0x020AF8u, 0x0209C6u})
        EXPECT_EQ(expected(true).find(hex(o)), std::string::npos);
}

TEST_F(Scans, AnArmyThatCanAffordNothingCallsEveryOptionOnceAndBuysNothing)
{
    for (unsigned k = 0; k < KIND_COUNT; ++k) {
        type(static_cast<uint16_t>(10 + k), static_cast<uint8_t>(k), 4, 500);
        slot(k, static_cast<uint16_t>(10 + k));
    }
    bench.ram32(army_record(0), 0);
    bench.ram8(AI_ENEMY_BEYOND, 1);
    fill(8, 8, 5, 5, OWN3);
    for (uint32_t o : LIST_A)
        ASSERT_TRUE(bench.count_calls(o));
    ASSERT_TRUE(bench.call(0x0207EE));
    for (uint32_t o : LIST_A)
        EXPECT_EQ(bench.calls(o), 1) << hex(o);
    EXPECT_EQ(units_in(0, 8), 0);
    EXPECT_EQ(funds(0), 0u);
}

TEST_F(Scans, ModeByFundsWithOneDrawBelow3000)
{
    struct Case {
        uint32_t funds;
        uint16_t draw;
        uint8_t mode;
        int draws;
    };
    const Case cases[] = {{8000, 1, 0, 0},   {7999, 1, 1, 0}, {3000, 1, 1, 0}, {2999, 1, 2, 1},
                          {2999, 0xFFFE, 1, 1}, {0, 3, 2, 1}, {0x80000000u, 1, 0, 0}};
    for (const Case& c : cases) {
        bench.ram32(army_record(0), c.funds);
        bench.ram8(AI_MODE, 0x55);
        draws = {c.draw};
        draws_made = 0;
        ASSERT_TRUE(bench.call_keeping(0x022B36, {c.draws ? "d0/a0" : "a0", "", std::nullopt}));
        EXPECT_EQ(bench.peek8(AI_MODE), c.mode) << c.funds;
        EXPECT_EQ(draws_made, c.draws) << c.funds;
        EXPECT_EQ(a(0), army_record(0));
    }
}

TEST_F(Scans, EnemyKindCountsLeaveOutControlTwoWhileThePlayerIsAnEnemy)
{
    // Army 1 the player's (two of kind 5), army 2 computer (one), army 3 drawn computer (one),
    // army 4 allied player (one), army 5 out of play (one); the own army's one never counts.
    type(5, 5);
    army(1, 20, 4, 0, army::CONTROL_PLAYER, 0x02, 30, 30);
    army(2, 30, 4, 0, army::CONTROL_COMPUTER, 0x04, 30, 30);
    army(3, 40, 0, 0, army::CONTROL_COMPUTER_SHOWN, 0x08, 30, 30);
    army(4, 50, 4, 0, army::CONTROL_PLAYER, 0x11, 30, 30);
    army(5, 60, 4, 0, army::CONTROL_OUT, 0x20, 30, 30);
    unit(0, 1, 1, 5, 0);
    unit(20, 1, 1, 5, 1);
    unit(23, 1, 2, 5, 1);
    unit(30, 1, 3, 5, 2);
    unit(40, 1, 4, 5, 3); // slot count 0: the first record is still looked at
    unit(50, 1, 5, 5, 4);
    unit(60, 1, 6, 5, 5);
    unit(21, 2, 2, 1, 1); // kind 5 of type 1
    ASSERT_TRUE(bench.call(0x022784));
    EXPECT_EQ(bench.peek8(ENEMY_KIND_COUNTS + 5), 4); // armies 1 (three) and 3
    EXPECT_EQ(bench.peek8(ENEMY_KIND_COUNTS + 6), 0);
    // Without a hostile player army the computer's army counts too.
    bench.ram8(army_record(1) + army::CONTROL, army::CONTROL_COMPUTER);
    ASSERT_TRUE(bench.call(0x022784));
    EXPECT_EQ(bench.peek8(ENEMY_KIND_COUNTS + 5), 5);
}

TEST_F(Scans, ThreatLevelEdges)
{
    struct Case {
        int row, column;
        uint16_t type;
        uint8_t flags16;
        uint8_t threat;
    };
    const Case cases[] = {
        {10, 10, 1, 0, 2},    // on the home cell
        {10, 15, 1, 0, 2},    // reach 5
        {10, 16, 1, 0, 1},    // reach 6
        {10, 27, 1, 0, 1},    // reach 17
        {10, 28, 1, 0, 0},    // reach 18
        {10, 10, 1, 0x20, 0}, // +16 bit 5: never
        {10, 15, 2, 0, 2},    // hex distance 5
        {10, 16, 2, 0, 1},    // hex distance 6
    };
    for (const Case& c : cases) {
        free_slot(20);
        unit(20, static_cast<uint8_t>(c.row), static_cast<uint8_t>(c.column), c.type, 1, c.flags16);
        bench.ram8(AI_THREAT, 0x55);
        ASSERT_TRUE(bench.call_keeping(0x022A3C, {"d0-d5/d7/a0/a1/a5/a6", "", std::nullopt}));
        EXPECT_EQ(bench.peek8(AI_THREAT), c.threat) << c.column << " " << c.type;
    }
    // A distance-measured unit behind walls counts by distance; a reach-measured one does not.
    fill(10, 13, 1, 1, WALL);
    fill(9, 13, 3, 3, WALL);
    free_slot(20);
    unit(20, 10, 14, 2, 1);
    ASSERT_TRUE(bench.call(0x022A3C));
    EXPECT_EQ(bench.peek8(AI_THREAT), 2);
    fill(0, 0, 40, 40, WALL);
    terrain(10, 10, PLAIN);
    unit(20, 10, 11, 1, 1);
    ASSERT_TRUE(bench.call(0x022A3C));
    EXPECT_EQ(bench.peek8(AI_THREAT), 0);
}

TEST_F(Scans, ThreatWalkStopsAtTheFirstUnitBelowSix)
{
    army(2, 30, 4, 0, army::CONTROL_COMPUTER, 0x04, 30, 30);
    army(3, 40, 4, 0, army::CONTROL_PLAYER, 0x09, 30, 30); // allied: never scanned
    unit(20, 10, 12, 1, 1);
    unit(30, 10, 11, 1, 2);
    unit(40, 10, 10, 1, 3);
    ASSERT_TRUE(bench.count_calls(0x022AA8));
    ASSERT_TRUE(bench.call(0x022A3C));
    EXPECT_EQ(bench.peek8(AI_THREAT), 2);
    EXPECT_EQ(bench.calls(0x022AA8), 1);
}

TEST_F(Scans, EnemyBaseFlagIsOneBeyondTheSeventyPointReach)
{
    struct Case {
        uint8_t row, column;
        uint8_t flag;
    };
    // Plain ground costs 1 a cell, so the reach gets 30 cells; the far corner sits behind walls.
    fill(50, 50, 5, 5, PLAIN);
    const Case cases[] = {{10, 10, 0}, {10, 39, 0}, {52, 52, 1}};
    for (const Case& c : cases) {
        bench.ram8(AI_ENEMY_ROW, c.row);
        bench.ram8(AI_ENEMY_COLUMN, c.column);
        bench.ram8(AI_ENEMY_BEYOND, 0x55);
        ASSERT_TRUE(bench.call_keeping(0x022BD2, {"d1/d2/a1", "", std::nullopt}));
        EXPECT_EQ(bench.peek8(AI_ENEMY_BEYOND), c.flag) << int(c.row);
        EXPECT_EQ(bench.peek16(REACH_POINTS), 70);
        EXPECT_EQ(bench.peek8(REACH_CLASS), 5);
        EXPECT_EQ(bench.peek8(REACH_ARMY), 0x10);
    }
}

} // namespace
