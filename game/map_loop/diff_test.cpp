// The map-loop routines against reference 68000 programs written from their descriptions,
// assembled at their addresses: agreement access by access on their loops, computed calls and
// table walks.
// Callees stand in on both sides alike where the comparison is of the routine's own accesses;
// the stand-ins steer it down each path and give the answers a case chooses.
#include <memory>

#include "game/map_loop/map_loop_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

using namespace map_test;

const char* const kMapLoop = R"(
 move.l #63,(0xFF0210).l
 lea (0xFFC900).l,%a0
 move.l #255,%d7
1: move.b #100,(%a0)+
 dbf %d7,1b
 move.b #1,(0xFFCD20).l
 move.b #1,(0xFFCD21).l
 move.b #255,(0xFFCC17).l
 movea.l #0xFFC7E0,%a6
 move.l %a6,(0xFFCC10).l
 lea (0xC00004).l,%a6
 move.w #0x8134,(%a6)
 jsr (0x9D90).l
 jsr (0x8C1A).l
 jsr (0x8C5A).l
 jsr (0x9F38).l
 jsr (0x9A52).l
 at 0x863E
 bsr.w 0x989A
 tst.b (0xCDE6).w
 bne.s 1f
 tst.b (0xCC24).w
 beq.s 1f
 bsr.w 0x93FC
1:
 at 0x8652
turn:
 clr.b (0xCC24).w
 clr.b (0xCDBA).w
 move.l %a7,(0xCDA6).w
 bsr.w 0x9A52
 at 0x8662
 tst.b (0xCDE6).w
 bne.s 1f
 movea.l (0xCC10).w,%a6
 cmpi.b #1,9(%a6)
 bne.s 2f
1: bsr.w 0x86BE
 bne.s 3f
2: jsr (0x19E7A).l
3: bsr.w 0x899A
 bsr.w 0x8C1A
 bsr.w 0x8C5A
 bsr.w 0x9F38
 bsr.w 0x989A
 bsr.w 0x93FC
 bra.s turn
 at 0x869A
 moveq #0,%d7
 move.b (0xCC1B).w,%d7
 beq.s 9f
 subq.w #1,%d7
1: move.b #0xB0,%d0
 bsr.w 0x8564
 move.w #29,%d6
2: bsr.w 0x5AC6
 dbf %d6,2b
 dbf %d7,1b
9: rts
 at 0x86BE
)";

const char* const kCommandLoop = R"(
top:
 moveq #3,%d6
wait:
 jsr (0x1405A).l
 bsr.w 0x84E2
 tst.b (0xCDE6).w
 bne.w edit
 btst #5,%d7
 beq.s 1f
 bsr.w 0xFE98
 bra.s check
1: btst #4,%d7
 beq.s 2f
 at 0x86E4
 bsr.w 0xA686
 bra.s check
2: btst #7,%d7
 beq.s 3f
 tst.b (0xFFCD48).l
 bne.s 3f
 bra.w menu
3: btst #6,%d7
 beq.s idle
 at 0x8702
 bsr.w 0xA666
check:
 movea.l (0xCC10).w,%a6
 move.b 9(%a6),%d0
 cmpi.b #1,%d0
 beq.w follow
 tst.b %d0
 beq.w 0x88BE
 moveq #0,%d0
 rts
idle:
 dbf %d6,wait
 moveq #0,%d1
 move.b (0xCD1E).w,%d1
 moveq #0,%d2
 move.b (0xCD1F).w,%d2
 moveq #15,%d7
 and.b (0xFF0140).l,%d7
 beq.w top
 lsl.w #2,%d7
 lea (0x8918).l,%a0
 movea.l (0,%a0,%d7.w),%a0
 jsr (%a0)
 cmpi.b #12,%d1
 bcc.s 1f
 cmpi.b #10,%d2
 bcc.s 1f
 move.b %d1,(0xCD1E).w
 move.b %d2,(0xCD1F).w
1: bra.w follow
menu:
 move.b #2,(0xCD74).w
 tst.b (0xCC38).w
 beq.s 1f
 lea (0xA10007).l,%a6
 jsr (0xFA018).l
 tst.b %d7
 bne.s 1f
 move.b #4,(0xCD74).w
