// The title routines against reference 68000 programs written from their descriptions,
// assembled at their addresses: agreement access by access, and the named addresses fitted.
// Callees stand in on both sides alike where the comparison is of the routine's own accesses;
// the stand-ins steer it down each path and give the answers a case chooses.
#include <memory>
#include <random>
#include <utility>

#include "game/testing/diff_harness.h"
#include "game/testing/encoders.h"
#include "game/title/title_test_support.h"

namespace {

using namespace title_test;

struct Diff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

const char* const kScreenHelpers = R"(
 moveq #0,%d7
 move.b (%a0)+,%d7
 lea 0xFF0300,%a6
 adda.w %d7,%a6
 move.b (%a0)+,%d7
1: move.w (%a0)+,(%a6)+
 dbf %d7,1b
 rts
 at 0x829A
 move.l %a1,-(%a7)
 lea (0xF000).w,%a1
 at 0x82A0
 jsr (0x5C60).l
 movea.l (%a7)+,%a1
 lea (0xF000).w,%a0
2: move.w %d1,%d5
 movea.l %a1,%a6
3: move.w (%a0)+,(%a6)+
 dbf %d5,3b
 lea 128(%a1),%a1
 dbf %d2,2b
 rts
)";

const char* const kFindAndCopies = R"(
 moveq #0,%d0
1: cmpi.b #0xFF,(0,%a0,%d0.w)
 beq.s 2f
 cmp.b (0,%a0,%d0.w),%d1
 beq.s 3f
 addq.w #1,%d0
 bra.s 1b
2: moveq #-1,%d0
3: rts
 at 0x8444
 clr.b (0xCDA0).w
 lea 0xC00000,%a6
4: andi.l #0xFFFF,%d0
 move.l %d0,%d6
 lsl.l #2,%d6
 lsr.w #2,%d6
 addi.w #0x4000,%d6
 swap %d6
 move.l %d6,4(%a6)
 move.w %d1,%d5
 movea.l %a1,%a5
5: move.w (%a5)+,(%a6)
 dbf %d5,5b
 adda.l #0x100,%a1
 addi.l #0x80,%d0
 dbf %d2,4b
 rts
 at 0x8480
6: move.w %d1,%d5
 movea.l %a1,%a6
7: move.w (%a0)+,(%a6)+
 dbf %d5,7b
 adda.l #0x100,%a1
 dbf %d2,6b
 rts
 at 0x8496
 adda.w %d1,%a1
 adda.w %d1,%a1
 addq.l #2,%a1
8: move.w %d1,%d5
 movea.l %a1,%a6
9: move.w (%a0)+,%d6
 eori.w #0x0800,%d6
 move.w %d6,-(%a6)
 dbf %d5,9b
 adda.l #0x100,%a1
 dbf %d2,8b
 rts
)";

const char* const kClears = R"(
 bsr.w 0x85AA
 at 0x8596
 lea 0xFF8000,%a6
 moveq #0,%d7
 move.w #0x03BF,%d6
1: move.l %d7,(%a6)+
 dbf %d6,1b
 rts
 at 0x85AA
 lea 0xFF9000,%a6
 moveq #0,%d7
 move.w #0x037F,%d6
2: move.l %d7,(%a6)+
 dbf %d6,2b
 rts
)";

