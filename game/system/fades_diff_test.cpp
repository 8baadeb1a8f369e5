// The fades against reference 68000 programs written from their descriptions and laid out at
// their addresses (the calls' return addresses and the next entries pin every form), compared in
// full by the differential harness. The step routines and the frame wait are stand-ins on both
// sides where a routine is not the one under test.
#include <gtest/gtest.h>

#include "game/system/system_routines.h"
#include "game/testing/diff_harness.h"

namespace {

const std::vector<ReferencePiece> kFadesPieces = {
    {0x005DBA, R"(
 move.l #0x0000003F,0xFF0210
 lea 0xFF0300,%a0
 adda.w 0xFF0210,%a0
 moveq #0,%d0
 move.w 0xFF0212,%d1
1: move.w %d0,(%a0)+
 dbf %d1,1b
 moveq #20,%d4
2: jsr (0x005DF2).l
 at 0x5DE6
 jsr (0x005AC6).l
 at 0x5DEC
 dbf %d4,2b
 rts
)", 0x005DF2},
    {0x005E16, R"(
 move.w (%a1)+,%d2
 move.w (%a0),%d3
 cmp.w %d2,%d3
 bne.s 1f
 addq.l #2,%a0
 rts
1: move.w %d3,%d1
 addi.w #0x0200,%d1
 cmp.w %d2,%d1
 bhi.s 2f
 move.w %d1,(%a0)+
 rts
2: move.w %d3,%d1
 addi.w #0x0020,%d1
 cmp.w %d2,%d1
 bhi.s 3f
 move.w %d1,(%a0)+
 rts
3: addq.w #2,(%a0)+
 rts
)", 0x005E42},
    {0x005E42, R"(
 move.l #0x0000003F,0xFF0210
 moveq #20,%d4
1: jsr (0x5E5E).w
 at 0x5E52
 jsr (0x005AC6).l
 at 0x5E58
 dbf %d4,1b
 rts
)", 0x005E5E},
};

struct FadesAgainstReference : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

TEST_F(FadesAgainstReference, OneColourStepAtEachEdge)
{
    DiffHarness h(kFadesPieces, {register_system_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    struct {
        uint16_t now, target;
    } cases[] = {
        {0x0000, 0x0EEE}, // blue up
        {0x0C00, 0x0E00}, // blue up to the target exactly (D3 + $200 = D2)
        {0x0E00, 0x0EEE}, // green up
        {0x0EC0, 0x0EE0}, // green up to the target exactly
        {0x0EE0, 0x0EEE}, // red up
        {0x0E00, 0x0E08}, // blue passes: red up
        {0x0EEE, 0x0EEE}, // equal: only A0 advances
        {0x0000, 0x0000},
        {0x0E02, 0x0E00}, // above the target: red up (no step down)
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(h.agrees(0x005E16, [c](GuestBench& b) {
            b.ram16(0xFF0306, c.now);
            b.ram16(0xFF0386, c.target);
            m68k_regs.a[0] = 0xFF0306;
            m68k_regs.a[1] = 0xFF0386;
        })) << std::hex << c.now << " -> " << c.target;
    }
}

TEST_F(FadesAgainstReference, FadeInAndOutFrameLoops)
{
    DiffHarness h(kFadesPieces, {register_system_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.record_calls(0x005DF2); // fade_in_step
        b.record_calls(0x005E5E); // fade_out_step
        b.record_calls(0x005AC6); // wait_vblank
        for (uint32_t i = 0; i < 64; ++i)
            b.ram16(0xFF0300 + 2 * i, static_cast<uint16_t>(0x0222 * (i % 8)));
        b.ram32(0xFF0210, 0x00100007);
    });
    EXPECT_TRUE(h.agrees(0x005DBA));
    EXPECT_TRUE(h.agrees(0x005E42));
}

// The two colour cycles: written from their steps, laid out to their calls' return addresses
// and to the next entries; the frame wait a stand-in that counts the frame timer down as the
// V-blank routine does; copy_word_run (D0.w + 1 words from (A1)+ to (A2)+) a piece of its own.
const std::vector<ReferencePiece> kCycles = {
    {0x00284E, R"(
1: move.w (%a1)+,(%a2)+
 dbf %d0,1b
 rts
)"},
    {0x00342A, R"(
 cycle 0, 0x0642, 0x3448, 0x3488, 0x3498
)", 0x0034A2},
    {0x0034A2, R"(
 cycle 4, 0x0C86, 0x34C0, 0x34F8, 0x3508
)", 0x003512},
};

// The cycles' shared steps: the first step, the colour of line 1's colour 2, and the return
// addresses of the frame wait, the row copy and the hold; step 3 is the only other difference.
const char* const kCycleMacro = R"(
 .macro cycle first, colour, wait, copy, hold
 move.b #1,0xFF0132
 move.b #\first,0xFF0130
 move.w #\colour,0xFF0324
1: jsr (0x5AC6).l
 at \wait
 subq.b #1,0xFF0132
 bne.s 1b
 .if \first
 subq.b #1,0xFF0130
 bmi.s 5f
 .else
 addq.b #1,0xFF0130
 cmpi.b #4,0xFF0130
 bcc.s 5f
 .endif
 move.b #4,0xFF0132
 moveq #0,%d0
 move.b 0xFF0130,%d0
 mulu #26,%d0
 lea (0x004992).l,%a1
 adda.l %d0,%a1
 lea 0xFF0306,%a2
 moveq #12,%d0
 bsr.w 0x284E
 at \copy
 bra.s 1b
5: move.w #30,0xFF0150
6: jsr (0x5AC6).l
 at \hold
 tst.w 0xFF0150
 bne.s 6b
 rts
 .endm
)";

TEST_F(FadesAgainstReference, ColourCycles)
{
    DiffHarness h(kCycles, {register_system_routines}, kCycleMacro);
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        for (uint32_t i = 0; i < 4 * 13; ++i)
            ASSERT_TRUE(b.rom().be16(0x004992 + 2 * i, static_cast<uint16_t>(0x0100 + 0x10 * (i / 13) + i % 13)));
        b.stand_in(0x005AC6, [&b] {
            if (b.peek16(0xFF0150) != 0)
                b.ram16(0xFF0150, static_cast<uint16_t>(b.peek16(0xFF0150) - 1));
        });
    });
    EXPECT_TRUE(h.agrees(0x00342A));
    EXPECT_TRUE(h.agrees(0x0034A2));
}

} // namespace
