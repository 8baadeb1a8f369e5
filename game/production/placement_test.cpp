// Placement marking and the common buying steps.
#include "game/production/production_test_support.h"

namespace {

using namespace production_test;

// Fixture for the marking tests: army 0 has its home at (10,10) and takes the turn, so each model
// measures distance from there; army 1, whose slots start at 20, supplies foreign units to block
// cells.
struct Placement : ProductionBench {
    void SetUp() override
    {
        ProductionBench::SetUp();
        army(0, 0, 8, 5000, army::CONTROL_COMPUTER, 0x01, 10, 10);
        army(1, 20, 8, 5000, army::CONTROL_COMPUTER, 0x02, 30, 30);
        turn_of(0);
        type(1, 5);
    }
    uint8_t mark(int row, int column) const { return bench.peek8(PLACEMENT_MAP + cell(row, column)); }
    // Every mark against `model(row, column)`; the first few differences in the message.
    ::testing::AssertionResult marks_are(const std::function<uint8_t(int, int)>& model) const
    {
        std::string out;
        // Counts every mismatch, because the increment sits in the condition; only the text stops
        // after five, so the total in the message is exact.
        int wrong = 0;
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c)
                if (mark(r, c) != model(r, c) && ++wrong <= 5)
                    out += " (" + std::to_string(r) + "," + std::to_string(c) + ")=" + std::to_string(mark(r, c)) +
                           " not " + std::to_string(model(r, c));
        if (wrong)
            return ::testing::AssertionFailure() << wrong << " marks differ:" << out;
        return ::testing::AssertionSuccess();
    }
};

// A checkerboard of the given codes round home, a unit of each army on some of them.
TEST_F(Placement, OwnClassRoutinesMarkFreeOwnCellsBelowDistanceSix)
{
    // Laid out by (r * 3 + c) % 7, so each row is shifted against the one above. The last code is
    // OWN2 with bit 7 set; the model compares codes exactly and so expects it unmarked.
    const uint8_t codes[] = {OWN2, OWN1, FOE2, PLAIN, OWN2, OWN1, OWN2 | 0x80};
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 24; ++c)
            terrain(r, c, codes[(r * 3 + c) % 7]);
    // All three units stand on OWN2 cells within range: (10,12) gives 42 % 7 = 0, (12,10) gives 46
    // % 7 = 4 and (8,8) gives 32 % 7 = 4. In the class 2 pass only occupancy keeps these cells
    // unmarked, whichever army owns the unit.
    unit(0, 10, 12, 1, 0);
    unit(20, 12, 10, 1, 1);
    unit(21, 8, 8, 1, 1);
    auto occupied = [](int r, int c) { return (r == 10 && c == 12) || (r == 12 && c == 10) || (r == 8 && c == 8); };
    for (auto [entry, code] : {std::pair{0x022358u, OWN2}, std::pair{0x0224A8u, OWN1}}) {
        // Stale values in the flag and the map show that the routine clears both itself before it
        // marks.
        bench.ram8(AI_PLACED, 0x55);
        bench.ram_fill(PLACEMENT_MAP, 4096, 0x33);
        // D5 is not in the list of registers that may change, so a known value there exposes a
        // stray write. A0 is not listed either: mark_occupied_cells uses it but saves and restores
        // it on the stack.
        m68k_regs.d[5] = 0x5555;
        ASSERT_TRUE(bench.call_keeping(entry, {"d0-d4/d7/a1-a4", "", std::nullopt}));
        // A structured binding cannot be captured by a lambda before C++20, so the model captures
        // this plain copy.
        uint8_t want = code;
        EXPECT_TRUE(marks_are([&](int r, int c) -> uint8_t {
            if (r >= 24 || c >= 24 || occupied(r, c))
                return 0;
            return codes[(r * 3 + c) % 7] == want && hex_distance(r, c, 10, 10) < 6 ? 1 : 0;
        })) << std::hex << entry;
        EXPECT_EQ(bench.peek8(AI_PLACED), 1);
        EXPECT_EQ(bench.peek8(OCCUPIED_MAP + cell(12, 10)), 1);
        EXPECT_EQ(bench.peek8(OCCUPIED_MAP + cell(10, 11)), 0);
    }
    // Distance 5 is marked, 6 never; the home cell itself is.
    fill(0, 0, 24, 24, OWN2);
    ASSERT_TRUE(bench.call(0x022358));
    EXPECT_EQ(mark(10, 15), 1);
    EXPECT_EQ(mark(10, 16), 0);
    EXPECT_EQ(mark(10, 10), 1);
    EXPECT_EQ(mark(15, 10), 1);
    EXPECT_EQ(mark(16, 10), 0);
    // Nothing to mark: all 0 and the flag 0.
    fill(0, 0, 24, 24, FOE2);
    // The class still matches and only the owner differs. The flag was left at 1 by the previous
    // call, so reading 0 below depends on the clear at the routine's start.
    ASSERT_TRUE(bench.call(0x022358));
    EXPECT_TRUE(marks_are([](int, int) -> uint8_t { return 0; }));
    EXPECT_EQ(bench.peek8(AI_PLACED), 0);
}