TEST_F(Diff, ScreenHelpers)
{
    DiffHarness h({{0x008284, kScreenHelpers, 0x0082C0}, {0x00842C, kFindAndCopies, 0x0084B8}, {0x008592, kClears, 0x0085BE}},
                  {register_title_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        ASSERT_TRUE(b.rom().bytes(0x040000, {0x7E, 0x02, 0x01, 0x11, 0x02, 0x22, 0x03, 0x33}));
        ASSERT_TRUE(b.rom().bytes(0x040010, {0x10, 0x20, 0x20, 0x30, 0xFF, 0x40}));
        b.stand_in(0x005C60, [&b] {
            for (uint32_t i = 0; i < 64; ++i)
                b.ram16(m68k_regs.a[1] + 2 * i, static_cast<uint16_t>(0x2000 + 7 * i));
        });
        for (uint32_t i = 0; i < 0x200; ++i)
            b.ram16(0xFF2000 + 2 * i, static_cast<uint16_t>(i * 0x0101 ^ 0x0803));
        m68k_write16(0xC00004, 0x8F02);
    });
    EXPECT_TRUE(h.agrees(0x008284, [](GuestBench&) { m68k_regs.a[0] = 0x040000; }));
    for (uint16_t rows : {0, 2}) {
        EXPECT_TRUE(h.agrees(0x00829A, [rows](GuestBench&) {
            m68k_regs.a[0] = 0x040000;
            m68k_regs.a[1] = 0xFF8104;
            m68k_regs.d[1] = 3;
            m68k_regs.d[2] = rows;
        }));
    }
    for (uint8_t sought : {0x10, 0x20, 0x30, 0x40, 0xFF}) {
        EXPECT_TRUE(h.agrees(0x00842C, [sought](GuestBench&) {
            m68k_regs.a[0] = 0x040010;
            m68k_regs.d[1] = sought;
        })) << static_cast<int>(sought);
    }
    // copy_rect_to_vram: one row of one word, and three rows of five from a VRAM address with
    // bits above its low word
    for (const auto& size : {std::pair<uint16_t, uint16_t>{0, 0}, {4, 2}}) {
        const uint16_t columns = size.first, rows = size.second;
        EXPECT_TRUE(h.agrees(0x008444, [=](GuestBench& b) {
            b.ram8(0xFFCDA0, 1);
            m68k_regs.a[1] = 0xFF2000;
            m68k_regs.d[0] = 0x1234C120;
            m68k_regs.d[1] = columns;
            m68k_regs.d[2] = rows;
        })) << columns << " " << rows;
    }
    for (uint32_t routine : {0x008480u, 0x008496u}) {
        EXPECT_TRUE(h.agrees(routine, [](GuestBench&) {
            m68k_regs.a[0] = 0xFF2000;
            m68k_regs.a[1] = 0xFF2200;
            m68k_regs.d[0] = 0x1234F000;
            m68k_regs.d[1] = 4;
            m68k_regs.d[2] = 2;
        })) << routine;
    }
    for (uint32_t routine : {0x008592u, 0x008596u, 0x0085AAu})
        EXPECT_TRUE(h.agrees(routine)) << routine;
}


const char* const kButtonsAndSound = R"(
1: jsr (0x1405A).l
 at 0x84BE
 bsr.w 0x84E2
 at 0x84C2
 btst #6,%d7
 beq.s 2f
 moveq #1,%d0
 rts
2: btst #4,%d7
 beq.s 3f
 moveq #0,%d0
 rts
3: btst #5,%d7
 beq.s 4f
 moveq #-1,%d0
 rts
4: bra.s 1b
 at 0x84E2
 move.b 0xFF0141,%d7
 tst.b (0xCDE7).w
 beq.s 6f
 andi.b #0x9F,%d7
 btst #6,0xFF0141
 beq.s 5f
 bset #5,%d7
5: btst #5,0xFF0141
 beq.s 6f
 bset #6,%d7
6: rts
 at 0x8510
 andi.w #0xFF,%d1
 andi.w #0xFF,%d2
 bclr #7,%d2
 bne.s 7f
 movea.l #0xFF8000,%a1
 mulu #64,%d2
 bra.s 8f
7: lea (0xE202).w,%a1
 moveq #0,%d6
 move.b (0xE200).w,%d6
 mulu %d6,%d2
8: add.w %d2,%d1
 add.w %d1,%d1
 adda.w %d1,%a1
 move.l %a1,(0xCD00).w
 rts
)";

const char* const kArmyMusic = R"(
 tst.b (0xCC1A).w
 beq.s 1f
 movea.l (0xCC10).w,%a6
 moveq #0,%d0
 move.b 10(%a6),%d0
 move.b 8(%pc,%d0.w),%d0
 at 0x8556
 bsr.w 0x8564
1: rts
)";

