// Replenishment of the unit in hand (supply counter, ammunition, strength; army funds or a
// supplier's stock) and the resupply order, with the supply level, the supplier search, the
// random draw, the unit context and the map's status messages as stand-ins.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/combat/combat_test_support.h"
#include "game/kit/layout.h"
#include "game/testing/diff_harness.h"

namespace {

using namespace combat_test;

constexpr uint32_t REPLENISH_ARMY = 0xFFC800;
constexpr uint32_t BUDGET = 0xFFCDAC;
constexpr uint32_t COMPLETE = 0xFFCDB8;
constexpr uint32_t SERVED = 0xFFB000;   // unit 0
constexpr uint32_t SUPPLIER = 0xFFB018; // unit 1

struct Replenish : CombatBench {
    int draws = 0, searches = 0, serviced_msgs = 0, no_supply_msgs = 0, dispatches = 0, levels = 0;
    uint16_t random_high = 0;
    uint32_t search_d0 = 0, search_a0 = 0;
    uint32_t level_d0 = 3, level_a0 = 0;

    void SetUp() override
    {
        CombatBench::SetUp();
        bench.ram_fill(0xFFC800, 0x100, 0);
        // stand-ins: the random draw, the supply level and the supplier search answer as each case sets
        // (their own tests run them); the messages and the dispatch are noted
        bench.stand_in(0x005AF4, [this] {
            ++draws;
            bench.ram16(0xFF0020, random_high);
        });
        bench.stand_in(0x00E720, [this] {
            ++searches;
            m68k_regs.d[0] = search_d0;
            m68k_regs.a[0] = search_a0;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~SR_Z) | ((search_d0 & 0xFF) ? 0 : SR_Z));
        });
        bench.stand_in(0x00E686, [this] {
            ++levels;
            m68k_regs.d[0] = level_d0;
            m68k_regs.a[0] = level_a0;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~SR_Z) | ((level_d0 & 0xFF) ? 0 : SR_Z));
        });
        ASSERT_TRUE(bench.count_calls(0x00CA90)); // the unit is taken in hand as the game does
        // stand-ins: the two messages are windows held for frames, counted; the cursor states run the map loop,
        // counted
        bench.stand_in(0x00F5D4, [this] { ++serviced_msgs; });
        bench.stand_in(0x00F5C6, [this] { ++no_supply_msgs; });
        bench.stand_in(0x00A638, [this] { ++dispatches; });
        bench.ram32(0xFFCC10, REPLENISH_ARMY);
        bench.ram32(REPLENISH_ARMY + 4, UNIT_TABLE);
        bench.ram8(REPLENISH_ARMY + 8, 2);
        bench.ram32(0xFFCD0C, SERVED);
        bench.ram32(0xFFCD10, type_address(1));
    }

    // Type 1: full supply 10, full strength `full`, +19 = `b19`, +25 = `f25`, price of a strength
    // point `price`; its four weapons 1-4 cost `ammo_price` a round and hold `cap` at load-out 0
    // (cap + 1 at load-out 1).
    void type(uint8_t b19, uint8_t f25 = 0, uint8_t full = 10, uint16_t price = 100, uint8_t ammo_price = 0, uint8_t cap = 4)
    {
        bench.rom().clear();
        UnitType t;
        t.full_supply = 10;
        t.full_strength = full;
        t.byte19 = b19;
        t.flags25 = f25;
        t.price = price;
        t.weapons = {1, 2, 3, 4};
        ASSERT_TRUE(bench.rom().unit_type(1, t));
        for (unsigned w = 1; w <= 4; ++w) {
            Weapon r;
            r.ammo_price = ammo_price;
            r.full_ammo = {cap, static_cast<uint8_t>(cap + 1), 0, 0};
            ASSERT_TRUE(bench.rom().weapon(w, r));
        }
    }
    // The served unit: strength, supply counter, ammunition per slot.
    void served(uint8_t status, uint8_t supply, uint8_t ammo = 4)
    {
        unit(0, 1, 5, 5, {ammo, ammo, ammo, ammo});
        bench.ram8(SERVED + 4, status);
        bench.ram8(SERVED + 5, supply);
    }
    void funds(uint32_t f) { bench.ram32(REPLENISH_ARMY, f); }
    bool replenish(uint32_t d0, uint32_t a0 = 0)
    {
        m68k_regs.d[0] = d0;
        m68k_regs.a[0] = a0;
        return bench.call(0x00E3C2);
    }
    uint8_t supply() { return bench.peek8(SERVED + 5); }
    uint8_t status() { return bench.peek8(SERVED + 4); }
};