1: lea (0x88F8).l,%a0
 lea (0xEF247).l,%a1
 bsr.w 0xF78E
 clr.b (0xD148).w
 tst.l %d0
 beq.w top
 jmp (%a0)
edit:
 btst #5,%d7
 beq.s 1f
 bsr.w 0xFE98
 bra.w follow
1: btst #4,%d7
 beq.s 2f
 move.b #1,(0xCDE6).w
 bsr.w 0xA210
 bra.w follow
2: btst #7,%d7
 beq.s 3f
 cmpi.b #2,(0xCDE6).w
 bne.s 21f
 bsr.w 0x8C78
 bsr.w 0x982C
21: move.b #2,(0xCDE6).w
 bra.w follow
3: btst #6,%d7
 beq.w idle
 cmpi.b #1,(0xFFCDE6).l
 bne.w unit
 moveq #0,%d2
 move.b (0xCD21).w,%d2
 add.b (0xCD1F).w,%d2
 moveq #0,%d1
 move.b (0xCD20).w,%d1
 add.b (0xCD1E).w,%d1
 move.w %d2,%d0
 lsl.w #6,%d0
 add.w %d1,%d0
 lea (0xFFA000).l,%a0
 move.b (0xFFCD70).l,(0,%a0,%d0.w)
 movem.w %d1-%d2,-(%a7)
 jsr (0x12DC0).l
 movem.w (%a7)+,%d1-%d2
 moveq #0,%d0
 move.b (0xFFCD70).l,%d0
 subi.b #26,%d0
 cmpi.b #7,%d0
 bhi.s 4f
 lsl.w #5,%d0
 lea (0xFFC800).l,%a0
 move.b %d2,(12,%a0,%d0.w)
 move.b %d1,(13,%a0,%d0.w)
4: bra.w follow
 at 0x8852
follow:
 bsr.w 0x9CC8
 at 0x8856
 bsr.w 0x915E
 bsr.w 0x91FA
 bsr.w 0x9298
 bsr.w 0x9348
 at 0x8866
 bra.w top
unit:
 jsr (0x12620).l
 beq.s 5f
 move.l %a1,(0xFFCD0C).l
 move.l %a0,(0xFFCD10).l
 lea (0x88E2).l,%a0
 lea (0xEF297).l,%a1
 bsr.w 0xF78E
 tst.l %d0
 beq.s 4f
 jsr (%a0)
4: clr.b (0xFFD148).l
 bra.s follow
5: movea.l (0xCC10).w,%a6
 move.l (%a6),-(%a7)
 move.l #100000,(%a6)
 bsr.w 0xF708
 movea.l (0xCC10).w,%a6
 move.l (%a7)+,(%a6)
 movea.l (0xCD0C).w,%a0
 bclr #7,4(%a0)
 bra.s follow
 at 0x88BE
)";

const char* const kCursorSteps = R"(
 rts
 at 0x895A
 subq.w #1,%d2
 rts
 at 0x895E
 addq.w #1,%d2
 rts
 at 0x8962
 subq.w #1,%d1
 rts
 at 0x8966
 addq.w #1,%d1
 rts
 at 0x896A
 btst #0,%d2
 beq.s 1f
 subq.w #1,%d1
1: subq.w #1,%d2
 rts
 at 0x8976
 btst #0,%d2
 beq.s 1f
 subq.w #1,%d1
1: addq.w #1,%d2
 rts
 at 0x8982
 btst #0,%d2
 bne.s 1f
 addq.w #1,%d1
1: subq.w #1,%d2
 rts
 at 0x898E
 btst #0,%d2
 bne.s 1f
 addq.w #1,%d1
1: addq.w #1,%d2
 rts
 at 0x899A
)";

const char* const kUpkeep = R"(
 movea.l (0xCC10).w,%a6
 moveq #0,%d5
 lea (0xB000).w,%a0
 move.w #255,%d7
