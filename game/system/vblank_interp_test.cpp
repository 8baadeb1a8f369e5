// The V-blank mode routines, the ring transfer and the DMA fill against reference 68000 programs
// written from their descriptions and laid out at their addresses (the spans between the named
// return addresses, call sites and next entries must fit), compared in full by the harness.
#include <gtest/gtest.h>

#include "game/system/system_routines.h"
#include "game/system/vblank_test_support.h"
#include "game/testing/diff_harness.h"
#include "runtime/machine/machine_state.h"

using namespace vblank_test;

namespace {

// The DMA start of the V-blank modes with A5 = the control port: bus request, length long,
// source long and word (fixed, or a record's at (A1)+), first command word, second pushed, the
// grant poll, pop to the port, bus release, the repeat long and one data word.
const char* const kDmaMacros = R"(
 .macro dma len, src, hi, lo, rep, word
 move.w #0x100,0xA11100
 move.l #\len,(%a5)
 move.l #\src,(%a5)
 move.w #0x977F,(%a5)
 move.w #\hi,(%a5)
 move.w #\lo,-(%a7)
9: btst #0,0xA11100
 bne.s 9b
 move.w (%a7)+,(%a5)
 move.w #0,0xA11100
 move.l #\rep,(%a5)
 move.w \word,-4(%a5)
 .endm
 .macro dma_rec len, hi, lo, rep
 move.w #0x100,0xA11100
 move.l #\len,(%a5)
 move.l (%a1)+,(%a5)
 move.w (%a1)+,(%a5)
 move.w #\hi,(%a5)
 move.w #\lo,-(%a7)
9: btst #0,0xA11100
 bne.s 9b
 move.w (%a7)+,(%a5)
 move.w #0,0xA11100
 move.l #\rep,(%a5)
 move.w %a1,-4(%a5)
 .endm
)";

