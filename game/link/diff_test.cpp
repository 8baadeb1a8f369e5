// The link's loops and computed jumps against reference 68000 programs written from their
// steps: the receiver's parse through its position table, the masked wait and the dial wait.
#include <gtest/gtest.h>

#include "game/link/link_references.h"
#include "game/link/link_test_support.h"
#include "game/testing/diff_harness.h"
#include "runtime/cpu/m68k.h"

using namespace link_test;

namespace {

// The position byte at +161 is an offset into the jump table, four bytes for each BRA.W. It moves
// on before the jump but after the ring read, so an empty ring returns with the position
// unchanged. Where the options at +3 leave out check or code bytes, the handler adds 4 and falls
// through to the next kind with the byte it already holds: at offset 4 without checks, +161 goes
// to 8, then 12, and the byte is handled as code. After the 14th entry the offset is 56 and wraps
// to 0; CCR is saved around the wrap so the decoder's carry still reaches the caller.
const char* const kParse = R"(
 .equ ring_get, __piece_start + 0x0FFFC2 - 0x0FF7FE
 .equ pair_decode, __piece_start + 0x0FFD56 - 0x0FF7FE
 .equ rx_check_update, __piece_start + 0x0FFAE2 - 0x0FF7FE
parse:
 movea.l 192(%a5),%a4
 bsr.w ring_get
 bcs.s stub
 moveq #0,%d1
 move.b 161(%a5),%d1
 addq.b #4,161(%a5)
 jmp 2(%pc,%d1.w)
 bra.w data
 bra.w check_hi
 bra.w code
 bra.w data_end
 bra.w data
 bra.w code
 bra.w data_end
 bra.w data
 bra.w check_lo
 bra.w code
 bra.w data_end
 bra.w data
 bra.w code
 bra.w data_end
at 0x0FF84E
 .word 0,0
at 0x0FF852
stub:
 rts
data:
 move.b %d0,18(%a5)
 btst #2,3(%a5)
 bne.w parse
 rts
check_lo:
 lea 177(%a5),%a0
 bra.s compare
check_hi:
 lea 176(%a5),%a0
compare:
 moveq #3,%d1
 and.b 3(%a5),%d1
 beq.s nocheck
 not.b %d0
 cmp.b (%a0),%d0
 beq.w parse
 move.b #0xFF,168(%a5)
 move.b 163(%a5),164(%a5)
 subq.b #1,164(%a5)
 addq.w #1,184(%a5)
 move.w #1,%ccr
 rts
nocheck:
 addq.b #4,161(%a5)
code:
 btst #2,3(%a5)
 beq.s nocode
 move.b %d0,179(%a5)
 lsl.w #8,%d0
 move.b 18(%a5),%d0
 bsr.w pair_decode
 bcs.s 1f
 move.w %d0,%d1
 lsr.w #8,%d1
 andi.b #0x0F,%d1
 andi.b #0xF0,179(%a5)
 or.b %d1,179(%a5)
 bsr.w rx_check_update
1: rts
nocode:
 addq.b #4,161(%a5)
data_end:
 move.b %d0,18(%a5)
 btst #2,3(%a5)
 beq.w 2f
 move.b 179(%a5),%d0
 lsl.w #4,%d0
 move.b 18(%a5),%d0
 bsr.w pair_decode
 bcs.s 2f
 move.b %d0,18(%a5)
 lsr.w #4,%d0
 andi.b #0xF0,%d0
 andi.b #0x0F,179(%a5)
 or.b 179(%a5),%d0
 bsr.w rx_check_update
 move.b 18(%a5),%d0
 bsr.w rx_check_update
2: move.w %sr,-(%a7)
 cmpi.b #56,161(%a5)
 bcs.s 3f
 clr.b 161(%a5)
 addq.b #1,163(%a5)
 andi.b #0x7F,163(%a5)
 move.w 172(%a5),176(%a5)
 clr.w 172(%a5)
3: move.w (%a7)+,%ccr
 rts
)";

