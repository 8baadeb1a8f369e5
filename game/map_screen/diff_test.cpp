// The map-screen routines against reference 68000 programs written from their descriptions,
// assembled at their addresses: agreement access by access on their loops, computed jumps and
// table walks.
// Callees stand in on both sides alike where the comparison is of the routine's own accesses;
// the stand-ins steer it down each path and give the answers a case chooses.
#include <memory>

#include "game/map_screen/map_screen_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

using namespace map_screen_test;

const char* const kScrolls = R"(
 move.b (0xFFCD1E).l,%d1
 move.b (0xFFCD1F).l,%d2
 bgt.w 9f
 move.b (0xCD21).w,%d6
 sub.b (0xCC21).w,%d6
 beq.w 9f
 cmpi.b #4,%d6
 bcs.s 2f
 move.b %d2,%d7
 neg.b %d7
 add.b (0xCD21).w,%d2
 sub.b (0xCC21).w,%d2
 cmpi.b #4,%d2
 bls.s 1f
 moveq #4,%d2
1: add.b %d2,%d7
 move.b %d7,%d6
2: andi.w #0xFE,%d6
 subq.w #1,%d6
3: move.w %d6,-(%sp)
 addq.b #1,(0xCD1F).w
 subq.b #1,(0xCD21).w
 jsr (0x12E14).l
 move.w #1,(0xFFCD16).l
 moveq #0,%d1
 moveq #8,%d2
 jsr (0x143BC).l
 bset #0,(0xFFCD2E).l
 jsr (0x1405A).l
 clr.w (0xFFCD16).l
 moveq #0,%d1
 moveq #8,%d2
 jsr (0x143BC).l
 jsr (0x1296C).l
 bset #0,(0xFFCD2E).l
 jsr (0x1405A).l
 move.w (%sp)+,%d6
 dbf %d6,3b
9: rts
 at 0x91FA
 move.b (0xFFCD1E).l,%d1
 move.b (0xFFCD1F).l,%d2
 subi.b #9,%d2
 blt.w 9f
 move.b (0xCC23).w,%d6
 sub.b (0xCD21).w,%d6
 subi.b #10,%d6
 beq.w 9f
 cmpi.b #4,%d6
 bcs.s 2f
 move.b %d2,%d7
 move.b (0xCC23).w,%d1
 sub.b (0xCD1F).w,%d1
 sub.b (0xCD21).w,%d1
 cmpi.b #4,%d1
 bls.s 1f
 moveq #4,%d1
1: add.b %d1,%d7
 move.b %d7,%d6
2: andi.w #0xFE,%d6
 subq.w #1,%d6
3: move.w %d6,-(%sp)
 jsr (0x12E44).l
 move.w #1,(0xCD16).w
 moveq #0,%d1
 moveq #-8,%d2
 jsr (0x143BC).l
 bset #0,(0xCD2E).w
 jsr (0x1405A).l
 subq.b #1,(0xCD1F).w
 addq.b #1,(0xCD21).w
 clr.w (0xCD16).w
 moveq #0,%d1
 moveq #-8,%d2
 jsr (0x143BC).l
 jsr (0x1299C).l
 bset #0,(0xCD2E).w
 jsr (0x1405A).l
 move.w (%sp)+,%d6
 dbf %d6,3b
9: rts
 at 0x9298
 move.b (0xFFCD1E).l,%d1
 bgt.w 9f
 move.b (0xCD20).w,%d6
 sub.b (0xCC20).w,%d6
 beq.w 9f
 cmpi.b #5,%d6
 bcs.s 2f
 move.b %d1,%d7
 neg.b %d7
 add.b (0xCD20).w,%d1
 sub.b (0xCC20).w,%d1
 cmpi.b #5,%d1
 bls.s 1f
 moveq #5,%d1
1: add.b %d1,%d7
 move.b %d7,%d6
2: andi.w #0xFF,%d6
 subq.w #1,%d6
3: move.w %d6,-(%sp)
 addq.b #1,(0xCD1E).w
 subq.b #1,(0xCD20).w
 jsr (0x12E78).l
 move.w #2,(0xCD14).w
 moveq #8,%d1
 moveq #0,%d2
 jsr (0x143BC).l
 bset #0,(0xFFCD2E).l
 jsr (0x1405A).l
 move.w #1,(0xCD14).w
 moveq #8,%d1
 moveq #0,%d2
 jsr (0x143BC).l
 bset #0,(0xFFCD2E).l
 jsr (0x1405A).l
 clr.w (0xCD14).w
 moveq #8,%d1
 moveq #0,%d2
 jsr (0x143BC).l
 jsr (0x129CA).l
 bset #0,(0xFFCD2E).l
 jsr (0x1405A).l
 move.w (%sp)+,%d6
 dbf %d6,3b
9: rts
 at 0x9348
 move.b (0xCD1E).w,%d1
 subi.b #11,%d1
 blt.w 9f
 move.b (0xCC22).w,%d6
 sub.b (0xCD20).w,%d6
 subi.b #12,%d6
 beq.w 9f
 cmpi.b #5,%d6
 bcs.s 2f
 move.b %d1,%d7
 move.b (0xCC22).w,%d2
 sub.b (0xCD1E).w,%d2
 sub.b (0xCD20).w,%d2
 subq.b #1,%d2
 cmpi.b #5,%d2
 bls.s 1f
 moveq #5,%d2
