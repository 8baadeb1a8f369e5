// The purchase tests: one table of cases per group.
#include "game/production/production_test_support.h"

namespace {

using namespace production_test;

// Calls the routines that decide whether a kind of unit may be bought, by entry address in
// emulated memory, and checks the 0 or 1 each leaves in D0. A case empties army 0 with reset,
// places its units in consecutive slots, writes the other inputs to RAM and then asks for the
// verdict. Army 1 gets slots 100 to 139 and serves as the enemy in many cases. Since reset covers
// just slots 0 to 99 and the slot count, funds, mode, flags, terrain and enemy units carry over
// within a test, so order matters and loops rewrite what they depend on.
struct Purchase : PurchaseBench {
    void SetUp() override
    {
        // The base set-up has to run first: it zeroes eight army records, so an army 1 written
        // before it would be lost.
        PurchaseBench::SetUp();
        army(1, 100, 40, 0, army::CONTROL_COMPUTER, 0x02, 30, 30);
    }
    // n units of `kind` in the next slots of army 0.
    void own(unsigned kind, unsigned n) { own_type(static_cast<uint16_t>(100 + kind), n); }
};

TEST_F(Purchase, CountThresholdTests)
{
    struct Case {
        const char* what;
        uint32_t entry;
        uint8_t slots;
        std::vector<std::pair<unsigned, unsigned>> owned; // kind, number
        uint8_t mode;
        uint32_t verdict;
    };
    // Where two rows differ in the owned number alone, they bracket a limit: at 45 slots three
    // units of kind 6 still pass and four do not. The entries for kinds 13 and 14 answer alike on
    // the same holdings: two units in all pass, three do not, even with just one of kind 13.
    const Case cases[] = {
        {"kind 9 count 1", 0x0217E2, 40, {{9, 1}}, 0, 1},
        {"kind 9 count 2", 0x0217E2, 40, {{9, 2}}, 0, 0},
        {"kind 9 mode 2", 0x0217E2, 40, {}, 2, 0},
        {"kind 9 mode 1", 0x0217E2, 40, {}, 1, 1},
        {"kind 20 none", 0x021B0C, 40, {}, 2, 1},
        {"kind 20 one", 0x021B0C, 40, {{20, 1}}, 0, 0},
        {"kind 6 at 45 slots, 3", 0x021B28, 45, {{6, 3}}, 0, 1},
        {"kind 6 at 45 slots, 4", 0x021B28, 45, {{6, 4}}, 0, 0},
        {"kind 6 below 10 slots", 0x021B28, 9, {}, 0, 0},
        {"kind 4 at 45 slots, 3", 0x021B5A, 45, {{4, 3}}, 0, 1},
        {"kind 4 mode 2", 0x021B5A, 45, {}, 2, 0},
        {"kind 1 at 20 slots, 1", 0x021B8C, 20, {{1, 1}}, 0, 1},
        {"kind 1 at 20 slots, 2", 0x021B8C, 20, {{1, 2}}, 0, 0},
        {"kinds 13 2 and 14 0", 0x02204C, 40, {{13, 2}}, 0, 1},
        {"kinds 13 1 and 14 2", 0x02204C, 40, {{13, 1}, {14, 2}}, 0, 0},
        {"kind 14 test, 2 and 0", 0x02207C, 40, {{13, 2}}, 0, 1},
        {"kind 14 test, 1 and 2", 0x02207C, 40, {{13, 1}, {14, 2}}, 0, 0},
    };
    for (const Case& c : cases) {
        reset(c.slots);
        for (auto [kind, n] : c.owned)
            own(kind, n);
        // Written for each case because reset leaves the mode alone; a 2 left from an earlier row
        // would turn the kind 9 and kind 4 answers into no.
        bench.ram8(AI_MODE, c.mode);
        EXPECT_EQ(verdict(c.entry), c.verdict) << c.what;
    }
}

TEST_F(Purchase, AnEmptySlotWordSaysNoWithoutACount)
{
    for (auto [entry, kind] : {std::pair{0x0217E2u, 9u}, {0x021B0Cu, 20u}, {0x021B28u, 6u}, {0x021C56u, 19u},
                               {0x021BBEu, 11u}, {0x02204Cu, 13u}, {0x0216F2u, 37u}, {0x021AD2u, 2u},
                               {0x021C86u, 18u}, {0x021E34u, 41u}, {0x021F60u, 16u}, {0x02180Au, 10u},
                               {0x0218ECu, 38u}, {0x021DDAu, 40u}, {0x021FE8u, 27u}, {0x021D16u, 7u}}) {
        reset(40);
        bench.ram8(AI_ENEMY_BEYOND, 1);
        // Kind 19 is refused when this count is 0, so a non-zero value leaves the empty slot word
        // as the reason for its no.
        bench.ram8(ENEMY_KIND_COUNTS + 15, 1);
        slot(kind, NO_TYPE);
        ASSERT_TRUE(bench.count_calls(0x0229BC));
        // The number of calls is compared with the one just before the verdict, so calls made for
        // earlier entries do not matter.
        int before = bench.calls(0x0229BC);
        draws_made = 0;
        EXPECT_EQ(verdict(entry), 0u) << std::hex << entry;
        EXPECT_EQ(bench.calls(0x0229BC), before) << std::hex << entry;
        // The tests of kinds 18 and 16 draw a random number in other cases, so a zero here shows
        // that the slot word is checked before the draw.
        EXPECT_EQ(draws_made, 0);
        // reset does not restore slot words, so without this the slots would stay empty one after
        // another as the loop goes on.
        slot(kind, static_cast<uint16_t>(100 + kind));
    }
}

TEST_F(Purchase, KindElevenByFundsAndTheEnemyBaseFlag)
{
    struct Case {
        uint32_t funds;
        uint8_t beyond;
        unsigned owned;
        uint32_t verdict;
    };
    // 12 slots: threshold 2 with the flag set, 1 without.
    const Case cases[] = {{10000, 1, 1, 1}, {10000, 1, 2, 0}, {10000, 0, 0, 1}, {10000, 0, 1, 0},
                          {9999, 1, 0, 0},  {0x80000000u, 1, 0, 1}};
    for (const Case& c : cases) {
        reset(12);
        own(11, c.owned);
        // The funds are the first long of the army record. 10000 is enough and 9999 is not; the
        // value $80000000 must pass too, which fails if the routine compares signed, as it would
        // then be negative.
        bench.ram32(army_record(0), c.funds);
        bench.ram8(AI_ENEMY_BEYOND, c.beyond);
        EXPECT_EQ(verdict(0x021BBE), c.verdict) << c.funds << " " << int(c.beyond) << " " << c.owned;
    }
    // Below 6 slots never.
    reset(5);
    // The funds are still $80000000 from the last case, which passed with the flag set and nothing
    // owned at 12 slots, so the five slots alone make the difference.
    bench.ram8(AI_ENEMY_BEYOND, 1);
    EXPECT_EQ(verdict(0x021BBE), 0u);
}

TEST_F(Purchase, KindNineteenNeedsEnemyKindFifteen)
{
    struct Case {
        uint8_t enemy15, slots;
        unsigned owned;
        uint32_t verdict;
    };
    // The enemy count works as a condition, not as a quota: 200 enemy units do not lift the limit,
    // and two owned are refused at 40 slots. With none owned, 16 slots pass and 15 do not.
    const Case cases[] = {{0, 40, 0, 0}, {1, 40, 1, 1}, {200, 40, 2, 0}, {1, 15, 0, 0}, {1, 16, 0, 1}};
    for (const Case& c : cases) {
        reset(c.slots);
        own(19, c.owned);
        bench.ram8(ENEMY_KIND_COUNTS + 15, c.enemy15);
        EXPECT_EQ(verdict(0x021C56), c.verdict) << int(c.enemy15) << " " << int(c.slots);
    }
}

TEST_F(Purchase, KindThirtyNineOnlyWhileTheBaseIsOutOfReach)
{
    // Flag 0: no, before the slot word is read.
    reset(40);
    bench.ram8(AI_ENEMY_BEYOND, 0);
    // Logging starts after the set-up, so the entries checked below belong to the verdict call.
    bench.log().begin();
    EXPECT_EQ(verdict(0x021A9C), 0u);
    for (const auto& access : bench.log().entries())
        EXPECT_NE(access.address & 0xFFFFFF, slot_word(39));
    // Flag 1: below slot count / 10, the flag stored again; the store changes nothing, so the
    // kind may be bought in both runs of a turn.
    struct Case {
        uint8_t slots;
        unsigned owned;
        uint32_t verdict;
    };
    // 40 / 10 = 4, so three owned pass and four do not; 9 / 10 = 0, and even an army without the
    // kind is not below that.
    for (const Case& c : {Case{40, 3, 1}, Case{40, 4, 0}, Case{9, 0, 0}}) {
        reset(c.slots);
        own(39, c.owned);
        bench.ram8(AI_ENEMY_BEYOND, 1);
        EXPECT_EQ(verdict(0x021A9C), c.verdict);
        EXPECT_EQ(bench.peek8(AI_ENEMY_BEYOND), 1);
    }
}

TEST_F(Purchase, KindThirtySevenAgainstTheNearestEnemyArmy)
{
    type(50, 37, 5); // full strength 5: counted against kind 41
    type(51, 37, 6); // 6: not
    struct Case {
        const char* what;
        std::vector<unsigned> enemy_kinds;
        std::vector<uint16_t> own_types;
        uint8_t slots;
        uint32_t verdict;
        int scratch; // -1: not written
    };
    // An enemy of kind 41 decides the matter by itself: own units of kind 37 with strength 5 must
    // be fewer than those enemies, and the slot limit is not applied, as the 7-slot row shows.
    // Otherwise the own number must be below both the enemy units of kinds 37 to 40 and slot count
    // / 8: with 15 slots 15 / 8 = 1, so one owned is already too many.
    const Case cases[] = {
        {"one enemy 41, none own, slot count / 8 = 0", {41}, {}, 7, 1, 1},
        {"one enemy 41, one own strength 5", {41}, {50}, 40, 0, 1},
        {"one enemy 41, one own strength 6", {41}, {51, 51}, 40, 1, 1},
        {"two enemy 41, one own strength 5", {41, 41}, {50}, 40, 1, 2},
        {"no enemy 37-41", {5}, {}, 40, 0, -1},
        {"enemy 37-40 three, own two", {37, 38, 40}, {137, 137}, 40, 1, -1},
        {"enemy 37-40 three, own three", {37, 39, 40}, {137, 137, 137}, 40, 0, -1},
        {"enemy 37-40 three, own one, slot count / 8 = 1", {37, 39, 40}, {137}, 15, 0, -1},
    };
    for (const Case& c : cases) {
        reset(c.slots);
        // reset stops at slot 99, so the previous case's enemy units have to be removed here or
        // they would be counted again.
        for (unsigned s = 100; s < 140; ++s)
            free_slot(s);
        for (size_t i = 0; i < c.enemy_kinds.size(); ++i)
            unit(100 + static_cast<unsigned>(i), 2, static_cast<uint8_t>(i), static_cast<uint16_t>(100 + c.enemy_kinds[i]), 1);
        for (uint16_t t : c.own_types)
            unit(next_slot++, 1, 1, t, 0);
        bench.ram8(AI_ENEMY, 1);
        // A marker the routine would not leave itself in these cases: finding $99 afterwards shows
        // that the byte was not written.
        bench.ram8(AI_SCRATCH, 0x99);
        EXPECT_EQ(verdict(0x0216F2), c.verdict) << c.what;
        EXPECT_EQ(bench.peek8(AI_SCRATCH), c.scratch < 0 ? 0x99 : c.scratch) << c.what;
    }
    // The enemy army's slot count 0: its first record is still looked at.
    reset(7);
    bench.ram8(army_record(1) + army::SLOT_COUNT, 0);
    unit(100, 2, 2, 141, 1);
    // A yes at 7 slots has to come from the kind 41 unit, since 7 / 8 = 0 would rule out a
    // purchase against kinds 37 to 40.
    EXPECT_EQ(verdict(0x0216F2), 1u);
}

TEST_F(Purchase, ThreatAndArmySizeTests)
{
    UnitType c0 = make_type(5);
    c0.target_class = 0;
    type(60, c0);
    UnitType c1 = make_type(5);
    c1.target_class = 1;
    type(61, c1);
    fill(0, 0, 40, 40, PLAIN);
    struct Case {
        const char* what;
        uint32_t entry;
        std::vector<std::pair<int, uint16_t>> enemies; // column on the home row, type
        std::vector<std::pair<unsigned, unsigned>> owned;
        uint8_t mode;
        std::vector<uint16_t> draws;
        uint32_t verdict;
        int draws_made;
    };
    // Home is at column 10, so column 25 is at distance 15 and column 26 at 16. Kinds 18 and 29
    // share one count, which is why units of one weigh on the test of the other. Draws such as
    // $FFFE and $FFFD have their high bits set to show that the low bits decide: bit 0 of $FFFE is
    // clear, and the low two bits of $FFFD give r = 1.
    const Case cases[] = {
        {"kind 2: three class-0 within 15", 0x021AD2, {{25, 60}, {24, 60}, {11, 60}}, {}, 0, {}, 0, 0},
        {"kind 2: four, two own", 0x021AD2, {{25, 60}, {24, 60}, {11, 60}, {12, 60}}, {{2, 2}}, 0, {}, 1, 0},
        {"kind 2: four, three own", 0x021AD2, {{25, 60}, {24, 60}, {11, 60}, {12, 60}}, {{2, 3}}, 0, {}, 0, 0},
        {"kind 2: one at 16 does not count", 0x021AD2, {{26, 60}, {24, 60}, {11, 60}, {12, 60}}, {}, 0, {}, 0, 0},
        {"kind 2: class 1 does not count", 0x021AD2, {{25, 61}, {24, 60}, {11, 60}, {12, 60}}, {}, 0, {}, 0, 0},
        {"kind 2: mode 2", 0x021AD2, {{25, 60}, {24, 60}, {11, 60}, {12, 60}}, {}, 2, {}, 0, 0},
        {"kind 18: no class-1 unit within 6", 0x021C86, {{17, 61}}, {}, 0, {1}, 0, 0},
        {"kind 18: one at 6, one own", 0x021C86, {{16, 61}}, {{29, 1}}, 0, {0}, 1, 1},
        {"kind 18: two own, bit 0 clear", 0x021C86, {{16, 61}}, {{29, 1}, {18, 1}}, 0, {0xFFFE}, 0, 1},
        {"kind 18: two own, bit 0 set", 0x021C86, {{16, 61}}, {{29, 2}}, 0, {1}, 1, 1},
        {"kind 29: three own", 0x021CCE, {{10, 61}}, {{18, 3}}, 0, {1}, 0, 1},
        {"kind 16: 40 slots, 20 own, r = 0", 0x021F60, {}, {{15, 10}, {16, 5}, {17, 5}}, 0, {0}, 0, 1},
        {"kind 16: 40 slots, 20 own, r = 1", 0x021F60, {}, {{15, 10}, {16, 5}, {17, 5}}, 0, {0xFFFD}, 1, 1},
        {"kind 17: 40 slots, 20 own, r = 3", 0x021FA4, {}, {{15, 20}}, 0, {3}, 1, 1},
    };
    for (const Case& c : cases) {
        reset(40);
        for (unsigned s = 100; s < 140; ++s)
            free_slot(s);
        for (size_t i = 0; i < c.enemies.size(); ++i)
            unit(100 + static_cast<unsigned>(i), 10, static_cast<uint8_t>(c.enemies[i].first), c.enemies[i].second, 1);
        for (auto [kind, n] : c.owned)
            own(kind, n);
        bench.ram8(AI_MODE, c.mode);
        // Assigning the whole queue also drops values an earlier case left unused, as the first
        // kind 18 row does: it offers a draw but must not take it.
        draws = {c.draws.begin(), c.draws.end()};
        draws_made = 0;
        EXPECT_EQ(verdict(c.entry), c.verdict) << c.what;
        // The number of draws is part of the result, because a needless draw would shift the
        // values that later callers receive.
        EXPECT_EQ(draws_made, c.draws_made) << c.what;
    }
}

TEST_F(Purchase, HomeThreatSumCountsTheArmiesAgainstThePlayer)
{
    UnitType c1 = make_type(5);
    c1.target_class = 1;
    type(61, c1);
    // Army 1 computer (2), army 2 drawn ($80), army 3 player allied, army 4 out; one unit each on
    // the home cell; the own army's unit never counts.
    army(1, 100, 1, 0, army::CONTROL_COMPUTER, 0x02, 30, 30);
    army(2, 110, 1, 0, army::CONTROL_COMPUTER_SHOWN, 0x04, 0, 0);
    // Alliance $09 contains army 0's bit $01, which makes this army an ally; the $20 of army 5
    // further down does not.
    army(3, 120, 1, 0, army::CONTROL_PLAYER, 0x09, 0, 0);
    army(4, 130, 0, 0, army::CONTROL_OUT, 0x10, 0, 0);
    reset(4);
    // All five units carry army number 0, yet two are counted: the sum goes by the army whose
    // slots hold a unit, not by the unit's own army byte.
    for (unsigned s : {100u, 110u, 120u, 130u, 0u})
        unit(s, 10, 10, 61, 0);
    m68k_regs.d[5] = 6;
    m68k_regs.d[6] = 1;
    // The list names the registers the routine may change. D5 and D6 are not in it, so its inputs
    // must survive the call.
    ASSERT_TRUE(bench.call_keeping(0x0228BE, {"d0-d4/d7/a0/a5/a6", "", std::nullopt}));
    EXPECT_EQ(bench.peek8(AI_SCRATCH), 2); // armies 1 and 2
    // A hostile player army: control byte 2 adds nothing, $80 still does.
    army(5, 140, 1, 0, army::CONTROL_PLAYER, 0x20, 0, 0);
    // D5 and D6 still hold 6 and 1 from above. Army 5 has no unit in its slot, so its mere
    // presence lowers the sum from 2 to 1.
    ASSERT_TRUE(bench.call(0x0228BE));
    EXPECT_EQ(bench.peek8(AI_SCRATCH), 1);
}

TEST_F(Purchase, KindFortyOneAgainstEnemyKinds38And39)
{
    struct Case {
        uint8_t slots;
        unsigned enemy, owned;
        uint32_t verdict;
    };
    // Both numbers limit the purchase. At 32 slots one owned unit is too many against one enemy
    // but not against six; against six enemies two owned are too many at 32 slots but not at 48.
    const Case cases[] = {{32, 0, 0, 0}, {15, 6, 0, 0}, {32, 1, 0, 1}, {32, 1, 1, 0},
                          {32, 6, 1, 1}, {32, 6, 2, 0}, {48, 6, 2, 1}, {48, 6, 3, 0}, {64, 9, 3, 1}};
    for (const Case& c : cases) {
        reset(c.slots);
        for (unsigned s = 100; s < 140; ++s)
            free_slot(s);
        for (unsigned i = 0; i < c.enemy; ++i)
            unit(100 + i, 2, static_cast<uint8_t>(i), static_cast<uint16_t>(i % 2 ? 138 : 139), 1);
        own(41, c.owned);
        EXPECT_EQ(verdict(0x021E34), c.verdict) << int(c.slots) << " " << c.enemy << " " << c.owned;
    }
}

TEST_F(Purchase, ReachAndTerrainTests)
{
    // Kind 38: funds, and one or two own class-2 cells below distance 6 of home.
    struct Case38 {
        uint32_t funds;
        std::vector<std::pair<int, uint8_t>> cells; // column on the home row, code
        uint32_t verdict;
    };
    // From home at column 10, column 15 is at distance 5 and counts, column 16 at 6 does not. One
    // or two own cells give a yes; none or three give a no.
    const Case38 cases38[] = {{20000, {{15, OWN2}}, 1}, {19999, {{15, OWN2}}, 0}, {20000, {{16, OWN2}}, 0},
                              {20000, {{12, OWN2}, {13, OWN2}}, 1}, {20000, {{12, OWN2}, {13, OWN2}, {14, OWN2}}, 0},
                              {20000, {{12, FOE2}}, 0}};
    for (const Case38& c : cases38) {
        reset(40);
        // Repainting the area removes the cells of the previous case, which would otherwise add to
        // this one's number.
        fill(0, 0, 30, 30, PLAIN);
        for (auto [column, code] : c.cells)
            terrain(10, column, code);
        bench.ram32(army_record(0), c.funds);
        EXPECT_EQ(verdict(0x0218EC), c.verdict) << c.funds << " " << c.cells.size();
    }
    reset(40);
    // Funds are still 20000 and one own class-2 cell lies at distance 2, which is enough for a
    // yes, so the two owned units cause the refusal.
    own(38, 2);
    terrain(10, 12, OWN2);
    EXPECT_EQ(verdict(0x0218EC), 0u);
}

TEST_F(Purchase, SiteCountAndKindTwentyEight)
{
    fill(0, 0, 30, 30, PLAIN);
    terrain(10, 10, SITE_OWN3);  // home cell, class 3: counts
    terrain(10, 15, SITE_OWN2);  // class 2 at distance 5: not
    terrain(10, 16, SITE_OWN2);  // at 6: counts
    terrain(20, 20, SITE7);      // code 7: counts
    terrain(21, 20, SITE_FOE3);  // another army's: not
    terrain(22, 20, SITE_OWN4);  // class 4: counts, but its value is 250
    terrain(23, 20, SITE_SKIP);  // code 5: not
    uint32_t looked_at = 0;
    // Stands in for the routine that values a site: the cell address comes in A0 and the value
    // goes back in D1. The junk left in D6, D7, A1 and A4 shows that the caller keeps its own
    // state across the call; its count comes back in D6 and would otherwise be spoilt.
    bench.stand_in(0x00CA00, [&] {
        looked_at = m68k_regs.a[0];
        // The mask leaves the offset in the 4096-cell map: 22 * 64 + 20 = 1428 for the cell that
        // gets 250.
        m68k_regs.d[1] = (m68k_regs.a[0] & 0xFFF) == cell(22, 20) ? 250 : 100;
        m68k_regs.d[6] = 0xAA;
        m68k_regs.d[7] = 0xBB;
        m68k_regs.a[1] = 0x1234;
        m68k_regs.a[4] = 0x5678;
    });
    m68k_regs.a[5] = 0x55555555;
    ASSERT_TRUE(bench.call(0x0220F2));
    // Four cells pass the site and owner checks, and the one valued 250 is dropped, which leaves
    // three.
    EXPECT_EQ(d(6) & 0xFF, 3u);
    EXPECT_EQ(a(5), 0x55555555u);
    // The last cell valued is (22, 20), so the code 5 cell one row further on is passed over
    // without a call.
    EXPECT_EQ(looked_at, 0xFFFFA000u + cell(22, 20));
    // Kind 28: below the sites and below 1 + slots / 12, at most 4.
    struct Case {
        uint8_t slots, threat;
        unsigned owned;
        uint32_t verdict;
    };
    // The three sites found above still apply. At 40 slots 1 + 40 / 12 = 4, so the sites set the
    // limit and three owned are refused; at 11 slots 1 + 11 / 12 = 1, so a single unit is. Threat
    // 1 still allows a purchase, threat 2 does not.
    const Case cases[] = {{40, 0, 2, 1}, {40, 0, 3, 0}, {11, 0, 0, 1}, {11, 0, 1, 0}, {40, 2, 0, 0}, {24, 1, 2, 1}};
    for (const Case& c : cases) {
        reset(c.slots);
        own(28, c.owned);
        bench.ram8(AI_THREAT, c.threat);
        EXPECT_EQ(verdict(0x0220AC), c.verdict) << int(c.slots) << " " << c.owned;
    }
}

TEST_F(Purchase, KindTenCountsClassTwoValuesRoundAnUnreachableBase)
{
    // Home in a walled pocket; the enemy base far off with three cells of value low nibble 2
    // within 20 points of it.
    fill(8, 8, 5, 5, PLAIN);
    fill(40, 40, 10, 10, PLAIN);
    // The three codes are $22, $12 and $02: the low nibble alone makes them count, whoever owns
    // the cell.
    terrain(45, 46, LOW2);
    terrain(45, 47, FOE4);
    terrain(46, 45, ROUGH);
    bench.ram8(AI_ENEMY_ROW, 45);
    bench.ram8(AI_ENEMY_COLUMN, 45);
    struct Case {
        unsigned owned;
        uint32_t verdict;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 0}}) {
        reset(40);
        own(10, c.owned);
        EXPECT_EQ(verdict(0x02180A), c.verdict) << c.owned;
        EXPECT_EQ(bench.peek8(AI_SCRATCH), 3);
    }
    // The base within reach: no.
    fill(8, 8, 40, 40, PLAIN);
    // Removes the two kind 10 units of the last case, which would be reason enough for a no.
    reset(40);
    EXPECT_EQ(verdict(0x02180A), 0u);
}

