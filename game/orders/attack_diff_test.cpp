// The routines with loops and table walks against reference 68000 programs written from their
// descriptions, assembled at their addresses: agreement access by access.
// Callees stand in on both sides alike where the comparison is of the routine's own accesses;
// the stand-ins steer it down each path and give the answers a case chooses.
#include "game/orders/attack_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

using namespace attack_test;

struct Diff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

const char* const kAllianceBreak = R"(
 cmpi.b #8,%d0
 bcc.s 1f
 cmp.b (0xCC17).w,%d0
 beq.s 1f
 andi.w #0xFF,%d0
 movea.l (0xCC10).w,%a6
 bclr %d0,11(%a6)
 lsl.w #5,%d0
 lea (0xC800).w,%a6
 move.b (0xCC17).w,%d6
 bclr %d6,11(%a6,%d0.w)
 rts
1: rts
)";

const char* const kSurvivors = R"(
 moveq #-1,%d6
 lea (0xC800).w,%a6
 moveq #0,%d7
1: btst #7,9(%a6)
 bne.s 2f
 tst.b 9(%a6)
 beq.s 2f
 and.b 11(%a6),%d6
 bne.s 2f
 moveq #0,%d0
 rts
2: lea 32(%a6),%a6
 addq.w #1,%d7
 cmpi.b #8,%d7
 bne.s 1b
 moveq #1,%d0
 rts
)";

const char* const kOwnerCheck = R"(
 moveq #0,%d6
 move.b (%a0),%d6
 lea (0x19B7C).l,%a6
 move.b 0(%a6,%d6.w),%d6
 tst.b %d6
 beq.s 9f
 move.w %d6,%d5
 andi.b #0xF0,%d5
 andi.b #0x0F,%d6
 cmpi.b #0xC0,%d5
 beq.s 9f
 cmpi.b #0xD0,%d5
 beq.s 9f
 cmpi.b #0xF0,%d5
 beq.s 9f
 cmpi.b #8,%d6
 bne.s 1f
 moveq #2,%d0
 rts
1: cmp.b (0xCC17).w,%d6
 beq.s 9f
 moveq #1,%d0
 movea.l (0xCC10).w,%a6
 move.b 11(%a6),%d5
 not.b %d5
 btst %d6,%d5
 rts
9: moveq #0,%d0
 rts
)";

const char* const kCaptureUpdate = R"(
 lea (0xF000).w,%a6
 move.b %d0,6(%a6)
 moveq #0,%d0
 move.b (0xCDBB).w,%d0
 move.w %d0,%d6
 mulu.w #32,%d6
 lea (0xC800).w,%a3
 adda.w %d6,%a3
 lea (0x19B7C).l,%a4
 move.l %a0,-(%a7)
 lea (0xA000).w,%a0
 move.w #0xFFF,%d7
 move.w #0xFFFF,(%a6)
1: move.b (%a0),%d6
 cmpi.b #0x80,%d6
 bcc.s 3f
 andi.w #0x7F,%d6
 move.b 0(%a4,%d6.w),%d5
 move.b #0xA0,%d4
 add.b %d0,%d4
 cmp.b %d5,%d4
 bne.s 3f
 move.w %a0,%d1
 andi.b #0x3F,%d1
 move.b %d1,4(%a6)
 move.w %a0,%d2
 lsr.w #6,%d2
 andi.b #0x3F,%d2
 move.b %d2,5(%a6)
 move.b 13(%a3),%d3
 move.b 12(%a3),%d4
 bsr.w __piece_start+0xF53A-0xB56A
 tst.b 6(%a6)
 beq.s 2f
 tst.b %d1
 beq.s 3f
2: cmp.b (%a6),%d1
 bcc.s 3f
 move.b %d1,(%a6)
 move.b 4(%a6),2(%a6)
 move.b 5(%a6),3(%a6)
3: addq.l #1,%a0
 dbf %d7,1b
 movea.l (%a7)+,%a0
 cmpi.w #0xFFFF,(%a6)
 beq.s 5f
 tst.b 6(%a6)
 beq.s 4f
 move.b 2(%a6),13(%a3)
 move.b 3(%a6),12(%a3)
4: moveq #1,%d0
 rts
5: rts
)";

const char* const kCellCapture = R"(
 clr.b (0xCD48).w
 moveq #0,%d0
 move.b (0xCDBB).w,%d0
 lea (0xA000).w,%a0
 lea (0x19B7C).l,%a5
 move.w #0xFFF,%d7
1: move.b (%a0),%d6
 cmpi.b #0x80,%d6
 bcc.s 3f
 andi.w #0x7F,%d6
 move.b 0(%a5,%d6.w),%d5
 beq.s 3f
 move.w %d5,%d4
 andi.b #0x0F,%d4
 cmp.b %d0,%d4
 bne.s 3f
 andi.w #0x70,%d5
 lsr.w #4,%d5
 lea (0xB4FE).l,%a6
 cmpi.b #0xFF,(0xCC17).w
 bne.s 2f
 lea (0xB502).l,%a6
2: move.b 0(%a6,%d5.w),%d2
 add.b (0xCC17).w,%d2
 move.b %d2,(%a0)
3: addq.l #1,%a0
 dbf %d7,1b
 mulu.w #32,%d0
 lea (0xC800).w,%a4
 adda.w %d0,%a4
 clr.b 9(%a4)
 move.w #0xFFFF,12(%a4)
 movea.l 4(%a4),%a6
 moveq #0,%d7
 move.b 8(%a4),%d7
 subq.w #1,%d7
4: move.b #0xFF,(%a6)
 lea 24(%a6),%a6
 dbf %d7,4b
 lea (0xC800).w,%a6
 moveq #7,%d7
5: cmpi.b #1,9(%a6)
 beq.s 6f
 lea 32(%a6),%a6
 dbf %d7,5b
 movea.l (0xCDA6).w,%a7
 moveq #3,%d0
 jsr (0xB730).l
 jmp (0x5EAA).l
6: jsr (0xB80A).l
 bne.s 7f
 rts
7: movea.l (0xCDA6).w,%a7
 moveq #1,%d0
 move.b (0xCC33).w,%d1
 tst.b (0xCC2F).w
 beq.s 12f
 cmpi.b #11,(0xCC37).w
 beq.s 10f
 cmpi.b #21,(0xCC37).w
 beq.s 10f
 cmpi.b #32,(0xCC37).w
 beq.s 10f
 cmpi.b #31,(0xCC37).w
 bne.s 11f
 move.b #3,(0xCC39).w
 bra.s 11f
10: addq.b #1,(0xCC39).w
11: moveq #0,%d0
 move.b (0xCC31).w,%d1
12: move.w %d1,-(%a7)
 bsr.w __piece_start+0xB730-0xB616
 move.w (%a7)+,%d0
 cmpi.b #3,(0xCC39).w
 bne.s 13f
 moveq #0,%d0
 jmp (0x151E).w
13: jmp (0x8D20).l
)";

const char* const kRollsQuick = R"(
 move.b #2,(0xCDDB).w
 moveq #0,%d7
 move.b 7(%a4),%d7
 andi.b #0x0F,%d7
 move.b 4(%a6),%d6
 andi.w #0x0F,%d6
 mulu.w %d6,%d7
 beq.s 9f
 subq.w #1,%d7