TEST_F(Replenish, AFullUnitCostsNothingAndStillDrawsAtLevelThree)
{
    type(0x03, 0, 10, 100, 5, 4);
    served(0x0A, 10, 4);
    funds(1000);
    ASSERT_TRUE(replenish(3));
    // Refund 4 x 4 x 5 x 10 / 10 = 80, bought back at 80.
    EXPECT_EQ(bench.peek32(REPLENISH_ARMY), 1000u);
    EXPECT_EQ(bench.peek8(COMPLETE), 1);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(searches, 0);
    EXPECT_EQ(bench.peek32(SERVED + 6), 0x04040404u);
    EXPECT_EQ(status(), 0x0A);
}

TEST_F(Replenish, SupplyPointsArePaidInTwentiethsAndAnEqualBudgetIsEnough)
{
    // Factor 3 times strength 10 = 30 a point; ten points, (300 + 19) / 20 = 15.
    struct Case { uint32_t funds; uint8_t f25; uint8_t supply; uint32_t left; uint8_t complete; };
    const Case cases[] = {
        {15, 0, 10, 0, 1},  // exactly enough
        {14, 0, 9, 0, 0},   // the tenth point refused: 270 -> (289) / 20 = 14
        {0, 0, 0, 0, 0},    // nothing bought
        {5, 0x10, 10, 3, 1}, // flat price 3: 30 -> (49) / 20 = 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.funds);
        type(0x03, c.f25);
        served(0x0A, 0);
        funds(c.funds);
        draws = 0;
        ASSERT_TRUE(replenish(1));
        EXPECT_EQ(supply(), c.supply);
        EXPECT_EQ(bench.peek32(REPLENISH_ARMY), c.left);
        EXPECT_EQ(bench.peek8(COMPLETE), c.complete);
        EXPECT_EQ(bench.peek32(SERVED + 6), 0x04040404u); // level 1: ammunition untouched
        EXPECT_EQ(draws, 0);
    }
}

TEST_F(Replenish, ACounterAboveFullClimbsThroughZero)
{
    type(0x01, 0x10); // 1 a point, flat
    served(0x0A, 250);
    funds(100);
    ASSERT_TRUE(replenish(1));
    // 250 -> 255 -> 0 -> 10: 16 points, (16 + 19) / 20 = 1.
    EXPECT_EQ(supply(), 10);
    EXPECT_EQ(bench.peek32(REPLENISH_ARMY), 99u);
}

TEST_F(Replenish, AmmunitionIsTradedForTheLoadOutNowSet)
{
    // Price 3 a round, strength 2: refund 4 x 4 x 3 x 2 = 96 -> (105) / 10 = 10; load-out 1 holds 5
    // a slot: 20 rounds at 6 = 120 -> 12. Budget 10: 10 + 10 - 12 = 8.
    type(0x00, 0, 2, 100, 3, 4);
    served(0x02, 10, 4);
    bench.ram8(SERVED + 16, 0x20);
    funds(10);
    ASSERT_TRUE(replenish(2));
    EXPECT_EQ(bench.peek32(SERVED + 6), 0x05050505u);
    EXPECT_EQ(bench.peek32(REPLENISH_ARMY), 8u);
    EXPECT_EQ(bench.peek8(COMPLETE), 1);
    EXPECT_EQ(draws, 0);
}

TEST_F(Replenish, AShortBudgetFillsTheEarlierSlotsFirst)
{
    // Price 10 a round, flat, load-out 0 capacity 4, empty slots, budget 9: each round is 1;
    // 9 rounds: slots 0 and 1 full, slot 2 one round, slot 3 none.
    type(0x00, 0x10, 10, 100, 10, 4);
    served(0x0A, 10, 0);
    funds(9);
    ASSERT_TRUE(replenish(2));
    EXPECT_EQ(bench.peek32(SERVED + 6), 0x04040100u);
    EXPECT_EQ(bench.peek32(REPLENISH_ARMY), 0u);
    EXPECT_EQ(bench.peek8(COMPLETE), 0);
}