1: moveq #0,%d0
 move.b 15(%a0),%d0
 btst %d0,11(%a6)
 bne.s 2f
 move.b 13(%a6),%d1
 move.b 12(%a6),%d2
 move.b 1(%a0),%d3
 move.b (%a0),%d4
 at 0x89C2
 bsr.w 0xF53A
 cmpi.b #5,%d1
 bcc.s 2f
 addq.w #1,%d5
2: lea 24(%a0),%a0
 dbf %d7,1b
 subq.w #5,%d5
 bcs.s phase2
 moveq #0,%d0
 move.w (0xFF0020).l,%d0
 divu #10,%d0
 swap %d0
 cmp.b %d5,%d0
 bcc.s phase2
 move.b (0xCC17).w,(0xCDBB).w
 moveq #1,%d0
 at 0x89F4
 bsr.w 0xB56A
phase2:
 movea.l (0xCC10).w,%a6
 movea.l 4(%a6),%a0
 moveq #0,%d7
 move.b 8(%a6),%d7
 subq.w #1,%d7
slot:
 move.w %d7,-(%a7)
 move.l %a0,(0xCD0C).w
 bclr #6,4(%a0)
 cmpi.b #0xFE,(%a0)
 bcc.w next
 bclr #7,(%a0)
 move.w 2(%a0),%d0
 mulu #34,%d0
 addi.l #0x2B1F2,%d0
 movea.l %d0,%a5
 move.l %a5,(0xCD10).w
 bclr #7,4(%a0)
 bne.s refill
 btst #1,25(%a5)
 beq.s refill
 btst #4,4(%a0)
 bne.s refill
 moveq #0,%d0
 move.b (%a0),%d0
 lsl.w #6,%d0
 moveq #0,%d1
 move.b 1(%a0),%d1
 add.w %d1,%d0
 lea (0xA000).w,%a6
 move.b (0,%a6,%d0.w),%d1
 move.b (0xCC17).w,%d2
 addi.b #18,%d2
 cmp.b %d2,%d1
 beq.s refill
 cmpi.b #17,%d1
 beq.s refill
 move.b 8(%a5),%d0
 addq.b #1,%d0
 lsr.b #1,%d0
 sub.b %d0,5(%a0)
 bcc.s refill
 clr.b 5(%a0)
refill:
 move.b 12(%a5),%d0
 sub.b 5(%a0),%d0
 cmpi.b #15,%d0
 bcs.s loss
 move.w #0x82,%d0
 at 0x8A98
 bsr.w 0xD060
 movea.l (0xCD0C).w,%a0
 bmi.s loss
 addi.b #15,5(%a0)
 subq.b #1,(6,%a0,%d0.w)
loss:
 btst #1,25(%a5)
 beq.s next
 btst #4,4(%a0)
 bne.s next
 moveq #0,%d0
 move.b (%a0),%d0
 lsl.w #6,%d0
 add.b 1(%a0),%d0
 lea (0xA000).w,%a6
 move.b (0,%a6,%d0.w),%d1
 move.b (0xCC17).w,%d2
 addi.b #18,%d2
 cmp.b %d2,%d1
 beq.s next
 tst.b 5(%a0)
 bne.s next
 at 0x8AE0
 bsr.w 0x8FDE
 lea (0xEFB36).l,%a0
 at 0x8AEA
 bsr.w 0xD1BC
 movea.l (0xFFCD0C).l,%a0
 btst #5,4(%a0)
 beq.s 3f
 lea (0xEFB45).l,%a0
 at 0x8B02
 bsr.w 0xD1BC
3:
 at 0x8B06
 bsr.w 0xE81C
next:
 movea.l (0xCD0C).w,%a0
 move.w (%a7)+,%d7
 lea 24(%a0),%a0
 dbf %d7,slot
 rts
 at 0x8B1A
)";

const char* const kTurnScreen = R"(
 clr.b (0xCD35).w
 movea.l (0xCC10).w,%a6
 cmpi.b #1,9(%a6)
 beq.s 1f
 rts