// Every position of two blocks, intact and damaged (a corrected bit, an uncorrectable pair, a
// check byte off in a block other than 0), and the empty ring.
TEST(ReceiverDiff, ParseAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    // Each reference finds the routines of other pieces by their distance from its own start, so
    // the addresses given here must match those in its .equ lines. The parse needs the ring read,
    // the check update and the pair decoder beside it.
    DiffHarness h({{0x0FF7FE, kParse}, {0x0FFF88, kRings, 0x0FFFFE}, {0x0FFAE2, kCheck, 0x0FFB32}, {0x0FFD42, kPair, 0x0FFD92}},
                  {register_system_routines, register_link_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) { write_tables(b.rom()); });
    // `at` indexes the whole line rather than one block, and `flip` is XORed into that byte, so a
    // flip of 0 leaves the line intact.
    struct Case {
        size_t at;
        uint8_t flip;
    };
    // With 14 line bytes to a block, index 4 is a data byte with one bit changed, and index 2 is a
    // code byte whose low nibble, the half paired with the data byte at position 0, is inverted.
    // Index 15 is 15 - 14 = 1, the first check byte of block 1. That byte is compared with +176,
    // which takes over the running check from +172 only when a block wraps; during block 0 it
    // still holds the zero left by the open.
    for (const Case& c : {Case{0, 0}, Case{4, 0x04}, Case{2, 0x0F}, Case{15, 0x20}, Case{27, 0x81}}) {
        LineModel m;
        m.data({9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xFF, 0x80, 0x7F, 0x55, 0xAA, 0x33});
        std::vector<uint8_t> line = m.line;
        line[c.at] ^= c.flip;
        // The receiver midway: the contexts that successive calls of the translated parse
        // leave (positions, holds, checks), each the start of one compared call.
        std::vector<std::vector<uint8_t>> contexts;
        {
            // This bench only produces the starting contexts. It ends with its scope, before the
            // comparisons below set up their own state in the shared registers.
            GuestBench run;
            ASSERT_TRUE(use_link(run));
            m68k_regs.a[5] = CONTEXT;
            // Role $FFFF is neither 0 nor 1, so the open resets the context, sets the options to
            // $85 and prepares the rings without starting the protocol. The parse therefore begins
            // at position 0 of block 0.
            m68k_regs.d[0] = 0xFFFF;
            ASSERT_TRUE(run.call(0x0FF25E));
            // The line goes in through the ring's own put routine, so the ring's indices are
            // advanced by the code that the parse's read has to match. The ring at +204 is the one
            // whose address the serial open stores at +192, where the parse looks for it.
            for (uint8_t v : line) {
                m68k_regs.a[4] = CONTEXT + 204;
                m68k_regs.d[0] = v;
                ASSERT_TRUE(run.call(0x0FFFA4));
            }
            // The context is copied before each call, so the first copy is the state after filling
            // and each later one is what the previous call left. One call can take several line
            // bytes: with code bytes on, a first data byte is held at +18 and the parse reads on
            // until its code byte arrives.
            for (int call = 0; call < 12; ++call) {
                std::vector<uint8_t> context(344);
                for (uint32_t i = 0; i < 344; ++i)
                    context[i] = run.peek8(CONTEXT + i);
                contexts.push_back(context);
                m68k_regs.a[5] = CONTEXT;
                ASSERT_TRUE(run.call(0x0FF7FE));
            }
        }
        for (size_t call = 0; call < contexts.size(); ++call) {
            const std::vector<uint8_t>& context = contexts[call];
            // The 344 bytes end with both serial rings (204 + 2 * 70 = 344), so restoring them
            // also restores the unread line bytes and the ring indices. Nothing else has to be
            // carried over from the run above.
            EXPECT_TRUE(h.agrees(0x0FF7FE, [&context](GuestBench& b) {
                for (uint32_t i = 0; i < 344; ++i)
                    b.ram8(CONTEXT + i, context[i]);
                m68k_regs.a[5] = CONTEXT;
            })) << c.at << " call " << call;
        }
    }
}

// The reload of D1 comes before the subtraction from D0 because BCS has to see the subtraction's
// borrow. A count of 0 therefore borrows at once and leaves without a round, and any count leaves
// D0 at $FFFFFFFF. D2 holds the caller's SR for the whole wait, so it must not be used inside the
// loops.
const char* const kWaits = R"(
 movem.l %d1-%d2,-(%a7)
 move.w %sr,%d2
 ori.w #0x0700,%sr
1: move.l #235,%d1
 subq.l #1,%d0
 bcs.w 3f
2: dbf %d1,4f
 bra.s 1b
4: nop
 nop
 nop
 bra.s 2b
3: move.w %d2,%sr
 movem.l (%a7)+,%d1-%d2
 rts
)";

// Subtracting 1 first makes up for DBF running one pass more than its register says: a count of 2
// becomes 1 and gives two outer passes. The inner loop makes 752 passes for its 751. A count of 0
// becomes $FFFF, which is 65,536 passes.
const char* const kDialWait = R"(
 movem.l %d0-%d1,-(%a7)
 subq.w #1,%d0
1: move.w #751,%d1
2: dbf %d1,2b
 dbf %d0,1b
 movem.l (%a7)+,%d0-%d1
 rts
)";

TEST(WaitsDiff, AgreeWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FF0D8, kWaits, 0x0FF104}, {0x0FF236, kDialWait, 0x0FF24E}}, {register_link_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    // A count of 0 takes the borrow exit with no round at all, while 1 and 3 go through the
    // reload. The entry mask of 3 lets a missing restore of SR show up in the comparison.
    for (uint32_t n : {0u, 1u, 3u})
        EXPECT_TRUE(h.agrees(0x0FF0D8, [n](GuestBench&) {
            m68k_regs.d[0] = n;
            m68k_regs.sr = 0x2300;
        })) << n;
    // Only the low word counts, so $10005 waits 5 counts; the long MOVEM must still bring back the
    // upper word of D0.
    for (uint32_t n : {1u, 2u, 0x10005u})
        EXPECT_TRUE(h.agrees(0x0FF236, [n](GuestBench&) { m68k_regs.d[0] = n; })) << n;
}

} // namespace