1: add.b %d2,%d7
 move.b %d7,%d6
2: andi.w #0xFF,%d6
 subq.w #1,%d6
3: move.w %d6,-(%sp)
 move.w #1,(0xCD14).w
 jsr (0x12EA8).l
 moveq #-8,%d1
 moveq #0,%d2
 jsr (0x143BC).l
 bset #0,(0xCD2E).w
 jsr (0x1405A).l
 move.w #2,(0xCD14).w
 moveq #-8,%d1
 moveq #0,%d2
 jsr (0x143BC).l
 bset #0,(0xCD2E).w
 jsr (0x1405A).l
 clr.w (0xCD14).w
 subq.b #1,(0xCD1E).w
 addq.b #1,(0xCD20).w
 moveq #-8,%d1
 moveq #0,%d2
 jsr (0x143BC).l
 jsr (0x129FE).l
 bset #0,(0xCD2E).w
 jsr (0x1405A).l
 move.w (%sp)+,%d6
 dbf %d6,3b
9: rts
 at 0x93FC
)";

// country_has_player_army to the mark pass.
const char* const kOfferAndLists = R"(
 movem.l %d7,-(%sp)
 movea.l (0xCC10).w,%a3
 move.b 15(%a3),%d6
 lea (0xC800).w,%a3
 moveq #7,%d7
1: cmp.b 15(%a3),%d6
 bne.s 2f
 cmpi.b #1,9(%a3)
 bne.s 2f
 movem.l (%sp)+,%d7
 moveq #1,%d0
 rts
2: lea 32(%a3),%a3
 dbf %d7,1b
 movem.l (%sp)+,%d7
 moveq #0,%d0
 rts
 at 0x95E8
 movem.l %d0-%d1,-(%sp)
 move.l %a6,(0xCDCC).w
 move.l %a4,(0xCD10).w
 jsr (0xF81C).l
 andi.w #0x07FF,(0xCD04).w
 ori.w #0xA000,(0xCD04).w
 lea (0x0C5B08).l,%a0
 lea (0x8000).w,%a1
 move.w #0xA01D,%d0
 moveq #39,%d1
 moveq #27,%d2
 jsr (0x829A).l
 lea (0x0EF64E).l,%a0
 lea (0x84BE).w,%a1
 jsr (0x8166).l
 move.w #0xA607,(0xCD3E).w
 lea (0x0EF185).l,%a0
 lea (0x813A).w,%a1
 jsr (0x8104).l
 movea.l (0xCC10).w,%a0
 move.l (%a0),%d1
 moveq #5,%d3
 jsr (0x82C0).l
 movea.l (0xCDCC).w,%a6
 lea (0x0EF185).l,%a0
 lea (0x82BE).w,%a1
 jsr (0x8104).l
 moveq #0,%d1
 move.w 2(%a6),%d1
 moveq #3,%d3
 jsr (0x82C0).l
 move.b #1,(0xCDE8).w
 bsr.w 0xFDBE
 lea (0x0C5C2A).l,%a0
 lea (0x8AB4).w,%a1
 move.w #0x801D,%d0
 moveq #12,%d1
 moveq #4,%d2
 jsr (0x829A).l
 move.b #1,(0xCDE8).w
 movea.l (0xCD10).w,%a0
 lea (0x8BB6).w,%a1
 bsr.w 0xFB78
 move.b #1,(0xCDA0).w
 lea (0xF000).w,%a0
 move.w #129,%d7
1: move.l #0x80008000,(%a0)+
 dbf %d7,1b
 movem.l (%sp)+,%d0-%d1
 move.w %d0,-(%sp)
 tst.b %d1
 bpl.s 2f
 bsr.w 0x974E
 bra.s 3f
2: bsr.w 0x977C
3: move.w (%sp)+,%d0
 bsr.w 0x97B0
 move.w #1,(0xCD32).w
 move.w #3,(0xCD30).w
 move.l #0x1F0C0B04,(0xCD34).w
 move.w (0xCD04).w,(0xCD40).w
 bsr.w 0x7D5E
 lea (__piece_start+0x9708-0x95B0,%pc),%a0
 bsr.w 0x7C4E
 at 0x9700
menu:
 bsr.w 0x7D64
 beq.s menu
 jmp (%a0)
 at 0x9708
 .word 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
 at 0x971E
 jsr (0x126E4).l
 bsr.w 0x9F38
 moveq #0,%d0
 rts
 at 0x972C
 movea.l (0xCDCC).w,%a6
 moveq #0,%d6
 move.w 2(%a6),%d6
 movea.l (0xCC10).w,%a3
 cmp.l (%a3),%d6
 bhi.w menu
 jsr (0x126E4).l
 bsr.w 0x9F38
 moveq #1,%d0
 rts
 at 0x974E
 lea (0xFF8098).l,%a1
 moveq #4,%d7
1: lea (0xF000).w,%a0
 moveq #12,%d1
 moveq #19,%d2
 jsr (0x50B2).w
 lea -128(%a1),%a1
 lea (0xF000).w,%a0
 moveq #12,%d1
 moveq #19,%d2
 jsr (0x50B2).w
 bsr.w 0x981C
 dbf %d7,1b
 rts
 at 0x977C
 mulu #640,%d0
 lea (0xFF8098).l,%a1
 adda.w %d0,%a1
 moveq #12,%d7
