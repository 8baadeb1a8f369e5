#pragma once
// Reference 68000 programs of the first pass group, written from the routines' step lists and
// assembled at their addresses for the differential tests. A call to another routine is written
// as a branch to its address (`__piece_start+TARGET-ENTRY`).
#include <vector>

#include "game/testing/diff_harness.h"

namespace construction_test {

inline const std::vector<ReferencePiece>& construction_reference_pieces()
{
    static const std::vector<ReferencePiece> list = {
    // construct_site_search: clear, save, exchange 49/44, the two reaches and their read-outs,
    // the neighbour marks of the corridor cells in map order, restore.
    {0x01C0CA, R"(
 bsr.w __piece_start+0x1F6B0-0x1C0CA
 bsr.w __piece_start+0x1F6CE-0x1C0CA
 lea (0xFFA000).l,%a1
 lea (0xFF2000).l,%a2
 move.w #0x03FF,%d7
1: move.l (%a1)+,(%a2)+
 dbf %d7,1b
 lea (0xA000).w,%a1
 move.w #0x0FFF,%d7
1: cmpi.b #49,(%a1)
 bne.s 2f
 move.b #44,(%a1)
 bra.s 3f
2: cmpi.b #44,(%a1)
 bne.s 3f
 move.b #49,(%a1)
3: addq.l #1,%a1
 dbf %d7,1b
 move.w (0xFF086A).l,(0xCD4E).w
 move.b (0xFF0800).l,(0xCD52).w
 bset #4,(0xCD52).w
 move.b #5,(0xCD4A).w
 move.w #250,(0xCD4C).w
 bsr.w __piece_start+0x1FA46-0x1C0CA
 lea (0xA000).w,%a1
 lea (0xFF5000).l,%a2
 lea (0xFF1000).l,%a3
 move.w #0x0FFF,%d7
1: cmpi.b #44,(%a1)+
 bne.s 2f
 move.b (%a2),(%a3)
2: addq.l #1,%a2
 addq.l #1,%a3
 dbf %d7,1b
 move.w (0xFF0802).l,(0xCD4E).w
 bsr.w __piece_start+0x1FA46-0x1C0CA
 lea (0xA000).w,%a1
 lea (0xFF5000).l,%a2
 lea (0xFF1000).l,%a3
 move.w #0x0FFF,%d7
1: cmpi.b #44,(%a1)+
 bne.s 3f
 move.b (%a2),%d0
 add.b (%a3),%d0
 bcc.s 2f
 move.b #250,%d0
2: addq.b #1,%d0
 neg.b %d0
 move.b %d0,(%a3)
3: addq.l #1,%a2
 addq.l #1,%a3
 dbf %d7,1b
 lea (0xFF1000).l,%a1
 moveq #0,%d7
1: move.b (%a1)+,%d0
 move.b %d0,(0xFF0834).l
 beq.s 2f
 move.w %d7,%d0
 lsr.w #6,%d0
 move.b %d0,(0xFF0832).l
 move.w %d7,%d0
 andi.w #0x3F,%d0
 move.b %d0,(0xFF0833).l
 bsr.w __piece_start+0x20138-0x1C0CA
2: addq.w #1,%d7
 cmpi.w #0x1000,%d7
 bcs.s 1b
 lea (0xFF2000).l,%a1
 lea (0xFFA000).l,%a2
 move.w #0x03FF,%d7
1: move.l (%a1)+,(%a2)+
 dbf %d7,1b
 rts
)", 0},
    // merge_partner_marks: the army's records in order, the five tests, the six neighbours.
    {0x01C4A2, R"(
 bsr.w __piece_start+0x1F6B0-0x1C4A2
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: cmpi.b #0xFF,(%a0)
 beq.s 2f
 move.b 4(%a0),%d0
 andi.b #0x30,%d0
 bne.s 2f
 cmp.b (0xFF0854).l,%d3
 beq.s 2f
 move.w 2(%a0),%d0
 cmp.w (0xFF0852).l,%d0
 bne.s 2f
 move.b 4(%a0),%d0
 andi.b #0x0F,%d0
 add.b (0xFF0855).l,%d0
 move.b 18(%a6),%d1
 andi.b #0x0F,%d1
 cmp.b %d1,%d0
 bhi.s 2f
 move.b (%a0),(0xFF0832).l
 move.b 1(%a0),(0xFF0833).l
 move.b #1,(0xFF0834).l
 bsr.w __piece_start+0x20138-0x1C4A2
2: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 rts
)", 0},
    // merge_partner_pick and cell_class_at: the six occupants around the chosen cell, the
    // first fitting partner, the direction by the two cells' class values.
    {0x01C526, R"(
 clr.b (0xFF086D).l
 bsr.w __piece_start+0x1F730-0x1C526
 move.b (0xFF0838).l,(0xFF0870).l
 move.b (0xFF0839).l,(0xFF0871).l
 bsr.w __piece_start+0x1F446-0x1C526
 lea (0xFF08A2).l,%a4
 moveq #5,%d7
1: move.b 1(%a4),%d0
 cmp.b (0xFF0800).l,%d0
 bne.s 2f
 moveq #0,%d0
 move.b (%a4),%d0
 cmp.b (0xFF0854).l,%d0
 beq.s 2f
 mulu #24,%d0
 movea.l (0xFF0804).l,%a1
 adda.l %d0,%a1
 move.w 2(%a1),%d1
 cmp.w (0xFF0852).l,%d1
 bne.s 2f
 move.b 4(%a1),%d1
 andi.b #0x0F,%d1
 add.b (0xFF0855).l,%d1
 move.b 18(%a6),%d2
 andi.b #0x0F,%d2
 cmp.b %d2,%d1
 bls.s 3f
2: addq.l #2,%a4
 dbf %d7,1b
 clr.b (0xFF086D).l
 rts
3: move.b (%a1),%d2
 move.b 1(%a1),%d1
 bsr.w 9f
 move.b %d0,%d4
 move.b (0xFF0838).l,%d2
 move.b (0xFF0839).l,%d1
 bsr.w 9f
 cmp.b %d4,%d0
 bcc.s 4f
 move.b #2,(0xFF086D).l
 rts
4: move.b #1,(0xFF086D).l
 rts
 at 0x1C5DC
9: bsr.w __piece_start+0x20214-0x1C526
 lea (0x2B18E).l,%a4
 move.b 0(%a4,%d0.w),%d0
 rts
)", 0x01C5EC},
    // claim_supply_area and clear_claimed_cells: the 16-point reach from the chosen cell, the
    // cells it reached claimed; the claimed cells' scores cleared.
    {0x01C85C, R"(
 movea.l (0xFF0814).l,%a0
 cmpi.b #8,6(%a0)
 bcs.s 9f
 movea.l (0xFF082C).l,%a6
 move.w (0xFF0838).l,(0xCD4E).w
 move.b (0xFF0800).l,(0xCD52).w
 ori.b #0x10,(0xCD52).w
 move.b 13(%a6),(0xCD4A).w
 move.w #16,(0xCD4C).w
 bsr.w __piece_start+0x1FA46-0x1C85C
 lea (0xFF5000).l,%a1
 lea (0xFF1000).l,%a2
 move.w #0x0FFF,%d7
1: cmpi.b #0xFF,(%a1)+
 beq.s 2f
 move.b #1,(%a2)
2: addq.l #1,%a2
 dbf %d7,1b
9: rts
 at 0x1C8B8
 lea (0xFF1000).l,%a1
 lea (0xFF3000).l,%a2
 move.w #0x0FFF,%d7
1: tst.b (%a1)+
 beq.s 2f
 clr.b (%a2)
2: addq.l #1,%a2
 dbf %d7,1b
 rts
)", 0},
    // mark_enemy_site_cells: the 4,096 cells in map order, owner, alliance, class, own cell;
    // then the occupied cells cleared.
    {0x01C9B8, R"(
 bsr.w __piece_start+0x1F6B0-0x1C9B8
 lea (0xFFA000).l,%a1
 lea (0xFF3000).l,%a2
 moveq #0,%d7
1: moveq #0,%d0
 move.b (%a1),%d0
 bsr.w __piece_start+0x20226-0x1C9B8
 lea (0x22C8C).l,%a3
 move.b 0(%a3,%d0.w),%d4
 move.b %d4,%d0
 lsr.b #4,%d0
 cmpi.b #8,%d0
 bcc.s 2f
 cmp.b (0xFF0800).l,%d0
 beq.s 2f
 jsr (0x1ABB4).l
 bne.s 2f
 andi.b #0x0F,%d4
 move.b %d4,(%a2)
 cmpi.b #4,%d4
 bne.s 3f
 move.b #250,(%a2)
3: moveq #0,%d2
 moveq #0,%d1
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 bsr.w __piece_start+0x1F8EA-0x1C9B8
 cmp.w %d7,%d1
 bne.s 2f
 move.b #0xFF,(%a2)
2: addq.l #1,%a1
 addq.l #1,%a2
 addq.w #1,%d7
 cmpi.w #0x1000,%d7
 bcs.s 1b
 bsr.w __piece_start+0x2026A-0x1C9B8
 rts
 at 0x1CA2E
 tst.b 6(%a0)
 beq.s 9f
 move.w 26(%a6),%d0
 bsr.w __piece_start+0x20124-0x1C9B8
 moveq #0,%d0
 move.b 16(%a6),%d0
 andi.b #0x60,%d0
 lsr.b #5,%d0
 tst.b 10(%a2,%d0.w)
 beq.s 9f
 tst.b 2(%a2)
 bne.s 9f
 tst.b 3(%a2)
 bne.s 9f
 tst.b 4(%a2)
 bne.s 9f
 tst.b 5(%a2)
 bne.s 9f
 tst.b 6(%a2)
 bne.s 9f
 move.b 9(%a2),%d0
 andi.b #0x0F,%d0
 beq.s 9f
 moveq #1,%d0
 rts
9: moveq #0,%d0
 rts
)", 0x01CA7E},
    };
    return list;
}

} // namespace construction_test
