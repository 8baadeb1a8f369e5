// The message drawing, the text routines and the number editor against reference 68000
// programs written from their steps: the two message tables and the draw table's computed
// call, large and one-cell blocks, big text, the keypad with its closing block, the block copy,
// and the editor's frames with its finish.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/sysprog/sysprog_test_support.h"
#include "game/sysprog/text_reference.h"
#include "game/testing/diff_harness.h"

namespace {

using sysprog_test::kBlocks;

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

namespace {

// $0FBA58-$0FBBFE: the number editor, from its steps; the text position's moves end with the
// returns that the other paths share.
const char* const kEditor = R"(
 tst.w (%a6)
 bmi.s 1f
 bclr #1,2(%a0)
 clr.b 0xFFFFC545.w
 move.w #0x0103,52(%a0)
 clr.w 50(%a0)
 bra.w update
1: move.w 0xFF0140,%d0
 move.w %d0,56(%a0)
 tst.b %d0
 bpl.s 3f
 cmpi.w #0x3A,54(%a0)
 .short 0x6600,0x018E | bne.w 0xFBC18
 addq.w #1,0xFFFFC58C.w
 cmpi.w #4,0xFFFFC58C.w
 bls.s 2f
 clr.w 0xFFFFC58C.w
2: move.w 0xFFFFC58C.w,%d7
 jmp 0xFABA4
3: btst #12,%d0
 beq.s 5f
 move.w 0xFF0140,%d0
 btst #2,%d0
 bne.s left
 btst #3,%d0
 beq.s ret
 move.w %d7,-(%a7)
 move.b #173,%d7
 jsr 0xFA5BC
 move.w (%a7)+,%d7
 bra.s right
5: cmpi.b #15,%d0
 bls.w dirs
 move.w %d7,-(%a7)
 move.b #0xAB,%d7
 jsr 0xFA5BC
 move.w (%a7)+,%d7
 move.w 54(%a0),%d0
 cmpi.w #0x3D,%d0
 .short 0x6200,0x012A | bhi.w 0xFBC18
 beq.s right
 cmpi.w #0x3C,%d0
 bne.s 6f
 move.w 50(%a0),%d1
 lsl.w #2,%d1
 lea 0xFFFF8284.w,%a5
 adda.w %d1,%a5
 moveq #0,%d7
 jsr 0xFAB4A
 moveq #0,%d7
 move.w 50(%a0),%d1
 .short 0x6100,0x00FA | bsr.w 0xFBC0E
left: tst.w 50(%a0)
 beq.s ret
 subq.w #1,50(%a0)
ret: rts
6: move.w 54(%a0),%d7
 move.w 50(%a0),%d1
 movem.l %d1/%d7,-(%a7)
 lea 0xFFFF8284.w,%a5
 lsl.w #2,%d1
 adda.w %d1,%a5
 jsr 0xFAB4A
 movem.l (%a7)+,%d1/%d7
 .short 0x6100,0x00CC | bsr.w 0xFBC0E
right: move.w 50(%a0),%d1
 lea 0xFFFFC520.w,%a1
 tst.b 0(%a1,%d1.w)
 beq.s 7f
 cmpi.w #17,%d1
 beq.s 7f
 addq.w #1,50(%a0)
7: rts
dirs: andi.w #0xF,%d0
 beq.s 7b
 move.w %d7,-(%a7)
 move.b #173,%d7
 jsr 0xFA5BC
 move.w (%a7)+,%d7
 btst #0,%d0
 beq.s 1f
 tst.b 53(%a0)
 beq.s 1f
 subq.b #1,53(%a0)
1: btst #1,%d0
 beq.s 1f
 cmpi.b #4,53(%a0)
 bcc.s 1f
 addq.b #1,53(%a0)
1: btst #2,%d0
 beq.s 1f
 tst.b 52(%a0)
 beq.s 1f
 subq.b #1,52(%a0)
1: btst #3,%d0
 beq.s update
 cmpi.b #2,52(%a0)
 bcc.s update
 addq.b #1,52(%a0)
update: moveq #0,%d1
 moveq #0,%d2
 clr.w 6(%a0)
 move.b 52(%a0),%d1
 move.b 53(%a0),%d2
 move.w %d2,%d3
 add.w %d3,%d3
 add.w %d2,%d3
 add.w %d1,%d3
 .short 0x163B,0x302E | move.b 0xFBBFE(%pc,%d3.w),%d3
 move.b %d3,55(%a0)
 cmpi.b #0x3E,%d3
 bne.s 1f
 moveq #1,%d1
 move.w #8,6(%a0)
1: mulu #24,%d1
 addi.w #200,%d1
 move.w %d1,32(%a0)
 mulu #24,%d2
 addi.w #224,%d2
 move.w %d2,36(%a0)
 rts
)";

// $0FBC0E-$0FBC7A: the buffer's byte and the finish.
const char* const kFinish = R"(
 lea 0xFFFFC520.w,%a1
 move.b %d7,0(%a1,%d1.w)
 rts
 at 0xFBC18
 lea 0xFFFFC520.w,%a1
 lea 0xFFFFC500.w,%a2
 tst.b (%a1)
 beq.s 9f
 move.b #2,(%a2)+
 move.b #1,(%a2)+
 move.b #3,(%a2)+
1: move.b (%a1)+,%d0
 cmpi.b #0x3A,%d0
 beq.s 1b
 move.b %d0,(%a2)+
 bne.s 1b
 clr.w 0xFFFFC58C.w
 btst #7,57(%a0)
 beq.s 2f
 move.w 54(%a0),%d0
 subi.w #0x30,%d0
 cmpi.w #4,%d0
 bhi.s 2f
 move.w %d0,0xFFFFC58C.w
2: move.w 0xFFFFC58C.w,%d7
 jsr 0xFABFC
 bset #7,0xFFFFC544.w
 btst #6,57(%a0)
 beq.s 9f
 move.b #1,0xFFFFC545.w
9: rts
)";

