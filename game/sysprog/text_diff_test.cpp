// The message drawing and the text routines against reference 68000 programs written from their
// steps: the two message tables and the draw table's computed call, large and one-cell blocks,
// big text, the keypad with its closing block, and the block copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/sysprog/sysprog_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

// $0FAA88-$0FAAD2: the sub-state's message, the clearing of rows 4-27, the message's blocks.
const char* const kMessages = R"(
 moveq #0,%d7
 move.b 0xFFFFC541.w,%d7
 at 0xFAA8E
 lea 0xFFFF8200.w,%a1
 moveq #0,%d6
 move.w #767,%d5
1: move.l %d6,(%a1)+
 dbf %d5,1b
 at 0xFAA9E
 .short 0x43FA,0xEAB4 | lea 0xF9554(%pc),%a1
 btst #7,0xFF0042
 beq.s 2f
 .short 0x43FA,0xEB06 | lea 0xF95B4(%pc),%a1
2: movea.l -4(%a1,%d7.w),%a1
 move.w (%a1)+,%d7
 .short 0x247B,0x701A | movea.l 0xFAAD2(%pc,%d7.w),%a2
 move.w (%a1)+,%d0
 move.w %d0,%d7
 addq.w #1,%d7
 add.w %d7,%d7
 add.w %d7,%d7
 lea 0(%a1,%d7.w),%a6
3: movea.l (%a1)+,%a5
 jsr (%a2)
 at 0xFAACC
 dbf %d0,3b
 rts
)";

// $0FAADE-$0FABA4: the three block drawers, the big character, the keypad and the block copy.
const char* const kBlocks = R"(
large: move.l %a5,-(%a7)
1: moveq #0,%d7
 move.b (%a6)+,%d7
 beq.s 2f
 bmi.s 3f
 lsl.w #3,%d7
 .short 0x49FA,0xDD54 | lea 0xF8840(%pc),%a4
 move.l 4(%a4,%d7.w),128(%a5)
 move.l 0(%a4,%d7.w),(%a5)
 addq.w #4,%a5
 bra.s 1b
2: addq.w #4,%a7
 rts
3: movea.l (%a7)+,%a5
 lea 256(%a5),%a5
 bra.s large
 at 0xFAB08
small: move.l %a5,-(%a7)
1: moveq #0,%d7
 move.b (%a6)+,%d7
 bmi.s 4f
 beq.s 3f
 cmpi.b #0x20,%d7
 bne.s 2f
 moveq #0,%d7
 bra.s 5f
2: add.w 0xFFFFC40A.w,%d7
5: move.w %d7,(%a5)+
 bra.s 1b
3: addq.w #4,%a7
 rts
4: movea.l (%a7)+,%a5
 lea 128(%a5),%a5
 bra.s small
 at 0xFAB30
big: move.l %a5,-(%a7)
1: moveq #0,%d7
 move.b (%a6)+,%d7
 beq.s 2f
 bmi.s 3f
 bsr.s bigchar
 at 0xFAB3C
 bra.s 1b
2: addq.w #4,%a7
 rts
3: movea.l (%a7)+,%a5
 lea 256(%a5),%a5
 bra.s big
 at 0xFAB4A
bigchar: subi.w #0x30,%d7
 bcc.s 1f
 moveq #-1,%d7
1: lsl.w #3,%d7
 .short 0x49FA,0xCE64 | lea 0xF79BA(%pc),%a4
 move.l 4(%a4,%d7.w),128(%a5)
 move.l 0(%a4,%d7.w),(%a5)
 addq.w #4,%a5
 rts
 at 0xFAB66
 lea 0xFFFF8504.w,%a5
1: moveq #2,%d0
2: moveq #0,%d7
 move.b (%a6)+,%d7
 cmpi.b #0x3E,%d7
 beq.s 3f
 bsr.s bigchar
 at 0xFAB78
 addq.w #2,%a5
 dbf %d0,2b
 lea 366(%a5),%a5
 bra.s 1b
3: lea 0xF9426,%a6
 moveq #4,%d7
 moveq #1,%d6
 at 0xFAB8E
 moveq #126,%d4
 sub.w %d7,%d4
 sub.w %d7,%d4
1: move.w %d7,%d5
2: move.w (%a6)+,(%a5)+
 dbf %d5,2b
 adda.w %d4,%a5
 dbf %d6,1b
 rts
)";

// A message: selector, blocks - 1, the block positions, the texts.
std::vector<uint8_t> message(uint16_t selector, const std::vector<uint32_t>& at, const std::vector<std::string>& texts)
{
    std::vector<uint8_t> m{static_cast<uint8_t>(selector >> 8), static_cast<uint8_t>(selector),
                           0, static_cast<uint8_t>(at.size() - 1)};
    for (uint32_t a : at)
        for (int s = 24; s >= 0; s -= 8)
            m.push_back(static_cast<uint8_t>(a >> s));
    for (const std::string& t : texts) {
        m.insert(m.end(), t.begin(), t.end());
        m.push_back(0);
    }
    return m;
}