TEST_F(Placement, ClassThreeFourMarksOwnClassThreeFartherOutAndTheNextToHomeTableNearby)
{
    // Distance 0-1: NEXT 1, OWN4 and FOE4 4 (no owner test), OWN3 not (not in the table);
    // distance 2-5: OWN3 1, OWN4 and NEXT not; a unit on one cell.
    const uint8_t codes[] = {OWN3, NEXT, OWN4, FOE4, FOE3, PLAIN};
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 24; ++c)
            terrain(r, c, codes[(r + 2 * c) % 6]);
    // The cell (11,10) has code (11 + 20) % 6 = 1, NEXT, and touches home, so it would get a 1 if
    // the near branch did not test occupancy as the far one does.
    unit(20, 11, 10, 1, 1);
    // A5 joins the changed registers because the near branch loads the NEXT_TO_HOME table into it.
    ASSERT_TRUE(bench.call_keeping(0x02253C, {"d0-d4/d7/a1-a5", "", std::nullopt}));
    EXPECT_TRUE(marks_are([&](int r, int c) -> uint8_t {
        if (r >= 24 || c >= 24 || (r == 11 && c == 10))
            return 0;
        int dist = hex_distance(r, c, 10, 10);
        uint8_t code = codes[(r + 2 * c) % 6];
        if (dist >= 6)
            return 0;
        if (dist >= 2)
            return code == OWN3 ? 1 : 0;
        // The routine first writes 1 for a cell the table allows and then overwrites it with 4 if
        // the class nibble is 4. Ownership is not compared here, so FOE4 scores like OWN4.
        return code == NEXT ? 1 : code == OWN4 || code == FOE4 ? 4 : 0;
    }));
    EXPECT_EQ(bench.peek8(AI_PLACED), 1);
}

TEST_F(Placement, ReachClassOneTakesCellsReachedWithLessThanFourteen)
{
    // Heavy ground (6 a cell) round home: three steps out a plain own cell shows 13, a rough one 14.
    fill(0, 0, 24, 24, HEAVY);
    // Costs add up as 6 + 6 + 1 = 13 here and 6 + 6 + 2 = 14 on the rough cell. Both fit the
    // 16-point budget, so it is the comparison with 14 that rejects the second, not lack of reach.
    terrain(10, 13, OWN1);
    terrain(13, 10, OWN1_ROUGH);
    terrain(11, 7, OWN1); // 13 spent, but a unit stands there
    unit(20, 11, 7, 1, 1);
    terrain(9, 10, OWN1); // next to home: 1 spent
    bench.ram8(AI_PLACED, 0x77);
    ASSERT_TRUE(bench.call_keeping(0x0223EC, {"d0-d4/d7/a1-a5", "", std::nullopt}));
    EXPECT_EQ(bench.peek8(SPENT_MAP + cell(10, 13)), 13);
    EXPECT_EQ(bench.peek8(SPENT_MAP + cell(13, 10)), 14);
    EXPECT_EQ(bench.peek8(SPENT_MAP + cell(11, 7)), 13);
    EXPECT_TRUE(marks_are([](int r, int c) -> uint8_t { return (r == 10 && c == 13) || (r == 9 && c == 10); }));
    EXPECT_EQ(bench.peek8(AI_PLACED), 1);
    EXPECT_EQ(bench.peek16(REACH_POINTS), 16);
    EXPECT_EQ(bench.peek8(REACH_CLASS), 11);
    // No cell qualifies: the flag keeps what it held.
    fill(0, 0, 24, 24, HEAVY);
    // Both start values are needed: 0 alone would not notice a routine that clears the flag, and 1
    // alone would not notice one that sets it.
    for (uint8_t before : {0, 1}) {
        bench.ram8(AI_PLACED, before);
        ASSERT_TRUE(bench.call(0x0223EC));
        EXPECT_TRUE(marks_are([](int, int) -> uint8_t { return 0; }));
        EXPECT_EQ(bench.peek8(AI_PLACED), before);
    }
}

