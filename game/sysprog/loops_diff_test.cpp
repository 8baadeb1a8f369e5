// Routines with loops against reference 68000 programs written from their steps: loading and
// storing a dial record, a large message block, the save signature check and the glyph upload.
#include <gtest/gtest.h>

#include <tuple>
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

namespace {

// The pads' readers, one piece from $0FA4E0 (the bus wait, both ports, the TH cycle).
const char* const kPads = R"(
 move.w #0x0100,0xA11100
1: btst #0,0xA11100
 bne.s 1b
 bsr.s 2f
 move.w #0,0xA11100
 rts
2: lea 0xFF0140,%a5
 lea 0xA10003,%a6
 bsr.w 3f
 addq.w #2,%a6
3: move.b #0,(%a6)
 nop
 nop
 move.b (%a6),%d7
 lsl.b #2,%d7
 move.b #0x40,(%a6)
 andi.w #0xC0,%d7
 move.b (%a6),%d6
 andi.w #0x3F,%d6
 or.b %d6,%d7
 not.b %d7
 move.b (%a5),%d6
 eor.b %d7,%d6
 move.b %d7,(%a5)+
 and.b %d7,%d6
 move.b %d6,(%a5)+
 rts
)";

// The menu cursor's moves and the locate step.
const char* const kCursor = R"(
 subq.b #1,%d2
 bpl.s 9f
 moveq #0,%d2
 subq.b #1,0xFFFFCD3B.w
 bpl.s 9f
 move.w 0xFFFFCDBC.w,%d2
 subq.w #1,%d2
 lea 0xFFFFE420.w,%a6
 move.w 0xFFFFCD32.w,%d6
 mulu #14,%d6
1: cmpi.w #0xFFFF,(%a6)
 beq.s 2f
 adda.w %d6,%a6
 addq.b #1,0xFFFFCD3B.w
 bra.s 1b
2: sub.b %d2,0xFFFFCD3B.w
9: moveq #1,%d0
 rts
)";

const char* const kCursorDown = R"(
 addq.b #1,%d2
 cmp.w 0xFFFFCDBC.w,%d2
 bne.s 9f
 addq.b #1,0xFFFFCD3B.w
 tst.b 0xFFFFCD3D.w
 beq.s 9f
 clr.b 0xFFFFCD3B.w
 moveq #0,%d2
9: moveq #1,%d0
 rts
)";

const char* const kLocate = R"(
 moveq #0,%d1
 move.b 0xFFFFCD3B.w,%d1
 mulu 0xFFFFCD32.w,%d1
 moveq #0,%d2
 move.b 0xFFFFCD3A.w,%d2
 add.w %d2,%d1
 mulu #14,%d1
 lea 0xFFFFE420.w,%a3
 adda.w %d1,%a3
 moveq #0,%d1
 move.b 0xFFFFCD3B.w,%d1
 mulu 0xFFFFCD32.w,%d1
 moveq #0,%d2
 move.b 0xFFFFCD39.w,%d2
 mulu 0xFFFFCD32.w,%d2
 add.w %d2,%d1
 moveq #0,%d2
 move.b 0xFFFFCD38.w,%d2
 add.w %d2,%d1
 move.b %d1,0xFFFFC545.w
 mulu #14,%d1
 lea 0xFFFFE420.w,%a2
 adda.w %d1,%a2
 rts
)";

TEST(SysprogLoopsDiff, PadsAgreeWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FA4E0, kPads, 0x0FA53A}}, sysprog_test::routines());
    ASSERT_TRUE(h.ready()) << h.error();
    struct Case {
        unsigned p1, p2, before;
    };
    for (const Case c : {Case{0x00u, 0x00u, 0x00u}, Case{0xC1u, 0x12u, 0x41u}, Case{0x3Fu, 0x80u, 0xFFu}})
        EXPECT_TRUE(h.agrees(0x0FA4E0, [c](GuestBench& b) {
            machine.bus.port_ctrl[0] = machine.bus.port_ctrl[1] = 0x40;
            machine.bus.pad_word[0] = static_cast<uint16_t>(c.p1);
            machine.bus.pad_word[1] = static_cast<uint16_t>(c.p2);
            b.ram8(0xFF0140, static_cast<uint8_t>(c.before));
            b.ram8(0xFF0142, static_cast<uint8_t>(c.before));
        }));
}

TEST(SysprogLoopsDiff, MenuCursorAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FC362, kCursor, 0x0FC396}, {0x0FC396, kCursorDown, 0x0FC3B2}, {0x0FC44E, kLocate}},
                  sysprog_test::routines());
    ASSERT_TRUE(h.ready()) << h.error();
    // Seven rows of two entries, five visible.
    h.common([](GuestBench& b) {
        b.ram_fill(0xFFE420, 14 * 14, 0);
        b.ram32(0xFFE420 + 14 * 14, 0xFFFFFFFF);
        b.ram16(0xFFCD32, 2);
        b.ram16(0xFFCDBC, 5);
    });
    struct Case {
        uint8_t row, first, last_drawn;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{2, 1, 0}, Case{0, 2, 0}, Case{4, 0, 0}, Case{4, 2, 0xFF}}) {
        auto set = [c](GuestBench& b) {
            m68k_regs.d[1] = 1;
            m68k_regs.d[2] = c.row;
            b.ram8(0xFFCD3B, c.first);
            b.ram8(0xFFCD3D, c.last_drawn);
            b.ram8(0xFFCD38, 1);
            b.ram8(0xFFCD39, c.row);
            b.ram8(0xFFCD3A, 0);
        };
        EXPECT_TRUE(h.agrees(0x0FC362, set));
        EXPECT_TRUE(h.agrees(0x0FC396, set));
        EXPECT_TRUE(h.agrees(0x0FC44E, set));
    }
}

} // namespace
