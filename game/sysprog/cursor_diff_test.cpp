// The cursor object, its handler table, the option chooser, the hiding and the colour cycle
// against reference 68000 programs written from their steps.
#include <gtest/gtest.h>

#include <vector>

#include "game/sysprog/sysprog_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

// $0FB8DA-$0FB962: the cursor object, then the handler table (one BRA.W a sub-state from 4).
const char* const kKeyObject = R"(
 bset #7,(%a0)
 bne.s 1f
 move.l #0x0F943A,8(%a0)
 clr.w 6(%a0)
1: .short 0x4EBA,0x044C | jsr 0xFBD3A(%pc)
 lea 0xFFFFC540.w,%a6
 move.w (%a6),%d0
 andi.w #0xFC,%d0
 .short 0x4EBB,0x000E | jsr 0xFB90A(%pc,%d0.w)
 movea.l 8(%a0),%a1
 move.w 6(%a0),%d0
 move.l 0(%a1,%d0.w),12(%a0)
 rts
 at 0xFB90E
 .short 0x6000,0x0060 | bra.w 0xFB970
 .short 0x6000,0x005C | bra.w 0xFB970
 .short 0x6000,0x0058 | bra.w 0xFB970
 .short 0x6000,0x013C | bra.w 0xFBA58
 .short 0x6000,0x03DA | bra.w 0xFBCFA
 .short 0x6000,0x03D6 | bra.w 0xFBCFA
 .short 0x6000,0x0048 | bra.w 0xFB970
 .short 0x6000,0x03CE | bra.w 0xFBCFA
 .short 0x6000,0x03CA | bra.w 0xFBCFA
 .short 0x6000,0x03C6 | bra.w 0xFBCFA
 .short 0x6000,0x0038 | bra.w 0xFB970
 .short 0x6000,0x03BE | bra.w 0xFBCFA
 .short 0x6000,0x0030 | bra.w 0xFB970
 .short 0x6000,0x0336 | bra.w 0xFBC7A
 .short 0x6000,0x0332 | bra.w 0xFBC7A
 .short 0x6000,0x03AE | bra.w 0xFBCFA
 .short 0x6000,0x03AA | bra.w 0xFBCFA
 .short 0x6000,0x03A6 | bra.w 0xFBCFA
 .short 0x6000,0x03A2 | bra.w 0xFBCFA
 .short 0x6000,0x039E | bra.w 0xFBCFA
 .short 0x6000,0x039A | bra.w 0xFBCFA
)";

// $0FB970-$0FBA40: the option chooser.
const char* const kOptionChooser = R"(
 move.w 0xFFFFC540.w,%d0
 bmi.s 1f
 bclr #1,2(%a0)
 clr.b 0xFFFFC545.w
 move.w #216,32(%a0)
 move.w #240,36(%a0)
 tst.b 0xFF0042
 bpl.s 1f
 subq.w #4,36(%a0)
1: andi.w #0xFC,%d0
 asr.w #2,%d0
 .short 0x103B,0x00C1 | move.b 0xFB961(%pc,%d0.w),%d0
 .short 0x6B00,0x0356 | bmi.w 0xFBCFA
 move.b 0xFF0141,%d1
 btst #0,%d1
 beq.s 4f
 tst.b 0xFFFFC545.w
 beq.s 6f
 move.w %d7,-(%a7)
 move.b #173,%d7
 jsr 0xFA5BC
 move.w (%a7)+,%d7
 clr.b 0xFFFFC545.w
 move.w #240,36(%a0)
 tst.b 0xFF0042
 bpl.s 6f
 subq.w #4,36(%a0)
 bra.s 6f
4: btst #1,%d1
 beq.s 6f
 tst.b 0xFFFFC545.w
 bne.s 6f
 move.w %d7,-(%a7)
 move.b #173,%d7
 jsr 0xFA5BC
 move.w (%a7)+,%d7
 move.b #1,0xFFFFC545.w
 move.w #272,36(%a0)
 tst.b 0xFF0042
 bpl.s 6f
 subq.w #4,36(%a0)
6: cmpi.b #15,%d1
 bls.s 7f
 bset #7,0xFFFFC544.w
 move.w %d7,-(%a7)
 move.b #0xAB,%d7
 jsr 0xFA5BC
 move.w (%a7)+,%d7
7: add.b 0xFFFFC545.w,%d0
 tst.b 0xFF0042
 bpl.s 8f
 addq.w #2,%d0
8: .short 0x117B,0x0006,0x0007 | move.b 0xFBA40(%pc,%d0.w),7(%a0)
 rts
)";

// $0FBCFA: the hiding; $0FBD3A-$0FBD6E: the colour cycle.
const char* const kHide = R"(
 bset #1,2(%a0)
 rts
)";

const char* const kColourCycle = R"(
 subq.w #1,60(%a0)
 bpl.s 9f
 move.w #7,60(%a0)
 subq.w #4,58(%a0)
 bpl.s 1f
 move.w #32,58(%a0)