TEST_F(Purchase, KindThirtyFourNeedsACellNearTheBaseReachableFromHome)
{
    ASSERT_TRUE(bench.rom().be8(0x000005, 1));
    ASSERT_TRUE(bench.rom().be8(0x00000B, 1));
    UnitType t = make_type(34);
    t.movement_class = 1;
    type(70, t);
    // The slot offers type 70 while own places type 134. Both are of kind 34, so the limit of two
    // goes by kind and not by type number.
    slot(34, 70);
    fill(8, 8, 5, 5, PLAIN);   // home pocket
    fill(40, 40, 10, 10, PLAIN);
    bench.ram8(AI_ENEMY_ROW, 45);
    bench.ram8(AI_ENEMY_COLUMN, 45);
    reset(40);
    EXPECT_EQ(verdict(0x021992), 0u); // home's pocket never gets near the base
    fill(10, 12, 36, 1, PLAIN);       // a road from home to the base area
    // The first strip runs down column 12, the edge of the home pocket, to row 45; this one goes
    // along row 45 from column 12 to 12 + 29 - 1 = 40, where the base area begins.
    fill(45, 12, 1, 29, PLAIN);
    struct Case {
        unsigned owned;
        uint32_t verdict;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 0}}) {
        reset(40);
        own(34, c.owned);
        EXPECT_EQ(verdict(0x021992), c.verdict) << c.owned;
        EXPECT_EQ(bench.peek8(PLACEMENT_MAP + cell(45, 45)), 1);
        EXPECT_EQ(bench.peek8(REACH_POINTS + 1), 250);
    }
    // The base within 20 points of home: no.
    bench.ram8(AI_ENEMY_ROW, 10);
    bench.ram8(AI_ENEMY_COLUMN, 25);
    EXPECT_EQ(verdict(0x021992), 0u);
}

} // namespace