1: move.w #0x8134,(0xC00004).l
 at 0x8B34
 bsr.w 0xA138
 move.w #0x801D,(0xCD04).w
 move.w #0x0EEE,(0xFF0318).l
 clr.w (0xFF031A).l
 movea.l (0xCC10).w,%a0
 lea 16(%a0),%a0
 lea (0xFF8318).l,%a1
 moveq #7,%d7
 at 0x8B5C
 jsr (0x816A).l
 lea (0xFF858C).l,%a1
 at 0x8B68
 jsr (0x10F2E).l
 lea (0xEF1EB).l,%a0
 lea (0xFF8790).l,%a1
 at 0x8B7A
 jsr (0x8166).l
 moveq #0,%d1
 at 0x8B82
 bsr.w 0x8BD8
 move.l (0xCC14).w,-(%a7)
 moveq #0,%d7
 move.b (0xCC18).w,%d7
 subq.w #2,%d7
 bmi.s 3f
2: move.w %d7,-(%a7)
 at 0x8B96
 bsr.w 0x8CDC
 move.w (%a7)+,%d7
 dbf %d7,2b
3: lea (0xEF1E7).l,%a0
 lea (0xFF8A90).l,%a1
 at 0x8BAC
 jsr (0x8166).l
 moveq #0,%d1
 at 0x8BB4
 bsr.w 0x8BD8
 at 0x8BB8
 jsr (0x101F00).l
 adda.l #4,%a7
 at 0x8BC4
 bsr.w 0x869A
 at 0x8BC8
 jsr (0x84B8).l
 move.w #0x8134,(0xC00004).l
 rts
 at 0x8BD8
 moveq #0,%d1
 move.b (0xCC14).w,%d1
 moveq #1,%d3
 at 0x8BE0
 jsr (0x83AC).l
 lea (0xEF080).l,%a0
 at 0x8BEC
 jsr (0x8166).l
 moveq #0,%d1
 move.b (0xCC15).w,%d1
 moveq #1,%d3
 at 0x8BFA
 jsr (0x83AC).l
 lea (0xEF080).l,%a0
 at 0x8C06
 jsr (0x8166).l
 moveq #0,%d1
 move.b (0xCC16).w,%d1
 moveq #1,%d3
 jmp (0x83AC).l
 at 0x8C1A
)";

const char* const kRotationToWeather = R"(
 movea.l (0xCC10).w,%a6
 move.b (0xCC17).w,%d6
1: addq.b #1,%d6
 lea 32(%a6),%a6
 cmpi.b #8,%d6
 bne.s 2f
 at 0x8C2E
 bsr.w 0x8D5E
 moveq #0,%d6
 lea (0xC800).w,%a6
2: tst.b 9(%a6)
 beq.s 1b
 move.b %d6,(0xCC17).w
 move.l %a6,(0xCC10).w
 at 0x8C46
 jsr (0x126D2).l
 jsr (0x12776).l
 jsr (0x126E4).l
 rts
 at 0x8C5A
 bsr.w 0x8CAA
 bsr.w 0x8B1A
 move.b #0x80,(0xCD20).w
 move.b #0x80,(0xCD21).w
 at 0x8C6E
 bsr.w 0x8FB2
 bsr.w 0x9A52
 rts
 at 0x8C78
 movea.l (0xCC10).w,%a6
 move.b (0xCC17).w,%d6
1: addq.b #1,%d6
 lea 32(%a6),%a6
 cmpi.b #8,%d6
 bne.s 2f
 moveq #0,%d6
 lea (0xC800).w,%a6
2: tst.b 9(%a6)
 beq.s 1b
 move.b %d6,(0xCC17).w
 move.l %a6,(0xCC10).w
 at 0x8CA0
 bsr.w 0x989A
 bsr.w 0x9F38
 rts
 at 0x8CAA
 jsr (0x8542).l
 at 0x8CB0
 movea.l (0xCC10).w,%a6
 clr.b (0xCDD2).w
 tst.b (0xCDE6).w
 bne.s 9f
 cmpi.b #2,9(%a6)
 bne.s 9f
 tst.b (0xCC27).w
 beq.s 9f
 cmpi.b #3,(0xCC27).w
 beq.s 9f
 move.b #1,(0xCDD2).w
9: rts
 at 0x8CDC
 addq.b #1,(0xCC16).w
 lea 0x2B7(%pc),%a6
 move.b (0xCC14).w,%d6
 andi.b #3,%d6
 bne.s 1f
 lea 0x2B5(%pc),%a6
