// The letter handlers and their stop, the marker builder and handlers and the caption clear
// against reference 68000 programs written from their descriptions.
#include <gtest/gtest.h>

#include "game/game_routines.h"
#include "game/testing/diff_harness.h"

namespace {

const char* const kCaptionClear = R"(
 lea (0xFF8980).l,%a6
 move.w #287,%d0
1: move.l #0,(%a6)+
 dbf %d0,1b
 rts
)";

const char* const kLetters = R"(
 lea (0xFFD100).l,%a0
 moveq #79,%d7
1: clr.b 10(%a0)
 lea 64(%a0),%a0
 dbf %d7,1b
 jsr (0x36A0).l
 rts
 at 0x1CCC
 addq.w #8,16(%a0)
 addq.b #1,55(%a0)
 cmpi.b #36,55(%a0)
 bcc.s 1f
 rts
1: move.b #1,(0xFF0134).l
 move.l #0x1D10,(%a0)
 rts
 at 0x1CEE
 subq.w #8,16(%a0)
 addq.b #1,55(%a0)
 cmpi.b #36,55(%a0)
 bcc.s 1f
 rts
1: move.b #1,(0xFF0134).l
 move.l #0x1D10,(%a0)
 rts
 at 0x1D10
 tst.b (0xFF0134).l
 beq.w 0x368E
 rts
)";

const char* const kMarkers = R"(
 move.b #0,(0xFF0134).l
 moveq #0,%d0
 move.b (0xFFCC37).l,%d0
 lsl.w #5,%d0
 lea (0x4A22).l,%a1
 adda.w %d0,%a1
 lea (0x377A).l,%a2
 lea (0xFFD100).l,%a0
 moveq #7,%d7
1: .word 0x217C, 0x0000, 0x24D4, 0x0000 | move.l #$24D4,0(a0)
 move.b #1,10(%a0)
 move.l %a2,4(%a0)
 move.w (%a1)+,16(%a0)
 beq.s 2f
 addi.w #128,16(%a0)
 move.w (%a1)+,20(%a0)
 addi.w #120,20(%a0)
 move.b #32,11(%a0)
 lea 8(%a2),%a2
 lea 64(%a0),%a0
 dbf %d7,1b
 rts
2: move.b #0,10(%a0)
 lea 64(%a0),%a0
 dbf %d7,2b
 rts
 at 0x24D4
 move.b #1,54(%a0)
 move.b #0,55(%a0)
 move.w 20(%a0),40(%a0)
 .word 0x217C, 0x0000, 0x24F0, 0x0000 | move.l #$24F0,0(a0)
 rts
 at 0x24F0
 subq.b #1,54(%a0)
 beq.s 1f
 rts
1: move.b #16,54(%a0)
 addq.b #1,55(%a0)
 cmpi.b #10,55(%a0)
 bcc.s 3f
 btst #0,55(%a0)
 bne.s 2f
 move.w #0,20(%a0)
 rts
2: move.w 40(%a0),20(%a0)
 rts
3: move.b #1,(0xFF0134).l
 .word 0x217C, 0x0000, 0x27BC, 0x0000 | move.l #$27BC,0(a0)
 rts
)";

// One record per character up to the end byte: the glyph tests in their order (the five
// specials, below 64, 97 and above, the rest), codes 0-3 from the piece table (3 in palette
// line 1), the direction byte 1 against any other value.
const char* const kLetterLine = R"(
 lea (0xFFD100).l,%a0
 moveq #0,%d0
 move.b (0xFF0136).l,%d0
 lsl.w #2,%d0
 lea (0xEDD86).l,%a1
 movea.l 0(%a1,%d0.w),%a1
 lea (0xEE0B6).l,%a2
 movea.l 0(%a2,%d0.w),%a2
1: moveq #0,%d0
 move.b (%a1)+,%d0
 cmpi.b #0xFF,%d0
 beq.w 9f
 move.b #0x80,11(%a0)
 cmpi.b #4,%d0
 bcc.s 2f
 cmpi.b #3,%d0
 bne.s 3f
 move.b #0xA0,11(%a0)