1: move.w 58(%a0),%d0
 .short 0x33FB,0x0016,0x00FF,0x0362 | move.w 0xFBD6E(%pc,%d0.w),0xFF0362
 .short 0x33FB,0x0010,0x00FF,0x037C | move.w 0xFBD70(%pc,%d0.w),0xFF037C
 bset #0,0xFFFFC412.w
9: rts
)";

struct CursorDiff : ::testing::Test {
    DiffHarness h{{{0x0FB8DA, kKeyObject, 0x0FB962}, {0x0FB970, kOptionChooser, 0x0FBA40},
                   {0x0FBCFA, kHide, 0x0FBD02}, {0x0FBD3A, kColourCycle, 0x0FBD6E}},
                  sysprog_test::routines()};
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
        ASSERT_TRUE(h.ready()) << h.error();
        h.common([](GuestBench& b) {
            // Sub-states 4 and 28 show options from base bytes 0 and 4, 8 none, 12 from 8.
            ASSERT_TRUE(b.rom().bytes(0x0FB962, {0, 0xFF, 8, 0, 0, 0, 4, 0, 0, 0, 12, 0, 16, 0}));
            std::vector<uint8_t> frames;
            for (uint8_t i = 0; i < 24; ++i)
                frames.push_back(static_cast<uint8_t>(0x10 + 2 * i));
            ASSERT_TRUE(b.rom().bytes(0x0FBA40, frames));
            std::vector<uint16_t> colours;
            for (uint16_t i = 0; i < 18; ++i)
                colours.push_back(static_cast<uint16_t>(0x0200 + 0x11 * i));
            ASSERT_TRUE(b.rom().words(0x0FBD6E, colours));
            std::vector<uint32_t> maps;
            for (uint32_t i = 0; i < 32; ++i)
                maps.push_back(0x0F9500 + 0x10 * i);
            ASSERT_TRUE(b.rom().longs(0x0F943A, maps));
            b.ram8(0xFFC412, 0x80);
            b.stand_in(0x0FA5BC, [&b] { b.ram8(0xFF0680, static_cast<uint8_t>(m68k_regs.d[7])); });
        });
    }
};

// Every path of the option chooser: its first frame (on both consoles), a sub-state without a
// cursor, Up and Down each at both options, both together, a button alone and with a move.
TEST_F(CursorDiff, OptionChooserAgreesWithTheReference68000)
{
    struct Frame {
        uint16_t word;
        uint8_t pressed, choice, version;
    };
    for (const Frame& f : {Frame{0x0004, 0x00, 1, 0x00}, Frame{0x001C, 0x40, 1, 0x80}, Frame{0x8008, 0x01, 1, 0x00},
                           Frame{0x8004, 0x01, 1, 0x80}, Frame{0x8004, 0x01, 0, 0x00}, Frame{0x800C, 0x02, 0, 0x80},
                           Frame{0x800C, 0x02, 1, 0x00}, Frame{0x801C, 0x03, 1, 0x00}, Frame{0x801C, 0x92, 0, 0x80},
                           Frame{0x8004, 0x10, 1, 0x7F}, Frame{0x8004, 0x0C, 0, 0x00}})
        EXPECT_TRUE(h.agrees(0x0FB970, [f](GuestBench& b) {
            b.ram_fill(0xFFB000, 64, 0x11);
            b.ram16(0xFFC540, f.word);
            b.ram8(0xFF0141, f.pressed);
            b.ram8(0xFFC545, f.choice);
            b.ram8(0xFF0042, f.version);
            b.ram8(0xFFC544, 0x05);
            m68k_regs.a[0] = 0xFFB000;
            m68k_regs.a[6] = 0xFFC540;
        })) << std::hex << f.word << " " << int(f.pressed) << " " << int(f.choice) << " " << int(f.version);
}

// The cursor object's first and later runs through the option chooser and the hiding, with the
// colour cycle at each of its turns: a frame left, the step, the wrap of the step index.
TEST_F(CursorDiff, KeyObjectAndColourCycleAgreeWithTheReference68000)
{
    struct Run {
        uint16_t handler, word, wait, step, frame;
    };
    for (const Run& r : {Run{0x0004, 0x8004, 0, 0, 0}, Run{0x8004, 0x801C, 3, 8, 2}, Run{0x8004, 0x8014, 0, 32, 4},
                         Run{0x8004, 0x8054, 0xFFFF, 4, 0xFFFE}, Run{0x0004, 0x0008, 1, 12, 6}})
        EXPECT_TRUE(h.agrees(0x0FB8DA, [r](GuestBench& b) {
            b.ram_fill(0xFFB000, 64, 0);
            b.ram16(0xFFB000, r.handler);
            b.ram32(0xFFB008, 0x0F943A + 8);
            b.ram16(0xFFB006, r.frame);
            b.ram16(0xFFB03C, r.wait);
            b.ram16(0xFFB03A, r.step);
            b.ram16(0xFFC540, r.word);
            b.ram8(0xFF0141, 0x02);
            m68k_regs.a[0] = 0xFFB000;
        })) << std::hex << r.handler << " " << r.word;
}

} // namespace