namespace {

// The register selection, write and read, written from their steps (lines as patterns on
// $A10007, the bus holds around the control register and the samples). The selection's lines
// and the write's data bit branch in the word form, which ends each at the next entry.
const char* const kDeviceMacros = R"(
 .macro line bit, reg, low
 btst #\bit,\reg
 bne.w 1f
 move.b #\low,0xA10007
 bra.w 2f
1: move.b #(\low+8),0xA10007
2:
 .endm
 .macro hold_begin
 move.w 0xA11100,(0xFFFF24).l
 move.w #0x0100,0xA11100
 nop
 .endm
 .macro hold_end
 move.w (0xFFFF24).l,0xA11100
 .endm
)";

const char* const kWrite = R"(
 .equ select, __piece_start + 0x0FF004 - 0x0FEED6
 movem.l %d1-%d3/%a0,-(%a7)
 lea (0xFFFF66).l,%a0
 move.b %d0,0(%a0,%d1.w)
 move.w %sr,-(%a7)
 ori.w #0x0700,%sr
 move.b #5,0xA10007
 bsr.w select
 moveq #7,%d2
 hold_begin
 ori.b #0x40,0xA1000D
 hold_end
 move.b #4,0xA10007
3: move.b #0x0C,0xA10007
 lsr.b #1,%d0
 bcc.w 4f
 move.b #0x44,0xA10007
 bra.w 5f
4: move.b #4,0xA10007
5: dbf %d2,3b
 move.b #0x0D,0xA10007
 nop
 nop
 move.b #5,0xA10007
 move.w (%a7)+,%sr
 hold_begin
 andi.b #0xBF,0xA1000D
 hold_end
 movem.l (%a7)+,%d1-%d3/%a0
 rts
)";

// Shifting the sample left by two leaves its bit 6, TH, in X, and ROXR brings X in at bit 7 of D0.
// After eight rounds the first sample has reached bit 0, so samples 1, 0, 1, 0, 0, 1, 0, 1 read as
// $A5. No instruction that changes X may come between the two shifts.
const char* const kRead = R"(
 .equ select, __piece_start + 0x0FF004 - 0x0FEF8E
 movem.l %d1-%d3,-(%a7)
 move.w %sr,-(%a7)
 ori.w #0x0700,%sr
 bsr.w select
 moveq #0,%d0
 moveq #7,%d2
 move.b #4,0xA10007
 move.b #6,0xA10007
6: move.b #0x0C,0xA10007
 hold_begin
 move.b 0xA10007,%d3
 hold_end
 lsl.b #2,%d3
 roxr.b #1,%d0
 move.b #4,0xA10007
 nop
 nop
 dbf %d2,6b
 move.b #0x0E,0xA10007
 move.w (%a7)+,%sr
 movem.l (%a7)+,%d1-%d3
 rts
)";

const char* const kSelect = R"(
 move.l %d0,-(%a7)
 line 2, %d1, 0x06
 move.b (0xFFFF5E).l,%d0
 line 0, %d0, 0x02
 line 1, %d0, 0x03
 line 2, %d0, 0x04
 move.b #0x0F,0xA10007
 move.b #0x09,0xA10007
 move.b #0x01,0xA10007
 move.b #0x0E,0xA10007
 line 1, %d1, 0x03
 line 0, %d1, 0x02
 move.l (%a7)+,%d0
 rts
)";

TEST(DeviceDiff, RegisterAccessAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    // The macros go to the harness as a separate argument because the pieces share them: the write
    // and the read use the bus hold, the selection uses `line`.
    DiffHarness h({{0x0FEED6, kWrite, 0x0FEF8E}, {0x0FEF8E, kRead}, {0x0FF004, kSelect, 0x0FF0D8}}, {register_link_routines},
                  kDeviceMacros);
    ASSERT_TRUE(h.ready()) << h.error();
    // Shadows 0, 5, 7 and registers 0, 3, 6 give each of their bits 0 to 2 both values, so both
    // branches of every `line` in the selection are taken.
    for (uint8_t shadow : {0x00, 0x05, 0x07})
        for (uint16_t reg : {0, 3, 6})
            for (uint32_t routine : {0x0FEED6u, 0x0FEF8Eu})
                EXPECT_TRUE(h.agrees(routine, [=](GuestBench& b) {
                    b.ram8(0xFFFF5E, shadow);
                    // The XOR gives each register its own value to write: $A5, $A6 and $A3 for
                    // registers 0, 3 and 6. For the read routine it is only old content that must
                    // be cleared from D0.
                    m68k_regs.d[0] = 0x000000A5u ^ reg;
                    m68k_regs.d[1] = reg;
                    m68k_regs.sr = 0x2100;
                })) << int(shadow) << " " << reg << " " << routine;
}

} // namespace