at 0xB304
1: jsr (0x5AF4).w
 moveq #0,%d6
 move.w (0xFF0022).l,%d6
 divu.w #100,%d6
 swap %d6
 cmp.b %d2,%d6
 bcc.s 2f
 subi.b #20,(%a1)
 bcc.s 2f
 clr.b (%a1)
2: dbf %d7,1b
9: rts
)";

const char* const kRollsShown = R"(
 tst.b (0xCDD2).w
 beq.s 2f
 andi.w #0xFF,%d0
 movea.l (0xCC10).w,%a3
 cmpi.b #1,9(%a3)
 beq.s 2f
 cmpi.w #8,%d0
 bcc.s __piece_start+0xB2E6-0xB328
 lsl.w #5,%d0
 lea (0xC800).w,%a3
 cmpi.b #1,9(%a3,%d0.w)
 beq.s 2f
 bra.s __piece_start+0xB2E6-0xB328
2: clr.b (0xCDDB).w
 clr.b (0xD087).w
 clr.b (0xD067).w
 move.b (%a1),(0xD09C).w
 moveq #0,%d4
 move.b 4(%a6),%d4
 andi.b #0x0F,%d4
 subq.w #1,%d4
 bmi.w 9f
 lea (0xD100).w,%a6
 moveq #0,%d7
 move.w #0x3BE,%d6
3: move.l %d7,(%a6)+
 dbf %d6,3b
 lea (0xD100).w,%a5
 lea (0xD600).w,%a6
4: moveq #0,%d7
 move.b 7(%a4),%d7
 andi.b #0x0F,%d7
 move.b %d7,(0xD081).w
 move.b %d7,47(%a5)
 subq.w #1,%d7
 bmi.s 9f
 move.l %a6,32(%a5)
5: moveq #0,%d5
 move.b (%a4),%d5
 move.w %d5,%d6
 addi.w #25,%d6
 move.w %d6,6(%a6)
 lsl.w #2,%d5
 lea (0x15F08).l,%a3
 move.l 0(%a3,%d5.w),(%a6)
 clr.b 32(%a6)
at 0xB3C4
 jsr (0x5AF4).w
 moveq #0,%d6
 move.w (0xFF0022).l,%d6
 divu.w #100,%d6
 swap %d6
 cmp.b %d2,%d6
 bcc.s 6f
 move.b #1,32(%a6)
 subi.b #20,(%a1)
 bcc.s 6f
 clr.b (%a1)
6: lea 64(%a6),%a6
 dbf %d7,5b
 lea 64(%a5),%a5
 dbf %d4,4b
9: rts
)";

const char* const kBlastCell = R"(
 move.w %d1,%d5
 add.w %d3,%d5
 lsr.w #1,%d5
 move.w %d2,%d6
 add.w %d4,%d6
 cmp.b (0xCC20).w,%d5
 bcs.s 9f
 cmp.b (0xCC22).w,%d5
 bcc.s 9f
 cmp.b (0xCC21).w,%d6
 bcs.s 9f
 cmp.b (0xCC23).w,%d6
 bcc.s 9f
 lsl.w #6,%d6
 add.w %d5,%d6
 lea (0xA000).w,%a1
 adda.w %d6,%a1
 moveq #0,%d6
 move.b (%a1),%d6
 lea (__piece_start+0xAFFA-0xB126,%pc),%a6
 move.b 0(%a6,%d6.w),%d5
 bmi.s 9f
 lea (0x19B7C).l,%a6
 move.b 0(%a6,%d6.w),%d6
 andi.b #0xF0,%d6
 cmpi.b #0xA0,%d6
 bne.s 1f
 movem.l %d0-%d7/%a0-%a6,-(%a7)
 movea.l %a1,%a0
at 0xB17A
 bsr.w __piece_start+0xCA00-0xB126
 clr.b (%a1)
 movem.l (%a7)+,%d0-%d7/%a0-%a6
 rts
1: move.b %d5,(%a1)
9: rts
)";

const char* const kStrikeResolve = R"(
 move.w (0xCD86).w,%d0
 movea.l (0xCD0C).w,%a6
 subq.b #1,6(%a6,%d0.w)
 move.b #50,(0xCDB1).w
 add.w %d0,%d0
 movea.l (0xCD10).w,%a6
 move.w 26(%a6,%d0.w),%d6
 mulu.w #14,%d6
 lea (0x30D96).l,%a6
 adda.w %d6,%a6
 move.l %a6,(0xCD82).w
at 0xAEE4
 bsr.w __piece_start+0xCA00-0xAEB8
 andi.b #0x0F,%d0
 move.w %d0,-(%a7)
 movea.l (0xCC10).w,%a6
 btst %d0,11(%a6)
 beq.s 1f
at 0xAEF8
 bsr.w __piece_start+0xB540-0xAEB8
1: movea.l (0xCD0C).w,%a6
 movea.l (0xCD82).w,%a4
 moveq #0,%d2
 move.b 9(%a4),%d2
 andi.b #0x0F,%d2
 mulu.w #10,%d2
 move.b %d2,(0xD060).w
 moveq #0,%d6
 move.b 14(%a6),%d6
 move.b %d6,(0xD082).w
 divu.w #10,%d6
 add.w %d6,%d2
 move.b %d2,(0xD063).w
 move.b (%a0),%d0
at 0xAF2C
 jsr (0x19B40).l
 move.b %d0,(0xD08C).w
 move.w (%a7)+,%d0
 move.l %a0,-(%a7)
 move.b (%a1),-(%a7)
at 0xAF3C
 bsr.w __piece_start+0xB328-0xAEB8
 moveq #0,%d6
 move.b (%a7)+,%d6
 sub.b (%a1),%d6
 movea.l (0xCD0C).w,%a2
 move.b 14(%a2),(0xD07D).w
 moveq #0,%d5
 move.b 4(%a2),%d5
 andi.b #0x0F,%d5
at 0xAF5A
 divu.w %d5,%d6
 add.b %d6,14(%a2)
at 0xAF60
 bsr.w __piece_start+0xDFF8-0xAEB8
 tst.b (0xCDDB).w
 bne.s 2f
 move.l %a1,-(%a7)
at 0xAF6C
 jsr (0x14D34).l
 movea.l (%a7)+,%a1
2: movea.l (%a7)+,%a0
 movea.l (0xCD82).w,%a6
 cmpi.b #0x21,1(%a6)
 beq.w 20f
 movea.l (0xCD0C).w,%a6
 movea.l (0xCD10).w,%a5
 cmpi.b #42,22(%a5)
 bne.s 3f
 move.b #0xFF,(%a6)
3: tst.b (%a1)
 bne.w __piece_start+0xC6B0-0xAEB8
 move.b (%a0),%d0
 andi.w #0x7F,%d0
 moveq #0,%d5
 lea (0x19B7C).l,%a6
 move.b 0(%a6,%d0.w),%d5
 move.b (__piece_start+0xAFFA-0xAEB8,%pc,%d0.w),%d6
 move.w %d5,%d0
 move.b %d6,(%a0)
 andi.w #0x70,%d5
 cmpi.w #0x20,%d5
 bne.s 4f
 andi.b #0x0F,%d0
 move.b %d0,(0xCDBB).w
 moveq #0,%d0
