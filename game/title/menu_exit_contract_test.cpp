// The menu engine's exit contracts: only the registers its description names change, the
// condition codes are the stated ones, the stack comes back as it was.
#include <memory>
#include <vector>

#include "game/testing/exit_contract.h"
#include "game/title/menu_test_support.h"
#include "game/title/title_test_support.h"

namespace {

using namespace title_test;

using menu_test::DESCRIPTION;
using menu_test::DRAW; // here a drawing routine that changes no register

struct MenuContracts : TitleBench {
    std::shared_ptr<std::vector<uint8_t>> presses = std::make_shared<std::vector<uint8_t>>();
    void SetUp() override
    {
        TitleBench::SetUp();
        bench.stand_in(DRAW, [] {});
        bench.record_calls(0x008564);
        auto queue = presses;
        bench.stand_in(0x01405A, [this, queue] {
            uint8_t p = 0x10;
            if (!queue->empty()) {
                p = queue->front();
                queue->erase(queue->begin());
            }
            bench.ram8(0xFF0141, p);
            bench.ram8(0xFF0140, p);
        });
        // two plain items and a list of two, two to a row
        ASSERT_TRUE(bench.rom().be16(DESCRIPTION, 0x0000));
        ASSERT_TRUE(bench.rom().be32(DESCRIPTION + 2, 0x0C0000));
        ASSERT_TRUE(bench.rom().be32(DESCRIPTION + 6, 0x0D0000));
        ASSERT_TRUE(bench.rom().be16(DESCRIPTION + 10, 0x8000));
        ASSERT_TRUE(bench.rom().be32(DESCRIPTION + 12, DRAW));
        ASSERT_TRUE(bench.rom().be32(DESCRIPTION + 16, 0x0D0001));
        ASSERT_TRUE(bench.rom().be16(DESCRIPTION + 20, 0xFFFF));
        bench.ram16(0xFFEC00, 2);
        bench.ram16(0xFFEC02, 4);
        bench.ram16(0xFFCD30, 0x0402);
        bench.ram16(0xFFCD32, 2);
        bench.ram32(0xFFCD34, 0x0202FFFF);
        bench.ram32(0xFFCD38, 0);
        bench.ram8(0xFFCDE7, 0);
        seed();
    }
    static void seed()
    {
        for (int r = 0; r < 7; ++r) {
            m68k_regs.d[r] = 0x01010101u * static_cast<uint32_t>(0x10 + r);
            m68k_regs.a[r] = 0x01010101u * static_cast<uint32_t>(0x20 + r);
        }
        m68k_regs.d[7] = 0x17171717;
    }
    // The table built from the description, entries drawn by DRAW.
    void build()
    {
        m68k_regs.a[0] = DESCRIPTION;
        ASSERT_TRUE(bench.call(0x007C4E));
        for (uint32_t e = 0xFFE420; bench.peek16(e) != 0xFFFF; e += 14)
            bench.ram32(e + 6, DRAW);
        seed();
    }
};

// menu_build: D0.w = D1.w = 4 entries, N and Z from it; the list expansion alone; menu_draw.
TEST_F(MenuContracts, BuildListAndDraw)
{
    m68k_regs.a[0] = DESCRIPTION;
    EXPECT_TRUE(bench.call_keeping(0x007C4E, {"d0-d1/d3-d4/d6-d7/a0-a2/a4/a6", "N0 Z0", {}}));
    EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, 4u);
    seed();
    m68k_regs.a[0] = DESCRIPTION + 10;
    m68k_regs.a[6] = 0xFFE600;
    m68k_regs.d[7] = 2;
    EXPECT_TRUE(bench.call_keeping(0x007CF8, {"d0-d1/d3-d4/d6-d7/a1/a6", "", {}}));
    build();
    EXPECT_TRUE(bench.call_keeping(0x007FD6, {"d0-d3/d6/a0-a3/a5-a6", "", {}}));
}

// The cursor loop through both entries: A (D0 = 1), C after menu_run_at (D0 = -1), B (D0 = 0).
TEST_F(MenuContracts, CursorLoopEndings)
{
    const std::string changes = "d0-d3/d6-d7/a0-a3/a5-a6";
    build();
    *presses = {0, 0x40};
    EXPECT_TRUE(bench.call_keeping(0x007D64, {changes, "N0 Z0", {}}));
    EXPECT_EQ(m68k_regs.d[0], 1u);
    EXPECT_EQ(m68k_regs.a[0], 0x0D0000u);
    seed();
    *presses = {0x20};
    EXPECT_TRUE(bench.call_keeping(0x007D6A, {changes, "N1 Z0", {}}));
    EXPECT_EQ(m68k_regs.d[0], 0xFFFFFFFFu);
    seed();
    *presses = {0x20, 0x10};
    EXPECT_TRUE(bench.call_keeping(0x007D64, {changes, "N0 Z1", {}}));
    EXPECT_EQ(m68k_regs.d[0], 0u);
}

// The diagonal cursor moves (each of its two moves' registers, D0 by the last, Z clear after a
// left move, set after a right one); the font upload; the big printer's body; the outcome text
// table; the tile-map rectangle (the decoder a stand-in).
TEST_F(MenuContracts, DiagonalMovesAndTextHelpers)
{
    build();
    bench.ram16(0xFFCDBC, 2);
    struct Move {
        uint32_t address;
        const char* changes;
        const char* flags;
    } moves[] = {
        {0x007FC2, "d0-d2/d6/a6", "Z0"},
        {0x007FC8, "d0-d2", "Z0"},
        {0x007FCC, "d0-d2/d6/a6", "Z1"},
        {0x007FD2, "d0-d2", "Z1"},
    };
    for (const Move& m : moves) {
        seed();
        m68k_regs.d[1] = 1;
        m68k_regs.d[2] = 1;
        EXPECT_TRUE(bench.call_keeping(m.address, {m.changes, m.flags, {}})) << std::hex << m.address;
    }
    font(SMALL_FONT, 169, 8);
    seed();
    bench.ram8(0xFFCD35, 0x02);
    EXPECT_TRUE(bench.call_keeping(0x0081FE, {"d0-d5/d7/a6", "", {}}));
    for (uint32_t a : {0x100060u, 0x100000u, 0x00820Cu})
        bench.stand_in(a, [] {});
    ASSERT_TRUE(bench.rom().bytes(0x070000, {1, 0x21, 0x22}));
    seed();
    m68k_regs.a[0] = 0x070001;
    m68k_regs.a[1] = 0xFF8100;
    m68k_regs.d[7] = 1;
    EXPECT_TRUE(bench.call_keeping(0x00816A, {"d0-d7/a0-a2/a6", "", {}}));
    ASSERT_TRUE(bench.rom().longs(0x116A0C, {0x120000, 0x120010}));
    seed();
    m68k_regs.d[0] = 2;
    EXPECT_TRUE(bench.call_keeping(0x1000D0, {"d0/a0-a1", "", {}}));
    EXPECT_EQ(m68k_regs.a[0], 0x120010u);
    bench.stand_in(0x005C60, [] {});
    seed();
    m68k_regs.a[1] = 0xFF8100;
    m68k_regs.d[1] = 1;
    m68k_regs.d[2] = 1;
    EXPECT_TRUE(bench.call_keeping(0x00829A, {"d2/d5/a0-a1/a6", "", {}}));
}

} // namespace