namespace {

// The step through both dispatchers' computed jumps, the tables, the exits and the first states
// of each role, written from their steps.
const char* const kStep = R"(
 .equ dispatch0, __piece_start + 0x0FF360 - 0x0FF326
 .equ dispatch1, __piece_start + 0x0FF3C4 - 0x0FF326
 bset #0,2(%a5)
 bne.s 9f
 btst #7,2(%a5)
 beq.s 8f
 move.w 4(%a5),%d0
 btst #8,%d0
 bne.s 1f
 bsr.w dispatch0
 bra.s 2f
1: bsr.w dispatch1
2: bcc.s 3f
 bclr #7,2(%a5)
 moveq #0,%d0
3: move.w %d0,4(%a5)
8: bclr #0,2(%a5)
9: rts
)";

// The state word is pushed before the jump and its low byte, a multiple of 4, selects the BRA.W.
// States are entered by a jump, so the word is at (A7) and a state moves on by adding 4 to it
// there. The shared return pops it with MOVEM.W, which leaves the flags alone, so the carry set by
// `close` or cleared by `stay` reaches the step. On carry the step clears the active bit and
// stores state 0.
const char* const kDispatch = R"(
 .equ a_start, __piece_start + 0x0FF3F6 - 0x0FF360
 .equ a_listen, __piece_start + 0x0FF410 - 0x0FF360
 .equ b_start, __piece_start + 0x0FF5A8 - 0x0FF360
 .equ b_drain, __piece_start + 0x0FF5C8 - 0x0FF360
 .equ unused, __piece_start + 0x0FF3F6 - 0x0FF360
 movem.l %d2-%d3/%a4,-(%a7)
 move.w %d0,-(%a7)
 andi.w #0xFF,%d0
 jmp table0(%pc,%d0.w)
 .word 0
table0:
 bra.w a_start
 bra.w a_listen
 bra.w unused
 bra.w unused
 bra.w unused
 bra.w unused
 bra.w unused
 bra.w unused
 bra.w unused
ring_full:
 move.b #3,%d0
 bra.s fail
unexpected:
 move.b #2,%d0
 bra.s fail
timeout:
 move.b #1,%d0
 bra.s fail
peer_abort:
 move.b 165(%a5),%d0
 bset #7,%d0
fail:
 move.b %d0,8(%a5)
close:
 move.w #1,%ccr
 bra.s state_return
stay:
 moveq #0,%d0
state_return:
 movem.w (%a7)+,%d0
 movem.l (%a7)+,%d2-%d3/%a4
 rts
dispatch1:
 movem.l %d2-%d3/%a4,-(%a7)
 move.w %d0,-(%a7)
 andi.w #0xFF,%d0
 jmp table1(%pc,%d0.w)
table1:
 bra.w b_start
 bra.w b_drain
 bra.w unused
 bra.w unused
 bra.w unused
 bra.w unused
 bra.w unused
 bra.w unused
 bra.w unused
)";

// The start state falls straight into the listen at $0FF410, so one step sets the timer to 2400
// and already takes 1 from it. The text stops where a zero byte would move the state on, so its
// cases may only offer a nonzero byte or an empty ring.
const char* const kRoleStarts = R"(
 .equ stay, __piece_start + 0x0FF3B8 - 0x0FF3F6
 .equ timeout, __piece_start + 0x0FF3A0 - 0x0FF3F6
 .equ ring_get, __piece_start + 0x0FFFC2 - 0x0FF3F6
 addq.w #4,(%a7)
 move.w #2400,6(%a5)
 bset #6,2(%a5)
 bset #5,2(%a5)
 bset #4,2(%a5)
 subq.w #1,6(%a5)
 bcs.w timeout
 movea.l 192(%a5),%a4
 bsr.w ring_get
 bcs.s stay
 tst.b %d0
 bne.w stay
)";

// The count at +9 goes down only on steps that find the ring empty; a received byte is consumed
// and leaves the count as it was. Starting from 6, the borrow comes on the seventh empty step. The
// text ends at that borrow, so the cases here need a count above 0.
const char* const kRoleOneStarts = R"(
 .equ stay, __piece_start + 0x0FF3B8 - 0x0FF5A8
 .equ timeout, __piece_start + 0x0FF3A0 - 0x0FF5A8
 .equ ring_get, __piece_start + 0x0FFFC2 - 0x0FF5A8
 addq.w #4,(%a7)
 move.w #2400,6(%a5)
 move.b #6,9(%a5)
 bset #6,2(%a5)
 bset #5,2(%a5)
 bset #4,2(%a5)
 subq.w #1,6(%a5)
 bcs.w timeout
 movea.l 192(%a5),%a4
 bsr.w ring_get
 bcs.s 1f
 bra.w stay
1: subq.b #1,9(%a5)
 bcc.w stay
)";