at 0xAFCC
 bsr.w __piece_start+0xB56A-0xAEB8
 beq.w 6f
4: move.w %a0,%d6
 andi.w #0xFFF,%d6
 lsl.w #2,%d6
 lsr.b #2,%d6
 lea (0xC800).w,%a4
 moveq #0,%d0
5: cmp.w 12(%a4),%d6
 beq.s 6f
 lea 32(%a4),%a4
 addq.w #1,%d0
 cmpi.w #8,%d0
 bne.s 5b
 bra.w __piece_start+0xC6B0-0xAEB8
at 0xAFFA
 .byte 0x80, 0x00, 0x01, 0x83, 0x02, 0x02, 0x86, 0x03, 0x04, 0x89, 0x05, 0x05, 0x8C, 0x06, 0x07, 0x8F, 0x08, 0x08, 0x92, 0x09, 0x0A, 0x95, 0x0B, 0x0B, 0x98, 0x0C, 0x0D, 0x9B, 0x0E, 0x0E, 0x9E, 0x0F, 0x10, 0xA1, 0x11, 0x11, 0xA4, 0x12, 0x13, 0xA7, 0x14, 0x14, 0xAA, 0x15, 0x16, 0xAD, 0x17, 0x17, 0xB0, 0x18, 0x19, 0xB3, 0x1A, 0x1A, 0xB6, 0x1B, 0x1C, 0xB9, 0x1D, 0x1D, 0xBC, 0x1E, 0x1F, 0xBF, 0x20, 0x20, 0xC2, 0x21
at 0xB03E
6: andi.b #0x0F,%d0
 move.b %d0,(0xCDBB).w
 moveq #1,%d0
at 0xB048
 bsr.w __piece_start+0xB56A-0xAEB8
 bne.w __piece_start+0xC6B0-0xAEB8
 move.b (0xCC17).w,-(%a7)
 st (0xCC17).w
at 0xB058
 bsr.w __piece_start+0xB616-0xAEB8
 move.b (%a7)+,(0xCC17).w
 bra.w __piece_start+0xC6B0-0xAEB8
20: movea.l (0xCD0C).w,%a0
 move.l %a0,-(%a7)
 move.l (0xCD10).w,-(%a7)
 moveq #0,%d0
 move.b 4(%a0),%d0
 andi.b #0x0F,%d0
 lea (0xB000).w,%a1
 move.w #255,%d7
21: cmpi.b #0xFE,(%a1)
 bcc.s 22f
 btst #4,4(%a1)
 bne.s 22f
 move.w 2(%a1),%d6
 mulu.w #34,%d6
 lea (0x2B1F2).l,%a5
 adda.w %d6,%a5
 btst #1,25(%a5)
 bne.s 22f
 btst #4,25(%a5)
 bne.s 22f
at 0xB0AE
 bsr.w __piece_start+0xF52A-0xAEB8
 cmp.b %d0,%d1
 bhi.s 22f
 move.l %a1,(0xCD0C).w
 move.l %a5,(0xCD10).w
 movem.l %d0/%d7/%a0/%a1,-(%a7)
at 0xB0C2
 bsr.w __piece_start+0xE81C-0xAEB8
 movem.l (%a7)+,%d0/%d7/%a0/%a1
22: lea 24(%a1),%a1
 dbf %d7,21b
 move.l (%a7)+,(0xCD10).w
 move.l (%a7)+,(0xCD0C).w
 movea.l (0xCD0C).w,%a6
 moveq #0,%d0
 move.b 4(%a6),%d0
 andi.b #0x0F,%d0
 moveq #0,%d1
 move.b 1(%a6),%d1
 moveq #0,%d2
 .short 0x142E, 0 | move.b 0(%a6),%d2
 add.w %d1,%d1
 move.w %d2,%d3
 andi.w #1,%d3
 add.w %d3,%d1
 moveq #0,%d3
 moveq #0,%d4
at 0xB102
 bsr.w __piece_start+0xB126-0xAEB8
23: move.w %d0,-(%a7)
 lea (0xB126).l,%a0
at 0xB10E
 bsr.w __piece_start+0x1287E-0xAEB8
 move.w (%a7)+,%d0
 subq.w #1,%d0
 bne.s 23b
 move.w #0x109,%d0
 moveq #1,%d1
at 0xB11E
 bsr.w __piece_start+0x9A28-0xAEB8
 bra.w __piece_start+0xC6B0-0xAEB8
)";

const char* const kAssault = R"(
 bsr.w __piece_start+0xA1B4-0xB3FA
at 0xB3FE
 bsr.w __piece_start+0xB83A-0xB3FA
 tst.b %d0
 beq.w __piece_start+0xD0B2-0xB3FA
 cmpi.b #1,%d0
 bne.s 1f
 move.b %d6,%d0
at 0xB410
 bsr.w __piece_start+0xB540-0xB3FA
1: move.l %a0,-(%a7)
 bsr.w __piece_start+0xA0EE-0xB3FA
 movea.l (%a7)+,%a0
 bsr.w __piece_start+0xCA00-0xB3FA
 moveq #0,%d0
 move.w (0xFF0022).l,%d0
 divu.w #6,%d0
 swap %d0
 addq.w #5,%d0
 movea.l (0xCD10).w,%a5
 moveq #0,%d2
 move.b 9(%a5),%d2
 divu.w #5,%d2
 lea (__piece_start+0xB506-0xB3FA,%pc),%a2
 add.b 0(%a2,%d2.w),%d0
 movea.l (0xCD0C).w,%a6
 moveq #0,%d3
 move.b 4(%a6),%d3
 andi.b #0x0F,%d3
 mulu.w %d0,%d3
 cmp.b (%a1),%d3
 bcs.s 2f
 move.b (%a1),%d3
2: add.b %d0,14(%a6)
 bcs.s 3f
 cmpi.b #250,14(%a6)
 bcs.s 4f
3: move.b #250,14(%a6)
4: tst.w %d3
 beq.s 6f
5: subq.b #1,(%a1)
 subq.w #1,%d3
 beq.s 6f
 subq.b #1,(%a1)
 subq.w #1,%d3
 beq.s 6f
 move.l %a1,-(%a7)
 move.w %d3,-(%a7)
at 0xB484
 bsr.w __piece_start+0x9A52-0xB3FA
 move.w (%a7)+,%d3
 movea.l (%a7)+,%a1
 bra.s 5b
6: tst.b (%a1)
 bne.s 9f
 move.b #20,(%a1)
at 0xB496
 bsr.w __piece_start+0xA1B4-0xB3FA
 lea (0x19B7C).l,%a2
 move.b 0(%a2,%d0.w),%d5
 moveq #0,%d4
 move.b %d5,%d4
 andi.b #0x70,%d4
 lsr.b #4,%d4
 move.b (__piece_start+0xB4FE-0xB3FA,%pc,%d4.w),%d1
 add.b (0xCC17).w,%d1
 move.b %d1,(%a0)
 cmpi.b #2,%d4
 bne.s 7f
 move.b %d5,%d0
 andi.b #0x0F,%d0
 move.b %d0,(0xCDBB).w
 moveq #0,%d0
at 0xB4CA
 bsr.w __piece_start+0xB56A-0xB3FA
 beq.s 10f
7: movea.l (0xCD0C).w,%a6
 .short 0x322E, 0 | move.w 0(%a6),%d1
 lea (0xFFC800).l,%a2
 moveq #0,%d0