// Mode 0 ends at its colour table ($005490); mode 1 at mode 5's entry, mode 5 at mode 2's, mode
// 3 at mode 4's, mode 4 at its weather table ($0059AE); the ring transfer at vram_dma_from_ram's.
const std::vector<ReferencePiece> kPieces = {
    {0x00514E, R"(
 moveq #0,%d6
 lea 0xC00004,%a4
 move.w #0x8F01,(%a4)
 move.l #0x00940000,%d4
 move.w %d5,%d4
 lsr.l #8,%d4
 move.w %d4,(%a4)
 move.w #0x9300,%d4
 move.b %d5,%d4
 move.w %d4,(%a4)
 move.w #0x9780,(%a4)
 ori.l #0x40000080,%d7
 move.l %d7,(%a4)
 move.w %d6,-4(%a4)
1: move.w (%a4),%d4
 btst #1,%d4
 bne.s 1b
 move.w #0x8F02,(%a4)
 rts
)", 0x00518C},
    {0x00526A, R"(
 lea 0xC00004,%a5
 dma 0x94019318, 0x96829500, 0x5850, 0x0083, 0x18500003, 0xFF0400
 btst #0,(0xCD2E).w
 beq.w 10f
 moveq #0,%d6
 move.b (0xCD20).w,%d6
 divu #16,%d6
 swap %d6
 mulu #3,%d6
 add.w (0xCD14).w,%d6
 move.w %d6,(0xCD22).w
 moveq #0,%d6
 move.b (0xCD21).w,%d6
 divu #12,%d6
 swap %d6
 add.w %d6,%d6
 add.w (0xCD16).w,%d6
 move.w %d6,(0xCD24).w
 move.l #0xFF8000,(0xCD26).w
 move.l #0xE080,(0xCD2A).w
 jsr (0x59BE).w
 at 0x52FE
 move.l #0xFF9000,(0xCD26).w
 move.l #0xF080,(0xCD2A).w
 jsr (0x59BE).w
 at 0x5312
 bclr #0,(0xCD2E).w
 jsr 0x137C6
 at 0x531E
 bra.w 13f
10: tst.b 0xFF0120
 beq.w 11f
 lea 0xC00004,%a5
 dma 0x94019380, 0x96C69500, 0x6A80, 0x0083, 0x2A800003, 0xFF8C00
11: subq.b #1,(0xCD46).w
 bne.w 12f
 move.b #16,(0xCD46).w
 moveq #0,%d2
 move.b (0xCD47).w,%d2
 addq.b #1,%d2
 cmpi.b #3,%d2
 bne.s 1f
 moveq #0,%d2
1: move.b %d2,(0xCD47).w
 mulu #966,%d2
 lea 0x0342B0,%a1
 adda.w %d2,%a1
 lea 0xC00004,%a5
 dma_rec 0x940193E0, 0x7420, 0x0082, 0x34200002
12: subq.b #1,(0xCDA2).w
 bne.w 13f
 move.b #10,(0xCDA2).w
 moveq #0,%d2
 move.b (0xCDA1).w,%d2
 eori.w #1,%d2
 move.b %d2,(0xCDA1).w
 mulu #774,%d2
 lea 0x034E02,%a1
 adda.w %d2,%a1
 lea 0xC00004,%a5
 dma_rec 0x94019380, 0x7120, 0x0082, 0x31200002
13: subq.b #1,(0xCD89).w
 bne.w 14f
 move.b #5,(0xCD89).w
 moveq #0,%d2
 move.b (0xCD88).w,%d2
 addq.b #1,%d2
 cmpi.b #12,%d2
 bne.s 1f
 moveq #0,%d2
1: move.b %d2,(0xCD88).w
 add.w %d2,%d2
 lea 0xFF0300,%a6
 lea (0x005490).l,%a5
 move.w 0(%a5,%d2.w),2(%a6)
 move.w 24(%a5,%d2.w),0x22(%a6)
 move.w 48(%a5,%d2.w),0x42(%a6)
 move.w 72(%a5,%d2.w),0x62(%a6)
14: rts
)", 0x005490},
    {0x0054F0, R"(
 tst.b 0xFF0120
 beq.w 1f
 lea 0xC00004,%a5
 dma 0x94019340, 0x96829500, 0x5800, 0x0083, 0x18000003, 0xFF0400
 lea 0xC00004,%a5
 dma 0x94079300, 0x96C89500, 0x7000, 0x0083, 0x30000003, 0xFF9000
 lea 0xC00004,%a5
 dma 0x94079300, 0x96C09500, 0x6000, 0x0083, 0x20000003, 0xFF8000
 lea 0xC00000,%a0
 move.l #0x5C000003,0xC00004
 move.w 0xFF0200,(%a0)
 move.w 0xFF0202,(%a0)
 move.l #0x40000010,0xC00004
 move.w #0,(%a0)
 move.w #0x0100,(%a0)
1: rts
)", 0x005602},
    {0x005602, R"(
 tst.b 0xFF0120
 beq.w 1f
 lea 0xC00004,%a5
 dma 0x94019340, 0x96829500, 0x5800, 0x0083, 0x18000003, 0xFF0400
 lea 0xC00004,%a5
 dma 0x94079300, 0x96C89500, 0x7000, 0x0083, 0x30000003, 0xFF9000
 lea 0xC00004,%a5
 dma 0x94019380, 0x96C69500, 0x6A80, 0x0083, 0x2A800003, 0xFF8C00
 moveq #0,%d5
 lea 0xC00000,%a0
 move.l #0x5C000003,0xC00004
 move.w #447,%d7
2: move.w %d5,(%a0)
 dbf %d7,2b
 move.l #0x40000010,0xC00004
 move.w #0,(%a0)
 move.w #0x0100,(%a0)
1: rts
)", 0x005714},
    {0x005716, R"(
 tst.b 0xFF0120
 beq.w 90f
 subq.b #1,0xFFCDB3
 bne.w 2f
 move.b #30,0xFFCDB3
 eori.b #1,0xFFCDB4
 lea 0xC00004,%a5
 bne.s 1f
 dma 0x94079300, 0x96C09500, 0x6000, 0x0083, 0x20000003, 0xFF8000
 bra.s 2f
1: dma 0x94079300, 0x96A29580, 0x6000, 0x0083, 0x20000003, 0xFF4500
2: lea 0xC00004,%a5
 dma 0x94019340, 0x96829500, 0x5800, 0x0083, 0x18000003, 0xFF0400
 lea 0xC00004,%a5
 dma 0x94079300, 0x96C89500, 0x7000, 0x0083, 0x30000003, 0xFF9000
 moveq #0,%d5
 lea 0xC00000,%a0
 move.l #0x5C000003,0xC00004
 move.w #0x01BF,%d7
3: move.w %d5,(%a0)
 dbf %d7,3b
90: rts
)", 0x005876},
    {0x005876, R"(
 tst.b 0xFF0120
 beq.w 90f
 lea 0xC00004,%a5
 dma 0x94019340, 0x96829500, 0x5800, 0x0083, 0x18000003, 0xFF0400
 subq.b #1,(0xCD46).w
 bne.w 7f
 move.b #8,(0xCD46).w
 moveq #0,%d2
 move.b (0xCD47).w,%d2
 addq.b #1,%d2
 cmpi.b #3,%d2
 bne.s 1f
 moveq #0,%d2
1: move.b %d2,(0xCD47).w
 mulu #6,%d2
 lea (0x0059AE).l,%a6
 moveq #0,%d6
 move.b (0xCDAA).w,%d6
 cmpi.b #3,%d6
 beq.s 8f
 subq.w #2,%d6
 bmi.w 7f
 lsl.w #2,%d6
 movea.l 0(%a6,%d6.w),%a1
 adda.w %d2,%a1
6: lea 0xC00004,%a5
 dma_rec 0x94019300, 0x4A20, 0x0083, 0x0A200003
 bra.s 7f
8: move.b #2,(0xCD46).w
 lea 0x05CEA6,%a1
 tst.w %d2
 beq.s 6b
 move.l #0x4A200003,%d7
 move.w #0x0200,%d5
 at 0x5968
 jsr (0x514E).w
7: lea 0xC00004,%a1
 move.w #0x8F20,(%a1)
 move.w (0xCD14).w,%d5
 lea 0xC00000,%a0
 move.l #0x5C000003,0xC00004
 move.w #22,%d7
4: move.w %d5,(%a0)
 dbf %d7,4b
 move.l #0x5C020003,0xC00004
 move.w #22,%d7
5: move.w %d5,(%a0)
 dbf %d7,5b
 move.w #0x8F02,(%a1)
90: rts
)", 0x0059AE},
    {0x0059BE, R"(
 move.l (0xCD26).w,%d1
 move.l (0xCD2A).w,%d0
 move.w #0x0C00,%d2
 move.w (0xCD24).w,%d4
 lsl.w #7,%d4
 sub.w %d4,%d2
 add.w %d4,%d1
 jsr (0x59F8).w
 at 0x59D8
 move.l (0xCD26).w,%d1
 move.l (0xCD2A).w,%d0
 move.w (0xCD24).w,%d2
 lsl.w #7,%d2
 move.w #0x0C00,%d4
 sub.w %d2,%d4
 subi.w #0x0200,%d2
 add.w %d4,%d0
 jsr (0x59F8).w
 at 0x59F6
 rts
)", 0x0059F8},
    {0x0059F8, R"(
 tst.w %d2
 ble.w 9f
 cmpi.w #0x0A00,%d2
 bcs.s 1f
 move.w #0x0A00,%d2
1: movea.l %d1,%a5
 lsr.w #1,%d2
 lea 0xC00004,%a6
 move.w #0x0100,0xA11100
 move.w %d2,%d6
 andi.w #0x00FF,%d2
 lsr.w #8,%d6
 andi.w #0x00FF,%d6
 ori.w #0x9300,%d2
 ori.w #0x9400,%d6
 move.w %d2,(%a6)
 move.w %d6,(%a6)
 lsr.l #1,%d1
 move.l %d1,%d5
 move.l %d1,%d6
 andi.w #0x00FF,%d1
 lsr.l #8,%d5
 andi.w #0x00FF,%d5
 lsr.l #8,%d6
 lsr.l #8,%d6
 andi.w #0x00FF,%d6
 ori.w #0x9500,%d1
 ori.w #0x9600,%d5
 ori.w #0x9700,%d6
 move.w %d1,(%a6)
 move.w %d5,(%a6)
 move.w %d6,(%a6)
 andi.l #0x0000FFFF,%d0
 move.l %d0,%d6
 lsl.l #2,%d6
 lsr.w #2,%d6
 addi.w #0x4000,%d6
 swap %d6
 ori.w #0x0080,%d6
 swap %d6
 move.w %d6,(%a6)
 swap %d6
 move.w %d6,-(%a7)
2: btst #0,0xA11100
 bne.s 2b
 move.w (%a7)+,(%a6)
 move.w #0,0xA11100
 andi.l #0x0000FFFF,%d0
 move.l %d0,%d6
 lsl.l #2,%d6
 lsr.w #2,%d6
 addi.w #0x4000,%d6
 swap %d6
 move.l %d6,(%a6)
 move.w (%a5),-4(%a6)
9: rts
)", 0},
};