TEST_F(Replenish, StrengthIsBoughtUpToTheDrawnNumberOfPoints)
{
    struct Case { uint16_t r; uint8_t b19; uint8_t status; uint32_t funds; uint8_t status_after; uint32_t left; };
    const Case cases[] = {
        {4, 0x60, 0x0A, 1000, 0x4C, 800},  // k 3, R mod 3 = 1: 2 of the 5 missing
        {5, 0x60, 0x0A, 1000, 0x4D, 700},  // R mod 3 = 2: 3
        {6, 0xE0, 0x0A, 1000, 0x4F, 500},  // k 7, R mod 7 = 6: 7, capped at the 5 missing
        {4, 0x60, 0x0A, 150, 0x4B, 50},    // the budget covers one
        {4, 0x60, 0x0A, 200, 0x4C, 0},     // exactly the price of the two drawn: both
        {4, 0x60, 0x0A, 100, 0x4B, 0},     // exactly the price of one
        {4, 0x60, 0x0A, 99, 0x0A, 99},     // none: no mark
        {4, 0x60, 0x4A, 1000, 0x4A, 1000}, // marked already
        {4, 0x00, 0x0A, 1000, 0x0A, 1000}, // k 0
        {4, 0x60, 0x1F, 1000, 0x1F, 1000}, // nothing missing; bit 4 kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        SCOPED_TRACE(c.funds);
        type(c.b19, 0x10, 15, 100);
        served(c.status, 10, 4);
        funds(c.funds);
        random_high = c.r;
        draws = 0;
        ASSERT_TRUE(replenish(3));
        EXPECT_EQ(status(), c.status_after);
        EXPECT_EQ(bench.peek32(REPLENISH_ARMY), c.left);
        EXPECT_EQ(draws, 1);
    }
}

TEST_F(Replenish, ASupplierPaysFromItsStockAndGainsExperience)
{
    // Flat price 2 a point, ten points: (20 + 19) / 20 = 1 from a stock of 4 x 10 = 40; 39 / 4 = 9.
    struct Case { uint8_t served_status; uint8_t experience; uint8_t experience_after; };
    const Case cases[] = {{0x0A, 10, 12}, {0x4A, 10, 10}, {0x0A, 249, 250}, {0x0A, 255, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.experience);
        type(0x02, 0x10);
        served(c.served_status, 0, 4);
        unit(1, 1, 5, 6, {10, 0, 0, 0}, c.experience);
        bench.ram8(SUPPLIER + 4, 0x04);
        funds(1000);
        ASSERT_TRUE(replenish(0x82, SUPPLIER));
        EXPECT_EQ(supply(), 10);
        EXPECT_EQ(bench.peek8(SUPPLIER + 6), 9);
        EXPECT_EQ(bench.peek8(SUPPLIER + 14), c.experience_after);
        EXPECT_EQ(bench.peek32(REPLENISH_ARMY), 1000u);
        EXPECT_EQ(bench.peek32(BUDGET), 39u);
        EXPECT_EQ(m68k_regs.d[0] & 0xFF, 0x82u);
        EXPECT_EQ(m68k_regs.a[0], SUPPLIER);
    }
}

TEST_F(Replenish, ASupplierOfStrengthZeroKeepsItsLoad)
{
    type(0x02, 0x10);
    served(0x0A, 0, 4);
    unit(1, 1, 5, 6, {10, 0, 0, 0});
    bench.ram8(SUPPLIER + 4, 0x00);
    funds(1000);
    ASSERT_TRUE(replenish(0x81, SUPPLIER));
    EXPECT_EQ(supply(), 0);
    EXPECT_EQ(bench.peek8(COMPLETE), 0);
    EXPECT_EQ(bench.peek8(SUPPLIER + 6), 10);
}