void text_data(GuestBench& b)
{
    RomBuilder& r = b.rom();
    ASSERT_TRUE(r.longs(0x0FAAD2, {0x0FAADE, 0x0FAB08, 0x0FAB30}));
    // Message 4: large, three blocks (the middle one empty, new lines of two values);
    // message 8: one-cell, a space, new lines; message 12: big text; the overseas table's
    // message 4: one-cell. Every other number is message 4.
    ASSERT_TRUE(r.bytes(0x0E0100, message(0, {0xFF8206, 0xFF8300, 0xFF8400}, {"AB\x80" "C", "", "D\xFF" "E"})));
    ASSERT_TRUE(r.bytes(0x0E0200, message(4, {0xFF8210, 0xFF8500}, {"A B\x81" "CD", "\x90x"})));
    ASSERT_TRUE(r.bytes(0x0E0300, message(8, {0xFF8600}, {"12 \x80" "A/"})));
    ASSERT_TRUE(r.bytes(0x0E0400, message(4, {0xFF8232}, {"Z"})));
    std::vector<uint32_t> home(24, 0x0E0100), overseas(24, 0x0E0400);
    home[1] = 0x0E0200;
    home[2] = 0x0E0300;
    ASSERT_TRUE(r.longs(0x0F9554, home));
    ASSERT_TRUE(r.longs(0x0F95B4, overseas));
    std::vector<uint32_t> glyphs;
    for (uint32_t k = 0; k < 0x80; ++k)
        glyphs.insert(glyphs.end(), {0x11110000u + k, 0x22220000u + k});
    ASSERT_TRUE(r.longs(0x0F8840, glyphs));
    std::vector<uint32_t> font{0x0F0F0F0F, 0x0E0E0E0E};
    for (uint32_t c = 0x30; c < 0x5B; ++c)
        font.insert(font.end(), {0xA000A000u + (c << 16 | c), 0xB000B000u + (c << 16 | c)});
    ASSERT_TRUE(r.longs(0x0F79BA - 8, font));
    std::vector<uint16_t> block;
    for (uint16_t i = 0; i < 10; ++i)
        block.push_back(static_cast<uint16_t>(0x2340 + i));
    ASSERT_TRUE(r.words(0x0F9426, block));
    ASSERT_TRUE(r.bytes(0x0FBBFE, {'1', '2', '3', '4', '5', '6', '7', '8', '9', ':', '0', '<', '=', '>', '>', 0}));
    ASSERT_TRUE(r.bytes(0x0E0500, {'1', ' ', '2', '3', '>', '9'}));
    ASSERT_TRUE(r.bytes(0x0E0510, {'>', '1'}));
    b.ram16(0xFFC40A, 0xA2F9);
    // A screen already drawn: every word of the plane buffer marked.
    for (uint32_t a = 0xFF8000; a < 0xFF8E00; a += 2)
        b.ram16(a, static_cast<uint16_t>(0x7000 + (a & 0xFFF)));
}

TEST(SysprogTextDiff, MessagesAgreeWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FAA88, kMessages, 0x0FAAD2}, {0x0FAADE, kBlocks, 0x0FABA4}}, sysprog_test::routines());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common(text_data);
    struct Case {
        uint32_t routine;
        uint16_t number; // D7, or the sub-state word
        uint8_t region;
    };
    const Case cases[] = {
        {0x0FAA9E, 4, 0x00}, {0x0FAA9E, 8, 0x00}, {0x0FAA9E, 12, 0x00}, {0x0FAA9E, 4, 0x80},
        {0x0FAA9E, 96, 0x7F}, {0x0FAA8E, 8, 0x00}, {0x0FAA88, 0x800C, 0x00}, {0x0FAA88, 0x0004, 0x80},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(h.agrees(c.routine, [c](GuestBench& b) {
            b.ram8(0xFF0042, c.region);
            m68k_regs.d[7] = 0xABCD0000u | c.number;
            b.ram16(0xFFC540, c.number);
        })) << std::hex << c.routine << " " << c.number;
}

TEST(SysprogTextDiff, KeypadBigTextAndBlockCopyAgreeWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FAADE, kBlocks, 0x0FABA4}}, sysprog_test::routines());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common(text_data);
    // The image's keypad (the closing block after 13 keys), a '>' in the middle of a row, and
    // one at the start of the first row.
    for (uint32_t keys : {0x0FBBFEu, 0x0E0500u, 0x0E0510u})
        EXPECT_TRUE(h.agrees(0x0FAB66, [keys](GuestBench&) { m68k_regs.a[6] = keys; })) << std::hex << keys;
    EXPECT_TRUE(h.agrees(0x0FAB30, [](GuestBench&) {
        m68k_regs.a[5] = 0xFF8340;
        m68k_regs.a[6] = 0x0E0300 + 8;
    }));
    struct Copy {
        uint16_t width, height; // less one
    };
    for (const Copy c : {Copy{0, 0}, Copy{4, 1}, Copy{2, 3}})
        EXPECT_TRUE(h.agrees(0x0FAB8E, [c](GuestBench&) {
            m68k_regs.a[6] = 0x0F8840;
            m68k_regs.a[5] = 0xFF8A10;
            m68k_regs.d[7] = 0x55550000u | c.width;
            m68k_regs.d[6] = 0x66660000u | c.height;
        })) << c.width << "x" << c.height;
    for (uint16_t code : {0x20, 0x2F, 0x30, 0x46})
        EXPECT_TRUE(h.agrees(0x0FAB4A, [code](GuestBench&) {
            m68k_regs.a[5] = 0xFF8700;
            m68k_regs.d[7] = code;
        })) << code;
}

} // namespace