const char* const kSoundCommand = R"(
 tst.b %d0
 beq.s 2f
 move.w #0x2700,%sr
 move.w #0x0100,0xA11100
1: btst #0,0xA11100
 bne.s 1b
 at 0x857E
 move.b %d0,0xA01C0A
 at 0x8584
 move.w #0,0xA11100
 move.w #0x2300,%sr
2: rts
)";

TEST_F(Diff, ButtonsCellsAndSound)
{
    DiffHarness h({{0x0084B8, kButtonsAndSound, 0x008542}, {0x008542, kArmyMusic, 0x00855C}, {0x008564, kSoundCommand, 0x008592}},
                  {register_title_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    for (uint8_t layout : {0, 1}) {
        for (uint8_t pressed : {0x00, 0x20, 0x40, 0x60, 0x9F}) {
            EXPECT_TRUE(h.agrees(0x0084E2, [=](GuestBench& b) {
                b.ram8(0xFFCDE7, layout);
                b.ram8(0xFF0141, pressed);
            })) << int(layout) << " " << int(pressed);
        }
        EXPECT_TRUE(h.agrees(0x0084B8, [=](GuestBench& b) {
            b.ram8(0xFFCDE7, layout);
            auto frame = std::make_shared<int>(0);
            b.stand_in(0x01405A, [&b, frame] {
                const uint8_t presses[] = {0x00, 0x80, 0x0F, 0x20};
                b.ram8(0xFF0141, presses[*frame % 4]);
                ++*frame;
            });
        })) << int(layout);
    }
    for (uint32_t row : {0x05u, 0x85u, 0x7Fu, 0xFFFF0285u}) {
        EXPECT_TRUE(h.agrees(0x008510, [row](GuestBench& b) {
            b.ram8(0xFFE200, 20);
            m68k_regs.d[1] = 0xABCD0107;
            m68k_regs.d[2] = row;
        })) << row;
    }
    // army_music_play: music off, and on for the first and last music numbers
    for (int number : {-1, 0, 7}) {
        EXPECT_TRUE(h.agrees(0x008542, [number](GuestBench& b) {
            ASSERT_TRUE(b.rom().bytes(0x00855C, {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88}));
            b.ram8(0xFFCC1A, number < 0 ? 0 : 1);
            b.ram32(0xFFCC10, 0xFF3000);
            b.ram8(0xFF300A, static_cast<uint8_t>(number < 0 ? 3 : number));
            m68k_regs.sr = 0x2000;
        })) << number;
    }
    for (uint32_t code : {0x00u, 0xADu, 0x12345600u}) {
        EXPECT_TRUE(h.agrees(0x008564, [code](GuestBench&) {
            m68k_regs.d[0] = code;
            m68k_regs.sr = 0x2000;
        })) << code;
    }
}


const char* const kLzss = R"(
 movem.l %d0-%d5/%a1,-(%a7)
 suba.w #0x1000,%a7
 movea.l %a7,%a1
 movea.l %a1,%a6
 moveq #0,%d7
 move.w #0x03FF,%d6
1: move.l %d7,(%a6)+
 dbf %d6,1b
 move.w (%a0)+,%d0
 move.w #0x0FEE,%d1
 moveq #0,%d2
2: subq.w #1,%d2
 bpl.s 3f
 moveq #7,%d2
 move.b (%a0)+,%d3
 subq.w #1,%d0
3: lsl.b #1,%d3
 bcc.s 4f
 move.b (%a0)+,(%a4)
 move.b (%a4)+,(0,%a1,%d1.w)
 addq.w #1,%d1
 andi.w #0x0FFF,%d1
 bra.s 6f
4: move.b (%a0)+,%d4
 lsl.w #8,%d4
 move.b (%a0)+,%d4
 move.w %d4,%d5
 lsr.w #4,%d4
 andi.w #0x000F,%d5
 addq.w #2,%d5
5: move.b (0,%a1,%d4.w),(%a4)
 move.b (%a4)+,(0,%a1,%d1.w)
 addq.w #1,%d1
 andi.w #0x0FFF,%d1
 addq.w #1,%d4
 andi.w #0x0FFF,%d4
 dbf %d5,5b
 subq.w #1,%d0
6: subq.w #1,%d0
 bpl.s 2b
 adda.w #0x1000,%a7
 movem.l (%a7)+,%d0-%d5/%a1
 rts
)";

const char* const kMatchSequence = R"(
 movem.l %d7/%a5,-(%a7)
 lea (0xCAC0).w,%a5
 moveq #0,%d7
 move.b (%a6)+,%d7
1: cmpm.b (%a6)+,(%a5)+
 bne.s 2f
 dbf %d7,1b
 move.b %d1,(0xCAF4).w
2: movem.l (%a7)+,%d7/%a5
 rts
 at 0x7D5E
 clr.l (0xCD38).w
 rts
)";