1: lea (0xF000).w,%a0
 moveq #13,%d1
 moveq #4,%d2
 jsr (0x50B2).w
 lea -2(%a1),%a1
 lea (0xF000).w,%a0
 moveq #13,%d1
 moveq #4,%d2
 jsr (0x50B2).w
 bsr.w 0x981C
 dbf %d7,1b
 rts
 at 0x97B0
 lea (0xF000).w,%a6
 move.w #129,%d6
1: move.l #0x80008000,(%a6)+
 dbf %d6,1b
 mulu #5,%d0
 moveq #19,%d7
 sub.w %d0,%d7
 lea (0xFF8AB4).l,%a1
2: lea (0xF000).w,%a0
 moveq #12,%d1
 moveq #4,%d2
 jsr (0x50B2).w
 lea -128(%a1),%a1
 lea (0xF000).w,%a0
 moveq #12,%d1
 moveq #4,%d2
 jsr (0x50B2).w
 bsr.w 0x981C
 dbf %d7,2b
 moveq #13,%d7
3: lea (0xF000).w,%a0
 moveq #12,%d1
 moveq #4,%d2
 jsr (0x50B2).w
 lea -2(%a1),%a1
 lea (0xF000).w,%a0
 moveq #12,%d1
 moveq #4,%d2
 jsr (0x50B2).w
 bsr.w 0x981C
 dbf %d7,3b
 rts
 at 0x981C
 jsr (0x5AC6).w
 jsr (0x5AC6).w
 jsr (0x5AC6).w
 jmp (0x5AC6).w
 at 0x982C
 lea (0xFFCA00).l,%a6
 move.w #45,%d7
1: clr.l (%a6)+
 dbf %d7,1b
 lea (0x0280EC).l,%a6
 moveq #0,%d7
 move.w #689,%d6
2: move.w (0xFFCC14).l,%d1
 cmp.w 4(%a6),%d1
 bls.s 3f
 move.w %d7,%d0
 moveq #1,%d1
 bsr.w 0x9A28
3: lea 12(%a6),%a6
 addq.w #1,%d7
 dbf %d6,2b
 rts
 at 0x9868
 lea (0x0280EC).l,%a6
 moveq #0,%d7
 move.w #689,%d6
2: move.w (0xFFCC14).l,%d1
 cmp.w 4(%a6),%d1
 bls.s 3f
 tst.b 6(%a6)
 beq.s 3f
 move.w %d7,%d0
 moveq #1,%d1
 bsr.w 0x9A28
3: lea 12(%a6),%a6
 addq.w #1,%d7
 dbf %d6,2b
 rts
 at 0x989A
)";

// unit_tiles_colourise.
const char* const kColourise = R"(
 lea (0xF000).w,%a4
 lea (0x037E64).l,%a0
 jsr (0x5B30).w
 move.l #0x77E00002,(0xC00004).l
 lea (0xF000).w,%a5
 lea (0xC00000).l,%a6
 tst.b (0xFFCC25).l
 beq.s 2f
 move.w #575,%d7
1: move.l (%a5)+,(%a6)
 dbf %d7,1b
 rts
2: moveq #11,%d6
3: lea (0x039F5E).l,%a3
 lea (0x039A1E).l,%a4
 moveq #47,%d7
4: move.l (%a5)+,%d5
 and.l (%a3)+,%d5
 or.l (%a4)+,%d5
 move.l %d5,(%a6)
 dbf %d7,4b
 dbf %d6,3b
 rts
 at 0x9E94
)";

// map_tiles_load.
const char* const kTilesLoad = R"(
 move.w #0x8134,(0xC00004).l
 move.l #0x0000FFFF,(0xCD34).w
 move.b #1,(0xCD46).w
 move.b #1,(0xCD89).w
 move.b #1,(0xCDA2).w
 move.w #0x0C0D,(0xCD06).w
 jsr (0x81FE).l
 clr.b (0xCDA0).w
 move.l #0x40200000,(0xC00004).l
 lea (0x038A56).l,%a0
 jsr (0x5B1E).l
 move.l #0x79000001,(0xC00004).l
 lea (0x039A1E).l,%a0
 moveq #95,%d7
1: move.w (%a0)+,(0xC00000).l
 dbf %d7,1b
 move.l #0x79C00001,(0xC00004).l
 lea (0x03540E).l,%a0
 jsr (0x5B1E).w
 bsr.w 0x9E3C
 move.l #0x56000003,(0xC00004).l
 lea (0x03995C).l,%a0
 jsr (0x5B1E).w
 move.l #0x76400001,(0xC00004).l
 lea (0x03A49E).l,%a0
 jsr (0x5B1E).w
 move.b #1,(0xCDA0).w
 rts
 at 0x9E3C
)";