TEST_F(Replenish, AFullServiceShortOfMoneyGoesOnFromASupplier)
{
    // Army funds 0: no supply point; the search finds a $82 supplier of stock 4 x 10, which pays
    // (20 + 19) / 20 = 1 for the ten points.
    type(0x02, 0x10);
    served(0x0A, 0, 4);
    unit(1, 1, 5, 6, {10, 0, 0, 0}, 0);
    bench.ram8(SUPPLIER + 4, 0x04);
    funds(0);
    search_d0 = 0x82;
    search_a0 = SUPPLIER;
    ASSERT_TRUE(replenish(3));
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(supply(), 10);
    EXPECT_EQ(bench.peek8(SUPPLIER + 6), 9);
    EXPECT_EQ(bench.peek8(COMPLETE), 1);
    EXPECT_EQ(m68k_regs.d[0] & 0xFF, 0x82u);
    EXPECT_EQ(m68k_regs.a[0], SUPPLIER);

    // No supplier: the search's 0 ends it.
    served(0x0A, 0, 4);
    search_d0 = 0;
    searches = 0;
    ASSERT_TRUE(replenish(3));
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(supply(), 0);
    EXPECT_EQ(bench.peek8(COMPLETE), 0);

    // Level 2 short of money, and level 3 paid in full: no search.
    for (uint32_t level : {2u, 3u}) {
        served(0x0A, level == 2 ? 0 : 10, 4);
        searches = 0;
        ASSERT_TRUE(replenish(level));
        EXPECT_EQ(searches, 0);
    }
}

TEST_F(Replenish, TheResupplyOrderMarksAUnitPaidInFull)
{
    type(0x03, 0, 10, 100, 0, 4);
    funds(1000);
    struct Case { uint8_t status; uint8_t level; uint32_t funds; int levels, serviced, none, dispatched; uint8_t after; };
    const Case cases[] = {
        {0x4A, 3, 1000, 0, 1, 0, 0, 0x4A}, // marked: refused before the level
        {0x0A, 0, 1000, 1, 0, 1, 0, 0x0A}, // no supply here
        {0x0A, 3, 1000, 1, 0, 0, 1, 0x4A}, // full unit served: marked
        {0x0A, 2, 0, 1, 0, 0, 1, 0x0A},    // short of money: not marked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.level);
        served(c.status, c.funds ? 10 : 0, 4);
        funds(c.funds);
        level_d0 = c.level;
        levels = serviced_msgs = no_supply_msgs = dispatches = 0;
        const int contexts_before = bench.calls(0x00CA90);
        ASSERT_TRUE(bench.call(0x00E38C));
        EXPECT_EQ(levels, c.levels);
        EXPECT_EQ(serviced_msgs, c.serviced);
        EXPECT_EQ(no_supply_msgs, c.none);
        EXPECT_EQ(dispatches, c.dispatched);
        EXPECT_EQ(bench.calls(0x00CA90) - contexts_before, c.dispatched);
        EXPECT_EQ(status(), c.after);
        if (c.dispatched) {
            EXPECT_EQ(bench.peek8(0xFFD004), c.after); // the copy is taken after the service
        }
    }
}

// Layouts and exit contracts.
struct ReplenishCase {
    const char* name;
    uint32_t entry, end;
    const char* changes;
    std::vector<std::function<void(Replenish&)>> setups;
};

struct ReplenishLayouts : Replenish {};

std::vector<std::function<void(Replenish&)>> services()
{
    auto f = [](uint8_t b19, uint8_t f25, uint8_t status, uint8_t supply, uint32_t funds, uint32_t d0, uint8_t sup_status,
                uint8_t search) {
        return [=](Replenish& t) {
            t.type(b19, f25, 15, 100, 3, 4);
            t.served(status, supply, 2);
            t.unit(1, 1, 5, 6, {10, 0, 0, 0}, 0);
            t.bench.ram8(SUPPLIER + 4, sup_status);
            t.funds(funds);
            t.search_d0 = search;
            t.search_a0 = SUPPLIER;
            t.random_high = 4;
            m68k_regs.d[0] = d0;
            m68k_regs.a[0] = SUPPLIER;
        };
    };
    return {
        f(0x63, 0x00, 0x0A, 0, 100000, 3, 4, 0),  // all steps, strength bought
        f(0x63, 0x00, 0x0A, 0, 0, 3, 4, 0x82),    // short: the search and the supplier call
        f(0x63, 0x00, 0x0A, 0, 3, 3, 4, 0),       // short, no supplier; strength none
        f(0x63, 0x10, 0x4A, 0, 1000, 3, 4, 0),    // flat, marked
        f(0x63, 0x00, 0x0E, 10, 1000, 3, 4, 0),   // one missing: the draw capped
        f(0x03, 0x00, 0x0F, 10, 1000, 3, 4, 0),   // nothing missing
        f(0x03, 0x00, 0x0A, 10, 1000, 3, 4, 0),   // k 0
        f(0x63, 0x00, 0x0A, 10, 1000, 1, 4, 0),   // level 1
        f(0x63, 0x00, 0x0A, 10, 1000, 2, 4, 0),   // level 2
        f(0x63, 0x00, 0x0A, 0, 1000, 0x82, 4, 0), // supplier
        f(0x63, 0x00, 0x4A, 0, 1000, 0x81, 4, 0), // supplier, served marked
    };
}

