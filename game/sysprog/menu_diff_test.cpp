// The menu engine, its shared cell and text-cursor routines and the save-slot chooser against
// reference 68000 programs written from their steps: builds of every kind of item, draws of
// windows that cut the table, cursor runs that scroll and wrap, and the chooser's choices.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/sysprog/sysprog_test_support.h"
#include "game/sysprog/text_reference.h"
#include "game/testing/diff_harness.h"

namespace {

// $0FC1E6-$0FC498: the build, the list routine, the cell and clearing routines, the run, the
// direction table, the two moves, the draw and the locate. The build's, the run's and the
// locate's forms end short of the next entries; the bytes between are not code.
const char* const kEngine = R"(
)" R"ENGINE(build:
 lea 0xFFFFCD74.w,%a4
 lea 0xFFFFE420.w,%a6
 movea.l %a6,%a2
 moveq #0,%d1
 moveq #0,%d3
 moveq #0,%d4
 move.w 0xFFFFCD32.w,%d7
1: move.w (%a0),%d0
 beq.w 5f
 cmpi.w #-1,%d0
 beq.w 7f
 tst.w %d0
 bpl.s 2f
 bsr.w add_list
 lea 0xFFFFCD74.w,%a4
 bra.s 6f
2: move.w %d0,%d6
 andi.w #7,%d6
 lsr.w #3,%d0
 bclr #11,%d0
 bne.s 3f
 btst %d6,0(%a4,%d0.w)
 beq.s 6f
 bra.s 5f
3: btst %d6,0(%a4,%d0.w)
 bne.s 6f
5: at 0xFC232
 bsr.w cells
6: lea 10(%a0),%a0
 bra.s 1b
7: move.l -8(%a6),%d0
8: cmp.w 0xFFFFCD32.w,%d7
 beq.s 9f
 at 0xFC246
 bsr.w cells
 clr.l (%a6)+
 move.l %d0,(%a6)+
 clr.l (%a6)+
 bra.s 8b
9: add.b 0xFFFFCD31.w,%d4
 cmp.b 0xFFFFCD37.w,%d4
 bcc.s 1f
 move.b %d4,0xFFFFCD37.w
1: move.l #-1,(%a6)+
 move.w %d1,%d0
 rts
 .org 0xFC272-0xFC1E4
add_list: at 0xFC272
 move.w (%a0),%d6
 bclr #15,%d6
 lea 0xFFFFEC00.w,%a1
 adda.w %d6,%a1
 move.w (%a1)+,%d6
 subq.w #1,%d6
 move.w (%a1)+,%d0
1: bsr.w cells
 move.l %a1,(%a6)+
 move.l 2(%a0),(%a6)+
 move.l 6(%a0),(%a6)+
 adda.w %d0,%a1
 dbf %d6,1b
 rts
cells: at 0xFC29A
 move.b %d3,(%a6)+
 move.b %d4,(%a6)+
 add.b 0xFFCD30,%d3
 subq.w #1,%d7
 bne.s 1f
 moveq #0,%d3
 add.b 0xFFCD31,%d4
 move.w 0xFFFFCD32.w,%d7
1: addq.w #1,%d1
 rts
clear: at 0xFC2B8
 clr.l 0xFFFFCD38.w
 rts
run: at 0xFC2BE
1: bsr.w locate
 bsr.w draw
 move.b 0xFFFFCD39.w,%d0
 cmp.b 0xFFFFCDBD.w,%d0
 bcs.s 2f
 move.b 0xFFFFCDBD.w,%d0
 subq.b #1,%d0
 move.b %d0,0xFFFFCD39.w
 bsr.w locate
 bsr.w draw
2: bsr.w locate
3: jsr 0xFA73C
 move.b 0xFF0141,%d7
 cmpi.b #0x0F,%d7
 bhi.s 5f
 moveq #3,%d7
 and.b 0xFF0141,%d7
 beq.s 3b
 move.l %d7,-(%a7)
 move.b #173,%d7
 jsr 0xFA5BC
 move.l (%a7)+,%d7
 moveq #0,%d1
 moveq #0,%d2
 move.b 0xFFFFCD38.w,%d1
 move.b 0xFFFFCD39.w,%d2
 lsl.w #2,%d7
 jsr dirs(%pc,%d7.w)
 move.b %d1,0xFFFFCD38.w
 move.b %d2,0xFFFFCD39.w
 bsr.w locate
 bra.s 1b
5: bsr.w locate
 tst.l 10(%a2)
 beq.s 1b
 movea.l 10(%a2),%a0
 movea.l 2(%a2),%a1
 moveq #1,%d0
 rts
 .org 0xFC350-0xFC1E4
dirs:
 bra.w 1f
 bra.w up
 bra.w down
 bra.w up
1: rts
up: at 0xFC362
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
down: at 0xFC396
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
draw: at 0xFC3B2
 clr.b 0xFFFFCDA0.w
 move.w 0xFFFFCD40.w,0xFFFFCD04.w
 clr.w 0xFFFFCDBC.w
 bsr.w locate
 movea.l %a3,%a5
1: cmpi.w #-1,(%a5)
 beq.w 9f
 move.b (%a5),%d1
 sub.b (%a3),%d1
 cmp.b 0xFFFFCD36.w,%d1
 bcc.s 2f
 move.b 1(%a5),%d2
 sub.b 1(%a3),%d2
 cmp.b 0xFFFFCD37.w,%d2
 bcs.s 3f
2: moveq #0,%d3
 bra.s 8f
3: add.b 0xFFFFCD34.w,%d1
 add.b 0xFFFFCD35.w,%d2
 at 0xFC3F2
 .short 0x6100,0x0250 | bsr.w 0xFC644
 movea.l 2(%a5),%a0
 movea.l 6(%a5),%a6
 move.l %a5,%d0
 cmp.l %a2,%d0
 bne.s 4f
 move.w #0x0D0C,0xFFCD06
4: movem.l %a2-%a5,-(%a7)
 jsr (%a6)
 movem.l (%a7)+,%a2-%a5
 move.w #0x0C0D,0xFFCD06
 clr.b 0xFFFFCD92.w
 addq.w #1,0xFFFFCDBC.w
 moveq #-1,%d3
8: lea 14(%a5),%a5
 bra.s 1b
9: move.b %d3,0xFFFFCD3D.w
 moveq #0,%d6
 move.w 0xFFFFCDBC.w,%d6
 add.w 0xFFFFCD32.w,%d6
 subq.w #1,%d6
 at 0xFC43E
 divu 0xFFFFCD32.w,%d6
 move.w %d6,0xFFFFCDBC.w
 move.b #1,0xFFFFCDA0.w
 rts
locate: at 0xFC44E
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
)ENGINE";