// map_screen_setup, panel_strip_load, status_panel_frame_draw and screen_reset.
const char* const kSetUp = R"(
 tst.b (0xCDD2).w
 beq.w 1f
 clr.b (0xFFD1C8).l
 jsr (0xA138).l
 move.b #5,(0xFF0110).l
 lea (0x03822E).l,%a0
 jsr (0x8284).l
 jsr (0xA0B8).l
 jsr (0x9A52).l
 clr.b (0xCDA5).w
 lea (0x8082).w,%a1
 move.w #0xC081,%d2
 move.w #0x8174,(0xC00004).l
 jsr (0x1342C).l
 move.w #0x0E86,(0xFF0316).l
 move.w #0x044C,(0xFF0336).l
 move.w #0x02C2,(0xFF0356).l
 move.w #0x00CC,(0xFF0376).l
 clr.w (0xFF031A).l
 clr.w (0xFF033A).l
 clr.w (0xFF037A).l
 rts
1: tst.b (0xFF0110).l
 beq.s 3f
 move.w #0x8134,(0xC00004).l
 clr.b (0xCDA0).w
 move.b #1,(0xFF0110).l
 lea (0xFF8000).l,%a6
 move.w #959,%d7
2: clr.l (%a6)+
 dbf %d7,2b
 lea (0xFF9000).l,%a6
 move.w #895,%d7
2: clr.l (%a6)+
 dbf %d7,2b
 jsr (0x143E6).l
3: move.b #1,(0xCDA0).w
 move.w #0x8B02,(0xC00004).l
 move.w #0x8C89,(0xC00004).l
 jsr (0x1405A).l
 clr.b (0xCDA0).w
 clr.b (0xFF0110).l
 lea (0xD1C0).w,%a0
 moveq #0,%d7
 move.b (0xCC17).w,%d7
 lsr.w #1,%d7
 lsl.w #8,%d7
 lsl.w #5,%d7
 addi.w #0x8001,%d7
 move.w %d7,10(%a0)
 move.b #9,8(%a0)
 clr.w 4(%a0)
 clr.w 6(%a0)
 bsr.w 0x9CD8
 lea (0x03822E).l,%a0
 cmpi.b #3,(0xCDAB).w
 bcs.s 4f
 lea (0x0382B0).l,%a0
4: jsr (0x8284).l
 bsr.w 0xA0EE
 bsr.w 0x9A52
 jsr (0x1405A).l
 move.l #0x58000003,(0xC00004).l
 lea (0x009E94).l,%a6
 moveq #39,%d7
5: move.w (%a6)+,(0xC00000).l
 dbf %d7,5b
 move.b #10,(0xCDA3).w
 jsr (0x1440C).l
 jsr (0x12DC0).l
 move.b #1,(0xCDA0).w
 jsr (0x1405A).l
 move.w #0x8174,(0xC00004).l
 rts
 at 0xA0B8
 move.w #0xA607,(0xCD3E).w
 move.l #0x43A00000,(0xC00004).l
 lea (0x0C752C).l,%a0
 jsr (0x5B1E).l
 lea (0x0C7512).l,%a0
 move.w #0xA01D,%d0
 moveq #32,%d1
 moveq #2,%d2
 lea (0xFF8D82).l,%a1
 jmp (0x829A).l
 at 0xA0EE
 cmpi.b #1,(0xCDD2).w
 bne.s 1f
 rts
1: lea (0x03981C).l,%a0
 move.w #0xA6B0,%d0
 moveq #37,%d1
 moveq #5,%d2
 lea (0x8C02).w,%a1
 jsr (0x829A).l
 moveq #0,%d0
 move.b (0xCDAA).w,%d0
 lsl.w #3,%d0
 lea (0x03992C).l,%a0
 adda.w %d0,%a0
 move.w (%a0)+,(0xFF8DA6).l
 move.w (%a0)+,(0xFF8DA8).l
 move.w (%a0)+,(0xFF8E26).l
 move.w (%a0)+,(0x8E28).w
 rts
 at 0xA138
 clr.w (0xFF0200).l
 clr.w (0xFF0202).l
 moveq #0,%d6
 lea (0xFF8000).l,%a6
 move.w #959,%d7
1: move.l %d6,(%a6)+
 dbf %d7,1b
 lea (0xFF9000).l,%a6
 move.w #895,%d7
1: move.l %d6,(%a6)+
 dbf %d7,1b
 clr.b (0xFFCDA3).l
 jsr (0x143E6).l
 move.b #1,(0xFF0110).l
 jsr (0x1405A).l
 move.w #0x8C81,(0xC00004).l
 move.w #0x8B00,(0xC00004).l
 rts
 at 0xA192
)";

// candidate_list_menu.
const char* const kCandidates = R"(
 lea (0x8C84).w,%a1
 moveq #35,%d1
 moveq #3,%d2
 moveq #0,%d4
 jsr (0x50D4).w
 lea (0xEC00).w,%a0
 move.w #2,2(%a0)
 clr.w (%a0)
 lea 4(%a0),%a1
 moveq #0,%d0
1: move.w %d0,(%a1)+
 addq.w #1,(%a0)
 addq.b #1,%d0
 cmpi.b #68,%d0
 bne.s 1b
 move.w #4,(0xCD32).w
 move.w #0x0901,(0xCD30).w
 move.l #0x02192404,(0xCD34).w
 lea (__piece_start+0xA274-0xA210,%pc),%a0
 jsr (0x7C4E).l
 jsr (0x7D5E).l
 jsr (0x7D64).l
 beq.s 2f
 move.b 1(%a1),(0xCD70).w
2: bsr.w 0xA0EE
 rts
 at 0xA274
)";