// Both dispatchers with their whole tables (the states' entries fixed), for the handshake.
const char* const kDispatchAll = R"(
 .equ a_start, __piece_start + 0x0FF3F6 - 0x0FF360
 .equ a_listen, __piece_start + 0x0FF410 - 0x0FF360
 .equ a_options, __piece_start + 0x0FF434 - 0x0FF360
 .equ a_turnaround, __piece_start + 0x0FF480 - 0x0FF360
 .equ a_sync, __piece_start + 0x0FF4D0 - 0x0FF360
 .equ lead_in, __piece_start + 0x0FF502 - 0x0FF360
 .equ exchange, __piece_start + 0x0FF51C - 0x0FF360
 .equ st_close, __piece_start + 0x0FF578 - 0x0FF360
 .equ st_abort, __piece_start + 0x0FF590 - 0x0FF360
 .equ b_start, __piece_start + 0x0FF5A8 - 0x0FF360
 .equ b_drain, __piece_start + 0x0FF5C8 - 0x0FF360
 .equ b_probe, __piece_start + 0x0FF5EE - 0x0FF360
 .equ b_options, __piece_start + 0x0FF61E - 0x0FF360
 .equ b_sync, __piece_start + 0x0FF682 - 0x0FF360
 movem.l %d2-%d3/%a4,-(%a7)
 move.w %d0,-(%a7)
 andi.w #0xFF,%d0
 jmp table0(%pc,%d0.w)
 .word 0
table0:
 bra.w a_start
 bra.w a_listen
 bra.w a_options
 bra.w a_turnaround
 bra.w a_sync
 bra.w lead_in
 bra.w exchange
 bra.w st_close
 bra.w st_abort
ring_full:
 move.b #3,%d0
 bra.s fail
unexpected:
 move.b #2,%d0
 bra.s fail
timeout:
 move.b #1,%d0
 bra.s fail
peer_abort:
 move.b 165(%a5),%d0
 bset #7,%d0
fail:
 move.b %d0,8(%a5)
close:
 move.w #1,%ccr
 bra.s state_return
stay:
 moveq #0,%d0
state_return:
 movem.w (%a7)+,%d0
 movem.l (%a7)+,%d2-%d3/%a4
 rts
dispatch1:
 movem.l %d2-%d3/%a4,-(%a7)
 move.w %d0,-(%a7)
 andi.w #0xFF,%d0
 jmp table1(%pc,%d0.w)
table1:
 bra.w b_start
 bra.w b_drain
 bra.w b_probe
 bra.w b_options
 bra.w b_sync
 bra.w lead_in
 bra.w exchange
 bra.w st_close
 bra.w st_abort
)";

// The handshake states of role 0, written from their steps: the listen, the options offered
// until they come back (the $00s skipped), the turnaround's $00s and $FF with the skipped
// options bytes, the sync's skipped bytes until the peer's $FF.
const char* const kRoleZeroHandshake = R"(
 .equ ring_full, __piece_start + 0x0FF394 - 0x0FF3F6
 .equ unexpected, __piece_start + 0x0FF39A - 0x0FF3F6
 .equ timeout, __piece_start + 0x0FF3A0 - 0x0FF3F6
 .equ stay, __piece_start + 0x0FF3B8 - 0x0FF3F6
 .equ ring_put, __piece_start + 0x0FFFA4 - 0x0FF3F6
 .equ ring_get, __piece_start + 0x0FFFC2 - 0x0FF3F6
 .equ send_word, __piece_start + 0x0FF934 - 0x0FF3F6
 addq.w #4,(%a7)
 move.w #2400,6(%a5)
 bset #6,2(%a5)
 bset #5,2(%a5)
 bset #4,2(%a5)
at 0x0FF410
 subq.w #1,6(%a5)
 bcs.w timeout
 movea.l 192(%a5),%a4
 bsr.w ring_get
 bcs.s stay
 tst.b %d0
 bne.w stay
 addq.w #4,(%a7)
 move.w #60,6(%a5)
 clr.b 9(%a5)
at 0x0FF434
 subq.w #1,6(%a5)
 bcs.w timeout
1: movea.l 192(%a5),%a4
 bsr.w ring_get
 bcc.w 2f
 move.b 3(%a5),%d0
 movea.l 196(%a5),%a4
 bsr.w ring_put
 bcs.w ring_full
 addq.b #1,9(%a5)
 bra.w stay
2: tst.b %d0
 beq.w 1b
 cmp.b 3(%a5),%d0
 bne.w unexpected
 addq.w #4,(%a7)
 move.b 9(%a5),%d0
 andi.w #0xFF,%d0
 addq.w #1,%d0
 lsr.w #1,%d0
 move.w %d0,6(%a5)
at 0x0FF480
 subq.w #1,6(%a5)
 bcc.s 3f
 addq.w #4,(%a7)
 move.b 9(%a5),%d0
 andi.w #0xFF,%d0
 lsr.w #1,%d0
 addq.w #1,%d0
 btst #2,3(%a5)
 beq.s 4f
 addq.w #1,%d0
4: move.w %d0,6(%a5)
 moveq #-1,%d0
 movea.l 196(%a5),%a4
 bsr.w ring_put
 bra.w stay
3: moveq #0,%d0
 movea.l 196(%a5),%a4
 bsr.w ring_put
5: movea.l 192(%a5),%a4
 bsr.w ring_get
 bcs.w stay
 cmp.b 3(%a5),%d0
 beq.s 5b
 bra.w unexpected
at 0x0FF4D0
 subq.w #1,6(%a5)
 bcs.w timeout
 bsr.w send_word
 bcs.w ring_full