// $0FC644: the text cursor from a cell (the game's routine at its second address).
const char* const kTextCursor = R"(
 andi.w #0xFF,%d1
 andi.w #0xFF,%d2
 bclr #7,%d2
 bne.s 1f
 movea.l #0xFF8000,%a1
 mulu #64,%d2
 bra.s 2f
1: lea 0xFFFFE202.w,%a1
 moveq #0,%d6
 move.b 0xFFFFE200.w,%d6
 mulu %d6,%d2
2: add.w %d2,%d1
 add.w %d1,%d1
 adda.w %d1,%a1
 move.l %a1,0xFFFFCD00.w
 rts
)";

// $0FC068-$0FC0D4: the chooser.
const char* const kChooser = R"(
 clr.b 0xFFFFCDA0.w
 move.l #0x070CFF13,0xFFFFCD34.w
 lea 0xF8570,%a6
 lea 0xFFFF8580.w,%a5
 moveq #26,%d7
 moveq #6,%d6
 at 0xFC082
 jsr 0xFAB8E
 move.b #1,0xFFFFCDA0.w
 lea 0xFFFFEC00.w,%a0
 move.w #4,2(%a0)
 move.w #3,(%a0)
 move.l #0x200003,4(%a0)
 move.l #0x205503,8(%a0)
 move.l #0x20AA03,12(%a0)
 move.w #1,0xFFFFCD32.w
 move.w #2,0xFFFFCD30.w
 .short 0x41FA,0x0012 | lea 0xFC0D4(%pc),%a0
 .short 0x6100,0x0120 | bsr.w 0xFC1E6
 .short 0x6100,0x01EE | bsr.w 0xFC2B8
 .short 0x6100,0x01F0 | bsr.w 0xFC2BE
 movea.l (%a1),%a0
 rts
)";

