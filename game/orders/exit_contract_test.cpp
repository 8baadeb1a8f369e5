// Exit contracts: the registers each routine changes, its exit condition codes and the stack
// as it was, for the dispatchers and table entries and the routines with stated register results.
#include "game/orders/orders_scenarios.h"
#include "game/orders/orders_test_support.h"
#include "game/unit_actions/unit_actions_routines.h"

namespace {

using namespace orders_test;

struct ExitContracts : OrdersBench {
    void SetUp() override
    {
        OrdersBench::SetUp();
        outside(bench);
        all_units_free();
        type(T_TANK, unit_type_of(5, 0, 6, 3));
        army(0, 500, 0, 4, 0x01);
        current_army(0);
        unit(0, 10, 10, T_TANK, 0x03, 0, 20);
        in_hand(0);
    }
};

TEST_F(ExitContracts, DispatchersLeaveOnlyD6AndTheShiftsFlags)
{
    // At the table entry: D6 = 4 x state, N Z C X from LSL.W #2 (Z only for state 0).
    for (uint8_t state = 0; state < 5; ++state)
        for (uint32_t entry : {0x00A666u, 0x00A686u}) {
            uint32_t handler = 0;
            for (uint32_t h : {0x00A770u, 0x00A8A0u, 0x00CC0Cu, 0x00B1FCu, 0x00A6A6u, 0x00A722u, 0x00A73Eu, 0x00A754u})
                bench.stand_in(h, [&handler, h] { handler = h; });
            bench.ram8(CURSOR_STATE, state);
            ASSERT_TRUE(bench.call_keeping(entry, keeping("d6", state ? "N0 Z0 V0 C0 X0" : "N0 Z1 V0 C0 X0")));
            EXPECT_NE(handler, 0u);
        }
}

TEST_F(ExitContracts, TableEntriesChangeNothing)
{
    for (uint32_t entry : {0x00A652u, 0x00A656u, 0x00A65Au, 0x00A65Eu, 0x00A662u, 0x00A672u, 0x00A676u, 0x00A67Au,
                           0x00A67Eu, 0x00A682u, 0x00A692u, 0x00A696u, 0x00A69Au, 0x00A69Eu, 0x00A6A2u}) {
        for (uint32_t h : {0x00A7CAu, 0x00A8BEu, 0x00C334u, 0x00CC0Cu, 0x00A770u, 0x00A8A0u, 0x00B1FCu, 0x00A6A6u,
                           0x00A722u, 0x00A73Eu, 0x00A754u})
            bench.stand_in(h, nullptr);
        ASSERT_TRUE(bench.call_keeping(entry, keeping("", "X- N- Z- V- C-"))) << std::hex << entry;
    }
}

TEST_F(ExitContracts, MoveAndItsResult)
{
    reach_row(bench);
    bench.ram8(CPU_TURN_DISPLAY, 1);
    m68k_regs.d[1] = 13;
    m68k_regs.d[2] = 10;
    ASSERT_TRUE(bench.call_keeping(0x00AB34, keeping("d0-d7/a0-a6", "Z0")));
    EXPECT_EQ(d(0) & 0xFF, 1u);
}

TEST_F(ExitContracts, StepListAndBuildOrder)
{
    // The real site look-up: a map without sites, so the spare byte and 50.
    ASSERT_TRUE(bench.use({register_orders_routines, register_unit_actions_routines}));
    m68k_regs.a[0] = MAP_CELLS + cell(10, 10);
    // Its own registers and the look-up's (D0, D1, D6, D7, A1, A4, A6).
    ASSERT_TRUE(bench.call_keeping(0x00BBDA, keeping("d0-d3/d5-d7/a0-a2/a4-a6")));
    bench.ram32(army_record(0) + army::FUNDS, 5);
    ASSERT_TRUE(bench.call_keeping(0x00BF66, keeping("d0-d3/d5-d7/a0-a2/a5/a6")));
    EXPECT_EQ(d(0), 2u);
}

TEST_F(ExitContracts, RangeSetUpAndEndings)
{
    ASSERT_TRUE(bench.call_keeping(0x00AAE0, keeping("d1/d2/d6/a5/a6")));
    bench.ram8(unit_record(0) + unit::AMMO, 1);
    ASSERT_TRUE(bench.call_keeping(0x00BEEE, keeping("d0/a0/a6", "Z1")));
    // The computer army's construction refused for its price: D0 = 1, A0, A6, D5, D6 changed.
    ASSERT_TRUE(bench.rom().words(CONSTRUCTION_COSTS, {600}));
    m68k_regs.d[0] = 0;
    ASSERT_TRUE(bench.call_keeping(0x00BF24, keeping("d0/d5/d6/a0/a6", "N0 Z0")));
    EXPECT_EQ(d(0), 1u);
}

} // namespace
