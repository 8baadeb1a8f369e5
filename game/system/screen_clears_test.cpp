/*
 * Checks the three clear routines for their exact range, their exit registers and the bytes on
 * either side. RAM is filled with non-zero patterns first, so a cleared word can be told from an
 * untouched one.
 */
#include <gtest/gtest.h>

#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/m68k.h"

namespace {

struct ScreenClears : ::testing::Test {
    GuestBench bench;
    void SetUp() override { ASSERT_TRUE(bench.use({register_system_routines})); }
};

TEST_F(ScreenClears, EachClearsItsRangeAndNothingAround)
{
    struct Case {
        uint32_t routine;
        uint32_t first, end; // cleared range [first, end)
        int areg;
        uint32_t areg_out;
    } cases[] = {
        {0x00286E, 0xFF8000, 0xFFA000, 1, 0xFFA000},
        {0x002888, 0xFF8000, 0xFF9000, 1, 0xFF9000},
        {0x00289E, 0xFFD100, 0xFFE500, 0, 0xFFE500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        // Three fills, so that the byte before and the byte after a range have known values.
        bench.ram_fill(0xFF7F00, 0x100, 0x5A);
        bench.ram_fill(0xFF8000, 0x2100, 0xA5);
        bench.ram_fill(0xFFD000, 0x1600, 0xC3);
        m68k_regs.d[0] = 0x12340000;
        m68k_regs.a[0] = 0x0A0A0A0A;
        m68k_regs.a[1] = 0x0B0B0B0B;
        uint32_t a7 = m68k_regs.a[7];
        ASSERT_TRUE(bench.call(c.routine));
        EXPECT_EQ(m68k_regs.a[7], a7);
        // DBF counts only the low word, from $03FF or $04FF down to $FFFF.
        EXPECT_EQ(m68k_regs.d[0], 0x1234FFFFu) << "upper word kept";
        EXPECT_EQ(m68k_regs.a[c.areg], c.areg_out);
        // 1 - areg picks the other of A0 and A1, which must keep its value.
        EXPECT_EQ(m68k_regs.a[1 - c.areg], c.areg == 1 ? 0x0A0A0A0Au : 0x0B0B0B0Bu);
        for (uint32_t at = c.first; at < c.end; at += 2)
            ASSERT_EQ(bench.peek16(at), 0) << std::hex << at;
        EXPECT_EQ(bench.peek8(c.first - 1), c.first == 0xFF8000 ? 0x5A : 0xC3);
        EXPECT_EQ(bench.peek8(c.end), c.end == 0xFFE500 ? 0xC3 : 0xA5);
    }
}

TEST_F(ScreenClears, BothPlanesGoThroughThePlaneAClearSlot)
{
    // The recorder takes the place of $002888, so plane A keeps its fill while the caller's own
    // loop still clears $FF9000-$FF9FFF.
    bench.record_calls(0x002888);
    bench.ram_fill(0xFF8000, 0x2000, 0xA5);
    ASSERT_TRUE(bench.call(0x00286E));
    EXPECT_EQ(bench.calls(0x002888), 1);
    EXPECT_EQ(bench.peek16(0xFF8000), 0xA5A5) << "plane A is the stand-in's";
    EXPECT_EQ(bench.peek16(0xFF9000), 0);
    EXPECT_EQ(bench.peek16(0xFF9FFE), 0);
}

} // namespace