std::vector<std::function<void(Replenish&)>> orders()
{
    auto f = [](uint8_t status, uint32_t level, uint32_t funds) {
        return [=](Replenish& t) {
            t.type(0x03, 0, 10, 100, 0, 4);
            t.served(status, 0, 4);
            t.funds(funds);
            t.level_d0 = level;
        };
    };
    return {f(0x4A, 3, 1000), f(0x0A, 0, 1000), f(0x0A, 3, 1000), f(0x0A, 2, 0)};
}

TEST_F(ReplenishLayouts, EveryRoutineFitsItsAddressesAndKeepsItsContract)
{
    const std::vector<ReplenishCase> cases = {
        {"unit_resupply_order", 0x00E38C, 0x00E3C2, "d0-d7/a0-a6", orders()},
        {"unit_replenish", 0x00E3C2, 0x00E550, "d0-d7/a0-a6", services()},
        {"unit_ammo_replenish", 0x00E550, 0x00E618, "d0-d6/a3-a6", services()},
        {"unit_slot_ammo_buy", 0x00E618, 0x00E686, "d0/d1/d3-d6/a3", services()},
    };
    for (const ReplenishCase& c : cases)
        check_layout(*this, c.name, c.entry, c.end, c.setups, [&](size_t i) {
            if (c.entry == 0x00E618 || c.entry == 0x00E550) {
                bench.ram32(0xFFCDAC, static_cast<uint32_t>(i * 7));
                m68k_regs.a[5] = type_address(1);
                m68k_regs.a[6] = SERVED;
                m68k_regs.d[0] = static_cast<uint32_t>(i & 3);
                m68k_regs.d[1] = 0;
            }
            EXPECT_TRUE(bench.call_keeping(c.entry, ExitContract{c.changes, "", std::nullopt}));
        });
}

TEST_F(ReplenishLayouts, CallsLeaveFromTheirSites)
{
    kit::LayoutRecorder layout(0x00E3C2);
    services()[1](*this);
    ASSERT_TRUE(bench.call(0x00E3C2));
    std::vector<uint32_t> sites;
    for (const auto& call : layout.calls_from(0x00E3C2, 0x00E686))
        sites.push_back(call.site);
    // The army's pass (its ammunition, the draw, the search), then the supplier's call, whose
    // experience is capped first.
    ASSERT_GE(sites.size(), 9u);
    EXPECT_EQ(sites[0], 0x00E478u);
    EXPECT_EQ(sites[1], 0x00E5F4u);
    EXPECT_EQ(sites[5], 0x00E486u);
    EXPECT_EQ(sites[6], 0x00E544u);
    EXPECT_EQ(sites[7], 0x00E54Au);
    EXPECT_EQ(sites[8], 0x00E408u);
}

// $00E550-$00E686: the refund over four slots, the four purchases and their running total.
const char* const kAmmo = R"(
 movea.l (0xCD0C).w,%a6
 movea.l (0xCD10).w,%a5
 lea 0x030D96,%a3
 moveq #0,%d4
 move.w 26(%a5),%d4
 mulu.w #14,%d4
 moveq #0,%d5
 move.b 8(%a3,%d4.w),%d5
 moveq #0,%d3
 move.b 6(%a6),%d3
 mulu.w %d3,%d5
 move.l %d5,%d6
 moveq #0,%d4
 move.w 28(%a5),%d4
 mulu.w #14,%d4
 moveq #0,%d5
 move.b 8(%a3,%d4.w),%d5
 moveq #0,%d3
 move.b 7(%a6),%d3
 mulu.w %d3,%d5
 add.w %d5,%d6
 moveq #0,%d4
 move.w 30(%a5),%d4
 mulu.w #14,%d4
 moveq #0,%d5
 move.b 8(%a3,%d4.w),%d5
 moveq #0,%d3
 move.b 8(%a6),%d3
 mulu.w %d3,%d5
 add.w %d5,%d6
 moveq #0,%d4
 move.w 32(%a5),%d4
 mulu.w #14,%d4
 moveq #0,%d5
 move.b 8(%a3,%d4.w),%d5
 moveq #0,%d3
 move.b 9(%a6),%d3
 mulu.w %d3,%d5
 add.w %d5,%d6
 btst #4,25(%a5)
 bne.s 1f
 moveq #0,%d2
 move.b 4(%a6),%d2
 andi.b #0x0F,%d2
 mulu.w %d2,%d6