3: lsl.w #2,%d0
 lea (0xEDD18).l,%a4
 movea.l 0(%a4,%d0.w),%a4
 bra.s 6f
2: cmpi.b #64,%d0
 beq.s 10f
 cmpi.b #38,%d0
 beq.s 11f
 cmpi.b #42,%d0
 beq.s 12f
 cmpi.b #46,%d0
 beq.s 13f
 cmpi.b #33,%d0
 beq.s 14f
 cmpi.b #64,%d0
 bcs.s 20f
 cmpi.b #97,%d0
 bcc.s 21f
 subi.b #65,%d0
5: lsl.w #3,%d0
 lea (0xCFCE2).l,%a4
 adda.w %d0,%a4
6: move.l %a4,4(%a0)
 move.w (%a2)+,%d0
 moveq #0,%d1
 move.b (%a2)+,%d1
 addi.w #128,%d1
 move.w %d1,20(%a0)
 cmpi.b #1,(%a2)+
 bne.s 7f
 subi.w #288,%d0
 move.l #0x1CCC,(%a0)
 bra.s 8f
7: addi.w #288,%d0
 move.l #0x1CEE,(%a0)
8: move.w %d0,16(%a0)
 move.b #1,10(%a0)
 lea 64(%a0),%a0
 bra.w 1b
10: moveq #62,%d0
 bra.s 5b
11: moveq #63,%d0
 bra.s 5b
12: moveq #64,%d0
 bra.s 5b
13: moveq #65,%d0
 bra.s 5b
14: moveq #66,%d0
 bra.s 5b
20: addq.b #4,%d0
 bra.s 5b
21: subi.b #71,%d0
 bra.s 5b
9: rts
)";

struct SequencesDiff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "no 68000 cross assembler";
    }
};