8: cmp.w 12(%a2),%d1
 beq.s 10f
 lea 32(%a2),%a2
 addq.w #1,%d0
 cmpi.w #8,%d0
 bne.s 8b
 clr.b (0xCD48).w
9:
at 0xB4F6
 jsr (0xC6AC).l
 rts
at 0xB4FE
 .byte 0x10, 0x18, 0x40, 0x48, 0x19, 0x1A, 0x49, 0x4A, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9
at 0xB510
10: andi.b #0x0F,%d0
 move.b %d0,(0xCDBB).w
 movea.l (0xCD0C).w,%a2
 addi.b #150,14(%a2)
 bsr.w __piece_start+0xDFF8-0xB3FA
 moveq #1,%d0
at 0xB528
 bsr.w __piece_start+0xB56A-0xB3FA
 bne.s 9b
at 0xB52E
 bsr.w __piece_start+0xB616-0xB3FA
 move.l (0xCD10).w,-(%a7)
at 0xB536
 bsr.w __piece_start+0x12776-0xB3FA
 move.l (%a7)+,(0xCD10).w
 bra.s 9b
)";

const char* const kAttackStart = R"(
 movea.l (0xCD10).w,%a5
 cmpi.b #11,22(%a5)
 bne.s 1f
 cmpi.b #2,(0xCDAA).w
 bcc.w __piece_start+0xD184-0xAE40
1: movea.l (0xCD0C).w,%a0
 move.w #32,%d0
at 0xAE5E
 bsr.w __piece_start+0xD060-0xAE40
 bpl.s 2f
 move.w #33,%d0
 bsr.w __piece_start+0xD060-0xAE40
 bpl.s 2f
 move.w #6,%d0
 bsr.w __piece_start+0xD060-0xAE40
 bpl.s 2f
 move.w #7,%d0
 bsr.w __piece_start+0xD060-0xAE40
 bmi.w __piece_start+0xD0CE-0xAE40
2: move.w %d0,(0xCD86).w
 cmpi.b #43,22(%a5)
 beq.w __piece_start+0xB18A-0xAE40
 jsr (0xA1B4).l
 andi.w #0x7F,%d0
 lea (__piece_start+0xAFFA-0xAE40,%pc),%a1
 tst.b 0(%a1,%d0.w)
 bmi.w __piece_start+0xD0DC-0xAE40
 sub.b (0xCC17).w,%d0
 cmpi.b #26,%d0
 beq.w __piece_start+0xD0DC-0xAE40
 clr.b (0xCDC5).w
)";

const char* const kWreckedTable = R"(
 .byte 0x80, 0x00, 0x01, 0x83, 0x02, 0x02, 0x86, 0x03, 0x04, 0x89, 0x05, 0x05, 0x8C, 0x06, 0x07, 0x8F, 0x08, 0x08, 0x92, 0x09, 0x0A, 0x95, 0x0B, 0x0B, 0x98, 0x0C, 0x0D, 0x9B, 0x0E, 0x0E, 0x9E, 0x0F, 0x10, 0xA1, 0x11, 0x11, 0xA4, 0x12, 0x13, 0xA7, 0x14, 0x14, 0xAA, 0x15, 0x16, 0xAD, 0x17, 0x17, 0xB0, 0x18, 0x19, 0xB3, 0x1A, 0x1A, 0xB6, 0x1B, 0x1C, 0xB9, 0x1D, 0x1D, 0xBC, 0x1E, 0x1F, 0xBF, 0x20, 0x20, 0xC2, 0x21
)";

const char* const kRangeSetup = R"(
 tst.b (0xCD48).w
 bne.w __piece_start+0xD0F8-0xB18A
 movea.l (0xCD10).w,%a5
 moveq #0,%d0
 move.w 26(%a5),%d0
 mulu.w #14,%d0
 lea (0x30D96).l,%a4
 adda.w %d0,%a4
 moveq #0,%d0
 move.b 9(%a4),%d0
 lsr.b #4,%d0
 move.w %d0,(0xCD4C).w
 move.b #0,(0xCD4A).w
 movea.l (0xCD0C).w,%a6
 move.b (%a6),(0xCD4E).w
 move.b 1(%a6),(0xCD4F).w
 move.b #0x10,(0xCD52).w
at 0xB1CE
 jsr (0x193E2).l
 movea.l (0xCD0C).w,%a6
 moveq #0,%d0
 move.w (%a6),%d0
 lsl.b #2,%d0
 lsr.w #2,%d0
 lea (0xFF7000).l,%a0
 clr.b 0(%a0,%d0.w)
 move.b #4,(0xCD48).w
at 0xB1F0
 jsr (0xA0EE).l
 jmp (0x12DC0).l
)";

const char* const kTargetConfirm = R"(
 jsr (0xA192).l
 btst #6,-0x3000(%a0)
 bne.s 1f
 rts
1: moveq #0,%d0
 move.b (%a0),%d0
 andi.w #0x7F,%d0
 lea (0xAFFA).l,%a1
 tst.b 0(%a1,%d0.w)
 bmi.w __piece_start+0xD0EA-0xB1FC
 lea (0x19B7C).l,%a1
 move.b 0(%a1,%d0.w),%d1
 andi.b #0xF0,%d1
 cmpi.b #0xA0,%d1
 beq.w __piece_start+0xD0EA-0xB1FC
 move.w %a0,%d1
 andi.w #63,%d1
 move.w %a0,%d2
 lsr.w #6,%d2
 andi.w #63,%d2
 move.l %a0,-(%a7)
at 0xB248
 jsr (0x909C).l
 moveq #20,%d7
2: jsr (0x1405A).l
 dbf %d7,2b
 movea.l (%a7)+,%a0
 move.w %a0,%d1
 andi.w #63,%d1
 move.w %a0,%d2
 lsr.w #6,%d2
 andi.w #63,%d2
 movea.l (0xCD0C).w,%a6
 move.b 1(%a6),%d3
 move.b (%a6),%d4
at 0xB274
 jsr (0xF53A).l
 movea.l (0xCD82).w,%a4
 moveq #0,%d0
 move.b 9(%a4),%d0
 andi.b #0x0F,%d0
 mulu.w #10,%d0
 subq.b #2,%d1
 ext.w %d1
 muls.w #5,%d1
 sub.b %d1,%d0
 moveq #0,%d5
 move.b 14(%a6),%d5
 divu.w #10,%d5
 add.w %d5,%d0
 moveq #0,%d6
 move.w (0xFF0022).l,%d6
 divu.w #100,%d6
 swap %d6
 cmp.b %d0,%d6
 bcc.s 3f
 move.b #1,(0xCDC5).w
 jmp (0xAEB8).l
3: moveq #0,%d1
 move.b (0xCD20).w,%d1
 add.b (0xCD1E).w,%d1
 moveq #0,%d2
 move.b (0xCD21).w,%d2
 add.b (0xCD1F).w,%d2
at 0xB2D4
 jsr (0xDA5C).l
 movea.l (0xCD0C).w,%a6
 subq.b #1,6(%a6)
 bra.w __piece_start+0xC6B0-0xB1FC
)";