// One frame of the editor on each of its paths, and the finish on its own. The sound request
// and the record's load and store are stand-ins that note D7; the big characters run.
TEST(SysprogTextDiff, NumberEditorAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FAADE, kBlocks, 0x0FABA4}, {0x0FBA58, kEditor, 0x0FBBFE}, {0x0FBC0E, kFinish, 0x0FBC7A}},
                  sysprog_test::routines());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        text_data(b);
        auto sounds = std::make_shared<uint32_t>(0xFF0700);
        b.stand_in(0x0FA5BC, [&b, sounds] { b.ram8((*sounds)++, static_cast<uint8_t>(m68k_regs.d[7])); });
        b.stand_in(0x0FABA4, [&b] { b.ram16(0xFF0710, static_cast<uint16_t>(m68k_regs.d[7])); });
        b.stand_in(0x0FABFC, [&b] { b.ram16(0xFF0712, static_cast<uint16_t>(m68k_regs.d[7])); });
    });
    struct Frame {
        uint16_t substate;
        uint8_t held, pressed, column, row;
        uint16_t text_pos, record;
        const char* buffer;
    };
    const Frame frames[] = {
        {0x0010, 0x00, 0x00, 2, 0, 5, 3, "12"},   // the set-up
        {0x8010, 0x80, 0x80, 0, 3, 0, 4, "1"},    // Start on ':' past record 4
        {0x8010, 0x80, 0x80, 0, 3, 0, 9, "1"},    // a stray record number
        {0x8010, 0x80, 0x80, 0, 3, 0, 1, "1"},
        {0x8010, 0x80, 0x80, 0, 1, 0, 1, "7:8"},  // Start on '4': record 4
        {0x8010, 0x80, 0x80, 0, 2, 0, 1, "7:8"},  // Start on '7': record 0
        {0x8010, 0x80, 0x80, 1, 1, 0, 1, ""},     // an empty number: nothing
        {0x8010, 0x14, 0x04, 1, 1, 2, 0, "12"},   // B with Left
        {0x8010, 0x14, 0x04, 1, 1, 0, 0, "12"},
        {0x8010, 0x18, 0x08, 1, 1, 0, 0, "12"},   // B with Right
        {0x8010, 0x18, 0x08, 1, 1, 2, 0, "12"},   // on the end of the number
        {0x8010, 0x18, 0x08, 1, 1, 17, 0, "123456789012345678"},
        {0x8010, 0x18, 0x08, 1, 1, 16, 0, "123456789012345678"},
        {0x8010, 0x10, 0x00, 1, 1, 0, 0, "1"},    // B alone
        {0x8010, 0x40, 0x40, 1, 4, 0, 0, "12"},   // A on '>'
        {0x8010, 0x20, 0x20, 0, 4, 0, 0, "1:2"},  // C on '='
        {0x8010, 0x40, 0x40, 2, 3, 1, 0, "12"},   // A on '<'
        {0x8010, 0x40, 0x40, 2, 3, 0, 0, ""},
        {0x8010, 0x40, 0x40, 0, 0, 1, 0, "12"},   // A on '1'
        {0x8010, 0x4F, 0x4F, 1, 0, 17, 0, "12"},  // A with every direction
        {0x8010, 0x00, 0x00, 0, 0, 1, 0, "12"},   // nothing
        {0x8010, 0x01, 0x01, 0, 0, 0, 0, ""},     // each direction at its edge
        {0x8010, 0x02, 0x02, 0, 4, 0, 0, ""},
        {0x8010, 0x04, 0x04, 0, 4, 0, 0, ""},
        {0x8010, 0x08, 0x08, 2, 4, 0, 0, ""},
        {0x8010, 0x0F, 0x0F, 1, 2, 0, 0, ""},     // all four at once
        {0x8010, 0x0A, 0x0A, 1, 3, 0, 0, ""},     // onto the end key
    };
    const char* const pad = "123456789:0<=>>";
    for (const Frame& f : frames) {
        EXPECT_TRUE(h.agrees(0x0FBA58, [&f, pad](GuestBench& b) {
            const uint32_t o = 0xFFB000;
            b.ram_fill(o, 64, 0);
            b.ram8(o + 2, 0x02);
            b.ram16(0xFFC540, f.substate);
            b.ram8(o + 52, f.column);
            b.ram8(o + 53, f.row);
            b.ram16(o + 54, static_cast<uint8_t>(pad[3 * f.row + f.column]));
            b.ram16(o + 50, f.text_pos);
            b.ram16(0xFFC58C, f.record);
            b.ram8(0xFF0140, f.held);
            b.ram8(0xFF0141, f.pressed);
            b.ram_fill(0xFFC520, 20, 0);
            for (uint32_t i = 0; f.buffer[i]; ++i)
                b.ram8(0xFFC520 + i, static_cast<uint8_t>(f.buffer[i]));
            b.ram8(0xFFC544, 0x01);
            b.ram8(0xFFC545, 0x07);
            m68k_regs.a[0] = o;
            m68k_regs.a[6] = 0xFFC540;
        })) << std::hex << f.substate << " " << int(f.pressed) << " at " << int(f.column) << "," << int(f.row);
    }
}

} // namespace