1: moveq #0,%d5
 move.b (0xCC15).w,%d5
 move.b (0,%a6,%d5.w),%d6
 cmp.b (0xCC16).w,%d6
 bne.s 9f
 move.b #1,(0xCC16).w
 addq.b #1,(0xCC15).w
 cmpi.b #13,(0xCC15).w
 bne.s 9f
 move.b #1,(0xCC15).w
 addq.b #1,(0xCC14).w
9: rts
 at 0x8D20
 clr.b (0xCDC3).w
 btst #7,(0xFF0140).l
 bne.s 1f
 tst.b (0xCC38).w
 beq.s 1f
 jmp (0x5EAA).l
1: cmpi.b #43,%d0
 bne.s 2f
 moveq #1,%d0
 jmp (0x151E).l
2: move.b %d0,(0xCC37).w
 bsr.w 0x6488
 bsr.w 0x20EC
 move.b #1,(0xCC24).w
 bra.w 0x85D4
 at 0x8D5E
 subq.b #1,(0xCC18).w
 bne.s 1f
 movea.l (0xCDA6).w,%a7
 moveq #2,%d0
 bsr.w 0xB730
 move.b (0xCC35).w,%d0
 bra.w 0x8D20
1: tst.b (0xCC2F).w
 beq.s 2f
 subq.b #1,(0xCC2F).w
2: lea (0xC900).w,%a6
 move.w #255,%d7
3: cmpi.b #100,(%a6)
 bcc.s 4f
 addi.b #10,(%a6)
 cmpi.b #100,(%a6)
 bcs.s 4f
 move.b #100,(%a6)
4: addq.l #1,%a6
 dbf %d7,3b
 bsr.w 0x8CDC
 moveq #0,%d0
 move.b (0xCC2E).w,%d0
 mulu #12,%d0
 moveq #0,%d1
 move.b (0xCC15).w,%d1
 add.w %d1,%d0
 lea 0x18B(%pc),%a5
 move.b (0,%a5,%d0.w),(0xCC2D).w
 lea 0x145(%pc),%a5
 move.b (0,%a5,%d0.w),%d2
 moveq #0,%d1
 move.w (0xFF0022).l,%d1
 divu #200,%d1
 swap %d1
 moveq #0,%d4
 sub.b %d2,%d1
 bcs.s 5f
 addq.b #1,%d4
 sub.b %d2,%d1
 bcs.s 5f
 addq.b #1,%d4
 moveq #100,%d5
 sub.b %d2,%d5
 sub.b %d5,%d1
 bcs.s 5f
 addq.b #1,%d4
5: moveq #0,%d0
 move.b (0xCC1F).w,%d0
 lsl.w #2,%d0
 add.w %d4,%d0
 lea 0x186(%pc),%a5
 move.b (0,%a5,%d0.w),%d0
 move.b %d0,(0xCC1F).w
 move.b (0xCC2C).w,%d1
 subq.b #1,%d0
 add.b %d0,%d1
 cmpi.b #0xFF,%d1
 bne.s 6f
 moveq #0,%d1
6: cmpi.b #12,%d1
 bcs.s 7f
 moveq #12,%d1
7: move.b %d1,(0xCC2C).w
 bsr.w 0x8EBA
 lea (0xB000).w,%a6
 move.w #255,%d7
8: move.w %d7,-(%a7)
 move.l %a6,(0xCD0C).w
 btst #4,4(%a6)
 bne.s 9f
 cmpi.b #0xFE,(%a6)
 bcc.s 9f
 moveq #0,%d1
 move.b 1(%a6),%d1
 moveq #0,%d2
 move.b (%a6),%d2
 jsr (0x19B26).l
 move.w 2(%a6),%d4
 mulu #34,%d4
 addi.l #0x2B1F2,%d4
 movea.l %d4,%a4
 moveq #0,%d4
 move.b 13(%a4),%d4
 mulu #60,%d4
 add.w %d1,%d4
 lea (0x238FA).l,%a4
 cmpi.b #0xFF,(0,%a4,%d4.w)
 bne.s 9f
 lea (0x19BC4).l,%a4
 tst.b (0,%a4,%d0.w)
 beq.s 9f
 bsr.w 0xE81C