const char* const kNotice = R"(
 move.w %d0,-(%a7)
 move.b #1,(0xCDA0).w
 jsr (0x1405A).l
 jsr (0x1405A).l
 jsr (0x1405A).l
 jsr (0x1405A).l
 jsr (0x1405A).l
 move.b #0xE1,%d0
 jsr (0x8564).l
 move.w (%a7)+,%d0
 btst #7,(0xFF0140).l
 bne.s 1f
 tst.b (0xCC38).w
 bne.s 2f
1: jmp (0x1D3E).w
2: bsr.w __piece_start+0xA138-0xB730
 clr.b (0xCD35).w
 move.w #0x8021,(0xCD04).w
 lsl.w #2,%d0
 movea.l (__piece_start+0xB7A0-0xB730,%pc,%d0.w),%a0
 cmpi.b #8,%d0
 bcs.s 3f
 lea (0x8696).w,%a1
 jsr (0x8166).l
 jmp (0x84B8).l
at 0xB7A0
 .long 0x0F0000, 0x0F0010, 0x0F0020, 0x0F0030
at 0xB7B0
3: move.l %a0,-(%a7)
 lea (0x808C).w,%a1
 lea (0xEFE84).l,%a0
 jsr (0x8166).l
 addq.l #4,%a1
 jsr (0x8BD8).l
 movea.l (%a7)+,%a0
 lea (0x828C).w,%a1
 lea (0xC800).w,%a6
 moveq #7,%d7
4: tst.b 9(%a6)
 beq.s 5f
 movem.l %d7/%a0/%a1/%a6,-(%a7)
 move.l %a0,-(%a7)
 lea 16(%a6),%a0
 moveq #7,%d7
 bsr.w __piece_start+0x816A-0xB730
 addq.l #4,%a1
 movea.l (%a7)+,%a0
 bsr.w __piece_start+0x8166-0xB730
 movem.l (%a7)+,%d7/%a0/%a1/%a6
 lea 0x180(%a1),%a1
5: lea 32(%a6),%a6
 dbf %d7,4b
 jmp (0x84B8).l
)";

// The stand-ins both sides share: the generator, the hex distance, the condition byte of a cell.
void shared_stand_ins(GuestBench& b)
{
    b.stand_in(0x005AF4, [] {
        uint32_t s = m68k_read32(0xFF0020);
        if (s == 0)
            s = 0x2A6D365A;
        uint32_t t = 41u * s;
        uint16_t lo = static_cast<uint16_t>(t), d0 = static_cast<uint16_t>(lo + (t >> 16));
        m68k_write32(0xFF0020, (static_cast<uint32_t>(d0) << 16) | lo);
        m68k_regs.d[0] = (m68k_regs.d[0] & 0xFFFF0000) | d0;
        m68k_regs.d[1] = t;
    });
    b.stand_in(0x00F53A, [] {
        int c1 = 2 * (m68k_regs.d[1] & 0xFF) + (m68k_regs.d[2] & 1), c2 = 2 * (m68k_regs.d[3] & 0xFF) + (m68k_regs.d[4] & 1);
        int dc = std::abs(c1 - c2), dr = std::abs(int(m68k_regs.d[2] & 0xFF) - int(m68k_regs.d[4] & 0xFF));
        uint32_t d = static_cast<uint32_t>(dc > dr ? (dc + dr) / 2 : dr);
        m68k_regs.d[1] = (m68k_regs.d[1] & 0xFFFFFF00) | (d & 0xFF);
        m68k_regs.d[2] = 0x2222;
        m68k_regs.d[3] = 0x3333;
        m68k_regs.d[4] = 0x4444;
    });
    b.stand_in(0x00CA00, [] {
        uint32_t index = m68k_regs.a[0] & 0xFFF;
        m68k_regs.a[1] = 0xFFFFC900 + (index & 0xFF);
        m68k_regs.d[1] = m68k_read8(0xFFC900 + (index & 0xFF));
    });
    b.stand_in(0x00B730, [] { m68k_regs.d[0] = 0x77; });
    for (uint32_t a : {0x005EAAu, 0x008D20u, 0x00151Eu})
        b.continuation(a);
}

// A map with sites of armies 1 and 2 and of nobody, home cells, units and alliances; with
// `third_side`, army 3 plays on its own, so no elimination decides the map.
void position(GuestBench& b, uint32_t salt, bool third_side = false)
{
    b.ram_fill(0xFFA000, 0x1000, 0);
    for (uint32_t i = 0; i < 0x1000; i += 37 + salt % 5)
        b.ram8(0xFFA000 + i, static_cast<uint8_t>(0x40 + (i + salt) % 4));
    b.ram8(0xFFA000 + 0x345, 0xC1);
    for (uint32_t code = 0; code < 256; ++code) {
        uint8_t site = code == 0x40 ? 0xA1 : code == 0x41 ? 0xA2 : code == 0x42 ? 0x81 : code == 0x43 ? 0x88
                     : code == 0x44 ? 0xC2 : code == 0x45 ? 0xA8 : 0;
        rom_image[map_ram::TERRAIN_SITE_TABLE + code] = site;
        if (code < 68) // the table's 68 bytes; what follows is code
            rom_image[WRECKED_TERRAIN + code] = static_cast<uint8_t>(code % 3 == 0 ? 0x80 | code : code / 2);
    }
    const uint8_t bases[8] = {0x10, 0x18, 0x40, 0x48, 0x19, 0x1A, 0x49, 0x4A};
    for (int i = 0; i < 8; ++i)
        rom_image[CAPTURE_CODE_BASE + i] = bases[i];
    for (unsigned n = 0; n < 8; ++n) {
        uint32_t a = 0xFFC800 + 32 * n;
        b.ram_fill(a, 32, 0);
        b.ram8(a + 9, n < 3 || (n == 3 && third_side) ? (n == 0 ? 1 : 2) : (n == 5 ? 0x80 : 0));
        b.ram8(a + 11, static_cast<uint8_t>(n == 0 ? 0x03 : n == 1 ? 0x03 : 1u << n));
        b.ram8(a + 12, static_cast<uint8_t>(30 + n + salt % 7));
        b.ram8(a + 13, static_cast<uint8_t>(20 + 3 * n));
        b.ram8(a + 8, static_cast<uint8_t>(n == 4 ? 0 : 3));
        b.ram32(a + 4, 0xFFB000 + 24 * 3 * n);
    }
    for (unsigned s = 0; s < 256; ++s)
        b.ram8(0xFFB000 + 24 * s, static_cast<uint8_t>(s));
    b.ram32(0xFFCC10, 0xFFC800);
    b.ram8(0xFFCC17, 0);
    b.ram32(0xFFCDA6, 0xFFFFFEFC);
}

TEST_F(Diff, AllianceSurvivorsAndOwnerCheck)
{
    DiffHarness h({{0x00B540, kAllianceBreak, 0x00B56A}, {0x00B80A, kSurvivors, 0x00B83A}, {0x00B83A, kOwnerCheck, 0x00B88C}},
                  {register_orders_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) { position(b, 0); });
    for (uint32_t army : {0u, 1u, 2u, 7u, 8u, 200u})
        EXPECT_TRUE(h.agrees(0x00B540, [army](GuestBench&) { m68k_regs.d[0] = army; })) << army;
    for (uint8_t mask : {uint8_t(0x03), uint8_t(0x01), uint8_t(0xFF)})
        EXPECT_TRUE(h.agrees(0x00B80A, [mask](GuestBench& b) { b.ram8(0xFFC80B, mask); b.ram8(0xFFC82B, mask); b.ram8(0xFFC84B, 0x07); }))
            << int(mask);
    for (uint8_t code : {0x00, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x80}) {
        EXPECT_TRUE(h.agrees(0x00B83A, [code](GuestBench& b) {
            b.ram8(0xFFA100, code);
            m68k_regs.a[0] = 0xFFFFA100;
        })) << int(code);
    }
}