6: movea.l 192(%a5),%a4
 bsr.w ring_get
 bcs.w stay
 cmp.b 3(%a5),%d0
 beq.w 6b
 cmpi.b #0xFF,%d0
 bne.w unexpected
 addq.w #4,(%a7)
 bra.w stay
)";

// Role 1's: the drain of seven quiet steps, the probe's $00s and the options byte adopted, the
// options echoed until the $00, the sync.
const char* const kRoleOneHandshake = R"(
 .equ ring_full, __piece_start + 0x0FF394 - 0x0FF5A8
 .equ unexpected, __piece_start + 0x0FF39A - 0x0FF5A8
 .equ timeout, __piece_start + 0x0FF3A0 - 0x0FF5A8
 .equ stay, __piece_start + 0x0FF3B8 - 0x0FF5A8
 .equ ring_put, __piece_start + 0x0FFFA4 - 0x0FF5A8
 .equ ring_get, __piece_start + 0x0FFFC2 - 0x0FF5A8
 .equ send_word, __piece_start + 0x0FF934 - 0x0FF5A8
 addq.w #4,(%a7)
 move.w #2400,6(%a5)
 move.b #6,9(%a5)
 bset #6,2(%a5)
 bset #5,2(%a5)
 bset #4,2(%a5)
at 0x0FF5C8
 subq.w #1,6(%a5)
 bcs.w timeout
 movea.l 192(%a5),%a4
 bsr.w ring_get
 bcs.s 1f
 bra.w stay
1: subq.b #1,9(%a5)
 bcc.w stay
 addq.w #4,(%a7)
 move.w #2400,6(%a5)
at 0x0FF5EE
 subq.w #1,6(%a5)
 bcs.w timeout
 movea.l 192(%a5),%a4
 bsr.w ring_get
 bcc.s 2f
 moveq #0,%d0
 movea.l 196(%a5),%a4
 bsr.w ring_put
 bra.w stay
2: move.b %d0,3(%a5)
 addq.w #4,(%a7)
 move.w #60,6(%a5)
 clr.b 9(%a5)
at 0x0FF61E
 subq.w #1,6(%a5)
 bcs.w timeout
3: movea.l 192(%a5),%a4
 bsr.w ring_get
 bcc.w 4f
 move.b 3(%a5),%d0
 movea.l 196(%a5),%a4
 bsr.w ring_put
 bcs.w ring_full
 addq.b #1,9(%a5)
 bra.w stay
4: cmp.b 3(%a5),%d0
 beq.w 3b
 tst.b %d0
 bne.w unexpected
 addq.w #4,(%a7)
 move.b 9(%a5),%d0
 andi.w #0xFF,%d0
 lsr.w #1,%d0
 addq.w #1,%d0
 btst #2,3(%a5)
 beq.s 5f
 addq.w #1,%d0
5: move.w %d0,6(%a5)
 moveq #-1,%d0
 movea.l 196(%a5),%a4
 bsr.w ring_put
 bra.w stay
at 0x0FF682
 subq.w #1,6(%a5)
 bcs.w timeout
 bsr.w send_word
 bcs.w ring_full
6: movea.l 192(%a5),%a4
 bsr.w ring_get
 bcs.w stay
 cmpi.b #0,%d0
 beq.w 6b
 cmpi.b #0xFF,%d0
 bne.w unexpected
 addq.w #4,(%a7)
 bra.w stay
)";

TEST(StepDiff, DispatchAgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FF326, kStep}, {0x0FF360, kDispatch, 0x0FF3F6}, {0x0FF3F6, kRoleStarts}, {0x0FF5A8, kRoleOneStarts},
                   {0x0FFF88, kRings, 0x0FFFFE}},
                  {register_system_routines, register_link_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    struct Case {
        uint16_t state, timer;
        uint8_t flags, count;
        int received;
    };
    // The columns are state, timer, flags, quiet count and received bytes. Bit 8 of the state
    // picks the role's dispatcher. A timer of 0 in a waiting state borrows and ends with error 1.
    // Flags $00 have the active bit 7 clear, so no state runs, and $81 has the guard bit 0 already
    // set, so the step returns without touching the context.
    const Case cases[] = {
        {0x0000, 0, 0x80, 0, 0}, {0x0004, 9, 0xF0, 0, 1}, {0x0004, 0, 0xF0, 0, 0}, {0x0100, 0, 0x80, 0, 0},
        {0x0104, 9, 0xF0, 3, 0}, {0x0104, 9, 0xF0, 3, 1}, {0x0104, 0, 0xF0, 3, 0}, {0x0104, 9, 0x00, 3, 0},
        {0x0104, 9, 0x81, 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x0FF326, [c](GuestBench& b) {
            // A context as the open leaves it, its receive ring holding `received` bytes.
            b.ram_fill(CONTEXT, 344, 0);
            b.ram8(CONTEXT + 2, c.flags);
            b.ram8(CONTEXT + 3, 0x85);
            b.ram16(CONTEXT + 4, c.state);
            b.ram16(CONTEXT + 6, c.timer);
            b.ram8(CONTEXT + 9, c.count);
            b.ram32(CONTEXT + 192, CONTEXT + 204);
            b.ram16(CONTEXT + 204, 64);
            // In the ring header the word at +2 is the read side and the one at +4 the write side,
            // with the data from +6. $8000 on the read side marks an empty ring; with a byte
            // waiting, the indices are 0 and 1 and the byte is the $12 at +210.
            b.ram16(CONTEXT + 206, c.received ? 0 : 0x8000);
            b.ram16(CONTEXT + 208, static_cast<uint16_t>(c.received));
            b.ram8(CONTEXT + 210, 0x12);
            m68k_regs.a[5] = CONTEXT;
        })) << c.state << " " << c.timer << " " << int(c.flags);
    }
}

} // namespace