TEST_F(Diff, LzssAndSequenceMatch)
{
    DiffHarness h({{0x007B98, kLzss, 0x007C0C}, {0x007D40, kMatchSequence, 0x007D64}}, {register_title_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    std::mt19937 rng(7);
    std::vector<uint8_t> data;
    while (data.size() < 300) {
        if (!data.empty() && rng() % 2) {
            size_t from = rng() % data.size(), n = 1 + rng() % 20;
            for (size_t i = 0; i < n; ++i)
                data.push_back(data[from + i]);
        } else {
            data.push_back(static_cast<uint8_t>(rng()));
        }
    }
    std::vector<uint8_t> stream;
    std::string error;
    ASSERT_TRUE(encode_lzss(data, LzssOptions{}, &stream, &error)) << error;
    h.set_budget(20000000);
    EXPECT_TRUE(h.agrees(0x007B98, [&](GuestBench& b) {
        ASSERT_TRUE(b.rom().bytes(0x070000, stream));
        m68k_regs.a[0] = 0x070000;
        m68k_regs.a[4] = 0xFF5000;
    }));
    for (std::vector<uint8_t> history : {std::vector<uint8_t>{1, 1, 2}, {1, 2, 2}, {1, 1}}) {
        EXPECT_TRUE(h.agrees(0x007D40, [&](GuestBench& b) {
            ASSERT_TRUE(b.rom().bytes(0x0085C2, {0x02, 0x01, 0x01, 0x02}));
            for (size_t i = 0; i < history.size(); ++i)
                b.ram8(0xFFCAC0 + static_cast<uint32_t>(i), history[i]);
            m68k_regs.a[6] = 0x0085C2;
            m68k_regs.d[1] = 2;
        }));
    }
    EXPECT_TRUE(h.agrees(0x007D5E, [](GuestBench& b) { b.ram32(0xFFCD38, 0x12345678); }));
}

const char* const kSmallPrinters = R"(
 moveq #0,%d7
 move.b (%a0)+,%d7
 at 0x8108
8: tst.b (0xCD92).w
 bne.w 9f
1: moveq #0,%d1
 move.b (%a0)+,%d1
 add.w (0xCD3E).w,%d1
 move.w %d1,(%a1)+
 dbf %d7,1b
 move.l %a1,(0xCD00).w
 rts
 at 0x8124
 moveq #7,%d7
 bra.s 8b
 at 0x8128
 moveq #0,%d7
 move.b (%a0)+,%d7
 at 0x812C
9: movem.l %a6,-(%a7)
2: move.w %d7,-(%a7)
 moveq #0,%d1
 move.b (%a0)+,%d1
 move.w (0xCD04).w,%d0
 addq.w #1,(0xCD04).w
 move.w %d0,(%a1)+
 lsl.w #5,%d0
 lsl.w #3,%d1
 lea (0x03850E).l,%a6
 adda.w %d1,%a6
 moveq #7,%d3
 at 0x814E
 bsr.w 0x820C
 at 0x8152
 move.w (%a7)+,%d7
 dbf %d7,2b
 move.l %a1,(0xCD00).w
 movem.l (%a7)+,%a6
 rts
 at 0x8162
 moveq #7,%d7
 bra.s 9b
)";

// The small-text printers through each entry, in tile words and rendered (the pixel expander a
// stand-in on both sides): a one-character string, a longer one, eight characters.
TEST_F(Diff, SmallTextPrinters)
{
    DiffHarness h({{0x008104, kSmallPrinters, 0x008166}}, {register_title_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        ASSERT_TRUE(b.rom().bytes(0x070000, {0, 0x21}));
        ASSERT_TRUE(b.rom().bytes(0x070010, {4, 0x01, 0x02, 0x7F, 0x80, 0xFF}));
        ASSERT_TRUE(b.rom().bytes(0x070020, {1, 2, 3, 4, 5, 6, 7, 8}));
        b.record_calls(0x00820C);
        b.ram16(0xFFCD3E, 0x8607);
        b.ram16(0xFFCD04, 0x2300);
    });
    struct Case {
        uint32_t entry, text;
        uint8_t mode;
        uint16_t count;
    } cases[] = {
        {0x008104, 0x070000, 0, 0}, {0x008104, 0x070010, 0, 0}, {0x008104, 0x070010, 1, 0}, {0x008108, 0x070020, 0, 3},
        {0x008124, 0x070020, 0, 0}, {0x008128, 0x070010, 0, 0}, {0x00812C, 0x070020, 0, 2}, {0x008162, 0x070020, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(c.entry, [c](GuestBench& b) {
            b.ram8(0xFFCD92, c.mode);
            m68k_regs.a[0] = c.text;
            m68k_regs.a[1] = 0xFF8100;
            m68k_regs.d[7] = 0xABCD0000u | c.count;
        })) << std::hex << c.entry << " " << c.text;
    }
}

// The decimal conversion, with the store of each digit but the leading one as a macro of its own.
const char* const kConvertMacros = R"(
 .macro digit_tile
 move.w %d1,-(%a7)
 subq.l #2,%a1
 .endm
 .macro digit_field
 move.b %d1,-(%a0)
 addq.w #1,%d6
 .endm
 .macro convert digit
 divu #10000,%d1
 beq.w 3f
 move.l %d1,%d0
 clr.w %d1
 swap %d1
 moveq #3,%d7
2: divu #10,%d1
 swap %d1
 \digit
 clr.w %d1
 swap %d1
 dbf %d7,2b
 move.w %d0,%d1
 bra.s 4f
3: swap %d1
4: divu #10,%d1
 beq.s 5f
 swap %d1
 \digit
 clr.w %d1
 swap %d1
 bra.s 4b
5: swap %d1
 .endm
)";