constexpr uint32_t DIFF_DRAW_LINE = 0x0F0100, DIFF_HANDLER = 0x0F0200, TABLES = 0x0E0000;

// An item record: the kind word, then for a list the draw routine and the handler.
void item(std::vector<uint16_t>* t, uint16_t kind, uint32_t draw = 0, uint32_t handler = 0)
{
    t->insert(t->end(), {kind, static_cast<uint16_t>(draw >> 16), static_cast<uint16_t>(draw),
                         static_cast<uint16_t>(handler >> 16), static_cast<uint16_t>(handler)});
}

struct MenuDiff : ::testing::Test {
    DiffHarness h{{{0x0FC1E6, kEngine, 0x0FC498}, {0x0FC644, kTextCursor}, {0x0FC068, kChooser, 0x0FC0D4},
                   {0x0FAADE, sysprog_test::kBlocks, 0x0FABA4}},
                  sysprog_test::routines()};
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
        ASSERT_TRUE(h.ready()) << h.error();
    }
    // The image's tables, the entries' draw routine and the frame: each draw notes A0, the
    // text destination and the colour pair; each frame takes the next newly pressed buttons of
    // `script` (then A); each sound its code.
    void common(std::vector<uint8_t> script)
    {
        h.common([script](GuestBench& b) {
            std::vector<uint16_t> t;
            item(&t, 0x8000, DIFF_DRAW_LINE, DIFF_HANDLER); // the chooser's list
            t.push_back(0xFFFF);
            ASSERT_TRUE(b.rom().words(0x0FC0D4, t));
            t.clear();
            item(&t, 0x0000); // plain
            item(&t, 0x4015); // included when bit 5 of $FFCD76 is clear
            item(&t, 0x0015); // included when it is set
            item(&t, 0x8010, DIFF_DRAW_LINE, DIFF_HANDLER); // the list at $FFEC10
            item(&t, 0x8000, DIFF_DRAW_LINE, 0); // a list of entries that cannot be chosen
            t.push_back(0xFFFF);
            ASSERT_TRUE(b.rom().words(TABLES, t));
            t.clear();
            item(&t, 0x8010, DIFF_DRAW_LINE, DIFF_HANDLER);
            t.push_back(0xFFFF);
            ASSERT_TRUE(b.rom().words(TABLES + 0x100, t));
            ASSERT_TRUE(b.rom().words(0x0F8570, std::vector<uint16_t>(27 * 7, 0x2468)));
            b.ram16(0xFFEC00, 2);
            b.ram16(0xFFEC02, 6);
            b.ram16(0xFFEC10, 5);
            b.ram16(0xFFEC12, 4);
            b.ram8(0xFFE200, 20);
            b.ram16(0xFFCD40, 0x4321);
            b.ram16(0xFFCD06, 0x0A0B);
            auto log = std::make_shared<uint32_t>(0xFF0700);
            b.stand_in(DIFF_DRAW_LINE, [&b, log] {
                b.ram32(*log, m68k_regs.a[0]);
                b.ram32(*log + 4, b.peek32(0xFFCD00));
                b.ram16(*log + 8, b.peek16(0xFFCD06));
                *log += 10;
                m68k_regs.d[0] = 0x7777;
                m68k_regs.a[1] = 0x123456;
            });
            auto frame = std::make_shared<size_t>(0);
            b.stand_in(0x0FA73C, [&b, frame, script] {
                b.ram8(0xFF0141, *frame < script.size() ? script[*frame] : 0x40);
                *frame += 1;
            });
            auto sounds = std::make_shared<uint32_t>(0xFF0680);
            b.stand_in(0x0FA5BC, [&b, sounds] { b.ram8((*sounds)++, static_cast<uint8_t>(m68k_regs.d[7])); });
        });
    }
};

// Builds of every kind of item, one and two a row, windows taller and shorter than the rows.
TEST_F(MenuDiff, BuildAgreesWithTheReference68000)
{
    common({});
    struct Case {
        uint32_t table;
        uint16_t per_row, steps;
        uint8_t height, flags;
    };
    for (const Case& c : {Case{0x0FC0D4, 1, 0x0002, 0x13, 0x00}, Case{TABLES, 2, 0x0503, 0x04, 0x00},
                          Case{TABLES, 2, 0x0503, 0x40, 0x20}, Case{TABLES, 3, 0xFE01, 0x02, 0xDF},
                          Case{TABLES + 0x100, 1, 0x0102, 0xFF, 0x00}})
        EXPECT_TRUE(h.agrees(0x0FC1E6, [c](GuestBench& b) {
            m68k_regs.a[0] = c.table;
            b.ram16(0xFFCD32, c.per_row);
            b.ram16(0xFFCD30, c.steps);
            b.ram8(0xFFCD37, c.height);
            b.ram8(0xFFCD76, c.flags);
        })) << std::hex << c.table << " " << c.per_row << " " << int(c.flags);
}

