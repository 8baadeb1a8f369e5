// Exit contracts of the routines whose register results and kept registers their callers rely
// on, beyond those the other tests check: the registers each changes, its exit condition codes
// and the stack as it was.
#include "game/cpu_turn/cpu_turn_test_support.h"

namespace {

using namespace cpu_turn_test;

struct ExitContracts : TurnBench {
    void SetUp() override
    {
        TurnBench::SetUp();
        ASSERT_TRUE(bench.rom().words(PATH_OFFSETS, path_offsets()));
        ASSERT_TRUE(bench.rom().weapon(1, close_weapon(20)));
        UnitType t;
        t.move_points = 3;
        t.movement_class = 1;
        t.kind = 1;
        t.flags25 = 0x02;
        t.weapons = {1, 1, 1, 1};
        ASSERT_TRUE(bench.rom().unit_type(1, t));
        square_map(16);
        army(0, 0, 4, 0x01);
        army(1, 8, 4, 0x02);
        turn_of(0);
        unit(0, 5, 5, 1, 0);
        unit(8, 5, 6, 1, 1);
        for (unsigned s : {0u, 8u})
            bench.ram8(unit_record(s) + unit::AMMO, 2);
        acting(0, 1, 0);
    }
};

TEST_F(ExitContracts, ProbeAndWeaponValues)
{
    reach_from(5, 5, 1, 3, 0x10);
    bench.ram16(PROBE_ROW, 0x0506);
    ASSERT_TRUE(bench.call_keeping(0x01F810, keeping("a1-a2")));
    EXPECT_EQ(bench.peek16(PROBE_UNIT), 0x0001);
    bench.ram16(PROBE_ROW, 0x0540);
    ASSERT_TRUE(bench.call_keeping(0x01F810, keeping("")));
    m68k_regs.a[0] = unit_record(0);
    m68k_regs.a[1] = unit_record(8);
    m68k_regs.a[6] = unit_type_record(1);
    ASSERT_TRUE(bench.call_keeping(0x020022, keeping("d0-d2/d6-d7/a2")));
    EXPECT_EQ(d(0) & 0xFF, 20u);
    EXPECT_EQ(d(1), 100u);
    ASSERT_TRUE(bench.call_keeping(0x0200EE, keeping("d0-d2/d6-d7/a2")));
    EXPECT_EQ(d(0) & 0xFF, 20u);
    bench.ram8(AI_EVAL_ARMY, 1);
    bench.ram8(AI_EVAL_INDEX, 0);
    m68k_regs.a[5] = unit_type_record(1);
    ASSERT_TRUE(bench.call_keeping(0x01FFBA, keeping("")));
    EXPECT_EQ(bench.peek8(AI_ATTACK_VALUE), 20);
    EXPECT_EQ(bench.peek8(AI_COUNTER_VALUE), 20);
}

TEST_F(ExitContracts, ReachesAndTheCarrierSearch)
{
    m68k_regs.a[0] = unit_record(8);
    ASSERT_TRUE(bench.call_keeping(0x02039C, keeping("d7/a1-a2")));
    EXPECT_EQ(a(1) & 0xFFFFFF, 0xFF8000u);
    EXPECT_EQ(a(2) & 0xFFFFFF, 0xFF2000u);
    ASSERT_TRUE(bench.call_keeping(0x020434, keeping("a0/a6")));
    EXPECT_EQ(a(0), unit_record(0));
    // Not aboard: Z set, D0 = 0, only the type look-up's A6 besides.
    m68k_regs.a[0] = unit_record(0);
    m68k_regs.d[3] = 0;
    ASSERT_TRUE(bench.call_keeping(0x0204F2, keeping("d0/a6", "Z1")));
    // Aboard a carrier that lists it: Z clear, the walk's registers.
    bench.ram8(unit_record(0) + unit::STATUS, 0x15);
    unit(1, 5, 5, 1, 0);
    bench.ram8(unit_record(1) + unit::CARGO + 3, 0);
    ASSERT_TRUE(bench.call_keeping(0x0204F2, keeping("d0/d7/a1-a2/a6", "Z0")));
    EXPECT_EQ(bench.peek32(AI_CARRIER_SLOT), unit_record(1) + unit::CARGO + 3);
}

TEST_F(ExitContracts, OwnerWrapperKeepsEveryRegisterAndGivesTheFlags)
{
    ASSERT_TRUE(bench.rom().pattern(map_ram::TERRAIN_SITE_TABLE, 69, [](uint32_t code) {
        return code == 20 ? 0x18 : code == 21 ? 0x10 : 0x00;
    }));
    struct Case {
        uint8_t code;
        const char* flags;
    };
    for (Case c : {Case{20, "Z0"}, Case{21, "Z1"}, Case{PLAIN, "Z1"}}) {
        terrain(5, 5, c.code);
        m68k_regs.a[0] = unit_record(0);
        ASSERT_TRUE(bench.call_keeping(0x01F316, keeping("", c.flags))) << int(c.code);
    }
    bench.stand_in(0x00B3FA, [] {
        for (int n = 0; n < 7; ++n)
            m68k_regs.d[n] = m68k_regs.a[n] = 0xDEAD0000u + static_cast<uint32_t>(n);
    });
    ASSERT_TRUE(bench.call_keeping(0x01F338, keeping("")));
}

TEST_F(ExitContracts, StopWalkAndPathSetUp)
{
    reach_from(5, 5, 1, 250, 0x00);
    bench.ram16(unit_record(0) + unit::DESTINATION, static_cast<uint16_t>(0x1000 | cell(5, 8)));
    m68k_regs.a[6] = 0x00ABCDEF;
    ASSERT_TRUE(bench.call(0x01FA30));
    EXPECT_EQ(a(6), 0x00ABCDEFu);
    m68k_regs.a[2] = bench.peek32(AI_PATH_END);
    ASSERT_TRUE(bench.call_keeping(0x0206B0, keeping("d0-d2/a0/a3-a5")));
    EXPECT_EQ(flags_at(static_cast<int>(d(2) & 0xFF), static_cast<int>(d(1) & 0xFF)) & 1, 1);
}

} // namespace