const char* const kNumberTiles = R"(
 tst.b (0xCD92).w
 bne.w 0x8338
 move.w (0xCD3E).w,%d2
 addi.w #0x14,%d2
1: move.w %d2,(%a1)+
 dbf %d3,1b
 subq.l #2,%a1
 at 0x82D8
 move.w (0xCD3E).w,%d2
 move.w #0xFFFF,-(%a7)
 convert digit_tile
6: add.w %d2,%d1
 move.w %d1,(%a1)+
 move.w (%a7)+,%d1
 cmpi.w #-1,%d1
 bne.s 6b
 move.l %a1,(0xCD00).w
 rts
)";

// print_number_glyphs and print_number_big share their steps but for the printer they call.
const char* const kNumberFields = R"(
 .macro field printer
 link %a0,#-12
 move.l %a0,-(%a7)
 move.l #0x14141414,-4(%a0)
 move.l #0x14141414,-8(%a0)
 move.l #0x14141414,-12(%a0)
 moveq #-1,%d6
 convert digit_field
 move.b %d1,-(%a0)
 addq.w #1,%d6
 adda.w %d6,%a0
 suba.w %d3,%a0
 move.b %d3,-(%a0)
 bsr.w \printer
 movea.l (%a7)+,%a0
 unlk %a0
 move.l %a1,(0xCD00).w
 rts
 .endm
 field 0x8128
 at 0x83AC
 field 0x8166
)";

