// The purchase tests on unit-type attributes and those of the options over several slots.
#include "game/production/production_test_support.h"

namespace {

using namespace production_test;

struct Types : PurchaseBench {
    void SetUp() override
    {
        PurchaseBench::SetUp();
        fill(0, 0, 30, 30, PLAIN);
    }
    void own(uint16_t type_index, unsigned n, uint8_t supply = 20) { own_type(type_index, n, supply); }
};

TEST_F(Types, KindTwentySevenByTheUnitsClearOfMaskE6)
{
    UnitType clear = make_type(5);
    clear.flags25 = 0x19; // bits 0, 3, 4 do not matter
    type(60, clear);
    UnitType marked = make_type(5);
    marked.flags25 = 0x40;
    type(61, marked);
    struct Case {
        unsigned clear_units, own27;
        uint32_t verdict;
    };
    // Units of kind 27 are clear of the mask too and count in the quotient.
    const Case cases[] = {
        {5, 0, 0},   // quotient 0
        {6, 0, 0},   // remainder 0
        {12, 1, 1},  // 13 clear: quotient 2, remainder 1
        {11, 2, 0},  // 13: not below 2
        {17, 2, 1},  // 19: quotient 3
        {16, 3, 0},
        {22, 3, 1},  // 25: quotient 4, below 4
        {30, 3, 1},  // 33: quotient 5, below 4
        {32, 4, 0},  // 36: a multiple of 6
    };
    for (const Case& c : cases) {
        reset(60);
        own(60, c.clear_units);
        own(127, c.own27);
        own(61, 3);
        EXPECT_EQ(verdict(0x021FE8), c.verdict) << c.clear_units << " " << c.own27;
    }
}

TEST_F(Types, KindFortyByTheSupplyOfCarrierTypes)
{
    UnitType t = make_type(5);
    t.flags24 = 0x02;
    t.move_points = 5; // 20
    type(60, t);
    t.move_points = 70; // 280: the low byte 24
    type(61, t);
    UnitType other = make_type(5);
    other.move_points = 50;
    type(62, other);
    struct Case {
        uint16_t type;
        uint8_t supply;
        unsigned own40;
        uint32_t verdict;
    };
    const Case cases[] = {{60, 20, 0, 1}, {60, 21, 0, 0}, {61, 24, 0, 1}, {61, 25, 0, 0},
                          {62, 0, 0, 0},  {60, 0, 1, 0}};
    for (const Case& c : cases) {
        reset(40);
        own(c.type, 1, c.supply);
        own(140, c.own40);
        EXPECT_EQ(verdict(0x021DDA), c.verdict) << c.type << " " << int(c.supply);
    }
}

TEST_F(Types, KindThirtySixAndTheSlotsOfKinds13To20)
{
    UnitType cap = make_type(5);
    cap.flags25 = 0x01;
    type(60, cap);
    // Some of kinds 13-20 buyable: fewer than 4 with +25 bit 0.
    for (auto [n, v] : {std::pair{3u, 1u}, {4u, 0u}}) {
        reset(40);
        own(60, n);
        EXPECT_EQ(verdict(0x02227A), v);
    }
    // None buyable: 1 at once, even with slot 36 empty and many such units.
    for (unsigned k = 13; k <= 20; ++k)
        slot(k, NO_TYPE);
    slot(36, NO_TYPE);
    reset(40);
    own(60, 6);
    EXPECT_EQ(verdict(0x02227A), 1u);
    // One buyable again (kind 20 last in the look), slot 36 empty: 0.
    slot(20, 120);
    EXPECT_EQ(verdict(0x02227A), 0u);
    // The look itself changes nothing but D0.
    ASSERT_TRUE(bench.call_keeping(0x022B72, {"d0", "", std::nullopt}));
    EXPECT_EQ(d(0), 0u);
}

TEST_F(Types, KindTwentySixWeighsCapacityUnitsAgainstTheSum)
{
    UnitType flag0 = make_type(5);
    flag0.flags25 = 0x01;
    type(60, flag0);
    UnitType carrier = make_type(6);
    carrier.capacity = 0x0004;
    type(61, carrier);
    UnitType excluded = make_type(6);
    excluded.capacity = 0x0004;
    excluded.flags25 = 0x20;
    type(62, excluded);
    // Units of kinds 30-32 on cells of feature code $40 or $41 (the code is the cell's value).
    struct Case {
        unsigned flag0, k30, k30_on_40, carriers, excluded;
        uint8_t threat;
        uint32_t verdict;
        int sum;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},   // sum 0
        {1, 0, 0, 0, 0, 0, 1, 1},   // sum 1, no carrier
        {1, 0, 0, 1, 0, 1, 0, 1},   // sum 1, one carrier
        {0, 2, 1, 0, 0, 0, 1, 1},   // one of kind 30 on $40/$41 left out
        {0, 2, 2, 0, 0, 0, 0, 0},   // both left out, on $40 and on $41
        {2, 2, 0, 2, 3, 0, 1, 4},   // (4 + 3) / 2 = 3; two carriers, the excluded ones not counted
        {2, 2, 0, 3, 0, 0, 0, 4},
        {3, 0, 0, 0, 0, 2, 0, -1},  // threat 2: nothing counted
    };
    for (const Case& c : cases) {
        reset(40);
        fill(1, 0, 1, 64, PLAIN);
        own(60, c.flag0);
        for (unsigned i = 0; i < c.k30; ++i) {
            if (i < c.k30_on_40)
                terrain(1, static_cast<int>(next_slot % 60), i % 2 ? 0x41 : 0x40);
            own(130, 1);
        }
        own(61, c.carriers);
        own(62, c.excluded);
        bench.ram8(AI_THREAT, c.threat);
        bench.ram8(AI_SCRATCH, 0x99);
        EXPECT_EQ(verdict(0x0222CA), c.verdict) << c.flag0 << " " << c.k30 << " " << c.carriers;
        EXPECT_EQ(bench.peek8(AI_SCRATCH), c.sum < 0 ? 0x99 : c.sum);
    }
    // The terrain-filtered count keeps D0 and A0.
    reset(4);
    own(131, 2);
    m68k_regs.d[0] = 0x12345600u | 31;
    m68k_regs.a[0] = 0x00ABCDEF;
    ASSERT_TRUE(bench.call_keeping(0x0229F4, {"d1/d2/d3/a6", "", std::nullopt}));
    EXPECT_EQ(d(1), 2u);
}