9: movea.l (0xCD0C).w,%a6
 move.w (%a7)+,%d7
 lea 24(%a6),%a6
 dbf %d7,8b
 clr.b (0xCC17).w
 lea (0xC800).w,%a6
10: bsr.w 0xF6BC
 add.l %d0,(%a6)
 lea 32(%a6),%a6
 addq.b #1,(0xCC17).w
 cmpi.b #8,(0xCC17).w
 bne.s 10b
 rts
 at 0x8EBA
 move.b #0,(0xCDAA).w
 move.b #0,(0xCDAB).w
 tst.b (0xCC26).w
 beq.s 9f
 moveq #0,%d6
 move.b (0xCC2C).w,%d6
 divu #3,%d6
 move.w %d6,%d4
 beq.s 5f
 tst.b (0xCC2D).w
 bne.s 3f
 addq.w #2,%d4
 moveq #5,%d6
 bra.s 4f
3: moveq #2,%d6
4: cmp.w %d6,%d4
 bls.s 5f
 move.w %d6,%d4
5: move.b %d4,(0xCDAB).w
 move.b (0xCC1F).w,%d4
 tst.b (0xCC2D).w
 bne.s 6f
 cmpi.b #2,%d4
 bcs.s 6f
 addq.b #2,%d4
6: move.b %d4,(0xCDAA).w
9: rts
 at 0x8F0A
)";

struct Diff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

std::vector<ReferencePiece> pieces()
{
    return {{0x0085D4, kMapLoop, 0},     {0x0086BE, kCommandLoop, 0}, {0x008958, kCursorSteps, 0},
            {0x00899A, kUpkeep, 0},      {0x008B1A, kTurnScreen, 0},  {0x008C1A, kRotationToWeather, 0}};
}

void month_tables(GuestBench& b)
{
    b.rom().bytes(MONTH_LENGTHS, {0, 32, 29, 32, 31, 32, 31, 32, 32, 31, 32, 31});
    b.rom().bytes(LEAP_MONTH_LENGTHS, {32, 32, 30, 32, 31, 32, 31, 32, 32, 31, 32, 31, 32});
}

void plain(GuestBench& b, std::initializer_list<uint32_t> addresses)
{
    for (uint32_t a : addresses)
        b.stand_in(a, nullptr);
}

void army_at(GuestBench& b, unsigned n, uint8_t control, uint8_t alliance, unsigned first, uint8_t slots)
{
    b.ram32(army_record(n) + army::FIRST_UNIT, unit_record(first));
    b.ram8(army_record(n) + army::SLOT_COUNT, slots);
    b.ram8(army_record(n) + army::CONTROL, control);
    b.ram8(army_record(n) + army::ALLIANCE, alliance);
    b.ram8(army_record(n) + army::HOME_ROW, 5);
    b.ram8(army_record(n) + army::HOME_COLUMN, 5);
}

void put_unit(GuestBench& b, unsigned slot, uint8_t row, uint8_t column, uint16_t type, uint8_t status, uint8_t army,
              uint8_t supply)
{
    b.ram8(unit_record(slot), row);
    b.ram8(unit_record(slot) + 1, column);
    b.ram16(unit_record(slot) + 2, type);
    b.ram8(unit_record(slot) + 4, status);
    b.ram8(unit_record(slot) + 5, supply);
    b.ram8(unit_record(slot) + 15, army);
}

TEST_F(Diff, DateAndFanfareLoops)
{
    DiffHarness h(pieces(), {register_map_loop_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) { month_tables(b); });
    const uint8_t dates[][3] = {{41, 1, 31}, {40, 2, 29}, {40, 2, 28}, {41, 12, 31}, {41, 6, 3}};
    for (const auto& d : dates)
        EXPECT_TRUE(h.agrees(0x008CDC, [&](GuestBench& b) {
            b.ram8(DATE_YEAR, d[0]);
            b.ram8(DATE_MONTH, d[1]);
            b.ram8(DATE_DAY, d[2]);
        })) << int(d[0]) << "/" << int(d[1]) << "/" << int(d[2]);
    for (uint8_t setting : {uint8_t(0), uint8_t(2)})
        EXPECT_TRUE(h.agrees(0x00869A, [&](GuestBench& b) {
            plain(b, {0x008564, 0x005AC6});
            b.ram8(FANFARE_SETTING, setting);
        })) << int(setting);
}

