// The rearm test, the payment and the computer army's service, with the supply level, the unit
// context and the screen routines as stand-ins.
#include <vector>

#include "game/combat/combat_test_support.h"

namespace {

using namespace combat_test;

constexpr uint32_t ROWS = 0x0280EC;
constexpr uint32_t SLOTS = 0xFF9E00;
constexpr uint32_t ARMY = 0xFFC800;
constexpr uint8_t KIND = 3;

struct Rearm : CombatBench {
    uint8_t level = 3;
    bool real_supply = false; // the real supply level reads the unit's cell and the army's units
    int finishes = 0, pauses = 0, alt_panels = 0, frames = 0, shows = 0;
    std::vector<uint32_t> alt_units; // $FFCD0C at each alternative panel

    void SetUp() override
    {
        CombatBench::SetUp();
        bench.ram_fill(0xFFC800, 0x100, 0);
        // stand-ins: the panels, the view and the finish are screens noted in order; the supply level
        // answers as the case sets
        if (!real_supply)
            bench.stand_in(0x00E686, [this] { m68k_regs.d[0] = level; });
        ASSERT_TRUE(bench.count_calls(0x00CA90)); // the unit is taken in hand as the game does
        bench.stand_in(0x00C6B0, [this] {
            ++finishes;
            uint32_t u = bench.peek32(0xFFCD0C);
            bench.ram8(u + 5, 1); // the finish charges the counter
        });
        bench.stand_in(0x011644, [this] { ++pauses; });
        bench.stand_in(0x00C7B4, [this] {
            ++alt_panels;
            alt_units.push_back(bench.peek32(0xFFCD0C));
        });
        bench.stand_in(0x00A0EE, [this] { ++frames; });
        bench.stand_in(0x009090, [this] { ++shows; });
        tables();
        offer({2, 3, 4, 5});
        bench.ram32(0xFFCC10, ARMY);
        bench.ram32(ARMY + 4, unit_address(0));
        bench.ram8(ARMY + 8, 1);
        funds(100000);
        soldier(0, 0x05, 250);
    }
    int contexts() const { return bench.calls(0x00CA90); }
    void offer(std::vector<int16_t> types)
    {
        for (size_t i = 0; i < 4; ++i)
            bench.ram16(SLOTS + 8 * KIND + 2 * static_cast<uint32_t>(i), static_cast<uint16_t>(i < types.size() ? types[i] : -1));
    }
    void rows(uint8_t own_b, uint8_t first_a)
    {
        std::vector<uint8_t> r(12 * 6, 0);
        r[12 * 1 + 1] = own_b;
        r[12 * 2 + 0] = first_a;
        bench.rom().clear();
        tables();
        ASSERT_TRUE(bench.rom().bytes(ROWS, r));
    }
    // Types: 1 the unit's (price 201), 2-5 on offer (prices 300, 90, 400, 500); weapon w has
    // w + 1 rounds at load-out 0.
    void tables()
    {
        uint16_t prices[6] = {0, 201, 300, 90, 400, 500};
        for (unsigned t = 1; t < 6; ++t) {
            UnitType u;
            u.price = prices[t];
            u.kind = KIND;
            u.full_supply = static_cast<uint8_t>(40 + t);
            for (unsigned k = 0; k < 4; ++k)
                u.weapons[k] = static_cast<uint16_t>(t * 4 + k);
            ASSERT_TRUE(bench.rom().unit_type(t, u));
        }
        for (unsigned w = 0; w < 24; ++w) {
            Weapon r;
            r.full_ammo = {static_cast<uint8_t>(w + 1), 99, 99, 99};
            ASSERT_TRUE(bench.rom().weapon(w, r));
        }
    }
    void funds(uint32_t f) { bench.ram32(ARMY, f); }
    void soldier(int u, uint8_t status, uint8_t experience)
    {
        unit(u, 1, 3, 3, {0, 0, 0, 0}, experience);
        bench.ram8(unit_address(u) + 4, status);
        bench.ram8(unit_address(u) + 16, 0xFF);
        bench.ram32(0xFFCD0C, unit_address(u));
        bench.ram32(0xFFCD10, type_address(1));
    }
    uint32_t test()
    {
        EXPECT_TRUE(bench.call(0x00EF30));
        EXPECT_EQ((m68k_regs.sr & SR_Z) != 0, m68k_regs.d[0] == 0);
        return m68k_regs.d[0];
    }
};

TEST_F(Rearm, RefusalCodesInTheirOrder)
{
    rows(5, 3);
    level = 2;
    EXPECT_EQ(test(), 4u);
    level = 3;
    rows(0x80, 3);
    EXPECT_EQ(test(), 1u) << "a type never re-equipped";
    rows(5, 3);
    offer({});
    EXPECT_EQ(test(), 2u) << "nothing on offer";
    offer({2, 3, 4, 5});
    rows(7, 3);
    EXPECT_EQ(test(), 2u) << "s = 4";
    rows(5, 3);
    soldier(0, 0x05, 249);
    EXPECT_EQ(test(), 3u);
    soldier(0, 0x25, 250);
    EXPECT_EQ(test(), 5u) << "it carries units";
    soldier(0, 0x05, 250);
    offer({2, 3});
    EXPECT_EQ(test(), 2u) << "the third word is -1";
}

TEST_F(Rearm, StepAndPrice)
{
    // b = 5, the first type's row +0 = 3: s = 2, the third type on offer (4, price 400):
    // (400 - 100) x 5 = 1500.
    rows(5, 3);
    EXPECT_EQ(test(), 0u);
    EXPECT_EQ(m68k_regs.d[2] & 0xFFFF, 4u);
    EXPECT_EQ(m68k_regs.d[1], 1500u);
    // b = 2, row +0 = 6: the difference is negative, s = 0: type 2, (300 - 100) x 5 = 1000.
    rows(2, 6);
    funds(1000);
    EXPECT_EQ(test(), 0u);
    EXPECT_EQ(m68k_regs.d[2] & 0xFFFF, 2u);
    EXPECT_EQ(m68k_regs.d[1], 1000u);
    funds(999);
    EXPECT_EQ(test(), 6u);
    // Type 3 (price 90) for a strength of 1: 90 - 100 wraps to 65526.
    rows(3, 2);
    soldier(0, 0x01, 250);
    funds(70000);
    EXPECT_EQ(test(), 0u);
    EXPECT_EQ(m68k_regs.d[2] & 0xFFFF, 3u);
    EXPECT_EQ(m68k_regs.d[1], 65526u);
    // Strength 0: the price is 0, any funds do.
    soldier(0, 0x00, 250);
    funds(0);
    EXPECT_EQ(test(), 0u);
    EXPECT_EQ(m68k_regs.d[1], 0u);
}

TEST_F(Rearm, PaymentReequipsTheUnit)
{
    uint32_t u = unit_address(0);
    bench.ram8(u + 5, 7);
    funds(5000);
    m68k_regs.d[2] = 4;
    m68k_regs.d[1] = 1500;
    ASSERT_TRUE(bench.call(0x00EF2A));
    EXPECT_EQ(bench.peek16(u + 2), 4);
    EXPECT_EQ(bench.peek32(ARMY), 3500u);
    EXPECT_EQ(bench.peek8(u + 16), 0x9F);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(bench.peek8(u + 6 + k), 4 * 4 + k + 1) << k; // weapon 16 + k has 17 + k rounds
    EXPECT_EQ(bench.peek8(u + 5), 44) << "full, whatever the finish charged";
    EXPECT_EQ(bench.peek8(u + 14), 0);
    EXPECT_EQ(bench.peek8(u + 4), 0x05);
    EXPECT_EQ(bench.peek32(0xFFCD10), type_address(4));
    EXPECT_EQ(finishes, 1);
}

TEST_F(Rearm, ServiceWalksTheArmy)
{
    rows(2, 6);
    bench.ram8(ARMY + 8, 4);
    soldier(1, 0x85, 250); // acted: skipped
    soldier(2, 0x05, 100); // refused: experience
    soldier(3, 0x03, 250); // re-equipped
    bench.ram8(unit_address(4) + 0, 0xFE); // not in the army's slots
    soldier(0, 0x05, 250); // re-equipped
    bench.ram8(unit_address(1) + 0, 3);
    ASSERT_TRUE(bench.call(0x00EE48));
    EXPECT_EQ(contexts(), 3) << "units 0, 2 and 3";
    EXPECT_EQ(bench.peek16(unit_address(0) + 2), 2);
    EXPECT_EQ(bench.peek16(unit_address(1) + 2), 1);
    EXPECT_EQ(bench.peek16(unit_address(2) + 2), 1);
    EXPECT_EQ(bench.peek16(unit_address(3) + 2), 2);
    EXPECT_EQ(bench.peek32(ARMY), 100000u - 1000u - 600u);
    EXPECT_EQ(pauses, 4);
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(alt_units, (std::vector<uint32_t>{0xFFD000, unit_address(0), 0xFFD000, unit_address(3)}));
    EXPECT_EQ(bench.peek32(0xFFCD0C), unit_address(3));
}

TEST_F(Rearm, AnArmyWithoutSlotsWalksNoRecord)
{
    // Mend: a slot count of 0 serves nothing.
    bench.ram8(ARMY + 8, 0);
    bench.ram32(0xFFCD0C, 0x00123456);
    ASSERT_TRUE(bench.call(0x00EE48));
    EXPECT_EQ(contexts(), 0);
    EXPECT_EQ(bench.peek32(0xFFCD0C), 0x00123456u);
}


struct RearmOnSite : Rearm {
    RearmOnSite() { real_supply = true; }
};

TEST_F(RearmOnSite, TheLevelTestReadsTheSiteUnderTheUnit)
{
    // Type 1 has site kind 0: an own site is cell code 26 or 9 plus the army number. No other
    // unit stands near, so off a site the level is 0 and the test refuses with 4.
    struct Case {
        uint8_t code, army;
        uint32_t result;
    } cases[] = {{9, 0, 0}, {26, 0, 0}, {10, 1, 0}, {27, 1, 0}, {10, 0, 4}, {18, 0, 4}, {36, 0, 4}, {8, 1, 4}};
    rows(5, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " army " << int(c.army));
        bench.ram8(0xFFA000 + 3 * 64 + 3, c.code);
        bench.ram8(0xFFCC17, c.army);
        soldier(0, 0x05, 250);
        ASSERT_TRUE(bench.call(0x00CA90)); // the unit in hand, as the army's service takes it
        EXPECT_EQ(test(), c.result);
    }
}

} // namespace
