// Routines with loops against reference 68000 programs written from their steps: loading and
// storing a dial record, a large message block, the save signature check and the glyph upload.
#include <gtest/gtest.h>

#include <vector>

#include "game/sysprog/sysprog_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

const char* const kLoadRecord = R"(
 mulu #48,%d7
 lea 0x20FF09,%a5
 adda.w %d7,%a5
 lea sig(%pc),%a6
 cmpm.b (%a6)+,(%a5)+
 addq.w #1,%a5
 bne.s 2f
 cmpm.b (%a6)+,(%a5)+
 addq.w #1,%a5
 bne.s 2f
 lea 0xFFFFC520.w,%a6
 moveq #19,%d6
1: move.b (%a5),(%a6)+
 addq.w #2,%a5
 dbf %d6,1b
 bra.s 3f
2: lea 0xFFFFC520.w,%a6
 clr.l (%a6)+
 clr.l (%a6)+
 clr.l (%a6)+
 clr.l (%a6)+
 clr.l (%a6)+
3: lea 0xFFFF8284.w,%a5
 lea 0xFFFFC520.w,%a6
 moveq #18,%d6
4: moveq #0,%d7
 move.b (%a6)+,%d7
 .short 0x6100,0xFF5C | bsr.w 0xFAB4A
 dbf %d6,4b
 clr.w 0xFFFFB032.w
 rts
sig:
)";

const char* const kBigChar = R"(
 subi.w #0x30,%d7
 bcc.s 1f
 moveq #-1,%d7
1: lsl.w #3,%d7
 .short 0x49FA,0xCE64 | lea 0xF79BA(%pc),%a4
 move.l 4(%a4,%d7.w),128(%a5)
 move.l 0(%a4,%d7.w),(%a5)
 addq.w #4,%a5
 rts
)";

const char* const kStoreRecord = R"(
 mulu #48,%d7
 lea 0x20FF09,%a5
 adda.w %d7,%a5
 .short 0x4DFA,0xFFF0 | lea 0xFABFA(%pc),%a6
 move.b (%a6)+,(%a5)
 addq.w #2,%a5
 move.b (%a6)+,(%a5)
 addq.w #2,%a5
 lea 0xFFFFC520.w,%a6
 moveq #19,%d7
1: move.b (%a6)+,(%a5)
 addq.w #2,%a5
 dbf %d7,1b
 rts
)";

const char* const kBlockLarge = R"(
1: move.l %a5,-(%a7)
2: moveq #0,%d7
 move.b (%a6)+,%d7
 beq.s 3f
 bmi.s 4f
 lsl.w #3,%d7
 .short 0x49FA,0xDD54 | lea 0xF8840(%pc),%a4
 move.l 4(%a4,%d7.w),128(%a5)
 move.l 0(%a4,%d7.w),(%a5)
 addq.w #4,%a5
 bra.s 2b
3: addq.w #4,%a7
 rts
4: movea.l (%a7)+,%a5
 lea 256(%a5),%a5
 bra.s 1b
)";

const char* const kSignature = R"(
 lea 0xFC1A6,%a6
 move.w #63,%d1
1: move.b (%a2),%d2
 addq.w #2,%a2
 cmp.b (%a6)+,%d2
 beq.s 2f
 moveq #-1,%d0
 rts
2: dbf %d1,1b
 moveq #0,%d0
 rts
)";

const char* const kGlyphs = R"(
 lea 0xF7DFC,%a6
 move.w #0x53F,%d3
 move.l #0x40E00003,%d0
 move.l %d0,0xC00004
 moveq #1,%d1
 moveq #2,%d2
1: move.b (%a6)+,%d5
 moveq #0,%d4
 moveq #7,%d7
2: lsr.b #1,%d5
 bcc.s 3f
 or.b %d1,%d4
 bra.s 4f
3: or.b %d2,%d4
4: ror.l #4,%d4
 dbf %d7,2b
 move.l %d4,0xC00000
 dbf %d3,1b
 rts
)";

TEST(SysprogLoopsDiff, RecordsAgreeWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FAB4A, kBigChar}, {0x0FABA4, kLoadRecord, 0x0FABFA}, {0x0FABFC, kStoreRecord, 0x0FAC24}},
                  sysprog_test::routines());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        ASSERT_TRUE(sysprog_test::screen_data(b));
        sysprog_test::battery_ram_on();
        for (unsigned n = 0; n < 5; ++n) {
            uint32_t base = 0x20FF09 + 48 * n;
            m68k_write8(base, n == 3 ? 0x00 : 0x4B);
            m68k_write8(base + 2, n == 4 ? 0x00 : 0x56);
            for (uint32_t i = 0; i < 20; ++i)
                m68k_write8(base + 4 + 2 * i, static_cast<uint8_t>(i == 5 ? 0 : 0x30 + n + i % 7));
        }
        for (uint32_t i = 0; i < 20; ++i)
            b.ram8(0xFFC520 + i, static_cast<uint8_t>(0x41 + i));
    });
    for (uint32_t n : {0u, 2u, 3u, 4u})
        EXPECT_TRUE(h.agrees(0x0FABA4, [n](GuestBench&) { m68k_regs.d[7] = n; })) << n;
    for (uint32_t n : {0u, 4u})
        EXPECT_TRUE(h.agrees(0x0FABFC, [n](GuestBench&) { m68k_regs.d[7] = 0xFFFF0000u | n; })) << n;
}

TEST(SysprogLoopsDiff, TextSignatureAndGlyphsAgreeWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FAADE, kBlockLarge, 0x0FAB08}, {0x0FC174, kSignature}, {0x0FC4D8, kGlyphs}},
                  sysprog_test::routines());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        ASSERT_TRUE(sysprog_test::screen_data(b));
        ASSERT_TRUE(b.rom().bytes(0x0E0000, {'A', 'B', 0x80, 'C', 0xFF, 0x00}));
        std::vector<uint8_t> sig;
        for (int i = 0; i < 64; ++i)
            sig.push_back(static_cast<uint8_t>(7 * i + 1));
        ASSERT_TRUE(b.rom().bytes(0x0FC1A6, sig));
        sysprog_test::battery_ram_on();
        for (uint32_t i = 0; i < 64; ++i)
            m68k_write8(0x205503 + 0x5400 + 2 * i, static_cast<uint8_t>(7 * i + 1));
        m68k_write8(0x20AA03 + 0x5400 + 2 * 40, 0);
        m68k_write16(0xC00004, 0x8F02);
    });
    EXPECT_TRUE(h.agrees(0x0FAADE, [](GuestBench&) {
        m68k_regs.a[5] = 0xFF8300;
        m68k_regs.a[6] = 0x0E0000;
    }));
    for (uint32_t base : {0x205503u, 0x20AA03u})
        EXPECT_TRUE(h.agrees(0x0FC174, [base](GuestBench&) { m68k_regs.a[2] = base + 0x5400; }));
    EXPECT_TRUE(h.agrees(0x0FC4D8));
}

} // namespace