// production_screen.
const char* const kProductionScreen = R"(
 movea.l (0xCC10).w,%a3
 moveq #0,%d0
 move.b 15(%a3),%d0
 mulu #44,%d0
 lea (0x00A2F4).l,%a2
 adda.w %d0,%a2
 lea (0x02B1F2).l,%a4
 lea (0x0280EC).l,%a6
 moveq #0,%d7
loop:
 move.w %d7,%d0
 bsr.w 0x9A06
 tst.w %d0
 bne.w next
 moveq #0,%d0
 move.b 6(%a6),%d0
 lsl.w #2,%d0
 lea (0x0099AA).l,%a5
 move.l 0(%a5,%d0.w),%d1
 movea.l (0xCC10).w,%a3
 move.b 15(%a3),%d0
 btst %d0,%d1
 beq.w next
 move.w (0xFFCC14).l,%d0
 cmp.w 4(%a6),%d0
 bcs.w next
 moveq #29,%d0
 sub.b (0xCC16).w,%d0
 ble.w next
 moveq #0,%d1
 move.w (0xFF0020).l,%d1
 at 0x946C
 divu %d0,%d1
 swap %d1
 tst.w %d1
 bne.w next
 moveq #0,%d0
 move.b 22(%a4),%d0
 move.w %d0,%d1
 lsr.w #3,%d1
 lea (0xCC09).w,%a5
 btst %d0,0(%a5,%d1.w)
 beq.w next
 move.w 8(%a6),%d0
 bmi.s 1f
 bsr.w 0x9A06
 cmpi.w #1,%d0
 beq.s 1f
 cmpi.w #3,%d0
 bne.w next
1: move.b 10(%a6),%d0
 move.b %d0,%d1
 and.b (0xCC08).w,%d1
 cmp.b %d0,%d1
 bne.w next
 move.b (%a6),%d2
 bmi.w adopt
 moveq #0,%d5
 move.b 22(%a4),%d5
 move.w %d5,%d0
 lsl.w #3,%d0
 lea (0x9E00).w,%a5
 adda.w %d0,%a5
 move.w (%a5),%d0
 bmi.s 2f
 mulu #12,%d0
 lea (0x0280EC).l,%a0
 adda.l %d0,%a0
 sub.b (%a0),%d2
 bmi.w next
2: move.b 0(%a2,%d5.w),%d3
 beq.w next
 tst.b %d2
 beq.s 3f
 move.b %d2,%d0
 subq.b #1,%d0
 cmp.b %d3,%d0
 bcc.w next
 andi.w #0xFF,%d0
 add.w %d0,%d0
 cmpi.w #0xFFFF,0(%a5,%d0.w)
 beq.w next
3: move.w %d5,(0xCDC2).w
 move.l %a5,(0xCDBE).w
 andi.w #0xFF,%d2
 move.w %d2,%d0
 cmp.b %d3,%d2
 bcs.s 4f
 move.b #0x80,%d1
 subq.w #1,%d0
 bra.s 5f
4: moveq #0,%d1
 move.w %d2,%d4
 add.w %d4,%d4
 cmpi.w #0xFFFF,0(%a5,%d4.w)
 beq.s 5f
 moveq #3,%d1
5: add.w %d2,%d2
 adda.w %d2,%a5
 movea.l (0xCC10).w,%a3
 cmpi.b #1,9(%a3)
 bne.s 6f
 movem.l %d1/%d5/%d7/%a2/%a4-%a6,-(%sp)
 bsr.w 0x95E8
 movem.l (%sp)+,%d1/%d5/%d7/%a2/%a4-%a6
 tst.b %d0
 beq.s decline
 bra.s accept
6: bsr.w 0x95B0
 bne.w next
accept:
 moveq #0,%d6
 move.w 2(%a6),%d6
 movea.l (0xCC10).w,%a3
 cmp.l (%a3),%d6
 bhi.s decline
 sub.l %d6,(%a3)
 cmpi.b #3,%d1
 bne.s adopt
 move.w (%a5),%d0
 bmi.s adopt
 moveq #3,%d1
 bsr.w 0x9A28
 bra.s adopt
decline:
 andi.b #0x7F,%d1
 move.w %d7,%d0
 bsr.w 0x9A28
 bra.s next
adopt:
 moveq #1,%d1
 move.w %d7,%d0
 bsr.w 0x9A28
 movem.l %d7/%a2/%a4/%a6,-(%sp)
 bsr.w 0x989A
 movem.l (%sp)+,%d7/%a2/%a4/%a6
next:
 lea 12(%a6),%a6
 lea 34(%a4),%a4
 addq.w #1,%d7
 cmpi.w #690,%d7
 bcs.w loop
 rts
 at 0x95B0
)";

// production_list_build.
const char* const kListBuild = R"(
 lea (0x9E00).w,%a6
 move.w #255,%d7
1: move.w #0xFFFF,(%a6)+
 dbf %d7,1b
 movea.l (0xCC10).w,%a3
 moveq #0,%d0
 move.b 15(%a3),%d0
 move.w %d0,%d5
 mulu #44,%d0
 lea (0x00A2F4).l,%a2
 adda.w %d0,%a2
 lea (0x0280EC).l,%a6
 lea (0x02B1F2).l,%a4
 moveq #0,%d7