// A table as the build leaves it: n entries, `per_row` a row (columns 5 apart, rows 3 apart),
// entry `dead` without a handler.
void entries(GuestBench& b, uint32_t n, uint16_t per_row, uint32_t dead = 99)
{
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t e = 0xFFE420 + 14 * i;
        b.ram8(e, static_cast<uint8_t>(5 * (i % per_row)));
        b.ram8(e + 1, static_cast<uint8_t>(3 * (i / per_row)));
        b.ram32(e + 2, 0xFFEC14 + 4 * i);
        b.ram32(e + 6, DIFF_DRAW_LINE);
        b.ram32(e + 10, i == dead ? 0 : DIFF_HANDLER);
    }
    b.ram32(0xFFE420 + 14 * n, 0xFFFFFFFF);
    b.ram16(0xFFCD32, per_row);
}

// A table drawn through windows that cut it on each side, scrolled, with the cursor on a drawn
// entry or off the window, on the plane and in the window buffer.
TEST_F(MenuDiff, DrawAgreesWithTheReference68000)
{
    common({});
    struct Case {
        uint32_t window; // $FFCD34-$FFCD37
        uint32_t cursor; // $FFCD38-$FFCD3B
    };
    for (const Case& c : {Case{0x0102FF13, 0x00000000}, Case{0x01020203, 0x01010000}, Case{0x05850304, 0x00020001},
                          Case{0x00000101, 0x00000102}, Case{0x0000FFFF, 0x01000002}})
        EXPECT_TRUE(h.agrees(0x0FC3B2, [c](GuestBench& b) {
            entries(b, 7, 2);
            b.ram32(0xFFCD34, c.window);
            b.ram32(0xFFCD38, c.cursor);
        })) << std::hex << c.window << " " << c.cursor;
}

// The cursor loop: Left and Right alone, Up with Down, Down past the window (a scroll and the
// clamp after the draw), Up from the top (the wrap to the end), Down at the end (the wrap to the
// top), a choice of an entry without a handler (ignored), then a choice.
TEST_F(MenuDiff, RunAgreesWithTheReference68000)
{
    struct Case {
        std::vector<uint8_t> script;
        uint32_t n;
        uint16_t per_row;
        uint8_t height;
    };
    const Case cases[] = {
        {{0x04, 0x08, 0x00, 0x80}, 3, 1, 8},
        {{0x03, 0x01, 0x02, 0x02, 0x02, 0x10}, 3, 1, 8},
        {{0x02, 0x02, 0x02, 0x02, 0x01, 0x01, 0x01, 0x20, 0x02, 0x40}, 8, 2, 6},
        {{0x02, 0x02, 0x42, 0x01, 0x40}, 6, 1, 9},
    };
    for (const Case& c : cases) {
        common(c.script);
        EXPECT_TRUE(h.agrees(0x0FC2BE, [&c](GuestBench& b) {
            entries(b, c.n, c.per_row, 2);
            b.ram32(0xFFCD34, 0x01020F00u | c.height);
            b.ram32(0xFFCD38, 0);
        })) << c.script.size();
    }
}

// The chooser from the main screen: Down then A (the second slot), wraps both ways, a choice
// with a direction.
TEST_F(MenuDiff, ChooserAgreesWithTheReference68000)
{
    for (const std::vector<uint8_t>& script : {std::vector<uint8_t>{0x02, 0x40}, std::vector<uint8_t>{0x01, 0x80},
                                              std::vector<uint8_t>{0x02, 0x02, 0x02, 0x22}}) {
        common(script);
        EXPECT_TRUE(h.agrees(0x0FC068, [](GuestBench& b) {
            b.ram16(0xFFCD38, 0x1234);
            b.ram16(0xFFCD3A, 0x5678);
        })) << script.size();
    }
}

} // namespace