1: addi.w #9,%d6
 divu.w #10,%d6
 andi.l #0xFFFF,%d6
 add.l %d6,(0xCDAC).w
 clr.l 6(%a6)
 moveq #0,%d1
 moveq #0,%d0
 at 0xE5F4
 jsr (buy,%pc)
 jsr (buy,%pc)
 jsr (buy,%pc)
 jsr (buy,%pc)
 addi.l #9,%d1
 divu.w #10,%d1
 ext.l %d1
 beq.s 2f
 sub.l %d1,(0xCDAC).w
2: rts
 at 0xE618
buy:
 move.w %d0,%d3
 add.w %d3,%d3
 moveq #0,%d4
 move.w 26(%a5,%d3.w),%d4
 mulu.w #14,%d4
 lea 0x030D96,%a3
 adda.w %d4,%a3
 moveq #0,%d5
 move.b 16(%a6),%d5
 lsr.b #5,%d5
 andi.b #3,%d5
 move.b 10(%a3,%d5.w),%d6
 moveq #0,%d4
 move.b 8(%a3),%d4
 btst #4,25(%a5)
 bne.s 3f
 moveq #0,%d3
 move.b 4(%a6),%d3
 andi.b #0x0F,%d3
 mulu.w %d3,%d4
3: cmp.b 6(%a6,%d0.w),%d6
 beq.s 4f
 addq.b #1,6(%a6,%d0.w)
 add.l %d4,%d1
 move.l %d1,%d5
 addi.l #9,%d5
 divu.w #10,%d5
 ext.l %d5
 cmp.l (0xCDAC).w,%d5
 bls.s 3b
 subq.b #1,6(%a6,%d0.w)
 sub.l %d4,%d1
 clr.b (0xCDB8).w
4: addq.l #1,%d0
 rts
)";

TEST(ReplenishDiff, AmmunitionRefundAndPurchases)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x00E550, kAmmo, 0x00E686}}, {register_combat_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    struct Case { uint8_t price; uint8_t cap; uint8_t f25; uint8_t status; uint8_t ammo; uint8_t loadout; uint32_t budget; };
    const Case cases[] = {
        {5, 4, 0, 0x0A, 4, 0x00, 1000},      // full, nothing net
        {3, 4, 0, 0x02, 4, 0x20, 10},        // load-out changed
        {10, 4, 0x10, 0x0A, 0, 0x00, 9},     // short: earlier slots first
        {255, 250, 0, 0x0F, 200, 0x00, 0},   // the 16-bit sum and the divisions at their limits
        {255, 255, 0, 0x0F, 0, 0x60, 5000000}, // big purchases past the 16-bit quotient
        {0, 7, 0, 0x00, 3, 0x40, 0},         // free rounds, strength 0
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x00E550, [c](GuestBench& b) {
            b.ram_fill(0xFFB000, 0x40, 0);
            UnitType t;
            t.flags25 = c.f25;
            t.weapons = {1, 2, 3, 4};
            EXPECT_TRUE(b.rom().unit_type(1, t));
            for (unsigned w = 1; w <= 4; ++w) {
                Weapon r;
                r.ammo_price = static_cast<uint8_t>(c.price - (w - 1) * (c.price / 8));
                r.full_ammo = {c.cap, static_cast<uint8_t>(c.cap + 1), static_cast<uint8_t>(c.cap / 2), c.cap};
                EXPECT_TRUE(b.rom().weapon(w, r));
            }
            b.ram16(0xFFB002, 1);
            b.ram8(0xFFB004, c.status);
            for (uint32_t k = 0; k < 4; ++k)
                b.ram8(0xFFB006 + k, static_cast<uint8_t>(c.ammo + k));
            b.ram8(0xFFB010, c.loadout);
            b.ram32(0xFFCD0C, 0xFFB000);
            b.ram32(0xFFCD10, type_address(1));
            b.ram32(0xFFCDAC, c.budget);
            b.ram8(0xFFCDB8, 1);
        })) << int(c.price) << " " << c.budget;
    }
}

