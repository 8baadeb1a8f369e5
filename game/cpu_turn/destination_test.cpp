// The unit action frame and the destination choice: the opening's fields, the reach points of
// moving and planning passes, the best-scored eligible cell with its tie counter, the joining
// cells made reachable, and the neighbour stamps.
#include "game/cpu_turn/cpu_turn_test_support.h"

namespace {

using namespace cpu_turn_test;

struct Destination : TurnBench {
    // A seed whose top nibble is the tie counter the choice draws.
    void counter(uint8_t n) { bench.ram32(RANDOM_SEED, (static_cast<uint32_t>(n) << 28) | 0x01234567); }
    void candidate(int row, int column, uint8_t score, uint8_t flags = 0x01)
    {
        bench.ram8(SCORE_MAP + cell(row, column), score);
        bench.ram8(CELL_FLAGS + cell(row, column), flags);
    }
    void pick(uint8_t action = 1)
    {
        bench.ram8(AI_ACTION, action);
        ASSERT_TRUE(bench.call_keeping(0x01F36C, keeping("d7/a2/a4")));
        EXPECT_EQ(a(2) & 0xFFFFFF, 0xFF8000u);
        EXPECT_EQ(a(4) & 0xFFFFFF, 0xFF4000u);
    }
    uint16_t chosen() const { return bench.peek16(AI_DEST); }
};

TEST_F(Destination, TiesTakeLaterCellsWhileTheCounterLasts)
{
    struct Case {
        uint8_t counter;
        uint16_t result;
    };
    // P (2, 5), Q (2, 9), R (7, 1) at 9 in scan order.
    for (Case c : {Case{0, 0x0205}, Case{1, 0x0209}, Case{2, 0x0701}, Case{15, 0x0701}}) {
        bench.ram_fill(SCORE_MAP, 4096, 0);
        bench.ram_fill(CELL_FLAGS, 4096, 0);
        candidate(2, 5, 9);
        candidate(2, 9, 9);
        candidate(7, 1, 9);
        candidate(9, 9, 200, 0x02); // not eligible for the code
        counter(c.counter);
        pick();
        EXPECT_EQ(chosen(), c.result) << int(c.counter);
        EXPECT_EQ(bench.peek16(AI_TARGET), c.result);
        EXPECT_EQ(bench.peek8(AI_PICK_SCORE), 9);
        EXPECT_EQ(bench.peek8(AI_RANDOM_COUNT), c.counter > 2 ? c.counter - 2 : 0);
        EXPECT_EQ(d(7), 0u);
    }
}

TEST_F(Destination, OneCounterForTheWholeScan)
{
    // P 5, Q 5, R 7, S 7 with counter 1: Q on the tie with P, R as higher, S not taken.
    candidate(1, 1, 5);
    candidate(1, 2, 5);
    candidate(3, 0, 7);
    candidate(3, 5, 7);
    counter(1);
    pick();
    EXPECT_EQ(chosen(), 0x0300);
    EXPECT_EQ(bench.peek8(AI_RANDOM_COUNT), 0);
}

TEST_F(Destination, ScoresCompareUnsignedAndZeroIsNeverChosen)
{
    candidate(0, 0, 100);
    candidate(0, 1, 200);
    candidate(0, 2, 0);
    counter(0);
    pick();
    EXPECT_EQ(chosen(), 0x0001);
    bench.ram_fill(SCORE_MAP, 4096, 0);
    candidate(5, 5, 0);
    counter(3);
    uint32_t seed = bench.peek32(RANDOM_SEED);
    pick();
    EXPECT_EQ(chosen(), 0xFFFF);
    EXPECT_EQ(bench.peek16(AI_TARGET), 0xFFFF);
    EXPECT_EQ(bench.peek8(AI_PICK_SCORE), 0);
    EXPECT_NE(bench.peek32(RANDOM_SEED), seed); // one draw whatever the scores
}

TEST_F(Destination, TheActionCodeChoosesTheFlagBit)
{
    candidate(1, 1, 50, 0x01); // reached free
    candidate(2, 2, 20, 0x04); // to attack from
    candidate(3, 3, 30, 0x02); // own unit to join
    struct Case {
        uint8_t action, bit;
        uint16_t result;
    };
    for (Case c : {Case{2, 2, 0x0202}, Case{5, 1, 0x0303}, Case{3, 0, 0x0101}, Case{17, 0, 0x0101}}) {
        counter(0);
        pick(c.action);
        EXPECT_EQ(chosen(), c.result) << int(c.action);
        EXPECT_EQ(d(7), c.bit);
    }
}

TEST_F(Destination, JoiningCellsBecomeReachable)
{
    const uint8_t before[] = {0x00, 0x02, 0x03, 0x46, 0x41, 0xFF};
    for (uint32_t i = 0; i < 6; ++i)
        bench.ram8(CELL_FLAGS + 100 + i, before[i]);
    ASSERT_TRUE(bench.call_keeping(0x01F348, keeping("")));
    const uint8_t after[] = {0x00, 0x01, 0x01, 0x45, 0x41, 0xFD};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(bench.peek8(CELL_FLAGS + 100 + i), after[i]) << i;
}

TEST_F(Destination, OpeningAnActionRecordsTheUnit)
{
    type(3, 7);
    unit(4, 12, 34, 3, 1);
    bench.ram8(CPU_TURN_DISPLAY, 0);
    ASSERT_TRUE(bench.rom().be32(ACTION_TEXTS + 4 * 13, 0x0EF000));
    ASSERT_TRUE(bench.count_calls(0x009EE4));
    ASSERT_TRUE(bench.count_calls(0x009F0A));
    m68k_regs.d[0] = 0x1234000D;
    m68k_regs.d[1] = 0xFFFFFFFF;
    m68k_regs.d[3] = 0xABCD0004;
    m68k_regs.a[0] = unit_record(4);
    m68k_regs.a[6] = unit_type_record(3);
    ASSERT_TRUE(bench.call_keeping(0x01EE6E, keeping("d1")));
    EXPECT_EQ(d(1), 4u);
    EXPECT_EQ(bench.peek8(AI_UNIT_INDEX), 4);
    EXPECT_EQ(bench.peek8(AI_ACTION), 13);
    EXPECT_EQ(bench.peek32(AI_UNIT), unit_record(4));
    EXPECT_EQ(bench.peek32(AI_UNIT_TYPE), unit_type_record(3));
    EXPECT_EQ(bench.peek16(AI_START_ROW), 0x0C22);
    EXPECT_EQ(bench.peek8(AI_ALLOWANCE), 7);
    EXPECT_EQ(bench.calls(0x009EE4), 1);
    EXPECT_EQ(bench.calls(0x009F0A), 1);
}

TEST_F(Destination, ReachPointsOfMovingAndPlanningPasses)
{
    type(3, 6, 1);
    square_map(16);
    unit(0, 5, 5, 3, 0);
    bench.ram32(AI_UNIT, unit_record(0));
    bench.ram32(CURRENT_UNIT, ptr(unit_record(0)));
    bench.ram8(AI_ARMY, 0);
    ASSERT_TRUE(bench.rom().words(REACH_POINTS_BY_DAY, {11, 12, 13, 14, 15, 16, 17, 18}));
    struct Case {
        uint8_t variant, supply, day, request;
        uint16_t points;
        uint8_t reach_army;
    };
    for (Case c : {Case{0, 0, 1, 0, 0, 0x00}, Case{0, 3, 1, 1, 3, 0x00}, Case{0, 6, 1, 0, 6, 0x00}, Case{0, 9, 1, 0, 6, 0x00},
                   Case{1, 3, 1, 0, 12, 0x00}, Case{1, 3, 9, 0, 12, 0x00}, Case{1, 3, 8, 0, 11, 0x00},
                   Case{1, 3, 24, 1, 11, 0x10}}) {
        bench.ram8(unit_record(0) + unit::SUPPLY, c.supply);
        bench.ram8(AI_PASS_VARIANT, c.variant);
        bench.ram8(DATE_DAY, c.day);
        bench.ram8(AI_IGNORE_UNITS, c.request);
        m68k_regs.a[0] = 0x00123456;
        ASSERT_TRUE(bench.call_keeping(0x01EEC8, keeping(c.variant ? "d0/a0/a1/a6" : "d0/a0/a6")));
        EXPECT_EQ(bench.peek16(REACH_POINTS), c.points);
        EXPECT_EQ(bench.peek8(REACH_ARMY), c.reach_army);
        EXPECT_EQ(bench.peek8(AI_IGNORE_UNITS), 0);
        EXPECT_EQ(bench.peek16(REACH_START_ROW), 0x0505);
        EXPECT_EQ(bench.peek8(REACH_CLASS), 1);
        EXPECT_EQ(a(0), unit_record(0));
        EXPECT_EQ(spent_at(5, 5), 0);
    }
    // Supply 0: only the unit's own cell is reached.
    bench.ram8(AI_PASS_VARIANT, 0);
    bench.ram8(unit_record(0) + unit::SUPPLY, 0);
    ASSERT_TRUE(bench.call(0x01EEC8));
    EXPECT_EQ(flags_at(5, 5) & 1, 1);
    EXPECT_EQ(spent_at(5, 6), 0xFF);
}

TEST_F(Destination, NeighbourStampsStoreOrAddAndSkipOffGridCells)
{
    bench.ram32(AI_STAMP_MAP, SCORE_MAP);
    bench.ram8(AI_STAMP_ROW, 0);
    bench.ram8(AI_STAMP_COLUMN, 0);
    bench.ram8(AI_STAMP_VALUE, 9);
    bench.ram8(SCORE_MAP + 4095, 0x77);
    ASSERT_TRUE(bench.call_keeping(0x01F8FE, keeping("a4")));
    for (uint32_t i = 0; i < 4096; ++i)
        ASSERT_EQ(bench.peek8(SCORE_MAP + i), i == 64 || i == 1 ? 9 : i == 4095 ? 0x77 : 0) << i;
    // The walk adds modulo 256 (255 + 2 = 1) around an odd row, the centre untouched.
    bench.ram_fill(AVOID_MAP, 4096, 255);
    bench.ram32(AI_STAMP_MAP, AVOID_MAP);
    bench.ram8(AI_STAMP_ROW, 5);
    bench.ram8(AI_STAMP_COLUMN, 10);
    bench.ram8(AI_STAMP_VALUE, 2);
    ASSERT_TRUE(bench.call_keeping(0x01F994, keeping("")));
    int raised = 0;
    for (uint32_t i = 0; i < 4096; ++i)
        raised += bench.peek8(AVOID_MAP + i) == 1;
    EXPECT_EQ(raised, 6);
    for (auto [r, c] : {std::pair{6, 10}, {6, 11}, {5, 9}, {5, 11}, {4, 10}, {4, 11}})
        EXPECT_EQ(bench.peek8(AVOID_MAP + cell(r, c)), 1);
    EXPECT_EQ(bench.peek8(AVOID_MAP + cell(5, 10)), 255);
}

} // namespace