namespace {

// The handshake through the step, every state of both roles with bytes in the receive ring that
// drive each loop: skipped bytes, the byte that moves the state on, one it does not accept, an
// empty ring, a full transmit ring, the timer at its end; the sends stood in by a counter.
TEST(HandshakeDiff, StatesAgreeWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FF326, kStep}, {0x0FF360, kDispatchAll, 0x0FF3F6}, {0x0FF3F6, kRoleZeroHandshake, 0x0FF502},
                   {0x0FF5A8, kRoleOneHandshake, 0x0FF6B4}, {0x0FFF88, kRings, 0x0FFFFE}},
                  {register_system_routines, register_link_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    struct Case {
        uint16_t state, timer;
        uint8_t count;
        std::vector<uint8_t> received;
        bool tx_full;
    };
    const std::vector<uint8_t> none;
    // A state that accepts its byte runs on into the next one in the same step. State $0008 with
    // count 7 and options $85 skips the two $00s, takes $85, sets the timer to (7 + 1) / 2 = 4,
    // and the turnaround then lowers it to 3, sends a $00 and refuses the $01. Counts 200 and 255
    // check that the byte is widened unsigned: 200 gives 100. In state $000C a timer of 0 is no
    // error but the moment to send $FF.
    const Case cases[] = {
        {0x0000, 0, 0, {0x12, 0x00}, false}, {0x0004, 9, 0, {0x00, 0x00}, false}, {0x0004, 0, 0, none, false},
        {0x0008, 9, 7, none, false},         {0x0008, 9, 7, none, true},          {0x0008, 9, 7, {0x00, 0x00, 0x85, 0x01}, false},
        {0x0008, 9, 200, {0x85}, false},     {0x0008, 9, 7, {0x00, 0x33}, false}, {0x0008, 0, 7, {0x85}, false},
        {0x000C, 3, 7, {0x85, 0x85}, false}, {0x000C, 3, 7, {0x85, 0xFF}, false}, {0x000C, 0, 7, {0x85}, false},
        {0x000C, 0, 255, none, false},       {0x0010, 4, 0, {0x85, 0x85, 0xFF, 0x41}, false},
        {0x0010, 4, 0, {0x85, 0x00}, false}, {0x0010, 4, 0, none, false},         {0x0010, 0, 0, none, false},
        {0x0100, 0, 0, {0x44}, false},       {0x0104, 9, 0, none, false},         {0x0104, 9, 3, {0x44}, false},
        {0x0104, 9, 0, {0x44}, false},       {0x0108, 9, 0, none, false},         {0x0108, 9, 0, {0x05, 0x00}, false},
        {0x0108, 0, 0, none, false},         {0x010C, 9, 5, none, false},         {0x010C, 9, 5, none, true},
        {0x010C, 9, 5, {0x85, 0x85, 0x00, 0x85}, false}, {0x010C, 9, 9, {0x00}, false},
        {0x010C, 9, 5, {0x85, 0x07}, false}, {0x0110, 4, 0, {0x00, 0x00, 0xFF}, false},
        {0x0110, 4, 0, {0x00, 0x85}, false}, {0x0110, 4, 0, none, false},
    };
    for (const Case& c : cases) {
        // The two values differ in bit 2, which adds one to the timer set when $FF is sent: count
        // 255 gives 127 + 1 = 128 with $81 and 129 with $85. With $81, the $85 bytes in the cases
        // also become bytes that role 0 must refuse.
        for (uint8_t options : {uint8_t(0x85), uint8_t(0x81)}) {
            EXPECT_TRUE(h.agrees(0x0FF326, [c, options](GuestBench& b) {
                b.ram_fill(CONTEXT, 344, 0);
                b.ram8(CONTEXT + 2, 0xF0);
                b.ram8(CONTEXT + 3, options);
                b.ram16(CONTEXT + 4, c.state);
                b.ram16(CONTEXT + 6, c.timer);
                b.ram8(CONTEXT + 9, c.count);
                b.ram32(CONTEXT + 192, CONTEXT + 204);
                b.ram32(CONTEXT + 196, CONTEXT + 274);
                const uint32_t rings[] = {CONTEXT + 204, CONTEXT + 274};
                for (uint32_t r : rings) {
                    b.ram16(r, 64);
                    b.ram16(r + 2, 0x8000);
                    b.ram16(r + 4, 0);
                }
                for (size_t i = 0; i < c.received.size(); ++i)
                    b.ram8(CONTEXT + 210 + static_cast<uint32_t>(i), c.received[i]);
                if (!c.received.empty()) {
                    b.ram16(CONTEXT + 206, 0);
                    b.ram16(CONTEXT + 208, static_cast<uint16_t>(c.received.size()));
                }
                if (c.tx_full) {
                    // A full ring is the mirror of an empty one: $8000 stands on the write side
                    // and the read index is 0, so the next put has to report failure through
                    // carry.
                    b.ram16(CONTEXT + 276, 0);
                    b.ram16(CONTEXT + 278, 0x8000);
                }
                // The counter is kept in RAM so that the number of sends becomes part of the
                // compared state.
                b.stand_in(0x0FF934, [&b] { b.ram8(0xFFF000, static_cast<uint8_t>(b.peek8(0xFFF000) + 1)); });
                m68k_regs.a[5] = CONTEXT;
            })) << std::hex << c.state << " timer " << c.timer << " options " << int(options);
        }
    }
}

} // namespace