// The tables the routines read from the image, buffers with recognisable words, and the view's
// scroll writer ($0137C6) as a stand-in on both sides.
void common_data(GuestBench& bench)
{
    RomBuilder& rom = bench.rom();
    // Three records, 966 bytes apart, for the pattern set that mode 0 picks with $FFCD47. A record
    // opens with the six bytes it sends to the DMA source registers. The transfer is $1E0 words,
    // or 960 bytes, so sources $400 apart do not overlap.
    for (unsigned n = 0; n < 3; ++n) {
        uint32_t data = 0x060000 + 0x400 * n;
        rom.be32(0x0342B0 + 966 * n, source_long(data));
        rom.be16(0x0342B0 + 966 * n + 4, source_word(data));
    }
    // Two records, 774 bytes apart, picked by the low bit that mode 0 flips in $FFCDA1. Each moves
    // $180 words, or 768 bytes.
    for (unsigned n = 0; n < 2; ++n) {
        uint32_t data = 0x061000 + 0x400 * n;
        rom.be32(0x034E02 + 774 * n, source_long(data));
        rom.be16(0x034E02 + 774 * n + 4, source_word(data));
    }
    // Gives the ROM transfers something to copy: their sources start at $060000 and the last, the
    // weather 3 record's, ends below $061A00.
    rom.pattern(0x060000, 0x3000, [](uint32_t i) { return i * 13 + 5; });
    // Four colour columns of 12 steps, read at byte offsets 0, 24, 48 and 72 from the step. The
    // last digit tells the columns apart: step 5 of the third is word 29, $0555 + 2 = $0557. The
    // 48 words end right before mode 1's entry at $0054F0.
    for (unsigned i = 0; i < 48; ++i)
        rom.be16(0x005490 + 2 * i, static_cast<uint16_t>(0x0111 * (i % 12) + i / 12));
    // Four pointers fill $0059AE-$0059BD, up to the ring transfer's entry. Mode 4 indexes them by
    // weather minus 2 and then adds six bytes per phase, so weather 4 in phase 1 uses k = 2, p = 1
    // and copies from $060E00.
    for (unsigned k = 0; k < 4; ++k) {
        rom.be32(0x0059AE + 4 * k, 0x063000 + 0x20 * k);
        for (unsigned p = 0; p < 3; ++p) {
            rom.be32(0x063000 + 0x20 * k + 6 * p, source_long(0x060000 + 0x200 * (3 * k + p)));
            rom.be16(0x063000 + 0x20 * k + 6 * p + 4, source_word(0x060000 + 0x200 * (3 * k + p)));
        }
    }
    // Weather 3 does not go through the pointer table; its tiles come from this single record.
    rom.be32(0x05CEA6, source_long(0x061800));
    rom.be16(0x05CEA6 + 4, source_word(0x061800));
    // These three ranges cover the RAM sources of the fixed transfers. The second is exactly the
    // $700 words that mode 3 sends from $FF4500, and the third reaches to the end of the same
    // length sent from $FF9000.
    fill_ram(bench, 0xFF0400, 0xFF0700, 0x0400);
    fill_ram(bench, 0xFF4500, 0xFF5300, 0x4500);
    fill_ram(bench, 0xFF8000, 0xFF9E00, 0x8000);
    // Mode 1 writes these two words to the data port one after the other; they differ, so an
    // exchange of the two would show.
    bench.ram16(0xFF0200, 0xFFF0);
    bench.ram16(0xFF0202, 0x0008);
    bench.record_calls(0x0137C6);
    // Bit 4 of this VDP register enables DMA, which the transfers and the fill depend on.
    machine.vdp.regs[1] = 0x74;
    // The port address steps by one word per write. The routines that change the step, to 1 for
    // the fill and to $20 for mode 4's scroll words, set it back to 2 before they return.
    machine.vdp.regs[15] = 2;
    poison_vram();
}