loop:
 move.w %d7,%d0
 bsr.w 0x9A06
 cmpi.w #1,%d0
 bne.w next
 moveq #0,%d0
 move.b 6(%a6),%d0
 lsl.w #2,%d0
 lea (0x0099AA).l,%a3
 move.l 0(%a3,%d0.w),%d0
 btst %d5,%d0
 beq.w next
 moveq #0,%d3
 move.b 22(%a4),%d3
 move.w %d3,%d0
 lsr.w #3,%d0
 lea (0xCC09).w,%a3
 btst %d3,0(%a3,%d0.w)
 beq.w next
 move.b (%a6),%d4
 bmi.w next
 move.w %d3,%d0
 lsl.w #3,%d0
 lea (0x9E00).w,%a5
 adda.w %d0,%a5
 move.w (%a5),%d0
 bmi.s 2f
 mulu #12,%d0
 lea (0x0280EC).l,%a3
 adda.l %d0,%a3
 sub.b (%a3),%d4
 bmi.w next
2: move.b 0(%a2,%d3.w),%d2
 beq.w next
room:
 cmp.b %d2,%d4
 bcs.s place
 cmpi.b #2,%d2
 bcs.s 4f
 moveq #0,%d0
 move.b %d2,%d0
 subq.w #2,%d0
 movea.l %a5,%a3
3: move.w 2(%a3),(%a3)+
 dbf %d0,3b
 move.w #0xFFFF,(%a3)
4: subq.b #1,%d4
 bra.s room
place:
 andi.w #0xFF,%d4
 add.w %d4,%d4
 move.w 0(%a5,%d4.w),%d0
 bmi.s 5f
 mulu #12,%d0
 lea (0x0280EC).l,%a3
 adda.l %d0,%a3
 move.w 4(%a6),%d0
 cmp.w 4(%a3),%d0
 bcs.s next
5: move.w %d7,0(%a5,%d4.w)
next:
 lea 12(%a6),%a6
 lea 34(%a4),%a4
 addq.w #1,%d7
 cmpi.w #690,%d7
 bcs.w loop
 rts
)";

struct Diff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

void plain(GuestBench& b, std::initializer_list<uint32_t> addresses)
{
    for (uint32_t a : addresses)
        b.stand_in(a, nullptr);
}

std::vector<RegistrationFn> translated()
{
    return {register_system_routines, register_map_screen_routines};
}

TEST_F(Diff, ScrollLoops)
{
    DiffHarness h({{0x00915E, kScrolls, 0x0093FC}}, translated());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        plain(b, {0x012E14, 0x012E44, 0x012E78, 0x012EA8, 0x01296C, 0x01299C, 0x0129CA, 0x0129FE, 0x0143BC, FRAME_TICK});
        b.ram8(BOUND_COLUMN_MIN, 2);
        b.ram8(BOUND_ROW_MIN, 3);
        b.ram8(BOUND_COLUMN_MAX, 50);
        b.ram8(BOUND_ROW_MAX, 41);
    });
    const struct {
        uint32_t entry;
        uint8_t oc, orow;
        int8_t cc, cr;
    } cases[] = {
        {0x00915E, 10, 9, 5, 0},  {0x00915E, 10, 11, -1, -1}, {0x00915E, 10, 5, 5, 0},  {0x00915E, 10, 3, 5, 0},
        {0x00915E, 10, 9, 5, 1},  {0x0091FA, 10, 25, 5, 9},   {0x0091FA, 10, 25, 5, 10}, {0x0091FA, 10, 29, 5, 9},
        {0x009298, 9, 10, 0, 5},  {0x009298, 5, 10, 0, 5},    {0x009298, 11, 10, -2, 5}, {0x009298, 2, 10, 0, 5},
        {0x009348, 30, 10, 11, 5}, {0x009348, 30, 10, 12, 5}, {0x009348, 36, 10, 11, 5}, {0x009348, 38, 10, 11, 5},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(h.agrees(c.entry, [&](GuestBench& b) {
            b.ram8(ORIGIN_COLUMN, c.oc);
            b.ram8(ORIGIN_ROW, c.orow);
            b.ram8(CURSOR_COLUMN, static_cast<uint8_t>(c.cc));
            b.ram8(CURSOR_ROW, static_cast<uint8_t>(c.cr));
        })) << std::hex << c.entry << std::dec << " " << int(c.cc) << "," << int(c.cr);
}