TEST_F(Placement, ClassThreeFourReachKeepsAMarkOnlyWhereTenPointsAreSpentSomewhere)
{
    // M1 (10,13): a plain corridor of 10 cells east, so a cell shows 10. M2 (12,10): 9 plain
    // cells west, then rough, so the costs jump from 9 to 11. M3 next to home (value 4).
    terrain(10, 13, OWN3);
    // Columns 14 to 23 cost one point each, so (10,23) shows exactly 10 spent from (10,13).
    fill(10, 14, 1, 10, PLAIN);
    terrain(12, 10, OWN3);
    // Column 1 shows 9 and the rough column 0 would need 11, over the budget of 10. The mark at
    // (12,10) is therefore made by placement_mark_class34 and then removed.
    fill(12, 1, 1, 9, PLAIN);
    terrain(12, 0, ROUGH);
    terrain(9, 10, OWN4);
    fill(8, 10, 1, 11, PLAIN);
    UnitType t = make_type(34);
    t.movement_class = 4;
    type(7, t);
    // The routine finds the movement class through slot 34: type number 7, times the record size,
    // gives the record in A6. REACH_CLASS reading 4 below confirms that path.
    slot(34, 7);
    m68k_regs.d[5] = 0x55;
    m68k_regs.d[6] = 0x66;
    ASSERT_TRUE(bench.call_keeping(0x02260A, {"d0-d4/d7/a1-a6", "", std::nullopt}));
    // Surviving marks keep their value, since the reach pass only clears cells; the preferred 4 is
    // still a 4.
    EXPECT_TRUE(marks_are([](int r, int c) -> uint8_t { return (r == 10 && c == 13) ? 1 : (r == 9 && c == 10) ? 4 : 0; }));
    EXPECT_EQ(a(6), unit_type_record(7));
    EXPECT_EQ(bench.peek8(REACH_CLASS), 4);
    // Every mark removed: the flag stays 1.
    terrain(10, 13, PLAIN);
    terrain(9, 10, WALL);
    ASSERT_TRUE(bench.call(0x02260A));
    EXPECT_TRUE(marks_are([](int, int) -> uint8_t { return 0; }));
    // The flag was set when (12,10) was marked, and removing that mark does not touch it. After
    // this routine a 1 does not prove that a mark is left in the map.
    EXPECT_EQ(bench.peek8(AI_PLACED), 1);
}

struct Common : Placement {};

// The range starts at slot 4. D0 tells whether a free record was found, A0 points to where the
// search stopped, and D3 counts the taken records passed, so the slot is 4 + D3 in each case.
TEST_F(Common, FreeSlotIsTheFirstFreeRecordOfTheRange)
{
    army(0, 4, 3, 5000, army::CONTROL_COMPUTER, 0x01, 10, 10);
    turn_of(0);
    struct Case {
        std::vector<unsigned> occupied;
        uint8_t count;
        uint32_t d0, slot, d3;
    };
    const Case cases[] = {
        {{}, 3, 1, 4, 0},
        {{4, 5}, 3, 1, 6, 2},
        {{4, 5, 6}, 3, 0, 7, 3}, // all taken: one past the range
        {{}, 0, 1, 4, 0},        // count 0: the first slot still found
        {{4}, 0, 0, 5, 1},
    };
    for (const Case& c : cases) {
        // Slot 7 is freed too, although it lies past a count of 3. With 4, 5 and 6 taken the
        // result must still be 0, even though A0 then points to a free record.
        for (unsigned s = 4; s < 8; ++s)
            bench.ram8(unit_record(s), 0xFE);
        for (unsigned s : c.occupied)
            unit(s, 1, 1, 1, 0);
        bench.ram8(AI_SLOT_COUNT, c.count);
        m68k_regs.d[3] = 0xAAAAAAAA;
        ASSERT_TRUE(bench.call_keeping(0x022330, {"d0/d3/a0", "", std::nullopt}));
        EXPECT_EQ(d(0), c.d0);
        EXPECT_EQ(a(0), unit_record(c.slot));
        EXPECT_EQ(d(3), c.d3);
    }
}