// $00E3C2-$00E550: the three steps, the supplier's stock and the supplier search's second call.
const char* const kReplenish = R"(
 move.b #1,(0xCDB8).w
 move.l %d0,-(%sp)
 move.l %a0,-(%sp)
 movea.l (0xCC10).w,%a4
 move.l (%a4),(0xCDAC).w
 movea.l (0xCD0C).w,%a6
 movea.l (0xCD10).w,%a5
 bclr #7,%d0
 beq.w supply
 moveq #0,%d1
 move.b 4(%a0),%d1
 andi.b #0x0F,%d1
 moveq #0,%d2
 move.b 6(%a0),%d2
 mulu.w %d2,%d1
 move.l %d1,(0xCDAC).w
 btst #6,4(%a6)
 bne.s supply
 movea.l %a0,%a2
 addq.b #2,14(%a2)
 at 0xE408
 jsr (__piece_start+0xDFF8-0xE3C2,%pc)
supply:
 moveq #0,%d1
 move.b 19(%a5),%d1
 andi.b #0x1F,%d1
 btst #4,25(%a5)
 bne.s 1f
 moveq #0,%d2
 move.b 4(%a6),%d2
 andi.b #0x0F,%d2
 mulu.w %d2,%d1
1: moveq #0,%d2
 move.l (0xCDAC).w,%d4
2: move.b 5(%a6),%d3
 cmp.b 12(%a5),%d3
 beq.s 3f
 addq.b #1,5(%a6)
 add.l %d1,%d2
 move.l %d2,%d3
 addi.l #19,%d3
 divu.w #20,%d3
 ext.l %d3
 cmp.l %d4,%d3
 bls.s 2b
 subq.b #1,5(%a6)
 sub.l %d1,%d2
 clr.b (0xCDB8).w
3: addi.l #19,%d2
 divu.w #20,%d2
 ext.l %d2
 beq.s 4f
 sub.l %d2,(0xCDAC).w
4: cmpi.b #1,%d0
 beq.w finish
 move.w %d0,-(%sp)
 at 0xE478
 jsr (__piece_start+0xE550-0xE3C2,%pc)
 move.w (%sp)+,%d0
 cmpi.b #2,%d0
 beq.w finish
 at 0xE486
 jsr (0x5AF4).w
 movea.l (0xCD0C).w,%a6
 movea.l (0xCD10).w,%a5
 movea.l (0xCC10).w,%a4
 btst #6,4(%a6)
 bne.s finish
 moveq #0,%d1
 move.b 18(%a5),%d1
 andi.b #0x0F,%d1
 moveq #0,%d2
 move.b 4(%a6),%d2
 andi.b #0x0F,%d2
 sub.b %d2,%d1
 andi.w #0x00FF,%d1
 beq.s finish
 moveq #0,%d3
 move.b 19(%a5),%d3
 lsr.b #5,%d3
 beq.s finish
 moveq #0,%d4
 move.w 0xFF0020,%d4
 divu.w %d3,%d4
 swap %d4
 andi.l #0xFFFF,%d4
 addq.w #1,%d4
 cmp.w %d1,%d4
 bcs.s 5f
 move.w %d1,%d4
5: moveq #0,%d5
 move.w 14(%a5),%d5
 move.l (0xCDAC).w,%d6
 subq.w #1,%d4
6: cmp.l %d6,%d5
 bhi.s 7f
 sub.l %d5,%d6
 addq.b #1,%d2
 bset #6,4(%a6)
 dbf %d4,6b
7: move.l %d6,(0xCDAC).w
 andi.b #0x0F,%d2
 andi.b #0xF0,4(%a6)
 or.b %d2,4(%a6)