TEST_F(Diff, UpkeepWalks)
{
    DiffHarness h(pieces(), {register_map_loop_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    for (uint16_t random : {uint16_t(0), uint16_t(7)})
        EXPECT_TRUE(h.agrees(0x00899A, [&](GuestBench& b) {
            plain(b, {0x00B56A, 0x008FDE, 0x00D1BC});
            b.stand_in(0x00F53A, [] { m68k_regs.d[1] = (m68k_regs.d[3] & 0xFF) == 1 ? 2 : 30; });
            b.stand_in(0x00D060, [] {
                m68k_regs.d[0] = m68k_read16(m68k_regs.a[0] + 2) == 1 ? 1 : 0xFF;
                m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x08) | ((m68k_regs.d[0] & 0x80) ? 8 : 0));
            });
            b.stand_in(0x00E81C, [] { m68k_write8(m68k_read32(CURRENT_UNIT), 0xFF); });
            for (unsigned t = 0; t < 3; ++t) {
                b.rom().be8(unit_type_record(t) + unit_type::REACH, 5);
                b.rom().be8(unit_type_record(t) + unit_type::FULL_SUPPLY, 20);
                b.rom().be8(unit_type_record(t) + unit_type::FLAG_BITS, t ? 2 : 0);
            }
            for (unsigned s = 0; s < 256; ++s)
                b.ram8(unit_record(s), 0xFF);
            army_at(b, 1, 1, 0x02, 0, 10);
            b.ram32(CURRENT_ARMY, army_record(1));
            b.ram8(CURRENT_ARMY_NUMBER, 1);
            b.ram16(RANDOM_HIGH, random);
            b.ram8(MAP_CELLS + 3 * 64 + 3, 19);
            b.ram8(MAP_CELLS + 4 * 64 + 4, 17);
            for (unsigned s = 100; s < 108; ++s)
                put_unit(b, s, 1, 1, 0, 0, 0, 0);
            put_unit(b, 0, 0xFE, 0, 0, 0x40, 1, 0);
            put_unit(b, 1, 0x82, 2, 0, 0xC0, 1, 5);
            put_unit(b, 2, 2, 2, 1, 0x10, 1, 5);
            put_unit(b, 3, 3, 3, 1, 0x00, 1, 9);
            put_unit(b, 4, 4, 4, 1, 0x00, 1, 9);
            put_unit(b, 5, 2, 2, 2, 0x00, 1, 9);
            put_unit(b, 6, 2, 2, 2, 0x00, 1, 1);
            put_unit(b, 7, 2, 2, 1, 0x20, 1, 1);
            put_unit(b, 8, 2, 2, 2, 0x20, 1, 0);
            b.ram8(unit_record(7) + 7, 3);
        })) << random;
}