TEST_F(Common, AffordableComparesTheFundsUnsignedWithStrengthTimesPrice)
{
    type(3, 2, 4, 250);     // 1000
    type(4, 2, 0, 900);     // 0
    type(5, 2, 15, 65535);  // 983025
    struct Case {
        uint16_t type;
        uint32_t funds, d0;
    };
    // Equal funds are enough. 15 * 65535 = 983025 does not fit in 16 bits, so the product must be
    // kept as a long, and $80000000 would be negative in a signed comparison.
    const Case cases[] = {{3, 1000, 1}, {3, 999, 0}, {4, 0, 1}, {5, 983025, 1}, {5, 983024, 0}, {5, 0x80000000u, 1}};
    for (const Case& c : cases) {
        bench.ram32(army_record(0), c.funds);
        // Junk in the high word checks that only the low word of D0 is used as the type number.
        m68k_regs.d[0] = 0xABCD0000u | c.type;
        ASSERT_TRUE(bench.call_keeping(0x0227B6, {"d0/d1/a5/a6", "", std::nullopt}));
        EXPECT_EQ(d(0), c.d0) << c.type << " " << c.funds;
        EXPECT_EQ(a(6), unit_type_record(c.type));
        EXPECT_EQ(a(5), army_record(0));
    }
    // $FFFF: 0 without reading the funds; A5, A6 and D1 kept.
    m68k_regs.d[0] = 0x1234FFFF;
    bench.log().begin();
    ASSERT_TRUE(bench.call_keeping(0x0227B6, {"d0", "", std::nullopt}));
    EXPECT_EQ(d(0), 0u);
    for (const auto& access : bench.log().entries())
        EXPECT_FALSE((access.address & 0xFFFFFF) >= army_record(0) && (access.address & 0xFFFFFF) < army_record(1));
}

// The low five bits of the draw give k, and the walk goes through the map in index order, wrapping
// at the end. It stops at the first 4 it meets or after passing k other marks; with k = 0 the mark
// at 10 wins before the 4 at 15 is reached.
TEST_F(Common, RandomCellTakesTheFirstPreferredMarkOrTheKthMark)
{
    struct Case {
        std::vector<std::pair<uint32_t, uint8_t>> marks;
        uint16_t draw;
        int index; // -1: none
    };
    std::vector<Case> cases = {
        {{{10, 1}, {20, 1}, {15, 4}}, 0, 10},
        {{{3000, 1}}, 31, 3000}, // 32 rounds of the map
        {{{0, 4}, {5, 1}}, 0x1F, 0},
        {{{7, 2}, {9, 1}, {11, 3}}, 0x24, 9}, // k = 4: mark 4 mod 3
        {{}, 0x0B, -1},
    };
    // For k from 1 to 31 the mark at 10 uses up one count and the 4 at 15 then ends the walk. The
    // set high bits of the draw must have no effect.
    for (uint16_t k = 1; k < 32; ++k)
        cases.push_back({{{10, 1}, {20, 1}, {15, 4}}, static_cast<uint16_t>(0xFFE0 | k), 15});
    for (const Case& c : cases) {
        bench.ram_fill(PLACEMENT_MAP, 4096, 0);
        for (auto [index, v] : c.marks)
            bench.ram8(PLACEMENT_MAP + index, v);
        draws = {c.draw};
        draws_made = 0;
        m68k_regs.d[1] = 0x11111111;
        ASSERT_TRUE(bench.call_keeping(0x022684, {"d0-d2/a1", "", std::nullopt}));
        EXPECT_EQ(draws_made, 1);
        // An empty map must end the search instead of wrapping forever: D2 returns 255 as the row,
        // and the count stays at the masked draw.
        if (c.index < 0) {
            EXPECT_EQ(d(2), 255u);
            EXPECT_EQ(d(1), 64u);
            EXPECT_EQ(bench.peek8(AI_RANDOM_COUNT), c.draw & 0x1F);
        } else {
            EXPECT_EQ(d(2), static_cast<uint32_t>(c.index / 64)) << c.draw;
            EXPECT_EQ(d(1), static_cast<uint32_t>(c.index % 64)) << c.draw;
            EXPECT_EQ(a(1), PLACEMENT_MAP + static_cast<uint32_t>(c.index));
        }
    }
}

