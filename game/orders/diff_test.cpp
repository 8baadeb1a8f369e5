// The order routines against reference 68000 programs written from their descriptions, assembled
// at their addresses: agreement access by access along the same paths as the layout checks (the
// branch tables' computed jumps, the next-unit search, the path trace and the move's walks, the
// step list, the boarding's record walk).
// Callees stand in on both sides alike where the comparison is of the routine's own accesses;
// the stand-ins steer it down each path and give the answers a case chooses.
#include <memory>

#include "game/orders/orders_scenarios.h"
#include "game/orders/orders_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

using namespace orders_test;

const std::vector<ReferencePiece>& pieces()
{
    static const std::vector<ReferencePiece> list = {
    {0x00A638, R"(
 movea.l (0xCD0C).w,%a6
 btst #7,4(%a6)
 bne.w __piece_start+0xC6AC-0xA638
 moveq #0,%d6
 move.b (0xCD48).w,%d6
 lsl.w #2,%d6
 jmp (2,%pc,%d6.w)
 at 0xA652
 bra.w __piece_start+0xA7CA-0xA638
 bra.w __piece_start+0xA8BE-0xA638
 bra.w __piece_start+0xC334-0xA638
 bra.w __piece_start+0xCC0C-0xA638
 bra.w __piece_start+0xA7CA-0xA638
 at 0xA666
 moveq #0,%d6
 move.b (0xCD48).w,%d6
 lsl.w #2,%d6
 jmp (2,%pc,%d6.w)
 at 0xA672
 bra.w __piece_start+0xA770-0xA638
 bra.w __piece_start+0xA8A0-0xA638
 bra.w __piece_start+0xA8A0-0xA638
 bra.w __piece_start+0xCC0C-0xA638
 bra.w __piece_start+0xB1FC-0xA638
 at 0xA686
 moveq #0,%d6
 move.b (0xCD48).w,%d6
 lsl.w #2,%d6
 jmp (2,%pc,%d6.w)
 at 0xA692
 bra.w __piece_start+0xA6A6-0xA638
 bra.w __piece_start+0xA722-0xA638
 bra.w __piece_start+0xA73E-0xA638
 bra.w __piece_start+0xA754-0xA638
 bra.w __piece_start+0xA722-0xA638
 at 0xA6A6
 lea (0xEFAFC).l,%a0
 tst.b (0xCDE7).w
 beq.s 1f
 lea (0xEFB13).l,%a0
1: bsr.w __piece_start+0xD1F4-0xA638
 bsr.w __piece_start+0x84B8-0xA638
 move.l %d0,-(%a7)
 bsr.w __piece_start+0xA0EE-0xA638
 bsr.w __piece_start+0x9A52-0xA638
 move.l (%a7)+,%d0
 beq.s 9f
 bmi.s 8f
 movea.l (0xCC10).w,%a4
 movea.l 4(%a4),%a0
 moveq #0,%d5
 move.b (0xCDBA).w,%d5
 move.w %d5,%d0
 mulu #24,%d0
 adda.l %d0,%a0
2: cmp.b 8(%a4),%d5
 beq.s 7f
 cmpi.b #0xFE,(%a0)
 bcc.s 3f
 btst #4,4(%a0)
 bne.s 3f
 btst #7,4(%a0)
 bne.s 3f
 addq.b #1,%d5
 move.b %d5,(0xCDBA).w
 jmp (0x9090).l
3: addq.b #1,%d5
 lea 24(%a0),%a0
 bra.s 2b
7: clr.b (0xCDBA).w
8: jmp (0x8FB2).l
9: rts
 at 0xA722
 clr.b (0xCD48).w
 bsr.w __piece_start+0x126E4-0xA638
 jsr (0x12DC0).l
 movea.l (0xCD0C).w,%a0
 jsr (0x9090).l
 bra.w __piece_start+0xA7CA-0xA638
 at 0xA73E
 bsr.w __piece_start+0x126E4-0xA638
 jsr (0x12DC0).l
 movea.l (0xCD0C).w,%a0
 bsr.w __piece_start+0x9090-0xA638
 bra.w __piece_start+0xC334-0xA638
 at 0xA754
 clr.b (0xCD48).w
 bsr.w __piece_start+0x126E4-0xA638
 jsr (0x12DC0).l
 movea.l (0xCD0C).w,%a0
 jsr (0x9090).l
 bra.w __piece_start+0xCAD2-0xA638
 at 0xA770
 bsr.w __piece_start+0x12620-0xA638
 beq.w __piece_start+0xF708-0xA638
 tst.b 16(%a1)
 bmi.s 9f
 move.l %a1,(0xCD0C).w
 move.l %a0,(0xCD10).w
 bsr.w __piece_start+0xCA90-0xA638
 movea.l (0xCD0C).w,%a6
 btst #7,4(%a6)
 bne.s 2f
 move.b 15(%a6),%d0
 cmp.b (0xCC17).w,%d0
 beq.s __piece_start+0xA7CA-0xA638
 tst.b (0xCC1D).w
 beq.w __piece_start+0xD168-0xA638
2: bsr.w __piece_start+0xC7B4-0xA638
 bsr.w __piece_start+0x84B8-0xA638
 bne.s 3f
 bsr.w __piece_start+0xA0EE-0xA638
 jmp (0x9A52).l
3: jsr (0xCC7C).l
 jmp (0x9F38).l
9: rts
 at 0xA7CA
 move.l #0xFFFF,(0xCD34).w
 bsr.w __piece_start+0xC7B4-0xA638
 jsr (0x1405A).l
 bsr.w __piece_start+0xAA2A-0xA638
 lea (__piece_start+0xA7FE-0xA638,%pc),%a0
 bsr.w __piece_start+0x7C4E-0xA638
 bsr.w __piece_start+0xA9C2-0xA638
 bsr.w __piece_start+0x7D5E-0xA638
 bsr.w __piece_start+0x7D64-0xA638
 beq.w __piece_start+0xA896-0xA638
 clr.b (0xD148).w
 jmp (%a0)
 at 0xA7FE
)", 0x000000},
    {0x00A896, R"(
 clr.b (0xD148).w
 bsr.w __piece_start+0xA0EE-0xA896
 rts
 at 0xA8A0
 bsr.w __piece_start+0xA192-0xA896
 suba.w #0x3000,%a0
 btst #6,(%a0)
 beq.s 1f
 bsr.w __piece_start+0xAB34-0xA896
 tst.b (0xCDDA).w
 bne.s 2f
 tst.b %d0
 bne.s 2f
1: rts
2:
 at 0xA8BE
 jsr (0xC7B4).l
 jsr (0x1405A).l
 bsr.w __piece_start+0xAA2A-0xA896
 movea.l (0xCD10).w,%a5
 move.b 22(%a5),%d0
 cmpi.b #18,%d0
 beq.s 1f
 cmpi.b #29,%d0
 bcs.s 2f
 cmpi.b #33,%d0
 bcc.s 2f
1: bclr #6,(0xCD74).w
2: bsr.w __piece_start+0xA192-0xA896
 suba.w #0x3000,%a0
 btst #1,(%a0)
 beq.s 3f
 lea (0xA96C).l,%a0
 bra.s 4f
3: lea (0xA924).l,%a0
4: bsr.w __piece_start+0x7C4E-0xA896
 bsr.w __piece_start+0xA9C2-0xA896
 bsr.w __piece_start+0x7D5E-0xA896
 bsr.w __piece_start+0x7D64-0xA896
 beq.w __piece_start+0xA982-0xA896
 clr.b (0xD148).w
 jmp (%a0)
)", 0x00A924},
    {0x00A982, R"(
 movea.l (0xCD0C).w,%a6
 move.w (0xD000).w,(%a6)
 move.b (0xD005).w,5(%a6)
 move.b (0xD00E).w,14(%a6)
 clr.b (0xD148).w
 clr.b (0xD208).w
 lea (0xFF4200).l,%a0
 lea (0xFF4000).l,%a1
 move.w #127,%d7
5: move.l (%a0)+,(%a1)+
 dbf %d7,5b
 jsr (0x12DC0).l
 jsr (0xA0EE).l
 rts
 at 0xA9C2
 cmpi.b #5,%d0
 bcs.s 1f
 moveq #5,%d0
1: subq.w #2,%d0
 mulu #6,%d0
 lea (0x3840A).l,%a6
 adda.w %d0,%a6
 move.l %a6,-(%a7)
 moveq #0,%d1
 move.b (%a6),%d1
 moveq #0,%d2
 move.b 1(%a6),%d2
 subq.w #1,%d1
 subq.w #1,%d2
 movea.l 2(%a6),%a0
 lea (0xE202).w,%a1
 clr.w %d0
 bsr.w __piece_start+0x5C60-0xA982
 at 0xA9F6
 lea (0x3A60A).l,%a0
 lea (0xF000).w,%a4
 bsr.w __piece_start+0x5B30-0xA982
 at 0xAA04
 movea.l (%a7)+,%a6
 move.l #0x01811F0F,(0xCD34).w
 move.w (%a6),(0xE200).w
 move.w #16,(0xCD40).w
 lea (0xD140).w,%a0
 move.w #164,16(%a0)
 move.w #144,20(%a0)
 rts
 at 0xAA2A
 movea.l (0xFFCD0C).l,%a6
 movea.l (0xFFCD10).l,%a5
 lea (0xFFCD74).l,%a4
 clr.l (%a4)
 move.w (%a6),%d0
 lsl.b #2,%d0
 lsr.w #2,%d0
 lea (0xFF7000).l,%a0
 btst #2,0(%a0,%d0.w)
 beq.s 1f
 bset #6,(%a4)
1: btst #0,25(%a5)
 beq.s 2f
 bset #7,(%a4)
2: btst #3,25(%a5)
 beq.s 3f
 bset #1,(%a4)
3: btst #4,25(%a5)
 bne.s 4f
 btst #5,4(%a6)
 bne.s 4f
 bset #2,(%a4)
4: btst #5,4(%a6)
 beq.s 5f
 bclr #2,(%a4)
 bset #3,(%a4)
 cmpi.b #38,22(%a5)
 bne.s 5f
 bclr #3,(%a4)
 bset #0,1(%a4)
5: cmpi.b #11,22(%a5)
 bne.s 6f
 bset #5,(%a4)
6: cmpi.b #42,22(%a5)
 bne.s 7f
 bset #5,(%a4)
7: cmpi.b #43,22(%a5)
 bne.s 8f
 bset #5,(%a4)
8: move.w #3,(0xFFCD30).l
 move.w #1,(0xFFCD32).l
 rts
 at 0xAADA
 move.b #1,(0xCD48).w
 at 0xAAE0
 movea.l (0xCD0C).w,%a6
 move.b (%a6),%d2
 move.b 1(%a6),%d1
 move.b %d2,(0xCD4E).w
 move.b %d1,(0xCD4F).w
 jsr (0x909C).l
 at 0xAAF8
 bsr.w __piece_start+0xA0EE-0xA982
 at 0xAAFC
 bsr.w __piece_start+0x9A52-0xA982
 at 0xAB00
 movea.l (0xCD0C).w,%a6
 movea.l (0xCD10).w,%a5
 move.b 13(%a5),(0xCD4A).w
 moveq #0,%d6
 move.b 8(%a5),%d6
 cmp.b 5(%a6),%d6
 bcs.s 1f
 move.b 5(%a6),%d6
1: move.w %d6,(0xCD4C).w
 move.b (0xCC17).w,(0xCD52).w
 jsr (0x193E2).l
 at 0xAB2E
 jmp (0x12DC0).l
 at 0xAB34
)", 0x000000},
    {0x00AB34, R"(
 bsr.w __piece_start+0xAD92-0xAB34
 at 0xAB38
 movea.l %a2,%a3
 lea (0xFF7000).l,%a0
1: cmpa.l #0xFFCE00,%a3
 beq.s 2f
 subq.l #2,%a3
 moveq #0,%d0
 move.b 1(%a3),%d0
 lsl.w #6,%d0
 add.b (%a3),%d0
 btst #7,0(%a0,%d0.w)
 beq.s 1b
2: moveq #0,%d0
3: cmpa.l %a2,%a3
 beq.s 4f
 moveq #0,%d3
 move.b 1(%a3),%d3
 lsl.w #6,%d3
 add.b (%a3),%d3
 addq.l #2,%a3
 btst #1,0(%a0,%d3.w)
 bne.s 4f
 btst #0,0(%a0,%d3.w)
 bne.s 4f
 moveq #1,%d0
 bra.s 3b
4: move.b %d0,(0xCDDA).w
 cmpi.b #1,%d0
 bne.s 5f
 movem.l %a2-%a3,-(%a7)
 bsr.w __piece_start+0xD176-0xAB34
 at 0xAB94
 movem.l (%a7)+,%a2-%a3
5: moveq #0,%d2
 move.b -(%a3),%d2
 moveq #0,%d1
 move.b -(%a3),%d1
 movea.l (0xCD0C).w,%a6
 movea.l (0xCD10).w,%a5
 move.w %d2,%d0
 lsl.w #6,%d0
 add.w %d1,%d0
 lea (0xFF5000).l,%a0
 adda.w %d0,%a0
 moveq #0,%d6
 move.b (%a0),%d6
 btst #5,4(%a6)
 beq.s 6f
 add.b %d6,14(%a6)
 bcs.s 7f
 cmpi.b #250,14(%a6)
 bcs.s 6f
7: move.b #250,14(%a6)
6: sub.b %d6,5(%a6)
 bcc.s 8f
 clr.b 5(%a6)
8: tst.b (0xCDD2).w
 bne.w 20f
 movem.l %a2-%a3,-(%a7)
 jsr (0x12DC0).l
 at 0xABF2
 movem.l (%a7)+,%a2-%a3
 move.b -(%a2),%d2
 move.b -(%a2),%d1
 movem.l %a2-%a3,-(%a7)
 bsr.w __piece_start+0x909C-0xAB34
 at 0xAC02
 movea.l (0xCD0C).w,%a6
 bset #7,(%a6)
 movea.l (0xCD10).w,%a0
 move.w #0x1280,%d0
 move.b #0,(0xCDA0).w
 jsr (0x12D00).l
 at 0xAC1E
 move.b #1,(0xCDA0).w
 jsr (0x12DC0).l
 at 0xAC2A
 movem.l (%a7)+,%a2-%a3
 lea (0xD200).w,%a0
 move.w (0xD1D0).w,%d0
 addq.w #8,%d0
 move.w %d0,16(%a0)
 move.w (0xD1D4).w,%d0
 addq.w #8,%d0
 move.w %d0,20(%a0)
 moveq #0,%d0
 move.b (0xCC17).w,%d0
 lsr.b #1,%d0
 ror.w #3,%d0
 addi.w #0x8094,%d0
 move.w %d0,10(%a0)
 clr.w 6(%a0)
 move.w #2,4(%a0)
 move.b #9,8(%a0)
10: cmpa.l %a3,%a2
 beq.w 19f
 moveq #0,%d2
 move.b -(%a2),%d2
 moveq #0,%d1
 move.b -(%a2),%d1
 movem.l %d1-%d2/%a2-%a3,-(%a7)
 jsr (0x90DE).l
 at 0xAC80
 movem.l (%a7)+,%d1-%d2/%a2-%a3
 bsr.w __piece_start+0x1280A-0xAB34
 at 0xAC88
 lea (0xFFD200).l,%a0
 move.w (0xD1D0).w,%d0
 addq.w #8,%d0
 sub.w 16(%a0),%d0
 asr.w #2,%d0
 move.w %d0,24(%a0)
 move.w (0xD1D4).w,%d0
 addq.w #8,%d0
 sub.w 20(%a0),%d0
 asr.w #2,%d0
 move.w %d0,28(%a0)
 clr.b (0xFFD1C8).l
 moveq #3,%d7
11: move.l 24(%a0),%d0
 add.l %d0,16(%a0)
 move.l 28(%a0),%d0
 add.l %d0,20(%a0)
12: btst #0,(0xFF0122).l
 beq.s 12b
 jsr (0x1405A).l
 at 0xACD6
 dbf %d7,11b
 bra.w 10b
19: move.b #9,(0xFFD1C8).l
20: movea.l (0xFFCD0C).l,%a6
 moveq #0,%d1
 move.b (%a3),%d1
 moveq #0,%d2
 move.b 1(%a3),%d2
 move.b %d1,1(%a6)
 move.b %d2,(%a6)
 lsl.w #6,%d2
 add.w %d1,%d2
 lea (0xFF7000).l,%a0
 btst #7,0(%a0,%d2.w)
 beq.w __piece_start+0xAD88-0xAB34
 moveq #0,%d3
 lea (0xFFB000).l,%a1
 move.l #255,%d7
21: cmpi.b #0xFE,(%a1)
 bcc.s 29f
 movea.l (0xFFCC10).l,%a4
 move.b 15(%a1),%d0
 andi.w #7,%d0
 btst %d0,11(%a4)
 bne.s 29f
 tst.b 16(%a1)
 bpl.s 29f
 btst #4,4(%a1)
 bne.s 29f
 movea.l (0xFFCD0C).l,%a0
 move.w %d3,-(%a7)
 jsr (0xF52A).l
 at 0xAD54
 move.w (%a7)+,%d3
 cmpi.b #1,%d1
 bne.s 29f
 movea.l %a1,%a5
 movea.l (0xCD0C).w,%a6
 movem.l %d3/%d7/%a1,-(%a7)
 bsr.w __piece_start+0xDD7E-0xAB34
 at 0xAD6A
 movem.l (%a7)+,%d3/%d7/%a1
 cmp.b %d3,%d1
 bls.s 29f
 move.l %a1,(0xCD42).w
 move.w %d1,%d3
29: lea 24(%a1),%a1
 dbf %d7,21b
 bsr.w __piece_start+0xDA28-0xAB34
 at 0xAD84
 moveq #0,%d0
 rts
 at 0xAD88
 move.b (0xCDDA).w,%d0
 eori.b #1,%d0
 rts
 at 0xAD92
)", 0x000000},
    {0x00AD92, R"(
 lea (0xFFCE00).l,%a2
1: move.b %d1,(%a2)+
 move.b %d2,(%a2)+
 moveq #0,%d0
 move.b %d2,%d0
 lsl.w #6,%d0
 add.b %d1,%d0
 lea (0xFF6000).l,%a4
 lea (0xFF5000).l,%a3
 lea (0xFF7000).l,%a1
 move.b 0(%a4,%d0.w),%d3
 move.b 0(%a3,%d0.w),%d4
 tst.b %d4
 beq.s 9f
 sub.b %d3,%d4
 lea (0xAE10).l,%a6
 btst #0,%d1
 bne.s 2f
 adda.l #12,%a6
2: btst #0,%d2
 bne.s 3f
 adda.l #24,%a6
3: moveq #5,%d7
4: move.w %d0,%d5
 add.w (%a6)+,%d5
 btst #3,0(%a1,%d5.w)
 bne.s 5f
 cmp.b 0(%a3,%d5.w),%d4
 beq.s 6f
5: dbf %d7,4b
9: rts
6: move.w %d5,%d0
 move.w %d5,%d1
 andi.b #0x3F,%d1
 move.w %d5,%d2
 lsr.w #6,%d2
 andi.b #0x3F,%d2
 bra.w 1b
 at 0xAE10
)", 0x000000},
    {0x00B88C, R"(
 movea.l (0xCD0C).w,%a0
 move.b #131,%d0
 jsr (0xD060).l
 bmi.w __piece_start+0xD106-0xB88C
 move.w %d0,(0xCD86).w
 jsr (0xC7B4).l
 movea.l (0xCD0C).w,%a0
 jsr (0x90D2).l
 jsr (0x5AC6).l
 clr.l (0xFFCD74).l
 jsr (0xBAD6).l
 beq.s 1f
 bset #1,(0xFFCD74).l
1: cmpi.w #1,%d5
 bne.s 2f
 bset #2,(0xFFCD74).l
2: cmpi.w #46,%d5
 bne.s 3f
 bset #3,(0xFFCD74).l
3: cmpi.w #56,%d5
 beq.s 5f
 movea.l (0xFFCC10).l,%a1
 cmpi.b #2,15(%a1)
 bne.s 4f
 cmpi.w #54,%d5
 beq.s 5f
 cmpi.w #57,%d5
 beq.s 5f
 cmpi.w #58,%d5
 beq.s 5f
 bra.s 6f
4: cmpi.w #55,%d5
 beq.s 5f
 cmpi.w #59,%d5
 beq.s 5f
 cmpi.w #60,%d5
 bne.s 6f
5: bset #4,(0xFFCD74).l
6: movea.l (0xFFCC10).l,%a1
 cmpi.b #2,15(%a1)
 bne.s 7f
 cmpi.w #55,%d5
 beq.s 8f
 bra.s 9f
7: cmpi.w #54,%d5
 bne.s 9f
8: bset #5,(0xFFCD74).l
9: cmpi.w #48,%d5
 bne.s 10f
 bset #6,(0xFFCD74).l
10: cmpi.w #51,%d5
 beq.s 11f
 cmpi.w #52,%d5
 beq.s 11f
 cmpi.w #53,%d5
 beq.s 11f
 cmpi.w #68,%d5
 bne.s 12f
11: bset #7,(0xFFCD74).l
12: lea (0x3A60A).l,%a0
 lea (0xFFF000).l,%a4
 jsr (0x5B30).l
 lea (0x3844C).l,%a6
 move.w (%a6),(0xFFE200).l
 movea.l 2(%a6),%a0
 lea (0xFFE202).l,%a1
 moveq #0,%d0
 jsr (0x5C60).l
 move.l #0x01841F06,(0xFFCD34).l
 move.w #16,(0xFFCD04).l
 lea (0xEF367).l,%a0
 lea (0xFFE218).l,%a1
 jsr (0x8166).l
 move.w #1,(0xFFCD32).l
 move.w #3,(0xFFCD30).l
 move.w (0xFFCD04).l,(0xFFCD40).l
 lea (0xFFD140).l,%a0
 move.w #164,16(%a0)
 move.w #144,20(%a0)
 lea (0xBA4E).l,%a0
 jsr (0x7C4E).l
 move.l #0xBAA0,(0xFFE426).l
 move.l #0xBAA0,(0xFFE434).l
 jsr (0x7D5E).l
 jsr (0x7D64).l
 bne.s 13f
 clr.b (0xD148).w
 jmp (0xA638).l
13: clr.b (0xD148).w
 movea.l (0xCD0C).w,%a6
 move.w (%a6),%d6
 lsl.b #2,%d6
 lsr.w #2,%d6
 lea (0xFFFFA000).l,%a6
 adda.w %d6,%a6
 jmp (%a0)
 at 0xBA4E
)", 0x000000},
    {0x00BAA0, R"(
 movem.l %d0/%a0/%a2,-(%a7)
 bsr.w __piece_start+0x8166-0xBAA0
 movem.l (%a7)+,%d0/%a0/%a2
 cmp.l %a2,%d0
 bne.s 9f
 move.w #0x0C0D,(0xCD06).w
 lea (0xE2E4).w,%a1
 move.l %a0,%d6
 rol.l #8,%d6
 andi.w #0xFF,%d6
 lsl.w #1,%d6
 lea (__piece_start+0xBF96-0xBAA0,%pc),%a6
 moveq #0,%d1
 move.w 0(%a6,%d6.w),%d1
 moveq #2,%d3
 bsr.w __piece_start+0x83AC-0xBAA0
9: rts
 at 0xBAD6
 movea.l (0xFFCD0C).l,%a6
 move.w (%a6),%d6
 lsl.b #2,%d6
 lsr.w #2,%d6
 lea (0xFFA000).l,%a5
 move.b 0(%a5,%d6.w),%d5
 andi.w #0x7F,%d5
 lea (0x19B7C).l,%a3
 move.b 0(%a3,%d5.w),%d0
 beq.s 3f
 move.w %d0,%d1
 andi.b #0xF0,%d1
 andi.b #0x0F,%d0
 cmpi.b #0xC0,%d1
 beq.s 4f
 cmp.b (0xCC17).w,%d0
 bne.s 3f
4: moveq #1,%d0
 rts
3: moveq #0,%d0
 rts
 at 0xBB1A
 bsr.w __piece_start+0xA1B4-0xBAA0
 bsr.w __piece_start+0xBBDA-0xBAA0
 tst.l %d7
 bmi.w __piece_start+0xD130-0xBAA0
 tst.w (0xEC00).w
 beq.w __piece_start+0xD114-0xBAA0
 move.l %a1,-(%a7)
 move.w %d7,%d0
 mulu #6,%d0
 lea (0x3844C).l,%a6
 adda.w %d0,%a6
 move.w (%a6),(0xE200).w
 movea.l 2(%a6),%a0
 lea (0xE202).w,%a1
 moveq #0,%d0
 jsr (0x5C60).l
 move.l #0x01831F0A,(0xCD34).w
 move.w #16,(0xCD04).w
 lea (0xEF3BE).l,%a0
 lea (0xE216).w,%a1
 jsr (0x8128).l
 move.w #1,(0xCD32).w
 move.w #1,(0xCD30).w
 move.w (0xCD04).w,(0xCD40).w
 lea (0xD140).w,%a0
 move.w #164,16(%a0)
 move.w #144,20(%a0)
 lea (0xBBCE).l,%a0
 jsr (0x7C4E).l
 jsr (0x7D5E).l
 jsr (0x7D64).l
 bne.s 1f
 move.b #0,(0xD148).w
 movea.l (%a7)+,%a1
 bra.w __piece_start+0xB88C-0xBAA0
1: move.b #0,(0xD148).w
 moveq #0,%d0
 move.w (%a1),%d0
 divu #10,%d0
 movea.l (%a7)+,%a1
 bra.w __piece_start+0xBC74-0xBAA0
)", 0x00BBCE},
    {0x00BBDA, R"(
 jsr (0xCA00).l
 movea.l (0xFFCC10).l,%a2
 cmpi.l #10,(%a2)
 bcc.s 1f
 moveq #-1,%d7
 rts
1: movea.l (0xFFCD0C).l,%a0
 lea (0xFFEC00).l,%a5
 lea (0xFFEC04).l,%a6
 move.w #4,2(%a5)
 move.w #0,(%a5)
 moveq #0,%d7
 move.b 4(%a0),%d3
 andi.b #0x0F,%d3
2: addq.w #1,%d7
 move.w %d7,%d5
 mulu #5,%d5
 add.b %d1,%d5
 bcs.s 9f
 cmpi.b #0xFF,%d5
 beq.s 9f
 move.w %d7,%d2
 mulu #10,%d2
 cmp.l (%a2),%d2
 bhi.s 9f
 cmpi.b #251,%d5
 bcs.s 3f
 move.b #250,%d5
3: move.w %d2,(%a6)
 move.w %d5,2(%a6)
 addq.l #4,%a6
 addq.w #1,(0xFFEC00).l
 cmp.b %d3,%d7
 bcs.s 2b
9: rts
 at 0xBC52
 move.l %a0,-(%a7)
 moveq #0,%d1
 move.w (%a0),%d1
 moveq #2,%d3
 jsr (0x8338).l
 movea.l (%a7)+,%a0
 addq.l #2,%a1
 moveq #0,%d1
 move.w 2(%a0),%d1
 moveq #2,%d3
 jsr (0x8338).l
 rts
 at 0xBC74
 move.l %a1,-(%a7)
 movea.l (0xCD0C).w,%a2
 add.b %d0,14(%a2)
 jsr (0xDFF8).l
 movea.l (0xCC10).w,%a6
 mulu #10,%d0
 sub.l %d0,(%a6)
 move.l %d0,-(%a7)
 jsr (0xA0EE).l
 bsr.w __piece_start+0x9A52-0xBBDA
 move.l (%a7)+,%d0
 lsr.w #1,%d0
 movea.l (%a7)+,%a1
 moveq #0,%d1
 move.b (%a1),%d1
 add.b %d1,%d0
 cmpi.b #251,%d0
 bcs.s 1f
 move.b #250,%d0
1: addq.b #2,(%a1)
 movem.l %d0/%a1,-(%a7)
 bsr.w __piece_start+0x9A52-0xBBDA
 movem.l (%a7)+,%d0/%a1
 cmp.b (%a1),%d0
 bhi.s 1b
 move.b %d0,(%a1)
 bra.w __piece_start+0xBEEE-0xBBDA
 at 0xBCC8
)", 0x000000},
    {0x00BCC8, R"(
 movea.l (0xFFCC10).l,%a5
 cmpi.l #400,(%a5)
 bcs.w __piece_start+0xD130-0xBCC8
 subi.l #400,(%a5)
 move.b #46,(%a6)
 jmp (0xBEEE).l
 at 0xBCE8
 movea.l (0xFFCC10).l,%a5
 cmpi.l #100,(%a5)
 bcs.w __piece_start+0xD130-0xBCC8
 subi.l #100,(%a5)
 move.b #1,(%a6)
 jmp (0xBEEE).l
 at 0xBD08
 movea.l (0xFFCC10).l,%a5
 cmpi.l #150,(%a5)
 bcs.w __piece_start+0xD130-0xBCC8
 subi.l #150,(%a5)
 moveq #0,%d1
 move.b (%a6),%d1
 lea (0xBD4B).l,%a0
 lea (0xBD4F).l,%a1
 move.b 15(%a5),%d0
 cmpi.b #2,%d0
 beq.s 1f
 exg %a0,%a1
1: jsr (0x842C).l
 move.b 0(%a1,%d0.w),(%a6)
 jmp (0xBEEE).l
)", 0x00BD4A},
    {0x00BD52, R"(
 movea.l (0xFFCC10).l,%a5
 cmpi.l #100,(%a5)
 bcs.w __piece_start+0xD130-0xBD52
 subi.l #100,(%a5)
 move.b #56,(%a6)
 jmp (0xBEEE).l
 at 0xBD72
 bsr.w __piece_start+0xC51A-0xBD52
 beq.w __piece_start+0xB88C-0xBD52
 at 0xBD7A
 andi.w #0xFF,%d2
 lsl.w #6,%d2
 add.b %d1,%d2
 lea (0xFFFFA000).l,%a6
 adda.w %d2,%a6
 moveq #0,%d0
 move.b (%a6),%d0
 lea (0x19B7C).l,%a0
 move.b 0(%a0,%d0.w),%d3
 andi.b #0xF0,%d3
 cmpi.b #0xD0,%d3
 bne.w __piece_start+0xD122-0xBD52
 movea.l (0xFFCC10).l,%a5
 cmpi.l #300,(%a5)
 bcs.w __piece_start+0xD130-0xBD52
 subi.l #300,(%a5)
 move.b (__piece_start+0xBDD0-0xBD52,%pc,%d0.w),(%a6)
 cmpi.b #2,15(%a5)
 bne.s 1f
 move.b (__piece_start+0xBE16-0xBD52,%pc,%d0.w),(%a6)
1: jmp (0xBEE0).l
)", 0x00BDD0},
    {0x00BE5C, R"(
 movea.l (0xFFCC10).l,%a5
 cmpi.l #100,(%a5)
 bcs.w __piece_start+0xD130-0xBE5C
 subi.l #100,(%a5)
 move.b #3,(%a6)
 jmp (0xBEEE).l
 at 0xBE7C
 movea.l (0xFFCC10).l,%a5
 cmpi.l #500,(%a5)
 bcs.w __piece_start+0xD130-0xBE5C
 subi.l #500,(%a5)
 moveq #0,%d0
 move.b (%a6),%d0
 cmpi.b #51,%d0
 bne.s 1f
 move.b #9,(%a6)
 bra.s 4f
1: cmpi.b #68,%d0
 bne.s 2f
 move.b #26,(%a6)
 bra.s 4f
2: cmpi.b #52,%d0
 bne.s 3f
 move.b #18,(%a6)
 bra.s 4f
3: move.b #36,(%a6)
4: moveq #0,%d0
 move.b (0xFFCC17).l,%d0
 add.b %d0,(%a6)
 jmp (0xBEE0).l
)", 0x000000},
    {0x00BEE0, R"(
 movea.l %a6,%a0
 clr.b (0xCD48).w
 bsr.w __piece_start+0xCA00-0xBEE0
 move.b #50,(%a1)
 at 0xBEEE
 clr.b (0xCD48).w
 movea.l (0xCD0C).w,%a6
 move.w (0xCD86).w,%d0
 subq.b #1,6(%a6,%d0.w)
 bset #7,4(%a6)
 subi.b #10,5(%a6)
 bcc.s 1f
 clr.b 5(%a6)
1: movea.l %a6,%a0
 jsr (0x8FDE).l
 jsr (0xC6AC).l
 clr.b (0xCD48).w
 rts
 at 0xBF24
 clr.w (0xCD86).w
 move.w %d0,%d6
 add.w %d6,%d6
 moveq #0,%d5
 lea (0xBF96).l,%a0
 move.w 0(%a0,%d6.w),%d5
 movea.l (0xFFCC10).l,%a6
 cmp.l (%a6),%d5
 bhi.w __piece_start+0xBF8E-0xBEE0
 movea.l (0xFFCD0C).l,%a6
 move.w (%a6),%d6
 lsl.b #2,%d6
 lsr.w #2,%d6
 lea (0xFFFFA000).l,%a6
 adda.w %d6,%a6
 lsl.w #2,%d0
 lea (0xBFA6).l,%a1
 movea.l 0(%a1,%d0.w),%a1
 jmp (%a1)
 at 0xBF66
 movea.l (0xCD0C).w,%a6
 move.w (%a6),%d6
 lsl.b #2,%d6
 lsr.w #2,%d6
 lea (0xFFFFA000).l,%a0
 adda.w %d6,%a0
 bsr.w __piece_start+0xBBDA-0xBEE0
 subq.w #1,%d7
 bmi.s 2f
 move.w (0xEC00).w,%d0
 beq.s 1f
 bsr.w __piece_start+0xBC74-0xBEE0
 moveq #0,%d0
 rts
 at 0xBF8E
1: moveq #1,%d0
 rts
 at 0xBF92
2: moveq #2,%d0
 rts
)", 0x00BF96},
    {0x00BFC6, R"(
 movea.l (0xCD0C).w,%a5
 bset #4,4(%a5)
 move.b (%a5),%d2
 move.b 1(%a5),%d1
 lea (0xB000).w,%a6
1: cmp.b (%a6),%d2
 bne.s 2f
 cmp.b 1(%a6),%d1
 bne.s 2f
 btst #4,4(%a6)
 beq.s 3f
2: lea 24(%a6),%a6
 bra.s 1b
3: bset #5,4(%a6)
 bset #7,4(%a6)
 movea.l (0xCC10).w,%a4
 move.l (0xCD0C).w,%d7
 sub.l 4(%a4),%d7
 divu #24,%d7
 btst #7,10(%a6)
 beq.s 4f
 move.b %d7,10(%a6)
 bra.w __piece_start+0xC6B0-0xBFC6
4: btst #7,11(%a6)
 beq.s 5f
 move.b %d7,11(%a6)
 bra.w __piece_start+0xC6B0-0xBFC6
5: btst #7,12(%a6)
 beq.s 6f
 move.b %d7,12(%a6)
 bra.w __piece_start+0xC6B0-0xBFC6
6: btst #7,13(%a6)
 beq.s 7f
 move.b %d7,13(%a6)
 bra.w __piece_start+0xC6B0-0xBFC6
7: rts
)", 0x000000},
    };
    return list;
}

struct Diff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
    void agree_on(const std::vector<PathRun>& runs)
    {
        DiffHarness h(pieces(), {register_orders_routines});
        ASSERT_TRUE(h.ready()) << h.error();
        for (const PathRun& r : runs) {
            if (r.mended)
                continue;
            EXPECT_TRUE(h.agrees(r.entry, r.prepare)) << r.name;
        }
    }
};

TEST_F(Diff, CursorStatesAndCommandMenus) { agree_on(cursor_state_runs()); }
TEST_F(Diff, MoveAndPathTrace) { agree_on(move_runs()); }
TEST_F(Diff, OrderMenuAndHelpers) { agree_on(order_menu_runs()); }
TEST_F(Diff, Construction) { agree_on(construction_runs()); }
TEST_F(Diff, Boarding) { agree_on(boarding_runs()); }

} // namespace