TEST_F(Diff, RotationTurnScreenAndEndOfDay)
{
    DiffHarness h(pieces(), {register_map_loop_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        month_tables(b);
        plain(b, {0x0126D2, 0x012776, 0x0126E4, 0x00A138, 0x00816A, 0x010F2E, 0x008166, 0x101F00, 0x00869A,
                  0x0084B8, 0x0083AC, 0x00E81C, 0x00B730});
        b.continuation(0x008D20);
        b.stand_in(0x00F6BC, [] { m68k_regs.d[0] = 10u * m68k_read8(CURRENT_ARMY_NUMBER); });
        b.stand_in(0x019B26, [] {
            m68k_regs.d[1] &= 0xFF;
            m68k_regs.d[0] = m68k_regs.d[2] & 0xFF;
        });
        for (unsigned s = 0; s < 256; ++s)
            b.ram8(unit_record(s), 0xFF);
        for (unsigned n = 0; n < 8; ++n)
            army_at(b, n, n == 1 || n == 5 ? 1 : 0, 0, 0, 1);
    });
    for (uint8_t from : {uint8_t(0), uint8_t(5)})
        EXPECT_TRUE(h.agrees(0x008C1A, [&](GuestBench& b) {
            b.stand_in(0x008D5E, nullptr);
            b.ram32(CURRENT_ARMY, army_record(from));
            b.ram8(CURRENT_ARMY_NUMBER, from);
        })) << int(from);
    for (uint8_t days : {uint8_t(1), uint8_t(40)})
        EXPECT_TRUE(h.agrees(0x008B1A, [&](GuestBench& b) {
            b.ram32(CURRENT_ARMY, army_record(1));
            b.ram8(DAYS_LEFT, days);
            b.ram8(DATE_YEAR, 43);
            b.ram8(DATE_MONTH, 12);
            b.ram8(DATE_DAY, 30);
        })) << int(days);
    // (The time-out leaves for the map end, whose reference runs on past the routine; the
    // behaviour tests cover it.)
    for (uint8_t days : {uint8_t(0), uint8_t(9)})
        EXPECT_TRUE(h.agrees(0x008D5E, [&](GuestBench& b) {
            b.rom().bytes(WEATHER_ODDS_ROWS, {40, 40, 40, 40});
            b.rom().pattern(WEATHER_NEXT_KIND, 16, [](uint32_t i) { return i & 3; });
            b.rom().bytes(0x0238FA, {0xFF, 0xFF, 1});
            b.rom().bytes(0x019BC4, {0, 1});
            put_unit(b, 10, 1, 0, 0, 0, 0, 0);
            put_unit(b, 11, 0, 0, 0, 0, 0, 0);
            put_unit(b, 12, 0, 2, 0, 0x10, 0, 0);
            b.ram8(DAYS_LEFT, days);
            b.ram8(DATE_MONTH, 2);
            b.ram8(DATE_DAY, 3);
            b.ram8(COUNTDOWN, 4);
            b.ram8(WEATHER_SETTING, 1);
            b.ram8(GROUND_COUNTER, 7);
            b.ram8(WEATHER_KIND, 2);
            b.ram16(RANDOM_LOW, 0x1234);
            for (unsigned i = 0; i < 256; ++i)
                b.ram8(SITE_VALUES + i, static_cast<uint8_t>(i * 7));
        })) << int(days);
}

TEST_F(Diff, CommandLoopStepsThroughTheTable)
{
    DiffHarness h(pieces(), {register_map_loop_routines, register_system_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    for (uint8_t held : {uint8_t(0x08), uint8_t(0x05), uint8_t(0x0A), uint8_t(0x03)})
        EXPECT_TRUE(h.agrees(0x0086BE, [held](GuestBench& b) {
            std::vector<uint32_t> steps(16, 0x008958);
            steps[1] = 0x00895A, steps[2] = 0x00895E, steps[4] = 0x008962, steps[8] = 0x008966;
            steps[5] = 0x00896A, steps[6] = 0x008976, steps[9] = 0x008982, steps[10] = 0x00898E;
            b.rom().longs(0x008918, steps);
            plain(b, {0x009CC8, 0x00915E, 0x0091FA, 0x009298, 0x009348});
            auto frame = std::make_shared<int>(0);
            b.stand_in(0x01405A, [&b, frame, held] {
                int f = (*frame)++;
                b.ram8(PAD1_HELD, held);
                b.ram8(PAD1_PRESSED, f == 9 ? 0x40 : 0);
            });
            b.stand_in(0x0084E2, [] { m68k_regs.d[7] = (m68k_regs.d[7] & ~0xFFu) | m68k_read8(PAD1_PRESSED); });
            b.stand_in(0x00A666, [] { m68k_write8(army_record(0) + army::CONTROL, 2); });
            b.ram8(army_record(0) + army::CONTROL, 1);
            b.ram32(CURRENT_ARMY, army_record(0));
            b.ram8(CURSOR_COLUMN, 5);
            b.ram8(CURSOR_ROW, 5);
        })) << int(held);
}

} // namespace