TEST_F(Diff, OfferMenuListAnimationAndAvailabilityPasses)
{
    DiffHarness h({{0x0095B0, kOfferAndLists, 0x00989A}}, translated());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        plain(b, {0x00F81C, 0x00829A, 0x008166, 0x008104, 0x0082C0, 0x00FDBE, 0x00FB78, 0x007D5E, 0x007C4E, 0x0126E4,
                  0x009F38, WAIT_VBLANK, 0x009A28});
        b.stand_in(0x0050B2, [] { m68k_regs.d[2] |= 0xFFFF; }); // the block swap leaves D2.w = $FFFF
        b.ram32(CURRENT_ARMY, army_record(2));
        b.ram8(army_record(2) + army::COUNTRY, 4);
        b.ram32(army_record(2) + army::FUNDS, 300);
        for (unsigned r = 0; r < 32; ++r)
            for (unsigned c = 0; c < 64; ++c)
                b.ram16(cell(PLANE_A, r, c), static_cast<uint16_t>(r * 64 + c));
    });
    // The army scan: no player army of the country, one, and one of another country.
    for (auto [n_, country_, control_] : {std::tuple<unsigned, uint8_t, uint8_t>{5, 4, 2}, {6, 4, 1}, {7, 3, 1}}) {
        unsigned n = n_;
        uint8_t country = country_, control = control_;
        EXPECT_TRUE(h.agrees(0x0095B0, [&](GuestBench& b) {
            b.ram8(army_record(n) + army::COUNTRY, country);
            b.ram8(army_record(n) + army::CONTROL, control);
        })) << n;
    }
    // The window through its menu: cancel, an unaffordable accept, then accept or decline.
    for (uint32_t last : {0x00972Cu, 0x00971Eu})
        for (uint8_t mode : {uint8_t(0), uint8_t(0x80)})
            EXPECT_TRUE(h.agrees(0x0095E8, [&](GuestBench& b) {
                plain(b, {0x00974E, 0x00977C, 0x0097B0});
                auto step = std::make_shared<int>(0);
                b.stand_in(0x007D64, [step, last] {
                    static const uint32_t first[] = {0, 0x00972C};
                    uint32_t handler = *step < 2 ? first[*step] : last;
                    *step += 1;
                    if (*step == 2)
                        m68k_write32(army_record(2) + army::FUNDS, 600);
                    m68k_regs.d[0] = handler ? 1 : 0;
                    m68k_regs.a[0] = handler;
                    m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~4) | (handler ? 0 : 4));
                });
                b.rom().be16(dev_record(3) + dev::PRICE, 500);
                m68k_regs.a[6] = dev_record(3);
                m68k_regs.a[4] = unit_type_record(3);
                m68k_regs.d[0] = 2;
                m68k_regs.d[1] = mode;
            })) << last << " " << int(mode);
    // The list animation's steps and waits.
    for (uint16_t p : {uint16_t(0), uint16_t(3)}) {
        EXPECT_TRUE(h.agrees(0x00977C, [&](GuestBench&) { m68k_regs.d[0] = p; })) << p;
        EXPECT_TRUE(h.agrees(0x0097B0, [&](GuestBench&) { m68k_regs.d[0] = p; })) << p;
    }
    EXPECT_TRUE(h.agrees(0x00974E));
    // The availability passes over the 690 types.
    auto dates = [](GuestBench& b) {
        b.ram8(DATE_YEAR, 41);
        b.ram8(DATE_MONTH, 6);
        for (unsigned t = 0; t < TYPE_COUNT; t += 7)
            b.rom().bytes(dev_record(t) + dev::DATE, {static_cast<uint8_t>(38 + t % 6), static_cast<uint8_t>(t % 13),
                                                      static_cast<uint8_t>(t % 3)});
    };
    EXPECT_TRUE(h.agrees(0x00982C, dates));
    EXPECT_TRUE(h.agrees(0x009868, dates));
}

TEST_F(Diff, UnitColoursSetUpResetAndCandidateMenu)
{
    DiffHarness h({{0x009E3C, kColourise, 0x009E94}, {0x009F38, kSetUp, 0x00A192}, {0x00A210, kCandidates, 0x00A274}},
                  translated());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        m68k_write16(VDP_CONTROL, 0x8F02);
        plain(b, {0x009A52, 0x008284, 0x01342C, 0x009CD8, 0x012DC0, FRAME_TICK, 0x005B1E, 0x00829A, 0x0050D4,
                  0x007C4E, 0x007D5E, 0x0143E6, 0x01440C});
        b.stand_in(0x005B30, [] {
            for (uint32_t i = 0; i < 576; ++i)
                m68k_write32(m68k_regs.a[4] + 4 * i, i * 0x01030507u);
        });
        for (uint32_t i = 0; i < 48; ++i) {
            b.rom().be32(UNIT_OVERLAY + 4 * i, 0x11111111u * (i % 16));
            b.rom().be32(UNIT_MASK + 4 * i, 0xF0F0F0F0u >> (i % 4));
        }
        for (unsigned r = 0; r < 32; ++r)
            b.ram16(cell(PLANE_A, r, 5), 0x7777);
        b.ram8(CURRENT_ARMY_NUMBER, 5);
    });
    for (uint8_t setting : {uint8_t(0), uint8_t(3)})
        EXPECT_TRUE(h.agrees(0x009E3C, [&](GuestBench& b) { b.ram8(ARMY_COLOUR_SETTING, setting); })) << int(setting);
    for (auto [flag_, mode_, ground_] : {std::tuple<uint8_t, uint8_t, uint8_t>{0, 0, 0}, {0, 1, 4}, {2, 0, 0}}) {
        uint8_t flag = flag_, mode = mode_, ground = ground_;
        EXPECT_TRUE(h.agrees(0x009F38, [&](GuestBench& b) {
            b.ram8(CPU_TURN_DISPLAY, flag);
            b.ram8(VBLANK_MODE, mode);
            b.ram8(GROUND_CONDITION, ground);
        })) << int(flag) << " " << int(mode);
    }
    EXPECT_TRUE(h.agrees(0x00A138));
    DiffHarness tiles({{0x009D90, kTilesLoad, 0x009E3C}, {0x009E3C, kColourise, 0x009E94}}, translated());
    ASSERT_TRUE(tiles.ready()) << tiles.error();
    EXPECT_TRUE(tiles.agrees(0x009D90, [](GuestBench& b) {
        m68k_write16(VDP_CONTROL, 0x8F02);
        plain(b, {0x0081FE, 0x005B1E, 0x005B30});
        for (uint32_t i = 0; i < 48; ++i)
            b.rom().be32(UNIT_OVERLAY + 4 * i, 0x01020304u * i);
    }));
    for (bool confirm : {false, true})
        EXPECT_TRUE(h.agrees(0x00A210, [&](GuestBench& b) {
            b.stand_in(0x007D64, [confirm] {
                m68k_regs.d[0] = confirm;
                m68k_regs.a[1] = WORK_LIST + 4 + 2 * 40;
                m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~4) | (confirm ? 0 : 4));
            });
        })) << confirm;
}