TEST_F(Diff, CaptureUpdateAndCellCapture)
{
    DiffHarness h({{0x00B56A, kCaptureUpdate, 0x00B616}, {0x00B616, kCellCapture, 0x00B730}, {0x00B80A, kSurvivors, 0x00B83A}},
                  {register_orders_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) { shared_stand_ins(b); });
    for (uint32_t salt : {0u, 3u, 9u})
        for (uint8_t army : {uint8_t(1), uint8_t(2), uint8_t(3)})
            for (uint8_t flag : {uint8_t(0), uint8_t(1)})
                EXPECT_TRUE(h.agrees(0x00B56A, [=](GuestBench& b) {
                    position(b, salt);
                    b.ram8(0xFFCDBB, army);
                    m68k_regs.d[0] = flag;
                })) << salt << " " << int(army) << " " << int(flag);
    struct Case {
        uint8_t beaten, capturer, countdown, map, quick_wins;
    };
    const Case cases[] = {{2, 0, 0, 5, 0}, {2, 0xFF, 0, 5, 0}, {1, 0, 3, 31, 0}, {1, 0, 3, 11, 2}, {0, 1, 0, 5, 0}, {3, 0, 0, 5, 0}};
    for (const Case& c : cases)
        EXPECT_TRUE(h.agrees(0x00B616, [c](GuestBench& b) {
            position(b, c.beaten);
            b.ram8(0xFFCDBB, c.beaten);
            b.ram8(0xFFCC17, c.capturer);
            b.ram8(0xFFCC2F, c.countdown);
            b.ram8(0xFFCC37, c.map);
            b.ram8(0xFFCC39, c.quick_wins);
            b.ram8(0xFFCC31, 0x21);
            b.ram8(0xFFCC33, 0x23);
            // Army 2 out of the alliances of 0 and 1 leaves one side once 2 is beaten.
            if (c.beaten == 3)
                b.ram8(0xFFC800 + 32 * 2 + 11, 0x03);
        })) << int(c.beaten) << " " << int(c.map);
}

TEST_F(Diff, StrikeRollsAndBlastCell)
{
    DiffHarness h({{0x00B2E6, kRollsQuick, 0x00B328}, {0x00B328, kRollsShown, 0x00B3FA}, {0x00B126, kBlastCell, 0x00B18A}},
                  {register_orders_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        shared_stand_ins(b);
        position(b, 1);
        for (uint32_t i = 0; i < 16; ++i)
            rom_image[SHOT_HANDLERS + 4 * 2 + 3 - (i & 3)] = static_cast<uint8_t>(i);
        b.ram_fill(0xFFD100, 0xF00, 0x5A);
    });
    struct Rolls {
        uint8_t strength, shots, chance, display, current, owner;
        uint32_t seed;
    };
    const Rolls rolls[] = {{3, 2, 50, 0, 0, 8, 0x12345678}, {1, 1, 100, 0, 0, 8, 0}, {0, 2, 50, 0, 0, 8, 1},
                           {4, 0, 50, 0, 0, 8, 5},          {2, 3, 0, 1, 1, 2, 77},  {2, 3, 60, 1, 1, 0, 99},
                           {5, 5, 30, 1, 2, 8, 0xFFFF},     {10, 4, 70, 0, 0, 1, 4}};
    for (const Rolls& r : rolls)
        for (uint32_t entry : {0x00B2E6u, 0x00B328u})
            EXPECT_TRUE(h.agrees(entry, [r](GuestBench& b) {
                b.ram8(0xFFB004, r.strength);
                rom_image[weapon::TABLE + 0] = 2;
                rom_image[weapon::TABLE + 7] = r.shots;
                b.ram32(0xFF0020, r.seed);
                b.ram8(0xFFCDB1, 90);
                b.ram8(0xFFCDD2, r.display);
                b.ram32(0xFFCC10, 0xFFC800 + 32 * r.current);
                m68k_regs.a[1] = 0xFFFFCDB1;
                m68k_regs.a[4] = weapon::TABLE;
                m68k_regs.a[6] = 0xFFFFB000;
                m68k_regs.d[2] = r.chance;
                m68k_regs.d[0] = r.owner;
            })) << std::hex << entry << " " << std::dec << int(r.strength) << "x" << int(r.shots);
    const int offsets[][2] = {{0, 0}, {2, 0}, {-2, 0}, {1, 1}, {-1, -1}, {3, -1}, {0, 2}, {0, -2}, {-4, 0}, {40, 0}, {0, 40}};
    for (uint32_t centre : {0x0A0Au, 0x2020u, 0x0001u, 0x3F3Eu})
        for (const auto& o : offsets)
            EXPECT_TRUE(h.agrees(0x00B126, [centre, o](GuestBench& b) {
                uint32_t row = centre >> 8, column = centre & 0xFF;
                m68k_regs.d[1] = 2 * column + (row & 1);
                m68k_regs.d[2] = row;
                m68k_regs.d[3] = static_cast<uint16_t>(o[0]);
                m68k_regs.d[4] = static_cast<uint16_t>(o[1]);
                b.ram8(0xFFCC20, 1);
                b.ram8(0xFFCC21, 1);
                b.ram8(0xFFCC22, 62);
                b.ram8(0xFFCC23, 60);
            })) << std::hex << centre << " " << std::dec << o[0] << "," << o[1];
}

