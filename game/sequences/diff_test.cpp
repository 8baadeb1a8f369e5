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

} // namespace