// One run of a routine from a given state. A null prepare adds nothing to the common data.
struct Case {
    const char* name;
    uint32_t routine;
    DiffHarness::Prepare prepare;
};

struct VblankAgainstReference : ::testing::Test {
    void SetUp() override
    {
        // The reference programs are 68000 source text and need an assembler, so without one the
        // tests are skipped instead of failing.
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
    // Builds the harness once per test and runs every case through it. The assertion on readiness
    // leaves this helper before any case runs, while a disagreement is reported under its case
    // name and the rest still run.
    void expect_agreement(const std::vector<Case>& cases)
    {
        DiffHarness h(kPieces, {register_system_routines}, kDmaMacros);
        ASSERT_TRUE(h.ready()) << h.error();
        h.common(common_data);
        for (const Case& c : cases)
            EXPECT_TRUE(h.agrees(c.routine, c.prepare)) << c.name;
    }
};

// Sets the flag byte that modes 1, 3, 4 and 5 test first, returning at once when it is zero; mode
// 0 skips just one transfer without it. The extra setup is captured by value because the returned
// function outlives this call.
auto waiting(std::function<void(GuestBench&)> more = nullptr)
{
    return [more](GuestBench& b) {
        b.ram8(0xFF0120, 1);
        // An empty function cannot be called, and waiting() without an argument passes one.
        if (more)
            more(b);
    };
}

// Covers both ways through mode 0. A request redraws both planes through the ring transfer and
// jumps past the pattern countdowns, whereas without one the two pattern sets count down; the
// colour step follows in either case. A countdown acts when it reaches 0, so a start value of 1
// triggers it in this call.
TEST_F(VblankAgainstReference, MapMode)
{
    expect_agreement({
        {"request, origin column 17 fine 2, row 13 fine 1", 0x00526A,
         [](GuestBench& b) {
             // Bit 0 is the request. Bit 7 is set as well, to show that the routine clears the
             // request bit and keeps the others.
             b.ram8(0xFFCD2E, 0x81);
             // 17 mod 16 leaves 1, times 3 plus the fine part 2 gives 5 for $FFCD22. The row goes
             // 13 mod 12 = 1, times 2 plus 1, so $FFCD24 becomes 3.
             b.ram8(0xFFCD20, 17);
             b.ram16(0xFFCD14, 2);
             b.ram8(0xFFCD21, 13);
             b.ram16(0xFFCD16, 1);
             b.ram8(0xFFCD89, 1);
             // Step 11 goes to 12 and wraps to 0, so the first colour of each column is used.
             b.ram8(0xFFCD88, 11);
         }},
        {"request, origin row 2 fine 1 (ring split)", 0x00526A,
         [](GuestBench& b) {
             b.ram8(0xFFCD2E, 0x01);
             // 2 mod 12, doubled, plus 1 makes ring offset 5. From 5 upwards the ring transfer
             // needs two pieces, here $980 bytes and then $80 from the start of the buffer.
             b.ram8(0xFFCD21, 2);
             b.ram16(0xFFCD16, 1);
         }},
        {"waiting, every step", 0x00526A,
         waiting([](GuestBench& b) {
             // All three countdowns expire together and reload with 16, 10 and 5. Pattern set 2
             // wraps to 0, the second set flips from 1 to 0, and colour step 4 moves to 5, which
             // reads $0555, $0556, $0557 and $0558.
             b.ram8(0xFFCD46, 1);
             b.ram8(0xFFCD47, 2);
             b.ram8(0xFFCDA2, 1);
             b.ram8(0xFFCDA1, 1);
             b.ram8(0xFFCD89, 1);
             b.ram8(0xFFCD88, 4);
         })},
        {"not waiting, pattern set 1 steps to 1", 0x00526A,
         [](GuestBench& b) {
             // The waiting flag is not set here, yet the step still happens: set 0 becomes 1 and
             // the record at $034676, with its data at $060400, is sent.
             b.ram8(0xFFCD46, 1);
             b.ram8(0xFFCD47, 0);
         }},
        {"countdowns at 0 wrap to 255", 0x00526A, [](GuestBench& b) { b.ram8(0xFFCD46, 0); }},
    });
}

// Runs the modes that return at once unless the flag is set, each with and without it where that
// matters. Mode 3 changes its picture every 30 calls, and mode 4 picks its tiles by weather and
// phase.
TEST_F(VblankAgainstReference, FullScreenBlinkBattleAndBitmapModes)
{
    expect_agreement({
        {"mode 1", 0x0054F0, waiting()},
        {"mode 1 not waiting", 0x0054F0, nullptr},
        {"mode 3 switch", 0x005716, waiting([](GuestBench& b) { b.ram8(0xFFCDB3, 1); })},
        {"mode 3 switch back", 0x005716,
         waiting([](GuestBench& b) {
             // The countdown expires and $FFCDB4 flips from 1 to 0, which selects the picture at
             // $FF8000; a result of 1 selects the one at $FF4500.
             b.ram8(0xFFCDB3, 1);
             b.ram8(0xFFCDB4, 1);
         })},
        {"mode 3 counting", 0x005716, waiting([](GuestBench& b) { b.ram8(0xFFCDB3, 7); })},
        {"mode 3 not waiting", 0x005716, nullptr},
        {"mode 4 weather 4", 0x005876,
         waiting([](GuestBench& b) {
             // Expires at once, reloads with 8 and moves the phase on before the tiles are chosen.
             b.ram8(0xFFCD46, 1);
             b.ram8(0xFFCDAA, 4);
             // Mode 4 writes this word 23 times for each plane, stepping $20 bytes between writes,
             // whether or not the tiles changed.
             b.ram16(0xFFCD14, 0x0155);
         })},
        {"mode 4 weather 2, phase 2 wraps to 0", 0x005876,
         waiting([](GuestBench& b) {
             b.ram8(0xFFCD46, 1);
             // Phase 2 becomes 3 and wraps to 0, so weather 2 uses the first record of the first
             // pointer, with its data at $060000.
             b.ram8(0xFFCD47, 2);
             b.ram8(0xFFCDAA, 2);
         })},
        {"mode 4 weather 3 tiles", 0x005876,
         waiting([](GuestBench& b) {
             b.ram8(0xFFCD46, 1);
             // For weather 3 the phase decides between two actions: 2 wraps to 0 and sends the
             // tile record, while a non-zero phase calls the fill to clear the tiles. Either way
             // the countdown is set to 2 in place of 8.
             b.ram8(0xFFCD47, 2);
             b.ram8(0xFFCDAA, 3);
         })},
        {"mode 4 weather 3 cleared", 0x005876,
         waiting([](GuestBench& b) {
             b.ram8(0xFFCD46, 1);
             b.ram8(0xFFCDAA, 3);
         })},
        {"mode 4 weather 1", 0x005876,
         waiting([](GuestBench& b) {
             b.ram8(0xFFCD46, 1);
             // 1 minus 2 is negative, so no tiles are sent, although the phase has moved on and
             // the scroll words still follow.
             b.ram8(0xFFCDAA, 1);
         })},
        {"mode 4 counting", 0x005876, waiting([](GuestBench& b) { b.ram8(0xFFCD46, 5); })},
        {"mode 5", 0x005602, waiting()},
        {"mode 5 not waiting", 0x005602, nullptr},
    });
}

// Tries the ring transfer around the offset where it splits, then the DMA routine at the limits of
// its length check, then the fill. At offsets 0 to 4 one piece of $0A00 bytes is enough; offset 3
// asks for $0A80 and is clipped. At 23 the pieces are $80 and $980 bytes.
TEST_F(VblankAgainstReference, RingTransferDmaAndFill)
{
    // Returns a preparation that stores the three inputs where the routine reads them: buffer
    // address, VRAM address and row offset, each row being 128 bytes.
    auto ring = [](uint32_t source, uint32_t vram, uint16_t offset) {
        return [=](GuestBench& b) {
            b.ram32(0xFFCD26, source);
            b.ram32(0xFFCD2A, vram);
            b.ram16(0xFFCD24, offset);
        };
    };
    // Inputs go in registers here: D0 the VRAM address, D1 the source and D2.w the length in
    // bytes.
    auto dma = [](uint32_t d0, uint32_t d1, uint16_t d2) {
        return [=](GuestBench&) {
            m68k_regs.d[0] = d0;
            m68k_regs.d[1] = d1;
            // Keeps the upper half of D2, since the length is taken as a signed word: $8000 counts
            // as negative and sends nothing.
            m68k_regs.d[2] = (m68k_regs.d[2] & 0xFFFF0000u) | d2;
        };
    };
    expect_agreement({
        {"ring offset 0", 0x0059BE, ring(0xFF8000, 0xE080, 0)},
        {"ring offset 3", 0x0059BE, ring(0xFF8000, 0xE080, 3)},
        {"ring offset 4", 0x0059BE, ring(0xFF9000, 0xF080, 4)},
        {"ring offset 5", 0x0059BE, ring(0xFF9000, 0xF080, 5)},
        {"ring offset 23", 0x0059BE, ring(0xFF9000, 0xF080, 23)},
        {"dma length $0A00", 0x0059F8, dma(0xE080, 0xFF8000, 0x0A00)},
        {"dma length $0A01 clipped", 0x0059F8, dma(0xE080, 0xFF8000, 0x0A01)},
        {"dma length 1 (an odd byte dropped)", 0x0059F8, dma(0xE080, 0xFF8001, 1)},
        {"dma length 0", 0x0059F8, dma(0xE080, 0xFF8000, 0)},
        {"dma length $8000 (negative)", 0x0059F8, dma(0xE080, 0xFF8000, 0x8000)},
        {"dma destination upper word ignored", 0x0059F8, dma(0x0001E080, 0xFF8000, 0x0100)},
        {"fill", 0x00514E,
         [](GuestBench&) {
             // Split over the two length registers as $9403 and $9300, so the fill runs for $300
             // bytes.
             m68k_regs.d[5] = 0x00000300;
             // The routine adds the write and DMA bits to make $60000082, a fill starting at VRAM
             // $A000.
             m68k_regs.d[7] = 0x20000002;
         }},
    });
}

} // namespace