TEST_F(Diff, StrikeResolve)
{
    DiffHarness h({{0x00AEB8, kStrikeResolve, 0x00B126}, {0x00B126, kBlastCell, 0x00B18A}, {0x00B2E6, kRollsQuick, 0x00B328},
                   {0x00B328, kRollsShown, 0x00B3FA}, {0x00B540, kAllianceBreak, 0x00B56A}, {0x00B56A, kCaptureUpdate, 0x00B616},
                   {0x00B616, kCellCapture, 0x00B730}, {0x00B80A, kSurvivors, 0x00B83A}},
                  {register_orders_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        shared_stand_ins(b);
        b.stand_in(0x019B40, [] { m68k_regs.d[0] = (m68k_regs.d[0] & 0xFF) / 3; m68k_regs.d[1] = 7; });
        b.stand_in(0x00DFF8, experience_cap_model);
        b.stand_in(0x00F52A, [] {
            uint32_t p = m68k_regs.a[0] & 0xFFFFFF, q = m68k_regs.a[1] & 0xFFFFFF;
            int r1 = m68k_read8(p), c1 = m68k_read8(p + 1), r2 = m68k_read8(q), c2 = m68k_read8(q + 1);
            int dc = std::abs(2 * c1 + (r1 & 1) - 2 * c2 - (r2 & 1)), dr = std::abs(r1 - r2);
            m68k_regs.d[1] = static_cast<uint32_t>(dc > dr ? (dc + dr) / 2 : dr);
        });
        b.stand_in(0x00E81C, [] {
            m68k_write8(m68k_read32(0xFFCD0C) & 0xFFFFFF, 0xFF);
            for (int r = 0; r < 8; ++r)
                m68k_regs.d[r] = 0xDEAD0000u + r;
        });
        for (uint32_t a : {0x014D34u, 0x01287Eu, 0x009A28u})
            b.stand_in(a, [] {});
        b.continuation(0x00C6B0);
    });
    struct Case {
        uint8_t type_flags, kind, code, strength, power, slot_kind;
        uint16_t slot;
        uint8_t display;
    };
    // Target (12, 20); the unit in hand is slot 0 of army 0 at (12, 20).
    const Case cases[] = {
        {0x02, 5, 0x00, 3, 0xF, 32, 0, 0},  // a plain cell wrecked
        {0x02, 5, 0x42, 2, 0x0, 32, 0, 0},  // a site of army 1 that holds
        {0x02, 42, 0x01, 3, 0xF, 32, 1, 1}, // a one-shot unit, shown quick
        {0x02, 5, 0x40, 5, 0xF, 32, 0, 0},  // army 1's home site, wrecked
        {0x02, 5, 0x41, 5, 0xF, 32, 0, 0},  // army 2's
        {0x02, 5, 0x43, 4, 0x9, 32, 2, 0},  // nobody's
        {0x02, 5, 0x00, 2, 0xF, 33, 0, 0},  // an area weapon: spared acting unit
        {0x00, 5, 0x00, 1, 0xF, 33, 0, 0},  // an area weapon that removes its own unit
    };
    for (const Case& c : cases)
        EXPECT_TRUE(h.agrees(0x00AEB8, [c](GuestBench& b) {
            position(b, c.code, true);
            for (uint32_t i = 0; i < 34; ++i)
                rom_image[unit_type::TABLE + 34 + i] = 0;
            rom_image[unit_type::TABLE + 34 + 22] = c.kind;
            rom_image[unit_type::TABLE + 34 + 25] = c.type_flags;
            for (uint32_t i = 0; i < 4; ++i)
                rom_image[unit_type::TABLE + 34 + 27 + 2 * i] = static_cast<uint8_t>(1 + i);
            for (uint32_t w = 1; w <= 4; ++w) {
                rom_image[weapon::TABLE + 14 * w + 0] = 2;
                rom_image[weapon::TABLE + 14 * w + 1] = c.slot_kind;
                rom_image[weapon::TABLE + 14 * w + 7] = static_cast<uint8_t>(w);
                rom_image[weapon::TABLE + 14 * w + 9] = c.power;
            }
            for (unsigned s = 0; s < 256; s += 7) {
                b.ram8(0xFFB000 + 24 * s, static_cast<uint8_t>(10 + s % 5));
                b.ram8(0xFFB001 + 24 * s, static_cast<uint8_t>(18 + s % 6));
                b.ram16(0xFFB002 + 24 * s, 1);
                b.ram8(0xFFB004 + 24 * s, static_cast<uint8_t>(s % 3 == 0 ? 0x11 : 0x01));
            }
            b.ram_fill(0xFFB000, 24, 0);
            b.ram8(0xFFB000, 12);
            b.ram8(0xFFB001, 20);
            b.ram16(0xFFB002, 1);
            b.ram8(0xFFB004, c.strength);
            b.ram_fill(0xFFB006, 4, 3);
            b.ram8(0xFFB00E, 77);
            b.ram32(0xFFCD0C, 0xFFB000);
            b.ram32(0xFFCD10, unit_type::TABLE + 34);
            b.ram16(0xFFCD86, c.slot);
            b.ram8(0xFFCDD2, c.display);
            b.ram8(0xFFA000 + 12 * 64 + 20, c.code);
            b.ram8(0xFFC800 + 32 * 1 + 12, 12);
            b.ram8(0xFFC800 + 32 * 1 + 13, 20);
            b.ram32(0xFF0020, 0x0BADF00D);
            m68k_regs.a[0] = 0xFFFFA000 + 12 * 64 + 20;
        })) << int(c.code) << " kind " << int(c.kind) << " weapon " << int(c.slot_kind);
}