// The three number styles for 0, one digit, four, five (the quotient's path) and the largest
// quotient; the printers of the rendered styles are stand-ins on both sides.
TEST_F(Diff, NumberPrinters)
{
    DiffHarness h({{0x0082C0, kNumberTiles}, {0x008338, kNumberFields, 0x008420}}, {register_title_routines}, kConvertMacros);
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.record_calls(0x008128);
        b.record_calls(0x008166);
        b.ram16(0xFFCD3E, 0x8607);
    });
    for (uint32_t value : {0u, 7u, 1234u, 56789u, 655359u}) {
        for (uint32_t entry : {0x0082C0u, 0x0082D8u, 0x008338u, 0x0083ACu}) {
            EXPECT_TRUE(h.agrees(entry, [value](GuestBench& b) {
                b.ram8(0xFFCD92, 0);
                m68k_regs.d[1] = value;
                m68k_regs.d[3] = 5;
                m68k_regs.a[1] = 0xFF8120;
            })) << std::hex << entry << " " << std::dec << value;
        }
    }
    EXPECT_TRUE(h.agrees(0x0082C0, [](GuestBench& b) {
        b.ram8(0xFFCD92, 1);
        m68k_regs.d[1] = 42;
        m68k_regs.d[3] = 2;
        m68k_regs.a[1] = 0xFF8120;
    }));
}

const char* const kBigPrinter = R"(
 moveq #0,%d7
 move.b (%a0)+,%d7
 at 0x816A
 move.l %a1,(0xCD00).w
 move.w %d7,-(%a7)
 at 0x8170
 bsr.w 0x81B8
 at 0x8174
 move.w (0xCD04).w,%d1
 move.w (%a7)+,%d7
 movea.l (0xCD00).w,%a1
1: move.w %d1,(%a1)
 addq.w #1,%d1
 move.w %d1,2(%a1)
 addq.w #1,%d1
 move.w #0x80,%d6
 btst #7,0xFFCD35
 beq.s 2f
 move.b (0xE200).w,%d6
 add.w %d6,%d6
2: move.w %d1,0(%a1,%d6.w)
 addq.w #1,%d1
 move.w %d1,2(%a1,%d6.w)
 addq.w #1,%d1
 addq.l #4,%a1
 dbf %d7,1b
 move.l %a1,(0xCD00).w
 move.w %d1,(0xCD04).w
 rts
 at 0x81B8
 jsr (0x100060).l
 at 0x81BE
 nop
 move.w (0xCD04).w,%d0
 lsl.w #5,%d0
3: move.w %d7,-(%a7)
 moveq #0,%d4
 move.b (%a0)+,%d4
 cmpi.b #0xFD,%d4
 bcs.w 4f
 addq.b #3,%d4
 lsl.w #8,%d4
 add.b (%a0)+,%d4
 addi.w #0xFD,%d4
4: lsl.w #5,%d4
 at 0x81E0
 jsr (0x100000).l
 at 0x81E6
 nop
 moveq #31,%d3
 move.w %d0,-(%a7)
 at 0x81EC
 bsr.w 0x820C
 at 0x81F0
 move.w (%a7)+,%d0
 addi.w #0x80,%d0
 move.w (%a7)+,%d7
 dbf %d7,3b
 rts
)";

// The big printer over one-byte and two-byte glyph numbers, in the plane buffer and in a RAM
// window; the remap, the glyph source and the pixel expander are stand-ins on both sides.
TEST_F(Diff, BigPrinter)
{
    DiffHarness h({{0x008166, kBigPrinter, 0x0081FE}}, {register_title_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        for (uint32_t a : {0x100060u, 0x100000u, 0x00820Cu})
            b.record_calls(a);
        ASSERT_TRUE(b.rom().bytes(0x070000, {4, 0x21, 0xFD, 0x00, 0xFF, 0xFF, 0xFC}));
        b.ram16(0xFFCD04, 0x4300);
        b.ram8(0xFFE200, 20);
    });
    for (uint8_t window : {0x00, 0x80}) {
        EXPECT_TRUE(h.agrees(0x008166, [window](GuestBench& b) {
            b.ram8(0xFFCD35, window);
            m68k_regs.a[0] = 0x070000;
            m68k_regs.a[1] = 0xFF8100;
        })) << int(window);
    }
}

