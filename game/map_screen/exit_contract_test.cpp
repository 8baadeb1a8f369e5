// Exit contracts: only the registers each routine's description lists change, the condition
// codes are the stated ones, and the stack is as it was.
#include "game/map_screen/map_screen_test_support.h"

namespace {

using namespace map_screen_test;

struct Exits : ScreenBench {
    void SetUp() override
    {
        ScreenBench::SetUp();
        bounds(2, 3, 50, 41);
        view(10, 10, 5, 4);
        // Callees stay plain returns: the contracts are of the routines' own instructions.
        for (uint32_t a : {0x012DC0u, 0x009A52u, FRAME_TICK, WAIT_VBLANK, 0x0050D4u, 0x008104u, 0x008124u, 0x0082C0u,
                           0x00829Au, 0x0143E6u, 0x005B30u, 0x005B1Eu, 0x019B26u, 0x0126E4u, 0x009F38u})
            bench.stand_in(a, nullptr);
    }
};

TEST_F(Exits, CursorAndZone)
{
    EXPECT_TRUE(bench.call_keeping(0x009CD8, {"d1-d3/a0", "", {}}));
    // Accepted: D0 = 0 with Z set; refused: D0 = -1, N set, Z clear, D1/D2 as they were.
    m68k_regs.d[1] = 15, m68k_regs.d[2] = 14;
    EXPECT_TRUE(bench.call_keeping(0x0090F0, {"d0-d4/a0", "Z1 N0", {}}));
    m68k_regs.d[1] = 40, m68k_regs.d[2] = 14;
    EXPECT_TRUE(bench.call_keeping(0x0090F0, {"d0/d3-d4", "Z0 N1", {}}));
    // Centring: only the cursor moved (Z set), or re-centred (N set).
    m68k_regs.d[1] = 15, m68k_regs.d[2] = 14;
    EXPECT_TRUE(bench.call_keeping(0x008FEA, {"d0-d4/a0", "Z1", {}}));
    m68k_regs.d[1] = 40, m68k_regs.d[2] = 30;
    EXPECT_TRUE(bench.call_keeping(0x008FEA, {"d0-d4/a0", "Z0 N1", {}}));
    m68k_regs.d[1] = 40, m68k_regs.d[2] = 30;
    EXPECT_TRUE(bench.call_keeping(0x0090DE, {"d0-d4/a0", "Z1", {}}));
    bench.ram8(CPU_TURN_DISPLAY, 1);
    EXPECT_TRUE(bench.call_keeping(0x0090B4, {"d0", "N1 Z0", {}}));
}

TEST_F(Exits, PanelPieces)
{
    m68k_regs.a[1] = cell(PLANE_A, 3, 3);
    m68k_regs.d[0] = 0x8019;
    m68k_regs.d[1] = 7;
    EXPECT_TRUE(bench.call_keeping(0x00A1D0, {"d0-d4/d6/a0-a1", "", {}}));
    m68k_regs.a[1] = cell(PLANE_A, 3, 3);
    EXPECT_TRUE(bench.call_keeping(0x009CAE, {"d0-d1/a0-a1", "", {}}));
    m68k_regs.a[1] = cell(PLANE_A, 3, 3);
    EXPECT_TRUE(bench.call_keeping(0x009BD8, {"d1/d3/a0-a1", "", {}}));
    EXPECT_TRUE(bench.call_keeping(0x00A0EE, {"d0-d2/a0-a1", "", {}}));
}

TEST_F(Exits, ScreensAndOffers)
{
    EXPECT_TRUE(bench.call_keeping(0x00A138, {"d6-d7/a6", "", {}}));
    EXPECT_TRUE(bench.call_keeping(0x009E3C, {"d5-d7/a0/a3-a6", "", {}}));
    EXPECT_TRUE(bench.call_keeping(0x00981C, {"", "", {}}));
    EXPECT_TRUE(bench.call_keeping(0x00971E, {"d0", "Z1", {}}));
    current_army(0);
    bench.ram32(army_record(0) + army::FUNDS, 10);
    bench.ram32(OFFER_DEV_RECORD, dev_record(1));
    EXPECT_TRUE(bench.call_keeping(0x00972C, {"d0/d6/a3/a6", "Z0", {}}));
}

} // namespace