namespace {

// The opening from its steps: the guard, the clear of +4..+343 a word at a time, the no-data
// words, the serial unit (its bus wait and both rings), the two queues, the role.
const char* const kOpen = R"(
 .equ serial_open, __piece_start + 0x0FFE92 - 0x0FF25E
 .equ ring_init, __piece_start + 0x0FFF88 - 0x0FF25E
 bset #0,2(%a5)
 bne.w 9f
 bclr #7,2(%a5)
 movem.l %d0/%a4,-(%a7)
 move.b #1,2(%a5)
 move.b #0x85,3(%a5)
 lea 4(%a5),%a1
 move.w #169,%d1
1: clr.w (%a1)+
 dbf %d1,1b
 moveq #-1,%d1
 move.w %d1,10(%a5)
 move.w %d1,12(%a5)
 move.l %d1,14(%a5)
 jsr (serial_open).l
 moveq #70,%d0
 lea 20(%a5),%a4
 jsr (ring_init).l
 lea 90(%a5),%a4
 jsr (ring_init).l
 movem.l (%a7)+,%d0/%a4
 tst.w %d0
 bne.s 2f
 clr.w 4(%a5)
 bset #7,2(%a5)
 bra.s 3f
2: cmpi.w #1,%d0
 bne.s 3f
 move.w #0x0100,4(%a5)
 bset #7,2(%a5)
3: bclr #0,2(%a5)
9: rts
)";

// Interrupts stay masked from the bus request to its release, so no handler can run while the bus
// is held. The rings lie back to back, at +204 and 204 + 70 = +274, and their addresses and sizes
// are stored before they are initialised. Bit 7 of +188 is set last, once both rings are usable.
// A4 is restored, but D0 and A1 are changed.
const char* const kSerialOpen = R"(
 .equ ring_init, __piece_start + 0x0FFF88 - 0x0FFE92
 move.l %a4,-(%a7)
 move.b #1,188(%a5)
 clr.w 190(%a5)
 move.w %sr,-(%a7)
 move.w #0x2700,%sr
 move.w #0x0100,(0xA11100).l
1: btst #0,(0xA11100).l
 bne.w 1b
 move.b #0xB0,(0xA1001F).l
 move.w #0,(0xA11100).l
 move.w (%a7)+,%sr
 lea 204(%a5),%a1
 move.l %a1,192(%a5)
 move.w #70,%d0
 move.w %d0,200(%a5)
 adda.w %d0,%a1
 move.l %a1,196(%a5)
 move.w #70,202(%a5)
 move.w 200(%a5),%d0
 movea.l 192(%a5),%a4
 jsr (ring_init).l
 move.w 202(%a5),%d0
 movea.l 196(%a5),%a4
 jsr (ring_init).l
 bset #7,188(%a5)
 movea.l (%a7)+,%a4
 rts
)";

TEST(OpenDiff, AgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FF25E, kOpen, 0x0FF2E4}, {0x0FFE92, kSerialOpen, 0x0FFF0C}, {0x0FFF88, kRings, 0x0FFFFE}},
                  {register_system_routines, register_link_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    // Only the low word of the role is tested, so $FFFF0001 starts role 1, while 2 and $FFFF only
    // reset. Flags $FE have every bit but the guard set, and the open must still run and replace
    // them; $01 must make it return at once.
    for (uint32_t role : {0x00000000u, 0x00000001u, 0x00000002u, 0x0000FFFFu, 0xFFFF0001u})
        for (uint8_t flags : {uint8_t(0x00), uint8_t(0xFE), uint8_t(0x01)})
            EXPECT_TRUE(h.agrees(0x0FF25E, [role, flags](GuestBench& b) {
                // The nonzero fill makes a word that the clear misses stand out, and shows that
                // the guarded return leaves the context alone. The clear itself covers 170 words,
                // 340 bytes, from +4 to +343.
                b.ram_fill(CONTEXT, 344, 0xA7);
                b.ram8(CONTEXT + 2, flags);
                m68k_regs.a[5] = CONTEXT;
                m68k_regs.d[0] = role;
                m68k_regs.sr = 0x2300;
            })) << std::hex << role << " " << int(flags);
}

} // namespace