TEST_F(Common, CreateUnitClearsWordsTwentyAndTwentyTwoAndCharges)
{
    type(3, 2, 4, 250);
    for (uint32_t i = 0; i < 24; ++i)
        bench.ram8(unit_record(2) + i, 0xEE);
    bench.ram8(unit_record(2), 0xFF);
    uint16_t w20 = 0xFFFF, w22 = 0xFFFF;
    // What the creation sees of words +20/+22 when it starts.
    bench.stand_in(0x00FC96, [&] {
        w20 = bench.peek16(unit_record(2) + 20);
        w22 = bench.peek16(unit_record(2) + 22);
    });
    // The creation step takes its input from both places: the current unit and type in RAM, and
    // the record in A0 with column in D1 and row in D2.
    bench.ram32(CURRENT_UNIT, unit_record(2));
    bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(3));
    m68k_regs.a[0] = unit_record(2);
    m68k_regs.d[1] = 7;
    m68k_regs.d[2] = 9;
    ASSERT_TRUE(bench.call(0x022BBA));
    EXPECT_EQ(w20, 0);
    EXPECT_EQ(w22, 0);
}

TEST_F(Common, CreateUnitRunsTheRealCreation)
{
    type(3, 2, 4, 250);
    bench.ram32(army_record(0), 1200);
    bench.ram8(unit_record(2), 0xFF);
    bench.ram16(unit_record(2) + 20, 0x1234);
    bench.ram32(CURRENT_UNIT, unit_record(2));
    bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(3));
    m68k_regs.a[0] = unit_record(2);
    m68k_regs.d[1] = 7;
    m68k_regs.d[2] = 9;
    ASSERT_TRUE(bench.call(0x022BBA));
    // 1200 less 4 strength points at 250 each leaves 200.
    EXPECT_EQ(funds(0), 200u);
    EXPECT_EQ(bench.peek8(unit_record(2)), 9);
    EXPECT_EQ(bench.peek8(unit_record(2) + 1), 7);
    EXPECT_EQ(bench.peek16(unit_record(2) + 2), 3);
    EXPECT_EQ(bench.peek8(unit_record(2) + unit::ARMY), 0);
    EXPECT_EQ(bench.peek16(unit_record(2) + 20), 0);
}

TEST_F(Common, CountOfAKindSkipsFreeSlots)
{
    type(3, 7);
    type(4, 8);
    army(0, 0, 5, 5000, army::CONTROL_COMPUTER, 0x01, 10, 10);
    turn_of(0);
    unit(0, 1, 1, 3, 0);
    unit(1, 1, 2, 4, 0);
    unit(2, 1, 3, 3, 0);
    bench.ram16(unit_record(3) + 2, 3); // a free slot holding type 3
    bench.ram8(unit_record(3), 0xFE);
    unit(4, 1, 4, 3, 0);
    unit(5, 1, 5, 3, 0); // past the range
    struct Case {
        uint8_t kind, count, n;
    };
    // Kind 7 is held by slots 0, 2 and 4, giving 3. A count of 0 still examines the first slot,
    // hence 1 in the last case.
    for (const Case& c : {Case{7, 5, 3}, Case{8, 5, 1}, Case{9, 5, 0}, Case{7, 0, 1}}) {
        bench.ram8(AI_SLOT_COUNT, c.count);
        m68k_regs.d[0] = 0xAB000000u | c.kind;
        m68k_regs.a[6] = 0x12345678;
        ASSERT_TRUE(bench.call_keeping(0x0229BC, {"d1/a6", "", std::nullopt}));
        EXPECT_EQ(d(1), c.n) << int(c.kind);
    }
}

} // namespace