TEST_F(Types, TestsOfTheOptionsOverSeveralSlots)
{
    struct Case {
        const char* what;
        uint32_t entry;
        uint8_t slots, mode;
        std::vector<std::pair<unsigned, unsigned>> owned;
        std::vector<std::pair<unsigned, uint8_t>> enemy;
        std::vector<unsigned> empty_slots;
        std::vector<uint16_t> draws;
        uint32_t verdict;
        int draws_made;
    };
    const Case cases[] = {
        {"21/22: 4 slots", 0x021C02, 4, 0, {}, {}, {}, {}, 0, 0},
        {"21/22: 10 slots, one", 0x021C02, 10, 0, {{31, 1}}, {}, {}, {}, 1, 0},
        {"21/22: 10 slots, two", 0x021C02, 10, 0, {{21, 1}, {30, 1}}, {}, {}, {}, 0, 0},
        {"7: no enemy 37-39", 0x021D16, 40, 0, {}, {{40, 5}}, {}, {}, 0, 0},
        {"7: enemy, none own", 0x021D16, 40, 1, {}, {{38, 1}}, {}, {}, 1, 0},
        {"7: mode 2", 0x021D16, 40, 2, {}, {{38, 1}}, {}, {}, 0, 0},
        {"7: two own, three enemy", 0x021D16, 40, 0, {{7, 1}, {8, 1}}, {{37, 1}, {39, 2}}, {}, {}, 1, 0},
        {"7: three own, three enemy", 0x021D16, 40, 0, {{8, 3}}, {{37, 3}}, {}, {}, 0, 0},
        {"3: slot 0 empty", 0x021E86, 40, 0, {}, {{1, 9}}, {0}, {}, 0, 0},
        {"3: none own, one slot", 0x021E86, 1, 0, {}, {}, {}, {}, 1, 0},
        {"3: one own, one slot", 0x021E86, 1, 0, {{3, 1}}, {{1, 9}}, {}, {}, 0, 0},
        {"3: two own, enemy three", 0x021E86, 40, 0, {{0, 1}, {3, 1}}, {{11, 2}, {5, 1}}, {}, {}, 1, 0},
        {"3: two own, enemy two", 0x021E86, 40, 0, {{0, 1}, {3, 1}}, {{11, 2}, {12, 5}}, {}, {}, 0, 0},
        {"24/25: only enemy 7 and 8", 0x021D5E, 40, 0, {}, {{7, 3}, {8, 3}}, {}, {}, 0, 0},
        {"24/25: own as many as enemy", 0x021D5E, 60, 0, {{24, 1}, {32, 1}}, {{9, 2}}, {}, {}, 0, 0},
        {"24/25: fewer, below 60/6", 0x021D5E, 60, 0, {{25, 1}}, {{0, 1}, {6, 1}}, {}, {}, 1, 0},
        {"24/25: fewer, not below 6/6", 0x021D5E, 6, 0, {{25, 1}}, {{0, 1}, {6, 1}}, {}, {}, 0, 0},
        {"14/15: both empty", 0x021F20, 40, 0, {}, {}, {14, 15}, {}, 0, 0},
        {"14/15: kind 15 counted", 0x021F20, 1, 0, {{15, 0}, {14, 9}}, {}, {}, {1}, 1, 1},
        {"14/15: bits 0-1 clear, slot count 1", 0x021F20, 1, 0, {}, {}, {}, {0xFFFC}, 0, 1},
        {"14/15: kind 14 when 15 is empty", 0x021F20, 2, 0, {{14, 2}}, {}, {15}, {3}, 1, 1},
    };
    for (const Case& c : cases) {
        reset(c.slots);
        for (auto [kind, n] : c.owned)
            own(static_cast<uint16_t>(100 + kind), n);
        bench.ram_fill(ENEMY_KIND_COUNTS, KIND_COUNT, 0);
        for (auto [kind, n] : c.enemy)
            bench.ram8(ENEMY_KIND_COUNTS + kind, n);
        for (unsigned k : c.empty_slots)
            slot(k, NO_TYPE);
        bench.ram8(AI_MODE, c.mode);
        bench.ram8(AI_SCRATCH, 0x99);
        draws = {c.draws.begin(), c.draws.end()};
        draws_made = 0;
        EXPECT_EQ(verdict(c.entry), c.verdict) << c.what;
        EXPECT_EQ(draws_made, c.draws_made) << c.what;
        for (unsigned k : c.empty_slots)
            slot(k, static_cast<uint16_t>(100 + k));
    }
    // $FF0830: the sum of kinds 21, 22, 23 and 30 whatever the answer.
    reset(4);
    own(121, 1);
    own(123, 2);
    own(130, 1);
    own(131, 5);
    EXPECT_EQ(verdict(0x021C02), 0u);
    EXPECT_EQ(bench.peek8(AI_SCRATCH), 4);
}

} // namespace
