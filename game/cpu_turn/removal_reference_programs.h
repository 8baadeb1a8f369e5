/*
 * Supplies 68000 assembly text, keyed by start address, for the computer army's turn passes. The
 * passes step through 24-byte unit slots from the pointer at 0xFF0804, and helpers hand back
 * results in D0, D6 or the condition flags. In the moving passes a scoring routine fills the 64 by
 * 64 byte map at 0xFF3000, then 0x1EEC8 and 0x1F36C run, and 0xFF in 0xFF0838 afterwards skips the
 * follow-up action. The resupply rules instead share the loadout byte 0xFF086C: they must write it
 * before 0x1E364 reads it and packs it into bits 5 and 6 of the unit's byte 16.
 */
#pragma once
// Reference 68000 programs of the second pass group, written from the routines' step
// descriptions and assembled at their addresses for the differential tests, one piece a routine
// (or a run of routines whose forms reach the next one's address). A call is written as a branch
// to its address (`__piece_start-ENTRY+TARGET`).
#include <vector>

#include "game/testing/diff_harness.h"

namespace cpu_turn_test {

// Each entry pairs a start address with its source text, in ascending address order. In a relative
// call the subtracted ENTRY must equal the entry's own address, even for code after an `at` line:
// the routine at 0x1D908 sits in the piece of 0x1D8EA and so still subtracts 0x1D8EA. With a wrong
// base, the branch misses its target by the difference. Numeric labels may repeat within a piece,
// because `1b` and `2f` bind to the nearest 1 behind and the nearest 2 ahead.
inline const std::vector<ReferencePiece>& removal_reference_pieces()
{
    // Walks that push D3/A0 must leave each slot through the matching pop, or the stack and slot
    // pointer are lost. The count is tested at the bottom, so a count of zero still visits one
    // slot. 0x1E4D6 and 0x1EDAC answer in the Z flag, so nothing may alter flags before the
    // caller's BEQ. The withdrawal table offset is strength times 10 plus twice experience / 50:
    // strength 2 and experience 120 give 20 + 4 = 24. In 0x1E650 the score is the negated cost
    // plus 6, so cost 0 gives 250 and cost 10 gives 240; 0xFF cells are skipped.
    static const std::vector<ReferencePiece> list = {
    {0x01D746, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start-0x1D746+0x1F70A
 tst.b %d0
 beq.s 2f
 bsr.w __piece_start-0x1D746+0x1F730
 move.w 16(%a6),%d0
 beq.s 2f
 move.w %d0,%d1
 andi.w #0x0FF8,%d1
 bne.s 2f
 andi.w #0x7007,%d0
 beq.s 2f
 btst #5,4(%a0)
 bne.s 2f
 bsr.w __piece_start-0x1D746+0x1D7C2
 tst.b %d0
 beq.s 2f
 bsr.w __piece_start-0x1D746+0x1FAD0
 moveq #12,%d0
 bsr.w __piece_start-0x1D746+0x1EE6E
 bsr.w __piece_start-0x1D746+0x1D85E
 bsr.w __piece_start-0x1D746+0x1EEC8
 bsr.w __piece_start-0x1D746+0x1F36C
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 2f
 bsr.w __piece_start-0x1D746+0x1D8EA
2: movem.l (%a7)+,%d3/%a0
 lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 rts
)"},
    {0x01D7C2, R"(
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 bsr.w __piece_start-0x1D7C2+0x20214
 lea (0x22C8C).l,%a4
 move.b 0(%a4,%d0.w),%d7
 cmpi.b #0xFF,%d7
 beq.s 9f
 moveq #0,%d0
 move.b %d7,%d0
 lsr.b #4,%d0
 cmp.b (0xFF0800).l,%d0
 beq.s 9f
 jsr (0x1ABB4).l
 bne.s 9f
 movem.l %d3/%a0,-(%a7)
 moveq #0,%d4
 move.b (%a0),%d4
 moveq #0,%d3
 move.b 1(%a0),%d3
 movea.l (0xFF0804).l,%a0
 moveq #0,%d7
1: bsr.w __piece_start-0x1D7C2+0x1F70A
 tst.b %d0
 beq.s 2f
 btst #7,4(%a0)
 bne.s 2f
 bsr.w __piece_start-0x1D7C2+0x1F730
 btst #0,25(%a6)
 beq.s 2f
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 bsr.w __piece_start-0x1D7C2+0x1FAA6
 cmpi.b #4,%d0
 bcc.s 2f
 moveq #1,%d0
 movem.l (%a7)+,%d3/%a0
 rts
2: lea 24(%a0),%a0
 addq.b #1,%d7
 cmp.b (0xFF0820).l,%d7
 bcs.s 1b
 moveq #0,%d0
 movem.l (%a7)+,%d3/%a0
 rts
9: moveq #0,%d0
 rts
)"},
    {0x01D85E, R"(
 bsr.w __piece_start-0x1D85E+0x1F6B0
 move.b (%a0),(0xFF0870).l
 move.b 1(%a0),(0xFF0871).l
 bsr.w __piece_start-0x1D85E+0x1F446
 lea (0xFF3000).l,%a1
 movem.l %d2/%a2,-(%a7)
 lea (0xFF0882).l,%a2
 moveq #5,%d2
1: bsr.w __piece_start-0x1D85E+0x1FB08
 andi.b #0x0F,%d0
 move.w (%a2)+,%d1
 cmpi.w #0xFFFF,%d1
 beq.s 2f
 move.b %d0,0(%a1,%d1.w)
2: dbf %d2,1b
 movem.l (%a7)+,%d2/%a2
 rts
)"},
    {0x01D8EA, R"(
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 1f
 tst.b (0xFF0808).l
 bne.w __piece_start-0x1D8EA+0x1EF38
 bsr.w __piece_start-0x1D8EA+0x1FA56
 bsr.w __piece_start-0x1D8EA+0x204D0
1: rts
 at 0x1D908
 tst.b (0xCC27).w
 bne.s 1f
 rts
1: clr.b (0xFF085C).l
 bsr.w __piece_start-0x1D8EA+0x1ABE6
 move.b #1,(0xFF0808).l
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
2: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start-0x1D8EA+0x1F70A
 tst.b %d0
 beq.s 3f
 bsr.w __piece_start-0x1D8EA+0x1F730
 bsr.w __piece_start-0x1D8EA+0x1D9F4
 tst.b %d0
 beq.s 3f
 bsr.w __piece_start-0x1D8EA+0x1FAD0
 moveq #20,%d0
 bsr.w __piece_start-0x1D8EA+0x1EE6E
 bsr.w __piece_start-0x1D8EA+0x1D98A
 bsr.w __piece_start-0x1D8EA+0x1EEC8
 bsr.w __piece_start-0x1D8EA+0x1F36C
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 3f
 bsr.w __piece_start-0x1D8EA+0x1DA3C
3: movem.l (%a7)+,%d3/%a0
 lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 2b
 rts
)"},
    {0x01D98A, R"(
 bsr.w __piece_start-0x1D98A+0x1F6B0
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 move.b (0xFF086A).l,%d4
 move.b (0xFF086B).l,%d3
 moveq #0,%d0
 bsr.w __piece_start-0x1D98A+0x1FAA6
 lsr.b #1,%d0
 move.w %d0,(0xCD4C).w
 move.w (0xFF086A).l,(0xCD4E).w
 move.b (0xFF0800).l,%d0
 ori.b #0x10,%d0
 move.b %d0,(0xCD52).w
 move.b 13(%a6),(0xCD4A).w
 bsr.w __piece_start-0x1D98A+0x1FA46
 lea (0xFF5000).l,%a1
 lea (0xFF3000).l,%a2
 move.w #0xFFF,%d7
1: move.b (%a1)+,%d0
 cmpi.b #0xFF,%d0
 beq.s 2f
 move.b %d0,(%a2)
2: addq.l #1,%a2
 dbf %d7,1b
 rts
)"},
    {0x01D9F4, R"(
 move.b 22(%a6),%d0
 cmpi.b #13,%d0
 beq.s 1f
 cmpi.b #14,%d0
 beq.s 1f
 tst.w 16(%a6)
 bne.s 2f
 cmpi.b #1,%d0
 bhi.s 2f
 andi.l #0xFF,%d0
 jsr (0x229BC).l
 cmpi.b #3,%d1
 bcs.s 2f
 bsr.w __piece_start-0x1D9F4+0x1FB08
 andi.l #1,%d0
 rts
1: moveq #1,%d0
 rts
2: moveq #0,%d0
 rts
)"},
    {0x01DA3C, R"(
 bsr.w __piece_start-0x1DA3C+0x1EF38
 rts
)"},
    {0x01DE92, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start-0x1DE92+0x1F70A
 tst.b %d0
 beq.s 2f
 bsr.w __piece_start-0x1DE92+0x1F730
 bsr.w __piece_start-0x1DE92+0x1FAD0
 moveq #23,%d0
 bsr.w __piece_start-0x1DE92+0x1EE6E
 moveq #0,%d0
 move.b 22(%a6),%d0
 lsl.b #2,%d0
 lea (0x1E3DC).l,%a1
 movea.l 0(%a1,%d0.w),%a1
 at 0x1DEC6
 jsr (%a1)
2: movem.l (%a7)+,%d3/%a0
 lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.w 1b
 rts
 at 0x1DEDE
)"},
    {0x01DEE0, R"(
 bsr.w __piece_start-0x1DEE0+0x1DFC8
 tst.b %d0
 beq.s 1f
 bsr.w __piece_start-0x1DEE0+0x1E09E
 bsr.w __piece_start-0x1DEE0+0x1E0D2
 bsr.w __piece_start-0x1DEE0+0x1E364
1: rts
 at 0x1DEF6
 bsr.w __piece_start-0x1DEE0+0x1DFC8
 tst.b %d0
 beq.s 1f
 bsr.w __piece_start-0x1DEE0+0x1E09E
 bsr.w __piece_start-0x1DEE0+0x1E164
 bsr.w __piece_start-0x1DEE0+0x1E364
1: rts
 at 0x1DF0C
 bsr.w __piece_start-0x1DEE0+0x1DFC8
 tst.b %d0
 beq.s 2f
 bsr.w __piece_start-0x1DEE0+0x1E148
 cmpi.b #3,(0xFF086C).l
 beq.s 1f
 bsr.w __piece_start-0x1DEE0+0x1E09E
1: bsr.w __piece_start-0x1DEE0+0x1E364
2: rts
 at 0x1DF2C
 bsr.w __piece_start-0x1DEE0+0x1DFC8
 tst.b %d0
 beq.s 1f
 bsr.w __piece_start-0x1DEE0+0x1E2BE
 tst.b %d0
 beq.s 1f
 moveq #1,%d1
 bsr.w __piece_start-0x1DEE0+0x1E242
 tst.b %d0
 beq.s 1f
 move.b #1,(0xFF086C).l
 bsr.w __piece_start-0x1DEE0+0x1E364
1: rts
 at 0x1DF54
 bsr.w __piece_start-0x1DEE0+0x1DFC8
 tst.b %d0
 beq.w 4f
 clr.b (0xFF086C).l
 movea.l (0xFF0814).l,%a0
 moveq #0,%d4
 move.b (%a0),%d4
 moveq #0,%d3
 move.b 1(%a0),%d3
 bsr.w __piece_start-0x1DEE0+0x1E39A
 movea.l 4(%a5),%a0
 moveq #0,%d6
 moveq #0,%d7
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 bsr.w __piece_start-0x1DEE0+0x1F730
 cmpi.b #15,22(%a6)
 bne.s 2f
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 bsr.w __piece_start-0x1DEE0+0x1FAA6
 cmpi.b #10,%d0
 bcc.s 2f
 addq.b #1,%d6
2: lea 24(%a0),%a0
 addq.b #1,%d7
 cmp.b 8(%a5),%d7
 bcs.s 1b
 cmpi.b #5,%d6
 bcs.s 3f
 move.b #1,(0xFF086C).l
3: bsr.w __piece_start-0x1DEE0+0x1E364
4: rts
)"},
    {0x01DFC8, R"(
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 bsr.w __piece_start-0x1DFC8+0x20214
 moveq #0,%d1
 lea (0x22C8C).l,%a1
 move.b 0(%a1,%d0.w),%d1
 andi.b #0xF0,%d1
 lsr.b #4,%d1
 cmp.b (0xFF0800).l,%d1
 bne.s 1f
 moveq #0,%d1
 move.b 23(%a6),%d1
 andi.b #0xF0,%d1
 lsr.b #2,%d1
 lea (0x1BE12).l,%a1
 movea.l 0(%a1,%d1.w),%a1
 tst.b 0(%a1,%d0.w)
 beq.s 1f
 moveq #1,%d0
 rts
1: moveq #0,%d1
 move.b 23(%a6),%d1
 andi.b #0xF0,%d1
 lsr.b #2,%d1
 lea (0x1BC06).l,%a1
 movea.l 0(%a1,%d1.w),%a1
 tst.b 0(%a1,%d0.w)
 bne.s 2f
 moveq #0,%d0
 rts
2: move.w (%a0),(0xCD4E).w
 move.b (0xFF0800).l,%d1
 ori.b #0x10,%d1
 move.b %d1,(0xCD52).w
 clr.b (0xCD4A).w
 move.w #1,(0xCD4C).w
 bsr.w __piece_start-0x1DFC8+0x1FA46
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
3: cmpi.b #0xFE,(%a0)
 bcc.s 4f
 bsr.w __piece_start-0x1DFC8+0x1F730
 btst #6,25(%a6)
 beq.s 4f
 tst.b 6(%a0)
 beq.s 4f
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 bsr.w __piece_start-0x1DFC8+0x1F8EA
 lea (0xFF7000).l,%a1
 btst #0,0(%a1,%d1.w)
 beq.s 4f
 moveq #1,%d0
 rts
4: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 3b
 moveq #0,%d0
 rts
)"},
    {0x01E09E, R"(
 movea.l (0xFF0814).l,%a0
 jsr (0x1AC78).l
 bsr.w __piece_start-0x1E09E+0x1EEC8
 bsr.w __piece_start-0x1E09E+0x1F36C
 cmpi.b #0xFF,(0xFF0838).l
 bne.s 1f
 moveq #1,%d1
 bsr.w __piece_start-0x1E09E+0x1E242
 move.b %d0,(0xFF086C).l
 rts
1: clr.b (0xFF086C).l
 rts
 at 0x1E0D2
)"},
    {0x01E0D2, R"(
 bsr.w __piece_start-0x1E0D2+0x1E28C
 move.b (0xFF0820).l,%d0
 lsr.b #1,%d0
 cmp.b %d0,%d6
 bcc.s 9f
 cmpi.b #1,(0xFF086C).l
 bne.s 2f
 bsr.w __piece_start-0x1E0D2+0x1E3AE
 tst.b %d0
 beq.s 9f
 moveq #3,%d1
 bsr.w __piece_start-0x1E0D2+0x1E242
 tst.b %d0
 beq.s 1f
 move.b #3,(0xFF086C).l
1: rts
2: moveq #2,%d1
 bsr.w __piece_start-0x1E0D2+0x1E242
 tst.b %d0
 beq.s 3f
 move.b #2,(0xFF086C).l
3: moveq #3,%d1
 bsr.w __piece_start-0x1E0D2+0x1E242
 tst.b %d0
 beq.s 9f
 cmpi.b #2,(0xFF086C).l
 bne.s 4f
 bsr.w __piece_start-0x1E0D2+0x1FB08
 andi.b #1,%d0
 or.b %d0,(0xFF086C).l
 rts
4: move.b #3,(0xFF086C).l
9: rts
 at 0x1E148
)"},
    {0x01E148, R"(
 bsr.w __piece_start-0x1E148+0x1E32A
 tst.b %d6
 bne.s 1f
 move.b #3,(0xFF086C).l
 rts
1: move.b #0,(0xFF086C).l
 rts
 at 0x1E164
)"},
    {0x01E164, R"(
 bsr.w __piece_start-0x1E164+0x1E32A
 tst.b %d6
 beq.s 1f
 moveq #7,%d0
 jsr (0x229BC).l
 move.b %d1,%d6
 moveq #8,%d0
 jsr (0x229BC).l
 add.b %d6,%d1
 bne.s 1f
 move.b #3,(0xFF086C).l
1: rts
)"},
    {0x01E242, R"(
 movea.l (0xFF0814).l,%a0
 bsr.w __piece_start-0x1E242+0x1F730
 move.w 26(%a6),%d0
 bsr.w __piece_start-0x1E242+0x20124
 tst.b 10(%a2,%d1.w)
 bne.s 1f
 move.w 28(%a6),%d0
 bsr.w __piece_start-0x1E242+0x20124
 tst.b 10(%a2,%d1.w)
 bne.s 1f
 move.w 30(%a6),%d0
 bsr.w __piece_start-0x1E242+0x20124
 tst.b 10(%a2,%d1.w)
 bne.s 1f
 move.w 32(%a6),%d0
 bsr.w __piece_start-0x1E242+0x20124
 tst.b 10(%a2,%d1.w)
 bne.s 1f
 moveq #0,%d0
 rts
1: moveq #1,%d0
 rts
 at 0x1E28C
)"},
    {0x01E28C, R"(
 bsr.w __piece_start-0x1E28C+0x1E39A
 movea.l 4(%a5),%a0
 moveq #0,%d3
 moveq #0,%d6
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 bsr.w __piece_start-0x1E28C+0x1F730
 btst #1,25(%a6)
 beq.s 2f
 addq.b #1,%d6
2: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b 8(%a5),%d3
 bcs.s 1b
 rts
)"},
    {0x01E2BE, R"(
 bsr.w __piece_start-0x1E2BE+0x1E39A
 movea.l 4(%a5),%a0
 moveq #0,%d4
 move.b (0xFF0802).l,%d4
 moveq #0,%d3
 move.b (0xFF0803).l,%d3
 moveq #0,%d6
 moveq #0,%d7
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 bsr.w __piece_start-0x1E2BE+0x1F730
 btst #1,25(%a6)
 bne.s 2f
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 bsr.w __piece_start-0x1E2BE+0x1FAA6
 cmpi.b #20,%d0
 bcc.s 2f
 addq.b #1,%d6
2: lea 24(%a0),%a0
 addq.b #1,%d7
 cmp.b 8(%a5),%d7
 bcs.s 1b
 move.b (0xFF0820).l,%d0
 lsr.b #2,%d0
 cmp.b %d6,%d0
 bcc.s 3f
 bsr.w __piece_start-0x1E2BE+0x1FB08
 andi.b #3,%d0
 bne.s 3f
 moveq #1,%d0
 rts
3: moveq #0,%d0
 rts
)"},
    {0x01E32A, R"(
 bsr.w __piece_start-0x1E32A+0x1E39A
 movea.l 4(%a5),%a0
 moveq #0,%d3
 moveq #0,%d6
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 bsr.w __piece_start-0x1E32A+0x1F730
 btst #3,24(%a6)
 beq.s 2f
 btst #4,25(%a6)
 beq.s 2f
 addq.b #1,%d6
2: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b 8(%a5),%d3
 bcs.s 1b
 rts
)"},
    {0x01E364, R"(
 moveq #0,%d1
 move.b (0xFF086C).l,%d1
 bsr.w __piece_start-0x1E364+0x1E242
 tst.b %d0
 beq.s 1f
 movea.l (0xFF0814).l,%a0
 move.b (0xFF086C).l,%d1
 lsl.b #5,%d1
 andi.b #0x9F,16(%a0)
 or.b %d1,16(%a0)
 moveq #2,%d0
 jsr (0xE3C2).l
1: rts
)"},
    {0x01E39A, R"(
 moveq #0,%d0
 move.b (0xFF0868).l,%d0
 lsl.w #5,%d0
 lea (0xFFC800).l,%a5
 adda.l %d0,%a5
 rts
 at 0x1E3AE
)"},
    {0x01E3AE, R"(
 movea.l (0xFF082C).l,%a2
 move.w 32(%a2),%d0
 bsr.w __piece_start-0x1E3AE+0x20124
 moveq #0,%d0
 addq.l #2,%a2
 move.b (%a2)+,%d0
 add.b (%a2)+,%d0
 add.b (%a2)+,%d0
 add.b (%a2)+,%d0
 add.b (%a2)+,%d0
 subq.l #7,%a2
 bne.s 1f
 tst.b 13(%a2)
 beq.s 1f
 moveq #1,%d0
 rts
1: moveq #0,%d0
 rts
 at 0x1E3DC
)"},
    {0x01E48C, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1F70A-0x1E48C
 tst.b %d0
 beq.s 2f
 bsr.w __piece_start+0x1F730-0x1E48C
 bsr.w __piece_start+0x1E4D6-0x1E48C
 beq.s 2f
 bsr.w __piece_start+0x1E4E8-0x1E48C
 tst.b %d0
 beq.s 2f
 bsr.w __piece_start+0x1FAD0-0x1E48C
 moveq #21,%d0
 bsr.w __piece_start+0x1EE6E-0x1E48C
 bsr.w __piece_start+0x1E508-0x1E48C
2: movem.l (%a7)+,%d3/%a0
 lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.w 1b
 rts
 at 0x1E4D6
 moveq #0,%d0
 move.b 22(%a6),%d0
 lea (0x1E50E).l,%a1
 tst.b 0(%a1,%d0.w)
 rts
 at 0x1E4E8
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 jsr (0x20214).l
 cmpi.b #0x40,%d0
 beq.s 1f
 cmpi.b #0x41,%d0
 beq.s 1f
 moveq #0,%d0
 rts
1: moveq #1,%d0
 rts
 at 0x1E508
 bsr.w __piece_start+0x204D0-0x1E48C
 rts
 at 0x1E50E
)"},
    {0x01E53E, R"(
 move.b (0xFF0808).l,(0xFF0809).l
 move.b #0,(0xFF0808).l
 bsr.w __piece_start-0x1E53E+0x1E580
 move.b (0xFF0809).l,(0xFF0808).l
 move.b (0xFF0808).l,(0xFF0809).l
 move.b #1,(0xFF0808).l
 bsr.w __piece_start-0x1E53E+0x1E580
 move.b (0xFF0809).l,(0xFF0808).l
 rts
 at 0x1E580
)"},
    {0x01E580, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start-0x1E580+0x1F70A
 tst.b %d0
 beq.w 9f
 cmpi.b #17,22(%a0)
 beq.s 5f
 btst #5,4(%a0)
 bne.w 9f
 bsr.w __piece_start-0x1E580+0x1F730
 move.b 18(%a6),%d1
 andi.b #0x0F,%d1
 moveq #0,%d0
 move.b 4(%a0),%d0
 andi.b #0x0F,%d0
 cmp.b %d1,%d0
 bcc.w 9f
 cmpi.b #4,%d0
 bcc.s 3f
 moveq #0,%d1
 move.b 14(%a0),%d1
 divu #50,%d1
 add.w %d1,%d1
 mulu #10,%d0
 add.w %d1,%d0
 lea (0x1E7C0).l,%a1
 move.w 0(%a1,%d0.w),%d2
 bsr.w __piece_start-0x1E580+0x1FB08
 andi.w #0xFF,%d0
 cmp.w %d0,%d2
 bcc.s 5f
 bra.s 9f
3: tst.b (0xFF0809).l
 beq.s 9f
 bsr.w __piece_start-0x1E580+0x1FB08
 cmpi.b #64,%d0
 bcc.s 9f
5: bsr.w __piece_start-0x1E580+0x1FAD0
 move.b #17,22(%a0)
 moveq #17,%d0
 bsr.w __piece_start-0x1E580+0x1EE6E
 bsr.w __piece_start-0x1E580+0x1E650
 bsr.w __piece_start-0x1E580+0x1EEC8
 bsr.w __piece_start-0x1E580+0x1F36C
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 9f
 bsr.w __piece_start-0x1E580+0x1E6E6
9: movem.l (%a7)+,%d3/%a0
 lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.w 1b
 rts
)"},
    {0x01E650, R"(
 bsr.w __piece_start-0x1E650+0x1F6B0
 moveq #0,%d0
 move.b 23(%a6),%d0
 andi.b #0xF0,%d0
 lsr.b #2,%d0
 lea (0x1BE12).l,%a4
 movea.l 0(%a4,%d0.w),%a4
 move.w (%a0),(0xCD4E).w
 move.w #250,(0xCD4C).w
 move.b 13(%a6),(0xCD4A).w
 move.b (0xFF0800).l,(0xCD52).w
 bsr.w __piece_start-0x1E650+0x1FA46
 lea (0xA000).w,%a1
 lea (0xFF5000).l,%a2
 lea (0xFF3000).l,%a3
 lea (0x22C8C).l,%a5
 move.w #0xFFF,%d7
1: moveq #0,%d0
 move.b (%a1)+,%d0
 bsr.w __piece_start-0x1E650+0x20226
 move.b 0(%a5,%d0.w),%d1
 lsr.b #4,%d1
 cmp.b (0xFF0800).l,%d1
 bne.s 2f
 tst.b 0(%a4,%d0.w)
 beq.s 2f
 move.b (%a2),%d1
 cmpi.b #0xFF,%d1
 beq.s 2f
 addq.b #6,%d1
 neg.b %d1
 move.b %d1,(%a3)
2: addq.l #1,%a2
 addq.l #1,%a3
 dbf %d7,1b
 bsr.w __piece_start-0x1E650+0x2026A
 bsr.w __piece_start-0x1E650+0x1BB5E
 rts
)"},
    {0x01E6E6, R"(
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 2f
 tst.b (0xFF0808).l
 beq.s 1f
 bra.w __piece_start-0x1E6E6+0x1EF38
1: bsr.w __piece_start-0x1E6E6+0x1FA56
 bsr.w __piece_start-0x1E6E6+0x204D0
2: rts
 at 0x1E706
)"},
    {0x01E706, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d7
1: cmpi.b #0xFF,(%a0)
 beq.w 9f
 cmpi.b #17,22(%a0)
 bne.w 9f
 move.b 4(%a0),%d0
 andi.b #0x0F,%d0
 cmpi.b #4,%d0
 bcs.w 9f
 bsr.w __piece_start+0x1F730-0x1E706
 moveq #0,%d0
 move.b 23(%a6),%d0
 andi.b #0xF0,%d0
 lsr.b #2,%d0
 lea (0x1BE12).l,%a4
 movea.l 0(%a4,%d0.w),%a4
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 bsr.w __piece_start+0x20214-0x1E706
 lea (0x22C8C).l,%a1
 move.b 0(%a1,%d0.w),%d1
 lsr.b #4,%d1
 cmp.b (0xFF0800).l,%d1
 bne.s 9f
 tst.b 0(%a4,%d0.w)
 beq.s 9f
 move.b 18(%a6),%d1
 andi.b #0x0F,%d1
 move.b 4(%a0),%d0
 andi.b #0x0F,%d0
 cmp.b %d1,%d0
 bcc.s 3f
 lsr.b #1,%d1
 moveq #8,%d2
 cmp.b %d1,%d0
 bcc.s 2f
 moveq #4,%d2
2: bsr.w __piece_start+0x1FB08-0x1E706
 andi.b #0x0F,%d0
 cmp.b %d2,%d0
 bcc.s 9f
3: clr.b 22(%a0)
9: lea 24(%a0),%a0
 addq.b #1,%d7
 cmp.b (0xFF0820).l,%d7
 bcs.w 1b
 rts
)"},
    {0x01E7E8, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start-0x1E7E8+0x1F70A
 tst.b %d0
 beq.s 2f
 bsr.w __piece_start-0x1E7E8+0x1F730
 btst #6,25(%a6)
 beq.s 2f
 bsr.w __piece_start-0x1E7E8+0x1FAD0
 moveq #19,%d0
 bsr.w __piece_start-0x1E7E8+0x1EE6E
 bsr.w __piece_start-0x1E7E8+0x1E846
 bsr.w __piece_start-0x1E7E8+0x1EEC8
 bsr.w __piece_start-0x1E7E8+0x1F36C
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 2f
 bsr.w __piece_start-0x1E7E8+0x1EF38
2: movem.l (%a7)+,%d3/%a0
 lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 rts
)"},
    {0x01E846, R"(
 bsr.w __piece_start-0x1E846+0x1F6B0
 bsr.w __piece_start-0x1E846+0x1E964
 lea (0xFF3000).l,%a4
 moveq #0,%d6
 moveq #0,%d7
1: tst.b (%a4)
 beq.s 2f
 move.w %d7,%d2
 lsr.w #6,%d2
 move.w %d7,%d1
 andi.w #0x3F,%d1
 bsr.w __piece_start-0x1E846+0x1F78A
 cmpi.b #0xFF,%d2
 beq.s 2f
 bsr.w __piece_start-0x1E846+0x1F74C
 tst.b 25(%a6)
 bne.s 2f
 cmp.b (%a4),%d6
 bcc.s 2f
 move.b (%a4),%d6
 move.w %d7,%d5
2: addq.l #1,%a4
 addq.w #1,%d7
 cmpi.w #0x1000,%d7
 bcs.s 1b
 tst.b %d6
 beq.w 9f
 move.w %d5,%d2
 lsr.w #6,%d2
 move.w %d5,%d1
 andi.w #0x3F,%d1
 bsr.w __piece_start-0x1E846+0x1F78A
 move.w (%a1),(0xCD4E).w
 move.b (0xFF0800).l,%d0
 ori.b #0x10,%d0
 move.b %d0,(0xCD52).w
 move.w #5,(0xCD4C).w
 move.b #7,(0xCD4A).w
 bsr.w __piece_start-0x1E846+0x1FA46
 bsr.w __piece_start-0x1E846+0x1F6B0
 lea (0xFF7000).l,%a1
 lea (0xA000).w,%a2
 lea (0xFF3000).l,%a4
 lea (0x2B18E).l,%a3
 move.w #0xFFF,%d7
3: btst #0,(%a1)+
 beq.s 4f
 jsr (0x5AF4).l
 move.b %d0,%d1
 andi.b #0x0F,%d1
 moveq #0,%d0
 move.b (%a2),%d0
 bsr.w __piece_start-0x1E846+0x20226
 add.b 0(%a3,%d0.w),%d1
 move.b %d1,(%a4)
4: addq.l #1,%a2
 addq.l #1,%a4
 dbf %d7,3b
 lea (0xB000).w,%a1
 lea (0xFF3000).l,%a2
 moveq #0,%d4
5: moveq #0,%d3
6: cmpi.b #0xFE,(%a1)
 bcc.s 8f
 cmp.b (0xFF0800).l,%d4
 bne.s 7f
 cmp.b (0xFF0810).l,%d3
 beq.s 8f
7: moveq #0,%d0
 move.b (%a1),%d0
 lsl.w #6,%d0
 moveq #0,%d1
 move.b 1(%a1),%d1
 add.w %d1,%d0
 clr.b 0(%a2,%d0.w)
8: lea 24(%a1),%a1
 addq.b #1,%d3
 cmpi.b #64,%d3
 bcs.s 6b
 addq.b #1,%d4
 cmpi.b #4,%d4
 bcs.s 5b
10: move.b #1,(0xFF080A).l
 rts
9: bsr.w __piece_start-0x1E846+0x1F6B0
 bra.s 10b
)"},
    {0x01E964, R"(
 move.w (0xFF0802).l,(0xCD4E).w
 move.b (0xFF0800).l,%d0
 ori.b #0x10,%d0
 move.b %d0,(0xCD52).w
 move.w #250,(0xCD4C).w
 move.b #11,(0xCD4A).w
 bsr.w __piece_start-0x1E964+0x1FA46
 lea (0xFF7000).l,%a1
 lea (0xFF5000).l,%a2
 lea (0xFF3000).l,%a3
 movea.l (0xFF0804).l,%a0
 moveq #0,%d7
1: cmpi.b #0xFF,(%a0)
 beq.s 2f
 btst #4,4(%a0)
 bne.s 2f
 bsr.w __piece_start-0x1E964+0x1F730
 btst #1,25(%a6)
 bne.s 2f
 btst #4,25(%a6)
 bne.s 2f
 moveq #0,%d2
 move.b (%a0),%d2
 moveq #0,%d1
 move.b 1(%a0),%d1
 bsr.w __piece_start-0x1E964+0x1F8EA
 btst #0,0(%a1,%d1.w)
 beq.s 2f
 move.b 0(%a2,%d1.w),%d0
 cmpi.b #0xFF,%d0
 beq.s 2f
 move.b %d0,0(%a3,%d1.w)
2: lea 24(%a0),%a0
 addq.b #1,%d7
 cmp.b (0xFF0820).l,%d7
 bcs.s 1b
 rts
)"},
    {0x01EA02, R"(
 bsr.w __piece_start+0x1EA10-0x1EA02
 bsr.w __piece_start+0x1EA66-0x1EA02
 bsr.w __piece_start+0x1EACA-0x1EA02
 rts
 at 0x1EA10
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1F70A-0x1EA02
 tst.b %d0
 beq.s 2f
 bsr.w __piece_start+0x1F730-0x1EA02
 btst #3,25(%a6)
 beq.s 2f
 moveq #25,%d0
 bsr.w __piece_start+0x1EE6E-0x1EA02
 jsr (0x221A0).l
 tst.b %d6
 bne.s 2f
 movea.l (0xFF0814).l,%a0
 bsr.w __piece_start+0x1FAD0-0x1EA02
 jsr (0xE81C).l
2: movem.l (%a7)+,%d3/%a0
 lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.w 1b
 rts
 at 0x1EA66
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1F70A-0x1EA02
 tst.b %d0
 beq.s 3f
 bsr.w __piece_start+0x1F730-0x1EA02
 btst #3,25(%a6)
 bne.s 2f
 moveq #0,%d0
 move.b 25(%a6),%d0
 andi.b #0xC0,%d0
 lsr.b #6,%d0
 cmpi.b #1,%d0
 bne.s 3f
2: move.b 5(%a0),%d0
 cmp.b 8(%a6),%d0
 bcc.s 3f
 bsr.w __piece_start+0x1EBB2-0x1EA02
 tst.b %d0
 bne.s 3f
 bsr.w __piece_start+0x1FAD0-0x1EA02
 jsr (0xE81C).l
3: movem.l (%a7)+,%d3/%a0
 lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.w 1b
 rts
 at 0x1EACA
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1F70A-0x1EA02
 tst.b %d0
 beq.s 2f
 bsr.w __piece_start+0x1F730-0x1EA02
 btst #1,25(%a6)
 bne.s 2f
 move.b 5(%a0),%d0
 cmp.b 8(%a6),%d0
 bcc.s 2f
 bsr.w __piece_start+0x1EB48-0x1EA02
 tst.b %d0
 bne.s 2f
 moveq #25,%d0
 bsr.w __piece_start+0x1EE6E-0x1EA02
 movea.l (0xFF0814).l,%a0
 move.w (%a0),(0xFF0838).l
 move.b #1,(0xFF085C).l
 jsr (0x1FB18).l
 cmpi.b #0xFF,(0xFF083A).l
 bne.w 2f
 bsr.w __piece_start+0x1FAD0-0x1EA02
 jsr (0xE81C).l
2: movem.l (%a7)+,%d3/%a0
 lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.w 1b
 rts
 at 0x1EB48
 move.w (%a0),(0xFFCD4E).l
 move.b (0xFF0800).l,(0xCD52).w
 moveq #0,%d0
 move.b 5(%a0),%d0
 move.w %d0,(0xCD4C).w
 move.b 13(%a6),(0xCD4A).w
 bsr.w __piece_start+0x1FA46-0x1EA02
 moveq #0,%d0
 move.b 23(%a6),%d0
 andi.b #0xF0,%d0
 lsr.b #2,%d0
 lea (0x1BC06).l,%a4
 movea.l 0(%a4,%d0.w),%a4
 lea (0xFF5000).l,%a1
 lea (0xFFA000).l,%a2
 move.w #0xFFF,%d7
1: cmpi.b #0xFF,(%a1)+
 beq.s 2f
 moveq #0,%d0
 move.b (%a2),%d0
 bsr.w __piece_start+0x20226-0x1EA02
 tst.b 0(%a4,%d0.w)
 beq.s 2f
 moveq #1,%d0
 rts
2: addq.l #1,%a2
 dbf %d7,1b
 moveq #0,%d0
 rts
 at 0x1EBB2
 move.w (%a0),(0xFFCD4E).l
 move.b (0xFF0800).l,(0xCD52).w
 moveq #0,%d0
 move.b 5(%a0),%d0
 move.w %d0,(0xCD4C).w
 move.b 13(%a6),(0xCD4A).w
 bsr.w __piece_start+0x1FA46-0x1EA02
 moveq #0,%d0
 move.b 23(%a6),%d0
 andi.b #0xF0,%d0
 lsr.b #2,%d0
 lea (0x1BE12).l,%a4
 movea.l 0(%a4,%d0.w),%a4
 lea (0xFF7000).l,%a1
 lea (0xFFA000).l,%a2
 move.w #0xFFF,%d7
1: btst #0,(%a1)+
 beq.s 2f
 moveq #0,%d0
 move.b (%a2),%d0
 bsr.w __piece_start+0x20226-0x1EA02
 tst.b 0(%a4,%d0.w)
 beq.s 2f
 moveq #1,%d0
 rts
2: addq.l #1,%a2
 dbf %d7,1b
 moveq #0,%d0
 rts

 at 0x1EC1C
)"},
    {0x01EC1C, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start-0x1EC1C+0x1F70A
 tst.b %d0
 beq.s 3f
 bsr.w __piece_start-0x1EC1C+0x1F730
 bsr.w __piece_start-0x1EC1C+0x1EDAC
 beq.s 3f
 bsr.w __piece_start-0x1EC1C+0x1EDBE
 tst.b %d0
 beq.s 2f
 bsr.w __piece_start-0x1EC1C+0x1FAD0
 moveq #24,%d0
 bsr.w __piece_start-0x1EC1C+0x1EE6E
 bsr.w __piece_start-0x1EC1C+0x204D0
 bra.s 3f
2: bsr.w __piece_start-0x1EC1C+0x1FAD0
 .short 0x203C,0,24 | move.l #24,%d0 (as would make it a moveq)
 bsr.w __piece_start-0x1EC1C+0x1EE6E
 bsr.w __piece_start-0x1EC1C+0x1EC84
 bsr.w __piece_start-0x1EC1C+0x1EEC8
 bsr.w __piece_start-0x1EC1C+0x1F36C
 bsr.w __piece_start-0x1EC1C+0x1EDF2
3: movem.l (%a7)+,%d3/%a0
 lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 rts
 at 0x1EC84
)"},
    {0x01EC84, R"(
 bsr.w __piece_start-0x1EC84+0x1F6CE
 lea (0xA000).w,%a1
 lea (0xFF1000).l,%a2
 moveq #0,%d7
1: moveq #0,%d0
 move.b (%a1)+,%d0
 bsr.w __piece_start-0x1EC84+0x1ED24
 tst.b %d0
 beq.s 2f
 bsr.w __piece_start-0x1EC84+0x1ED6E
 tst.b %d0
 bne.s 2f
 move.b #10,(%a2)
2: addq.l #1,%a2
 addq.w #1,%d7
 cmpi.w #0x1000,%d7
 bcs.s 1b
 bsr.w __piece_start-0x1EC84+0x1F6B0
 lea (0xFF1000).l,%a1
 moveq #0,%d7
3: cmpi.b #10,(%a1)+
 bne.s 4f
 move.w %d7,%d1
 andi.w #0x3F,%d1
 move.w %d7,%d2
 lsr.w #6,%d2
 move.b %d1,(0xFF0861).l
 move.b %d2,(0xFF0860).l
 move.b #1,(0xFF0862).l
 move.l #0xFF3000,(0xFF0864).l
 bsr.w __piece_start-0x1EC84+0x1F8FE
4: addq.w #1,%d7
 cmpi.w #0x1000,%d7
 bcs.s 3b
 lea (0xFF1000).l,%a1
 lea (0xFF3000).l,%a2
 move.w #0xFFF,%d7
5: cmpi.b #10,(%a1)
 bne.s 6f
 move.b (%a1),(%a2)
6: addq.l #1,%a1
 addq.l #1,%a2
 dbf %d7,5b
 rts
)"},
    {0x01ED24, R"(
 bsr.w __piece_start-0x1ED24+0x20226
 move.w %d7,%d1
 andi.w #0x3F,%d1
 move.w %d7,%d2
 lsr.w #6,%d2
 at 0x1ED32
 lea (0x22C8C).l,%a3
 move.b 0(%a3,%d0.w),%d0
 move.b %d0,%d6
 andi.b #0x0F,%d0
 cmpi.b #4,%d0
 bne.s 2f
 andi.b #0xF0,%d6
 lsr.b #4,%d6
 cmp.b (0xFF0800).l,%d6
 bne.s 2f
 cmp.b (0xFF0802).l,%d2
 bne.s 1f
 cmp.b (0xFF0803).l,%d1
 beq.s 2f
1: moveq #1,%d0
 rts
2: moveq #0,%d0
 rts
)"},
    {0x01ED6E, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 cmp.b (%a0),%d2
 bne.s 2f
 cmp.b 1(%a0),%d1
 bne.s 2f
 bsr.w __piece_start-0x1ED6E+0x1F730
 bsr.s __piece_start-0x1ED6E+0x1EDAC
 beq.s 2f
 moveq #1,%d0
 rts
2: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 moveq #0,%d0
 rts
)"},
    {0x01EDAC, R"(
 moveq #0,%d0
 move.b 22(%a6),%d0
 lea (0x1EE3E).l,%a4
 tst.b 0(%a4,%d0.w)
 rts
)"},
    {0x01EDBE, R"(
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 bsr.w __piece_start-0x1EDBE+0x20214
 bsr.w __piece_start-0x1EDBE+0x1ED32
 rts
)"},
    {0x01EDF2, R"(
 cmpi.b #0xFF,(0xFF0838).l
 bne.s 3f
 rts
3: bsr.w __piece_start-0x1EDF2+0x1FA56
 movea.l (0xFF0814).l,%a0
 move.w (%a0),(0xFF0838).l
 bsr.w __piece_start-0x1EDF2+0x1FB18
 cmpi.b #0xFF,(0xFF083A).l
 beq.s 1f
 movea.l (0xFF082C).l,%a6
 cmpi.b #18,22(%a6)
 beq.s 1f
 cmpi.b #29,22(%a6)
 beq.s 1f
 jmp (0x1B04E).l
1: bsr.w __piece_start-0x1EDF2+0x204D0
 rts
 at 0x1EE3E
)"},
    {0x0221A0, R"(
 move.w (%a0),(0xCD4E).w
 move.b (0xFF0800).l,(0xCD52).w
 move.w #250,(0xCD4C).w
 move.b #11,(0xCD4A).w
 jsr (0x1FA46).l
 lea (0xA000).w,%a1
 lea (0x22C8C).l,%a2
 lea (0x1C3AA).l,%a3
 lea (0xFF5000).l,%a4
 moveq #0,%d6
 moveq #0,%d7
1: cmpi.b #0xFF,(%a4)
 beq.w 9f
 moveq #0,%d0
 move.b (%a1),%d0
 jsr (0x20226).l
 move.b 0(%a3,%d0.w),%d1
 cmpi.b #0xFF,%d1
 beq.s 9f
 tst.b %d1
 beq.s 2f
 cmpi.b #7,%d1
 bne.s 9f
 addq.b #1,%d6
 bra.s 9f
2: move.b 0(%a2,%d0.w),%d0
 move.b %d0,%d1
 lsr.b #4,%d1
 cmp.b (0xFF0800).l,%d1
 bne.s 9f
 andi.b #0x0F,%d0
 cmpi.b #3,%d0
 beq.s 3f
 cmpi.b #4,%d0
 beq.s 3f
 cmpi.b #2,%d0
 bne.s 9f
 move.w %d7,%d2
 lsr.w #6,%d2
 move.w %d7,%d1
 andi.w #0x3F,%d1
 moveq #0,%d4
 move.b (0xFF0802).l,%d4
 moveq #0,%d3
 move.b (0xFF0803).l,%d3
 jsr (0x1FAA6).l
 cmpi.b #6,%d0
 bcs.s 9f
3: movea.l %a1,%a0
 movem.l %d6-%d7/%a1-%a2/%a4/%a6,-(%a7)
 jsr (0xCA00).l
 movem.l (%a7)+,%d6-%d7/%a1-%a2/%a4/%a6
 cmpi.b #250,%d1
 bcc.s 9f
 addq.b #1,%d6
9: addq.l #1,%a1
 addq.l #1,%a4
 addq.w #1,%d7
 cmpi.w #0x1000,%d7
 bcs.w 1b
 rts
)"},
    };
    // Returning by reference avoids copying the source strings. The vector is a function-local
    // static, so it is built once, on the first call, and the reference stays valid after the call
    // returns. Because the function is inline, every translation unit that includes the header
    // shares that same vector, and const keeps one test from altering the pieces another one
    // reads.
    return list;
}

} // namespace cpu_turn_test
