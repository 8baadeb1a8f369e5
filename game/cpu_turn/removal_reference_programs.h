#pragma once
// Reference 68000 programs of the second pass group, written from the routines' step
// descriptions and assembled at their addresses for the differential tests. A call into a piece
// is written as a branch to its address (`__piece_start+TARGET-ENTRY`).
#include <vector>

#include "game/testing/diff_harness.h"

namespace cpu_turn_test {

inline const std::vector<ReferencePiece>& removal_reference_pieces()
{
    static const std::vector<ReferencePiece> list = {
    // army_pass_remove_units, the three removal walks and the two reach tests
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
    // remove_unit_site_test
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
    // the hold pass, hold_kind_test, unit_cell_terrain, hold_pass_finish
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
    // army_units_mark_prepass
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
    };
    return list;
}

} // namespace cpu_turn_test
