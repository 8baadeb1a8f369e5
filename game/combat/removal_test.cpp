// Unit removal: the unit and its cargo at every level, the army of the carrier, empty slot
// values, the continuation by the aboard bit, and a cargo chain that loops.
#include "game/combat/combat_test_support.h"

namespace {

using namespace combat_test;

struct Removal : CombatBench {
    int frame = 0, panel = 0;
    void SetUp() override
    {
        CombatBench::SetUp();
        bench.ram_fill(0xFFC800, 0x100, 0);
        // stand-ins: the panel redraws are noted
        bench.stand_in(0x00A0EE, [this] { ++frame; });
        bench.stand_in(0x009A52, [this] { ++panel; });
        bench.continuation(0x00C3D8);
        bench.continuation(0x012DC0);
        // Army 3's units from unit 40, army 5's from unit 100.
        bench.ram32(0xFFC800 + 3 * 32 + 4, unit_address(40));
        bench.ram32(0xFFC800 + 5 * 32 + 4, unit_address(100));
    }
    // Unit 40 + k of army 3 (or `army`), carrying the army's units `cargo`.
    uint32_t member(int k, std::array<uint8_t, 4> cargo = {0xFF, 0xFF, 0xFF, 0xFF}, uint8_t army = 3, uint8_t status = 0x25)
    {
        int base = army == 3 ? 40 : 100;
        uint32_t a = unit_address(base + k);
        for (uint32_t i = 0; i < 24; ++i)
            bench.ram8(a + i, static_cast<uint8_t>(0x10 + i));
        bench.ram8(a, 7);
        bench.ram8(a + 4, status);
        for (uint32_t i = 0; i < 4; ++i)
            bench.ram8(a + 10 + i, cargo[i]);
        bench.ram8(a + 15, army);
        return a;
    }
    void remove(uint32_t unit)
    {
        bench.ram32(0xFFCD0C, unit);
        ASSERT_TRUE(bench.call(0x00E81C));
    }
    // Every byte of the record but +0 as `member` wrote it.
    void expect_intact(uint32_t a, std::array<uint8_t, 4> cargo, uint8_t army, uint8_t status)
    {
        for (uint32_t i = 1; i < 24; ++i) {
            uint8_t want = static_cast<uint8_t>(0x10 + i);
            if (i == 4)
                want = status;
            else if (i >= 10 && i < 14)
                want = cargo[i - 10];
            else if (i == 15)
                want = army;
            EXPECT_EQ(bench.peek8(a + i), want) << std::hex << a << " +" << std::dec << i;
        }
    }
};

TEST_F(Removal, UnitWithoutCargo)
{
    uint32_t u = member(0);
    uint32_t other = member(1);
    remove(u);
    EXPECT_EQ(bench.peek8(u), 0xFF);
    expect_intact(u, {0xFF, 0xFF, 0xFF, 0xFF}, 3, 0x25);
    EXPECT_EQ(bench.peek8(other), 7);
    EXPECT_EQ(frame, 1);
    EXPECT_EQ(panel, 1);
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued()[0], "continued at $012DC0");
}

TEST_F(Removal, CargoAtEveryLevel)
{
    uint32_t top = member(0, {0xFF, 2, 0x80, 0xFE});
    uint32_t mid = member(2, {3, 0xFF, 0xFF, 4});
    uint32_t a = member(3);
    uint32_t b = member(4);
    uint32_t untouched = member(5);
    remove(top);
    for (uint32_t x : {top, mid, a, b})
        EXPECT_EQ(bench.peek8(x), 0xFF) << std::hex << x;
    expect_intact(mid, {3, 0xFF, 0xFF, 4}, 3, 0x25);
    expect_intact(b, {0xFF, 0xFF, 0xFF, 0xFF}, 3, 0x25);
    EXPECT_EQ(bench.peek8(untouched), 7) << "slots 128-254 are empty";
}

TEST_F(Removal, CargoIsLookedUpInTheCarriersArmy)
{
    bench.ram32(0xFFCC10, 0xFFC800 + 3 * 32);
    uint32_t carrier = member(0, {1, 0xFF, 0xFF, 0xFF}, 5);
    uint32_t theirs = member(1, {0xFF, 0xFF, 0xFF, 0xFF}, 5);
    uint32_t ours = member(1);
    remove(carrier);
    EXPECT_EQ(bench.peek8(theirs), 0xFF);
    EXPECT_EQ(bench.peek8(ours), 7);
}

TEST_F(Removal, AboardUnitGoesOnAtTheUnitList)
{
    uint32_t u = member(0, {0xFF, 0xFF, 0xFF, 0xFF}, 3, 0x10);
    bench.ram8(u, 0xFE);
    remove(u);
    EXPECT_EQ(bench.peek8(u), 0xFF);
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued()[0], "continued at $00C3D8");
}

TEST_F(Removal, ALoopingCargoChainStops)
{
    // Mend: 0 carries 1, 1 carries 0: the walk stops 256 levels deep with both slots free.
    uint32_t a = member(0, {1, 0xFF, 0xFF, 0xFF});
    uint32_t b = member(1, {0, 0xFF, 0xFF, 0xFF});
    remove(a);
    EXPECT_EQ(bench.peek8(a), 0xFF);
    EXPECT_EQ(bench.peek8(b), 0xFF);
    EXPECT_EQ(m68k_regs.a[7], 0xFFFFFF00u - 4 + 4) << "the stack is balanced";
    // A unit carrying itself twice: the walk ends too.
    uint32_t c = member(2, {2, 2, 0xFF, 0xFF});
    bench.ram32(0xFFCD0C, c);
    m68k_regs.a[6] = c;
    ASSERT_TRUE(bench.call(0x00E842));
    EXPECT_EQ(bench.peek8(c), 0xFF);
    EXPECT_EQ(m68k_regs.a[6], c);
    EXPECT_EQ(m68k_regs.d[7] & 0xFFFF, 4u);
}

TEST_F(Removal, ADeepChainIsRemovedWhole)
{
    // 128 units (the indexes a slot can name), each carrying the next: the bound leaves a
    // well-formed chain alone.
    for (int k = 0; k < 128; ++k)
        member(k, {static_cast<uint8_t>(k < 127 ? k + 1 : 0xFF), 0xFF, 0xFF, 0xFF});
    remove(unit_address(40));
    for (int k = 0; k < 128; ++k)
        ASSERT_EQ(bench.peek8(unit_address(40 + k)), 0xFF) << k;
}

} // namespace
