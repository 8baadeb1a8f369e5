#pragma once
// Reference 68000 programs of the first pass group, written from the routines' step lists and
// assembled at their addresses for the differential tests. A call to another routine is written
// as a branch to its address (`__piece_start+TARGET-ENTRY`).
#include <string>
#include <vector>

#include "game/testing/diff_harness.h"

namespace construction_test {

inline const std::vector<ReferencePiece>& construction_reference_pieces()
{
    static const std::vector<ReferencePiece> list = {
    // army_pass_construct: the walk, the three tests, the action, and the sub-pass by the
    // arrival mark and the chosen cells.
    {0x01BF56, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1F70A-0x1BF56
 tst.b %d0
 beq.w 8f
 bsr.w __piece_start+0x1F730-0x1BF56
 btst #3,25(%a6)
 beq.s 8f
 tst.b 6(%a0)
 beq.s 8f
 bsr.w __piece_start+0x1FAD0-0x1BF56
 moveq #13,%d0
 bsr.w __piece_start+0x1EE6E-0x1BF56
 cmpi.b #13,22(%a0)
 bne.s 2f
 bsr.w __piece_start+0x1C28E-0x1BF56
 bra.s 8f
2: bsr.w __piece_start+0x1BFE2-0x1BF56
 bsr.w __piece_start+0x1EEC8-0x1BF56
 bsr.w __piece_start+0x1F36C-0x1BF56
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 3f
 bsr.w __piece_start+0x1C1F8-0x1BF56
 bra.s 8f
3: bsr.w __piece_start+0x1C0CA-0x1BF56
 bsr.w __piece_start+0x1EEC8-0x1BF56
 bsr.w __piece_start+0x1F36C-0x1BF56
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 8f
 bsr.w __piece_start+0x1C256-0x1BF56
8: movem.l (%a7)+,%d3/%a0
 lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.w 1b
 rts
)", 0x01BFE2},
    // construct_at_unit_cell: the cursor, the neighbour list around the unit's cell, the six
    // neighbours in order against the site table, item 5 built at the first entry 5.
    {0x01C28E, [] {
         std::string s = R"(
 bsr.w __piece_start+0x1FAEC-0x1C28E
 move.w (%a0),(0xFF0870).l
 bsr.w __piece_start+0x1F446-0x1C28E
 lea (0x1C346).l,%a1
)";
         const char* branches[6] = {"beq.w 5f", "beq.w 5f", "beq.w 5f", "beq.s 5f", "beq.s 5f", "bne.s 4f"};
         for (int k = 0; k < 6; ++k) {
             s += " move.b (" + std::to_string(0xFF0872 + 2 * k) + ").l,%d2\n";
             s += " move.b (" + std::to_string(0xFF0873 + 2 * k) + ").l,%d1\n";
             s += " bsr.w __piece_start+0x20214-0x1C28E\n cmpi.b #5,0(%a1,%d0.w)\n ";
             s += std::string(branches[k]) + "\n";
         }
         return s + "5: clr.b 22(%a0)\n moveq #5,%d0\n jsr (0xBF24).l\n4: rts\n";
     }(), 0x01C346},
    // construct_site_scores: rows and columns in order, the item entry $FF / 7 / 0, the owner,
    // the site byte, a score 2 near home taken back; the own cell at 10.
    {0x01BFE2, R"(
 bsr.w __piece_start+0x1F6B0-0x1BFE2
 lea (0xA000).w,%a0
 lea (0xFF3000).l,%a2
 moveq #0,%d2
1: moveq #0,%d1
2: moveq #0,%d0
 move.b (%a0),%d0
 bsr.w __piece_start+0x20226-0x1BFE2
 lea (0x1C3AA).l,%a3
 move.b 0(%a3,%d0.w),%d3
 cmpi.b #0xFF,%d3
 beq.s 8f
 cmpi.b #7,%d3
 bne.s 3f
 lea (0x1C346).l,%a3
 move.b 0(%a3,%d0.w),(%a2)
 bra.s 8f
3: tst.b %d3
 bne.s 8f
 lea (0x22C8C).l,%a3
 move.b 0(%a3,%d0.w),%d3
 lsr.b #4,%d3
 cmp.b (0xFF0800).l,%d3
 bne.s 8f
 move.w %d0,%d5
 movem.l %d1-%d2,-(%a7)
 jsr (0xCA00).l
 move.b %d1,%d3
 movem.l (%a7)+,%d1-%d2
 cmpi.b #250,%d3
 bcc.s 8f
 lea (0x1C346).l,%a3
 move.b 0(%a3,%d5.w),%d3
 cmpi.b #2,%d3
 bne.s 4f
 move.b (0xFF0803).l,%d3
 move.b (0xFF0802).l,%d4
 bsr.w __piece_start+0x1FAA6-0x1BFE2
 moveq #2,%d3
 cmpi.b #6,%d0
 bcc.s 4f
 moveq #0,%d3
4: move.b %d3,(%a2)
8: addq.l #1,%a0
 addq.l #1,%a2
 addq.b #1,%d1
 cmpi.b #64,%d1
 bcs.w 2b
 addq.b #1,%d2
 cmpi.b #64,%d2
 bcs.w 1b
 moveq #0,%d1
 moveq #0,%d2
 move.b (0xFF083D).l,%d1
 move.b (0xFF083C).l,%d2
 bsr.w __piece_start+0x1F8EA-0x1BFE2
 lea (0xFF3000).l,%a2
 tst.b 0(%a2,%d1.w)
 beq.s 9f
 move.b #10,0(%a2,%d1.w)
9: rts
)", 0},
    // army_pass_merge_units: the walk, the four tests, the acting unit's type, index and
    // strength, the action with the marks, and the merge when a cell was chosen.
    {0x01C40E, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: bsr.w __piece_start+0x1F70A-0x1C40E
 tst.b %d0
 beq.w 8f
 move.b 4(%a0),%d0
 andi.b #0x30,%d0
 bne.w 8f
 bsr.w __piece_start+0x1F730-0x1C40E
 btst #4,25(%a6)
 bne.w 8f
 move.b 18(%a6),%d0
 andi.b #0x0F,%d0
 move.b 4(%a0),%d1
 andi.b #0x0F,%d1
 cmp.b %d0,%d1
 beq.s 8f
 move.w 2(%a0),(0xFF0852).l
 move.b %d3,(0xFF0854).l
 move.b %d1,(0xFF0855).l
 bsr.w __piece_start+0x1FAD0-0x1C40E
 moveq #16,%d0
 movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1EE6E-0x1C40E
 bsr.w __piece_start+0x1C4A2-0x1C40E
 bsr.w __piece_start+0x1EEC8-0x1C40E
 bsr.w __piece_start+0x1F36C-0x1C40E
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 2f
 bsr.w __piece_start+0x1C5EC-0x1C40E
2: movem.l (%a7)+,%d3/%a0
8: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.w 1b
 rts
)", 0},
    // army_pass_01c62a and score_supply_need_cells: the planning variant around the walk, the
    // service tests; the needy units' stamps by the ammunition third and the supply limit.
    {0x01C62A, R"(
 move.b (0xFF0808).l,(0xFF0809).l
 move.b #1,(0xFF0808).l
 bsr.w __piece_start+0x1F6CE-0x1C62A
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1F70A-0x1C62A
 tst.b %d0
 beq.s 8f
 bsr.w __piece_start+0x1F730-0x1C62A
 move.b 25(%a6),%d0
 andi.b #0xC0,%d0
 beq.s 8f
 cmpi.b #20,5(%a0)
 bcs.s 8f
 btst #7,%d0
 bne.s 2f
 tst.b 6(%a0)
 beq.s 8f
2: move.b %d0,(0xFF080F).l
 bsr.w __piece_start+0x1FAD0-0x1C62A
 moveq #6,%d0
 bsr.w __piece_start+0x1EE6E-0x1C62A
 bsr.w __piece_start+0x1C6C2-0x1C62A
 bsr.w __piece_start+0x1EEC8-0x1C62A
 bsr.w __piece_start+0x1F36C-0x1C62A
 bsr.w __piece_start+0x1C8D8-0x1C62A
8: movem.l (%a7)+,%d3/%a0
 lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 clr.b (0xFF080F).l
 move.b (0xFF0809).l,(0xFF0808).l
 rts
)", 0},
    {0x01C6C2, R"(
 bsr.w __piece_start+0x1F6B0-0x1C6C2
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: cmpi.b #0xFE,(%a0)
 beq.w 8f
 bsr.w __piece_start+0x1F730-0x1C6C2
 btst #6,4(%a0)
 bne.w 8f
 btst #4,4(%a0)
 bne.w 8f
 moveq #0,%d4
 move.b 23(%a6),%d4
 lsr.b #4,%d4
 lsl.w #2,%d4
 moveq #0,%d1
 moveq #0,%d2
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 bsr.w __piece_start+0x20214-0x1C6C2
 lea (0x22C8C).l,%a1
 move.b 0(%a1,%d0.w),%d1
 lsr.b #4,%d1
 cmp.b (0xFF0800).l,%d1
 bne.s 2f
 lea (0x1BE12).l,%a1
 movea.l 0(%a1,%d4.w),%a1
 tst.b 0(%a1,%d0.w)
 bne.w 8f
2: move.b 24(%a6),%d1
 andi.b #0x0C,%d1
 lsl.b #4,%d1
 cmp.b (0xFF080F).l,%d1
 bne.w 8f
 lea (0x1BC06).l,%a1
 movea.l 0(%a1,%d4.w),%a1
 tst.b 0(%a1,%d0.w)
 beq.w 8f
 clr.b (0xFF0830).l
 btst #4,24(%a6)
 bne.s 4f
 move.b 6(%a0),%d1
 add.b 7(%a0),%d1
 add.b 8(%a0),%d1
 moveq #0,%d2
 move.b 16(%a0),%d2
 andi.b #0x60,%d2
 lsr.b #5,%d2
 moveq #0,%d7
 move.w 26(%a6),%d0
 bsr.w __piece_start+0x20124-0x1C6C2
 add.b 10(%a2,%d2.w),%d7
 move.w 28(%a6),%d0
 bsr.w __piece_start+0x20124-0x1C6C2
 add.b 10(%a2,%d2.w),%d7
 move.w 30(%a6),%d0
 bsr.w __piece_start+0x20124-0x1C6C2
 add.b 10(%a2,%d2.w),%d7
 divu #3,%d7
 move.l %d7,%d0
 swap %d0
 tst.w %d0
 beq.s 3f
 addq.w #1,%d7
3: cmp.b %d7,%d1
 bcc.s 4f
 addq.b #1,(0xFF0830).l
4: move.b 8(%a6),%d1
 add.b %d1,%d1
 cmp.b 5(%a0),%d1
 bcs.s 6f
 move.b #20,(0xFF0830).l
 btst #1,25(%a6)
 beq.s 5f
 addq.b #2,(0xFF0830).l
 bra.s 6f
5: btst #6,25(%a6)
 beq.s 6f
 addq.b #1,(0xFF0830).l
6: tst.b (0xFF0830).l
 beq.s 8f
 move.b (%a0),(0xFF0860).l
 move.b 1(%a0),(0xFF0861).l
 move.b (0xFF0830).l,(0xFF0862).l
 move.l #0xFF3000,(0xFF0864).l
 bsr.w __piece_start+0x1F994-0x1C6C2
8: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.w 1b
 bsr.w __piece_start+0x1C8B8-0x1C6C2
 jsr (0x1BB5E).l
 rts
)", 0},
    // army_pass_attack_weapon: the walk, the three tests and the weather, the action with
    // the site marks, and the move and attack order when a site was chosen.
    {0x01C94A, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1F70A-0x1C94A
 tst.b %d0
 beq.s 8f
 bsr.w __piece_start+0x1F730-0x1C94A
 bsr.w __piece_start+0x1CA2E-0x1C94A
 tst.b %d0
 beq.s 8f
 cmpi.b #1,(0xCDAA).w
 bhi.s 8f
 bsr.w __piece_start+0x1FAD0-0x1C94A
 moveq #7,%d0
 bsr.w __piece_start+0x1EE6E-0x1C94A
 bsr.w __piece_start+0x1C9B8-0x1C94A
 bsr.w __piece_start+0x1EEC8-0x1C94A
 bsr.w __piece_start+0x1F36C-0x1C94A
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 8f
 bsr.w __piece_start+0x1CA7E-0x1C94A
8: movem.l (%a7)+,%d3/%a0
 lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 rts
)", 0},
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