TEST_F(Diff, SiteAssault)
{
    DiffHarness h({{0x00B3FA, kAssault, 0x00B540}, {0x00B540, kAllianceBreak, 0x00B56A}, {0x00B56A, kCaptureUpdate, 0x00B616},
                   {0x00B616, kCellCapture, 0x00B730}, {0x00B80A, kSurvivors, 0x00B83A}, {0x00B83A, kOwnerCheck, 0x00B88C}},
                  {register_orders_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        shared_stand_ins(b);
        b.stand_in(0x00A1B4, unit_map_cell_model);
        b.stand_in(0x00DFF8, experience_cap_model);
        for (uint32_t a : {0x00A0EEu, 0x009A52u, 0x012776u, 0x00C6ACu})
            b.stand_in(a, [] { m68k_regs.d[5] = 0x5555; });
        b.continuation(0x00D0B2);
    });
    struct Case {
        uint8_t code, value, strength, experience, bonus_index;
        uint16_t random;
        uint8_t home_row; // army 1's home row (column 20)
    };
    const Case cases[] = {
        {0x00, 50, 3, 0, 0, 0, 30},   {0x42, 50, 5, 10, 1, 7, 30},  {0x42, 120, 10, 245, 9, 2, 30},
        {0x41, 12, 3, 100, 2, 5, 30}, {0x40, 0, 1, 0, 0, 1, 12},    {0x40, 9, 4, 0, 0, 0, 30},
        {0x43, 6, 2, 0, 4, 3, 30},    {0x43, 13, 0, 0, 0, 4, 12},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(h.agrees(0x00B3FA, [c](GuestBench& b) {
            position(b, c.code, true);
            for (uint32_t i = 0; i < 10; ++i)
                rom_image[CAPTURE_BONUS + i] = static_cast<uint8_t>(i);
            for (uint32_t i = 0; i < 34; ++i)
                rom_image[unit_type::TABLE + 34 + i] = 0;
            rom_image[unit_type::TABLE + 34 + 9] = static_cast<uint8_t>(5 * c.bonus_index);
            b.ram_fill(0xFFB000, 24, 0);
            b.ram8(0xFFB000, 12);
            b.ram8(0xFFB001, 20);
            b.ram16(0xFFB002, 1);
            b.ram8(0xFFB004, c.strength);
            b.ram8(0xFFB00E, c.experience);
            b.ram32(0xFFCD0C, 0xFFB000);
            b.ram32(0xFFCD10, unit_type::TABLE + 34);
            b.ram8(0xFFA000 + 12 * 64 + 20, c.code);
            b.ram8(0xFFC900 + ((12 * 64 + 20) & 0xFF), c.value);
            b.ram8(0xFFC800 + 32 * 1 + 12, c.home_row);
            b.ram8(0xFFC800 + 32 * 1 + 13, 20);
            b.ram16(0xFF0022, c.random);
            b.ram8(0xFFCD48, 4);
        })) << int(c.code) << " value " << int(c.value) << " strength " << int(c.strength);
}

TEST_F(Diff, AttackOrders)
{
    DiffHarness h({{0x00AE40, kAttackStart, 0x00AEB8}, {0x00AFFA, kWreckedTable, 0x00B03E}, {0x00B18A, kRangeSetup, 0x00B1FC},
                   {0x00B1FC, kTargetConfirm, 0x00B2E6}},
                  {register_orders_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        shared_stand_ins(b);
        position(b, 2, true);
        b.stand_in(0x00D060, weapon_pick_model);
        b.stand_in(0x00A1B4, unit_map_cell_model);
        b.stand_in(0x00A192, [] {
            uint32_t col = (m68k_read8(0xFFCD1E) + m68k_read8(0xFFCD20)) & 0xFF;
            uint32_t row = (m68k_read8(0xFFCD1F) + m68k_read8(0xFFCD21)) & 0xFF;
            m68k_regs.a[0] = 0xFFA000 + row * 64 + col;
        });
        b.stand_in(0x0193E2, [] {
            for (uint32_t i = 0; i < 4096; i += 3)
                m68k_write8(0xFF7000 + i, 0x41);
        });
        for (uint32_t a : {0x00A0EEu, 0x012DC0u, 0x00909Cu, 0x01405Au, 0x00DA5Cu})
            b.stand_in(a, [] { m68k_regs.d[6] = 0x6666; });
        for (uint32_t a : {0x00AEB8u, 0x00B18Au, 0x00C6B0u, 0x00D184u, 0x00D0CEu, 0x00D0DCu, 0x00D0F8u, 0x00D0EAu})
            b.continuation(a);
        for (uint32_t t = 1; t <= 3; ++t) {
            for (uint32_t i = 0; i < 34; ++i)
                rom_image[unit_type::TABLE + 34 * t + i] = 0;
            rom_image[unit_type::TABLE + 34 * t + 22] = static_cast<uint8_t>(t == 1 ? 5 : t == 2 ? 11 : 43);
            for (uint32_t i = 0; i < 4; ++i)
                rom_image[unit_type::TABLE + 34 * t + 27 + 2 * i] = static_cast<uint8_t>(1 + i);
        }
        const uint8_t codes[] = {32, 33, 6, 7};
        for (uint32_t w = 1; w <= 4; ++w) {
            rom_image[weapon::TABLE + 14 * w + 1] = codes[w - 1];
            rom_image[weapon::TABLE + 14 * w + 9] = static_cast<uint8_t>(0x30 + 2 * w);
        }
    });
    struct Case {
        uint16_t type;
        uint8_t weather, code, ammo0, ammo1, state;
    };
    const Case cases[] = {{1, 0, 0x01, 3, 3, 0}, {1, 0, 0x00, 0, 3, 0}, {1, 0, 0x02, 0, 0, 0}, {2, 2, 0x01, 3, 3, 0},
                          {2, 1, 0x1B, 3, 3, 0}, {3, 0, 0x01, 3, 3, 0}, {3, 0, 0x01, 3, 3, 1}, {1, 0, 0x1A, 3, 3, 0}};
    for (const Case& c : cases)
        for (uint32_t entry : {0x00AE40u, 0x00B18Au})
            EXPECT_TRUE(h.agrees(entry, [c](GuestBench& b) {
                b.ram_fill(0xFFB000, 24, 0);
                b.ram8(0xFFB000, 12);
                b.ram8(0xFFB001, 20);
                b.ram16(0xFFB002, c.type);
                b.ram8(0xFFB004, 3);
                b.ram8(0xFFB006, c.ammo0);
                b.ram8(0xFFB007, c.ammo1);
                b.ram32(0xFFCD0C, 0xFFB000);
                b.ram32(0xFFCD10, unit_type::TABLE + 34 * c.type);
                b.ram8(0xFFCDAA, c.weather);
                b.ram8(0xFFCC17, 1);
                b.ram8(0xFFCD48, c.state);
                b.ram8(0xFFA000 + 12 * 64 + 20, c.code);
            })) << std::hex << entry << " type " << c.type << " code " << int(c.code);
    struct Aim {
        uint8_t row, column, flags, code;
        uint16_t random;
        uint8_t experience;
    };
    const Aim aims[] = {{12, 21, 0x41, 0x01, 0, 0}, {12, 23, 0x41, 0x01, 55, 40}, {12, 23, 0x41, 0x01, 5, 0},
                        {12, 22, 0x00, 0x01, 0, 0}, {12, 22, 0x41, 0x00, 0, 0},   {12, 22, 0x41, 0x40, 0, 0},
                        {14, 18, 0x41, 0x01, 99, 250}};
    for (const Aim& a : aims)
        EXPECT_TRUE(h.agrees(0x00B1FC, [a](GuestBench& b) {
            b.ram_fill(0xFFB000, 24, 0);
            b.ram8(0xFFB000, 12);
            b.ram8(0xFFB001, 20);
            b.ram16(0xFFB002, 3);
            b.ram8(0xFFB006, 4);
            b.ram8(0xFFB00E, a.experience);
            b.ram32(0xFFCD0C, 0xFFB000);
            b.ram32(0xFFCD10, unit_type::TABLE + 34 * 3);
            b.ram16(0xFFCD86, 1);
            b.ram32(0xFFCD82, weapon::TABLE + 14 * 2); // the record of slot 1
            b.ram8(0xFFCD20, 10);
            b.ram8(0xFFCD21, 8);
            b.ram8(0xFFCD1E, static_cast<uint8_t>(a.column - 10));
            b.ram8(0xFFCD1F, static_cast<uint8_t>(a.row - 8));
            b.ram8(0xFF7000 + a.row * 64 + a.column, a.flags);
            b.ram8(0xFFA000 + a.row * 64 + a.column, a.code);
            b.ram16(0xFF0022, a.random);
        })) << int(a.row) << "," << int(a.column);
}

TEST_F(Diff, EndOfMapNotice)
{
    DiffHarness h({{0x00B730, kNotice, 0x00B80A}}, {register_orders_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        for (uint32_t i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k)
                rom_image[NOTICE_TEXTS + 4 * i + k] = static_cast<uint8_t>((0x0F0000u + 16 * i) >> (24 - 8 * k));
        for (uint32_t a : {0x01405Au, 0x008564u, 0x00A138u, 0x008BD8u, 0x001D3Eu, 0x0084B8u})
            b.stand_in(a, [a] { m68k_regs.d[1] = a; });
        b.stand_in(0x008166, [] { m68k_regs.a[1] += 20; m68k_regs.a[0] += 6; m68k_regs.d[7] = 4; });
        b.stand_in(0x00816A, [] { m68k_regs.a[1] += 32; m68k_regs.a[0] += 8; m68k_regs.d[6] = 1; });
        for (unsigned n = 0; n < 8; ++n)
            b.ram8(0xFFC800 + 32 * n + 9, static_cast<uint8_t>(n % 3 == 0 ? 0 : n));
    });
    for (uint16_t code : {0, 1, 2, 3})
        for (uint8_t special : {uint8_t(0), uint8_t(1)})
            for (uint8_t held : {uint8_t(0), uint8_t(0x80)})
                EXPECT_TRUE(h.agrees(0x00B730, [=](GuestBench& b) {
                    b.ram8(0xFFCC38, special);
                    b.ram8(0xFF0140, held);
                    m68k_regs.d[0] = code;
                })) << code << " " << int(special) << " " << int(held);
}

} // namespace