// A small production world: country 2, kinds 4 and 5 (counts 1 and 3) on the map, types of
// levels, dates, builder groups and entries for every road.
void production_world(GuestBench& b)
{
    b.rom().longs(BUILDER_MASKS, {0, 1u << 2});
    b.rom().bytes(KIND_POSITION_COUNTS + KIND_ROW * 2 + 3, {0, 1, 3});
    b.ram8(PERMITTED_KINDS, 0x3F);
    b.ram32(CURRENT_ARMY, army_record(1));
    b.ram8(army_record(1) + army::COUNTRY, 2);
    b.ram8(army_record(1) + army::CONTROL, 1);
    b.ram32(army_record(1) + army::FUNDS, 250);
    b.ram8(DATE_YEAR, 41);
    b.ram8(DATE_MONTH, 6);
    b.ram8(DATE_DAY, 28);
    for (unsigned t = 0; t < 40; ++t) {
        uint8_t kind = static_cast<uint8_t>(3 + t % 3);
        int8_t level = static_cast<int8_t>(t % 7 == 6 ? -1 : (t / 3) % 5);
        b.rom().bytes(dev_record(t), {static_cast<uint8_t>(level), 0, 0, static_cast<uint8_t>(t * 7), static_cast<uint8_t>(38 + t % 5),
                                      static_cast<uint8_t>(1 + t % 12), static_cast<uint8_t>(t % 5 ? 1 : 0), 0,
                                      static_cast<uint8_t>(t % 4 ? 0xFF : 0), static_cast<uint8_t>(t % 4 ? 0xFF : t / 2), 0});
        b.rom().be8(unit_type_record(t) + unit_type::KIND, kind);
    }
    for (unsigned i = 0; i < 10; ++i)
        b.ram8(AVAILABILITY_BITMAP + i, static_cast<uint8_t>(0x5D * i + 0x41));
}

TEST_F(Diff, ProductionListAndScreenWalks)
{
    DiffHarness h({{0x0093FC, kProductionScreen, 0x0095B0}, {0x00989A, kListBuild, 0}}, translated());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        production_world(b);
        b.stand_in(0x009A06, [] {
            uint16_t t = static_cast<uint16_t>(m68k_regs.d[0]);
            uint8_t byte = m68k_read8(AVAILABILITY_BITMAP + t / 4);
            m68k_regs.d[0] = (m68k_regs.d[0] & 0xFFFF0000u) | ((byte >> (2 * (t % 4))) & 3u);
        });
        b.stand_in(0x009A28, [] {
            uint16_t t = static_cast<uint16_t>(m68k_regs.d[0]);
            uint32_t a = AVAILABILITY_BITMAP + t / 4;
            unsigned sh = 2 * (t % 4);
            m68k_write8(a, static_cast<uint8_t>((m68k_read8(a) & ~(3u << sh)) | ((m68k_regs.d[1] & 3u) << sh)));
            m68k_regs.d[0] = (m68k_regs.d[0] & 0xFFFF0000u) | (t / 4u);
        });
    });
    EXPECT_TRUE(h.agrees(0x00989A));
    auto offers = std::make_shared<int>(0), asks = std::make_shared<int>(0);
    for (uint8_t control : {uint8_t(1), uint8_t(2)})
        for (uint8_t answer : {uint8_t(0), uint8_t(1)})
            EXPECT_TRUE(h.agrees(0x0093FC, [&](GuestBench& b) {
                b.ram8(army_record(1) + army::CONTROL, control);
                b.stand_in(0x0095E8, [answer, offers] {
                    *offers += 1;
                    m68k_regs.d[0] = answer;
                });
                b.stand_in(0x0095B0, [asks] {
                    *asks += 1;
                    m68k_regs.d[0] = 0;
                    m68k_regs.sr |= 4;
                });
                b.stand_in(0x00989A, nullptr);
                b.ram_fill(PRODUCTION_SLOTS, 512, 0xFF);
                b.ram16(PRODUCTION_SLOTS + 8 * 4, 2);
                b.ram16(PRODUCTION_SLOTS + 8 * 5, 1);
            })) << int(control) << " " << int(answer);
    // The world offers types to the player's army and lets the computer's adopt them.
    EXPECT_GT(*offers, 0);
    EXPECT_GT(*asks, 0);
}

} // namespace