TEST_F(SequencesDiff, CaptionClear)
{
    DiffHarness h({{0x00195C, kCaptionClear, 0x001972}}, {register_game_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    EXPECT_TRUE(h.agrees(0x00195C, [](GuestBench& b) { b.ram_fill(0xFF8900, 0x700, 0x77); }));
}

TEST_F(SequencesDiff, LetterHandlersAndTheStop)
{
    DiffHarness h({{0x001CB0, kLetters, 0x001D1C}}, {register_game_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.ram_fill(0xFFD100, 80 * 64, 0x5A);
        m68k_regs.a[0] = 0xFFD140;
    });
    // (The stop and the end of a parked letter go on into the sprite and object clears, which the
    // reference run does not follow; their tests run them.)
    for (uint32_t handler : {0x001CCCu, 0x001CEEu})
        for (uint8_t count : {uint8_t(0), uint8_t(34), uint8_t(35), uint8_t(36), uint8_t(255)})
            EXPECT_TRUE(h.agrees(handler, [count](GuestBench& b) {
                m68k_regs.a[0] = 0xFFD140;
                b.ram8(0xFFD140 + 55, count);
                b.ram16(0xFFD140 + 16, 0x0004);
            })) << handler << " " << int(count);
    EXPECT_TRUE(h.agrees(0x001D10, [](GuestBench& b) {
        m68k_regs.a[0] = 0xFFD140;
        b.ram8(0xFF0134, 1);
    }));
}

TEST_F(SequencesDiff, MarkersAndTheirHandlers)
{
    DiffHarness h({{0x002460, kMarkers, 0x002534}}, {register_game_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        // Map 0: three markers; map 1: eight.
        const uint16_t map0[] = {0x0010, 0x0020, 0x0030, 0x0040, 0x0050, 0x0060, 0x0000};
        for (uint32_t i = 0; i < std::size(map0); ++i)
            b.rom().be16(0x004A22 + 2 * i, map0[i]);
        for (uint32_t i = 0; i < 16; ++i)
            b.rom().be16(0x004A42 + 2 * i, static_cast<uint16_t>(0x0100 + i));
        b.ram_fill(0xFFD100, 8 * 64, 0x33);
    });
    for (uint8_t map : {uint8_t(0), uint8_t(1)})
        EXPECT_TRUE(h.agrees(0x002460, [map](GuestBench& b) { b.ram8(0xFFCC37, map); })) << int(map);
    EXPECT_TRUE(h.agrees(0x0024D4, [](GuestBench&) { m68k_regs.a[0] = 0xFFD100; }));
    for (uint8_t countdown : {uint8_t(1), uint8_t(2)})
        for (uint8_t count : {uint8_t(0), uint8_t(1), uint8_t(8), uint8_t(9), uint8_t(10)})
            EXPECT_TRUE(h.agrees(0x0024F0, [countdown, count](GuestBench& b) {
                m68k_regs.a[0] = 0xFFD100;
                b.ram8(0xFFD100 + 54, countdown);
                b.ram8(0xFFD100 + 55, count);
                b.ram16(0xFFD100 + 40, 0x0123);
            })) << int(countdown) << " " << int(count);
}

TEST_F(SequencesDiff, LetterLineBuild)
{
    DiffHarness h({{0x001BB0, kLetterLine}}, {register_game_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    // Line 0: every character class and the edges between them; line 1: empty; line 2: the
    // direction byte and the 16-bit starts; lines 3 and 4: 79 and 80 characters.
    std::vector<uint8_t> every = {0, 1, 2, 3, 4, 32, 33, 38, 42, 46, 48, 57, 63, 64, 65, 90, 96, 97, 122, 254};
    struct Line {
        std::vector<uint8_t> codes, layout;
    };
    std::vector<Line> lines(5);
    for (size_t i = 0; i < every.size(); ++i) {
        lines[0].codes.push_back(every[i]);
        lines[0].layout.insert(lines[0].layout.end(),
                               {0x01, static_cast<uint8_t>(8 * i), static_cast<uint8_t>(40 + i), static_cast<uint8_t>(i % 2)});
    }
    const uint8_t directions[] = {0, 1, 2, 0xFF, 1, 0};
    const uint16_t xs[] = {0x0000, 0x011F, 0xFFF0, 0x0120, 0x7FFF, 0xFEE0};
    for (size_t i = 0; i < std::size(xs); ++i) {
        lines[2].codes.push_back('K');
        lines[2].layout.insert(lines[2].layout.end(), {static_cast<uint8_t>(xs[i] >> 8), static_cast<uint8_t>(xs[i]),
                                                       static_cast<uint8_t>(i == 0 ? 0 : 255), directions[i]});
    }
    for (size_t n : {size_t(79), size_t(80)}) {
        Line& l = lines[n - 76];
        for (size_t i = 0; i < n; ++i) {
            l.codes.push_back(static_cast<uint8_t>('a' + i % 26));
            l.layout.insert(l.layout.end(), {0x00, static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i % 3)});
        }
    }
    h.common([lines](GuestBench& b) {
        for (uint32_t n = 0; n < lines.size(); ++n) {
            const uint32_t text = 0x0B2000 + 0x200 * n, layout = 0x0B4000 + 0x200 * n;
            std::vector<uint8_t> codes = lines[n].codes;
            codes.push_back(0xFF);
            EXPECT_TRUE(b.rom().be32(0x0EDD86 + 4 * n, text) && b.rom().be32(0x0EE0B6 + 4 * n, layout) &&
                        b.rom().bytes(text, codes) && (lines[n].layout.empty() || b.rom().bytes(layout, lines[n].layout)))
                << n;
        }
        for (uint32_t code = 0; code < 4; ++code)
            EXPECT_TRUE(b.rom().be32(0x0EDD18 + 4 * code, 0x0B3000 + 0x10 * code));
        b.ram_fill(0xFFD100, 80 * 64, 0x5A);
    });
    for (uint8_t line = 0; line < 5; ++line)
        EXPECT_TRUE(h.agrees(0x001BB0, [line](GuestBench& b) { b.ram8(0xFF0136, line); })) << int(line);
}

} // namespace