finish:
 movea.l (%sp)+,%a0
 move.l (%sp)+,%d0
 btst #7,%d0
 beq.s 8f
 moveq #0,%d1
 move.b 4(%a0),%d1
 andi.b #0x0F,%d1
 moveq #0,%d2
 move.b (0xCDAF).w,%d2
 divu.w %d1,%d2
 move.b %d2,6(%a0)
 rts
8: movea.l (0xCC10).w,%a4
 move.l (0xCDAC).w,(%a4)
 cmpi.b #3,%d0
 bne.s 9f
 tst.b (0xCDB8).w
 bne.s 9f
 at 0xE544
 jsr (__piece_start+0xE720-0xE3C2,%pc)
 beq.s 9f
 jsr (__piece_start,%pc)
9: rts
)";

TEST(ReplenishDiff, TheThreeStepsAndTheSecondCall)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x00E3C2, kReplenish, 0x00E550}, {0x00E550, kAmmo, 0x00E686}}, {register_combat_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.stand_in(0x005AF4, [&b] { b.ram16(0xFF0020, static_cast<uint16_t>(b.peek16(0xFF0020) * 5 + 3)); });
        b.stand_in(0x00DFF8, [] {});
        // The search: a $82 supplier in slot 1 when $FFC8FF is set, else none.
        b.stand_in(0x00E720, [&b] {
            bool found = b.peek8(0xFFC8FF) != 0;
            m68k_regs.d[0] = found ? 0x82 : 0;
            m68k_regs.a[0] = 0xFFB018;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~SR_Z) | (found ? 0 : SR_Z));
        });
    });
    struct Case { uint8_t b19; uint8_t f25; uint8_t status; uint8_t supply; uint32_t funds; uint32_t d0; bool supplier; uint16_t r; };
    const Case cases[] = {
        {0x63, 0, 0x0A, 0, 100000, 3, false, 7},  {0x63, 0, 0x0A, 0, 20, 3, true, 1},
        {0x63, 0, 0x0A, 0, 20, 3, false, 2},      {0xE3, 0x10, 0x08, 250, 3000, 3, false, 9},
        {0x43, 0, 0x4A, 5, 1000, 3, false, 4},    {0x03, 0, 0x0F, 10, 1000, 3, false, 4},
        {0x63, 0, 0x0A, 0, 1000, 1, false, 4},    {0x63, 0, 0x0A, 0, 1000, 2, false, 4},
        {0x63, 0, 0x0A, 0, 1000, 0x82, false, 4}, {0x63, 0, 0x4A, 0, 1000, 0x81, false, 4},
        {0x7F, 0, 0x0F, 0, 0xFFFFFFFF, 3, false, 65535},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x00E3C2, [c](GuestBench& b) {
            UnitType t;
            t.full_supply = 40;
            t.full_strength = 15;
            t.byte19 = c.b19;
            t.flags25 = c.f25;
            t.price = 70;
            t.weapons = {1, 2, 3, 4};
            EXPECT_TRUE(b.rom().unit_type(1, t));
            for (unsigned w = 1; w <= 4; ++w) {
                Weapon r;
                r.ammo_price = static_cast<uint8_t>(w * 3);
                r.full_ammo = {static_cast<uint8_t>(w + 5), 2, 3, 4};
                EXPECT_TRUE(b.rom().weapon(w, r));
            }
            b.ram_fill(0xFFB000, 0x40, 0);
            b.ram16(0xFFB002, 1);
            b.ram8(0xFFB004, c.status);
            b.ram8(0xFFB005, c.supply);
            b.ram32(0xFFB006, 0x01020304);
            b.ram16(0xFFB01A, 1);
            b.ram8(0xFFB01C, 0x06);
            b.ram8(0xFFB01E, 30);
            b.ram8(0xFFB026, 248);
            b.ram_fill(0xFFC800, 0x100, 0);
            b.ram32(0xFFC800, c.funds);
            b.ram8(0xFFC8FF, c.supplier ? 1 : 0);
            b.ram32(0xFFCC10, 0xFFC800);
            b.ram32(0xFFCD0C, 0xFFB000);
            b.ram32(0xFFCD10, type_address(1));
            b.ram16(0xFF0020, c.r);
            m68k_regs.d[0] = c.d0;
            m68k_regs.a[0] = 0xFFB018;
        })) << int(c.b19) << " " << c.funds << " " << c.d0;
    }
}

} // namespace