const char* const kGlyphSource = R"(
 cmpi.w #0x7DA0,%d4
 bne.s 1f
 moveq #0,%d4
 move.b (%a0)+,%d4
 lsl.w #8,%d4
 move.b (%a0)+,%d4
 lsl.l #5,%d4
 lea (0x210000).l,%a6
 adda.l %d4,%a6
 rts
1: lea (0x03C86A).l,%a6
 adda.w %d4,%a6
 rts
)";

// The two text tables' lookups (each of fourteen bytes, in slots sixteen apart).
const char* const kBriefingTable = R"(
 lea (0x109420).l,%a1
 add.w %d0,%d0
 movea.l 0(%a1,%d0.w),%a0
 rts
)";
const char* const kOutcomeTable = R"(
 lea (0x116A0C).l,%a1
 add.w %d0,%d0
 movea.l 0(%a1,%d0.w),%a0
 rts
)";

const char* const kTurnDate = R"(
 move.l 4(%a7),(0xCC14).w
 tst.b (0xCC38).w
 bne.s 9f
 moveq #0,%d7
 move.b (0xCC2F).w,%d7
 beq.s 9f
 subq.w #2,%d7
 bmi.s 2f
1: move.w %d7,-(%a7)
 at 0x101F1A
 jsr (0x8CDC).l
 at 0x101F20
 move.w (%a7)+,%d7
 dbf %d7,1b
2: lea (0xFF8908).l,%a1
 lea (0x101F50).l,%a0
 at 0x101F32
 jsr (0x8166).l
 at 0x101F38
 addq.l #4,%a1
 jsr (0x8BD8).l
 at 0x101F40
 move.l 4(%a7),(0xCC14).w
9: move.w #0x8174,0xC00004
 rts
)";

// The translation's added routines: the glyph source for an ordinary number and the escape to an
// added glyph, both text tables at both ends of their index, and the turn screen's date line for a
// single map and the counts 0, 1 and 3 (the routines it calls are stand-ins on both sides).
TEST_F(Diff, TranslationPatchRoutines)
{
    DiffHarness h({{0x100000, kGlyphSource}, {0x1000C0, kBriefingTable}, {0x1000D0, kOutcomeTable}, {0x101F00, kTurnDate, 0x101F50}},
                  {register_title_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        for (uint32_t a : {0x008CDCu, 0x008166u, 0x008BD8u})
            b.record_calls(a);
        ASSERT_TRUE(b.rom().bytes(0x070000, {0x00, 0x05, 0x12, 0x34}));
        for (uint32_t i = 0; i < 8; ++i) {
            ASSERT_TRUE(b.rom().be32(0x109420 + 4 * i, 0x120000 + i));
            ASSERT_TRUE(b.rom().be32(0x116A0C + 4 * i, 0x130000 + i));
        }
    });
    for (uint16_t d4 : {0x0000, 0x7D80, 0x7DA0, 0x7FE0}) {
        EXPECT_TRUE(h.agrees(0x100000, [d4](GuestBench&) {
            m68k_regs.d[4] = 0xFFFF0000u | d4;
            m68k_regs.a[0] = 0x070000;
        })) << d4;
    }
    for (uint32_t entry : {0x1000C0u, 0x1000D0u}) {
        for (uint16_t index : {0, 7}) {
            EXPECT_TRUE(h.agrees(entry, [index](GuestBench&) { m68k_regs.d[0] = 0x55550000u | (2u * index); }))
                << std::hex << entry << " " << index;
        }
    }
    for (const auto& flags : {std::pair<uint8_t, uint8_t>{1, 3}, {0, 0}, {0, 1}, {0, 3}}) {
        const uint8_t single = flags.first, count = flags.second;
        EXPECT_TRUE(h.agrees(0x101F00, [single, count](GuestBench& b) {
            b.ram8(0xFFCC38, single);
            b.ram8(0xFFCC2F, count);
        })) << int(single) << " " << int(count);
    }
}

} // namespace
