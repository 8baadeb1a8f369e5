// The unit-menu routines against reference 68000 programs written from their descriptions,
// assembled at their addresses: agreement access by access.
#include "game/testing/diff_harness.h"
#include "game/unit_menus/unit_menus_test_support.h"

namespace {

using namespace menus_test;

// Base for the comparisons below. It holds no state, so each test builds its own harness, pieces
// and memory contents and shares nothing with the others.
struct Diff : ::testing::Test {
    void SetUp() override
    {
        // Skipping inside SetUp keeps the test body from running, so a machine without the
        // assembler reports skipped tests rather than failures at the readiness assertion.
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

// Registers routines that lie outside the piece being compared and from which the case needs no
// result. The callback is null, so a callee whose registers or flags are used afterwards needs its
// own stand_in with a body, as the menu and text printers have below.
void outside(GuestBench& b, std::initializer_list<uint32_t> addresses)
{
    for (uint32_t a : addresses)
        b.stand_in(a, nullptr);
}

// $00F766-$00F8AA: the menu-object exit, the list menu's table and bare return, the titled
// window and the backdrop.
const char* const kMenuScreen = R"(
 at 0xF766
 clr.b (0xD148).w
 rts
 at 0xF76C
 .space 32
 at 0xF78C
 rts
 at 0xF78E
 move.l %a0,-(%a7)
 move.l %a1,-(%a7)
 lea (0x3A60A).l,%a0
 lea (0xFFF000).l,%a4
 jsr (0x5B30).w
 lea (0x38440).l,%a6
 movea.l (0x38442).l,%a0
 lea (0xFFE202).l,%a1
 clr.w %d0
 jsr (0x5C60).w
 move.w #1,(0xFFCD32).l
 move.w #3,(0xFFCD30).l
 move.l #0x01840B04,(0xFFCD34).l
 move.w #0x060A,(0xFFE200).l
 move.w #16,(0xFFCD04).l
 lea (0xFFD140).l,%a0
 move.w #164,16(%a0)
 move.w #144,20(%a0)
 movea.l (%a7)+,%a0
 lea (0xFFE210).l,%a1
 bsr.w 0x8166
 move.w (0xFFCD04).l,(0xFFCD40).l
 movea.l (%a7)+,%a0
 bsr.w 0x7C4E
 bsr.w 0x7D5E
 bsr.w 0x7D64
 rts
 at 0xF81C
 bsr.w 0xA138
 move.l #0x02032414,(0xFFCD34).l
 move.l #0x43A00000,(0xC00004).l
 lea (0x3B02C).l,%a0
 jsr (0x5B1E).w
 lea (0xC5900).l,%a0
 move.w #0x801D,%d0
 moveq #39,%d1
 moveq #27,%d2
 lea (0xFF8000).l,%a1
 bsr.w 0x829A
 lea (0xC7A30).l,%a0
 move.w #0x401D,%d0
 moveq #39,%d1
 moveq #27,%d2
 lea (0xFF9000).l,%a1
 bsr.w 0x829A
 lea (0xC77E6).l,%a0
 bsr.w 0x8284
 move.b (0xFFCC17).l,%d6
 andi.w #0xFE,%d6
 lsl.w #1,%d6
 lea (__piece_start+0xF8AA-0xF766,%pc),%a6
 move.l 0(%a6,%d6.w),(0xFF0374).l
 clr.b (0xFFD1C8).l
 move.w #0x8152,(0xCD04).w
 move.w #3,(0xCD32).w
 move.w #0x0C04,(0xCD30).w
 rts
 at 0xF8AA
)";

// $00F568-$00F6BC: the message stubs.
const char* const kStubs = R"(
 lea (0xEF653).l,%a0
 bsr.w 0xD1BC
 bra.w 0xD404
 at 0xF576
 lea (0xEF668).l,%a0
 bra.w 0xD1BC
 at 0xF580
 lea (0xEF67E).l,%a0
 bsr.w 0xD1BC
 bra.w 0xD212
 at 0xF58E
 lea (0xEF695).l,%a0
 bsr.w 0xD1BC
 bra.w 0xD212
 at 0xF59C
 lea (0xEF6A7).l,%a0
 bsr.w 0xD1BC
 bra.w 0xD212
 at 0xF5AA
 lea (0xEF6BF).l,%a0
 bsr.w 0xD1BC
 bra.w 0xD404
 at 0xF5B8
 lea (0xEF6D4).l,%a0
 bsr.w 0xD1BC
 bra.w 0xD404
 at 0xF5C6
 lea (0xEF703).l,%a0
 bsr.w 0xD1BC
 bra.w 0xA638
 at 0xF5D4
 lea (0xEF718).l,%a0
 bsr.w 0xD1BC
 bra.w 0xA638
 at 0xF5E2
 lea (0xEF729).l,%a0
 bsr.w 0xD1BC
 bra.w 0xA638
 at 0xF5F0
 lea (0xEF75F).l,%a0
 bsr.w 0xD1BC
 bra.w 0xA638
 at 0xF5FE
 lea (0xEF77A).l,%a0
 bsr.w 0xD1BC
 bra.w 0xA638
 at 0xF60C
 bsr.w 0x9F38
 lea (0xEF795).l,%a0
 bsr.w 0xD1BC
 bra.w 0xA638
 at 0xF61E
 lea (0xEF86B).l,%a0
 bsr.w 0xD1BC
 bra.w 0xA638
 at 0xF62C
 lea (0xEF8EE).l,%a0
 bsr.w 0xD1BC
 bra.w 0xA638
 at 0xF63A
 lea (0xEF8FE).l,%a0
 bsr.w 0xD1BC
 bra.w 0xA638
 at 0xF648
 lea (0xEF916).l,%a0
 bsr.w 0xD1BC
 bra.w 0xA638
 at 0xF656
 lea (0xEF96A).l,%a0
 bsr.w 0xD1BC
 bra.w 0xD212
 at 0xF664
 lea (0xEF981).l,%a0
 movea.l (0xCD10).w,%a6
 btst #1,25(%a6)
 bne.s 1f
 lea (0xEF995).l,%a0
1:
 bsr.w 0xD1BC
 bra.w 0xD448
 at 0xF684
 lea (0xEF9D3).l,%a0
 bsr.w 0xD1BC
 bra.w 0xA638
 at 0xF692
 lea (0xEFA31).l,%a0
 bsr.w 0xD1BC
 bra.w 0xA638
 at 0xF6A0
 lea (0xEFA48).l,%a0
 bsr.w 0xD1BC
 bra.w 0xA638
 at 0xF6AE
 lea (0xEFA8D).l,%a0
 bsr.w 0xD1BC
 bra.w 0xA638
 at 0xF6BC
)";

// $00FC78-$00FD76: unit creation.
const char* const kCreation = R"(
 move.l (0xCD42).w,(0xCD0C).w
 move.l (%a1),(0xCD10).w
 moveq #0,%d1
 moveq #0,%d2
 move.b (0xCD1F).w,%d2
 add.b (0xCD21).w,%d2
 move.b (0xCD1E).w,%d1
 add.b (0xCD20).w,%d1
 at 0xFC96
 movea.l (0xFFCD10).l,%a5
 moveq #0,%d0
 move.b 18(%a5),%d0
 andi.b #15,%d0
 movea.l (0xFFCC10).l,%a6
 moveq #0,%d6
 move.w 14(%a5),%d6
 mulu %d0,%d6
 sub.l %d6,(%a6)
 movea.l (0xFFCD0C).l,%a6
 move.b %d2,(%a6)
 move.b %d1,1(%a6)
 move.l %a5,%d6
 subi.l #0x2B1F2,%d6
 divu #34,%d6
 move.w %d6,2(%a6)
 move.b %d0,4(%a6)
 move.b 12(%a5),5(%a6)
 clr.b 14(%a6)
 move.b #0xFF,10(%a6)
 move.b #0xFF,11(%a6)
 move.b #0xFF,12(%a6)
 move.b #0xFF,13(%a6)
 lea (0x30D96).l,%a2
 move.w 26(%a5),%d6
 mulu #14,%d6
 move.b 10(%a2,%d6.w),6(%a6)
 move.w 28(%a5),%d6
 mulu #14,%d6
 move.b 10(%a2,%d6.w),7(%a6)
 move.w 30(%a5),%d6
 mulu #14,%d6
 move.b 10(%a2,%d6.w),8(%a6)
 move.w 32(%a5),%d6
 mulu #14,%d6
 move.b 10(%a2,%d6.w),9(%a6)
 move.b (0xFFCC17).l,15(%a6)
 bset #7,4(%a6)
 andi.b #0x9F,16(%a6)
 bclr #4,16(%a6)
 move.l %a5,(0xFFCD10).l
 jsr (0x1280A).l
 jsr (0x126E4).l
 rts
 at 0xFD64
 bsr.w 0xFC96
 movea.l (0xCD0C).w,%a0
 bsr.w 0x8FD0
 bsr.w 0x9A52
 rts
 at 0xFD76
)";

// $00F708-$00F766: the list screen driver.
const char* const kListScreen = R"(
 move.b (0xCD1E).w,%d1
 add.b (0xCD20).w,%d1
 move.b (0xCD21).w,%d2
 add.b (0xCD1F).w,%d2
 bsr.w __piece_start+0x101A8-0xF708
 beq.w 0xF78C
 move.b %d0,(0xCD76).w
 clr.b (0xCD74).w
 bsr.w __piece_start+0x105A4-0xF708
 tst.w (0xEC00).w
 beq.s 1f
 bset #1,(0xCD74).w
1: jsr (0x125EE).l
 tst.b %d0
 beq.s 2f
 bset #2,(0xCD74).w
2: tst.b (0xCD74).w
 beq.w __piece_start+0x126B4-0xF708
 lea (0xEF24D).l,%a1
 lea (__piece_start+0xF76C-0xF708,%pc),%a0
 at 0xF75A
 bsr.w 0xF78E
 beq.s __piece_start+0xF766-0xF708
 clr.b (0xD148).w
 jmp (%a0)
 at 0xF766
)";

// $0101A8-$010234: the deployment mask.
const char* const kDeploymentMask = R"(
 tst.b (0xCDE6).w
 beq.s 1f
 moveq #15,%d0
 rts
1: movem.l %d1-%d2,-(%a7)
 jsr (0x19B26).l
 movem.l (%a7)+,%d1-%d2
 moveq #0,%d6
 move.b %d2,%d6
 lsl.w #6,%d6
 add.b %d1,%d6
 lea (0xA000).w,%a6
 adda.w %d6,%a6
 movem.l %d0/%a6,-(%a7)
 movea.l (0xCC10).w,%a6
 move.b 12(%a6),%d4
 move.b 13(%a6),%d3
 bsr.w 0xF53A
 movem.l (%a7)+,%d0/%a6
 moveq #0,%d6
 cmpi.b #6,%d1
 bcc.s 9f
 cmpi.b #1,%d1
 bhi.s 2f
 move.w %d0,%d1
 lea (__piece_start+0x10234-0x101A8,%pc),%a0
 bsr.w 0x842C
 tst.w %d0
 bpl.s 2f
 moveq #3,%d6
2: move.b (%a6),%d2
 sub.b (0xCC17).w,%d2
 cmpi.b #26,%d2
 beq.s 5f
 cmpi.b #9,%d2
 beq.s 5f
 cmpi.b #18,%d2
 beq.s 4f
 cmpi.b #36,%d2
 bne.s 9f
 bset #3,%d6
 bra.s 9f
4: bset #2,%d6
 bra.s 9f
5: moveq #3,%d6
9: move.w %d6,%d0
 rts
 at 0x10234
)";

// $0105A4-$0105FE: the off-map unit list.
const char* const kOffMapList = R"(
 movea.l (0xFFCC10).l,%a4
 movea.l 4(%a4),%a0
 moveq #0,%d7
 lea (0xFFEC00).l,%a5
 lea (0xFFEC04).l,%a6
 move.w #6,2(%a5)
 clr.w (%a5)
1: cmpi.b #0xFE,(%a0)
 bne.s 2f
 move.w 2(%a0),%d6
 mulu #34,%d6
 lea (0x2B1F2).l,%a2
 adda.l %d6,%a2
 move.b 24(%a2),%d6
 andi.b #3,%d6
 btst %d6,(0xFFCD76).l
 beq.s 2f
 move.w %d7,(%a6)+
 move.l %a0,(%a6)+
 addq.w #1,(%a5)
2: lea 24(%a0),%a0
 addq.w #1,%d7
 cmp.b 8(%a4),%d7
 bne.s 1b
 rts
 at 0x105FE
)";

// $010502-$0105A4: the deployment list and the off-map unit menu.
const char* const kDeploy = R"(
 bsr.w __piece_start+0x105A4-0x10502
 bsr.w __piece_start+0x1087E-0x10502
 bsr.w __piece_start+0x10674-0x10502
 jsr (0x7D64).w
 beq.s 9f
 clr.b (0xFFD148).l
 movea.l 2(%a1),%a0
 move.b (0xCD1F).w,%d2
 add.b (0xCD21).w,%d2
 move.b (0xCD1E).w,%d1
 add.b (0xCD20).w,%d1
 move.b %d2,(%a0)
 move.b %d1,1(%a0)
 bset #7,4(%a0)
 move.w 2(%a0),%d6
 mulu #34,%d6
 addi.l #0x2B1F2,%d6
 move.l %d6,(0xCD10).w
 jsr (0x1280A).l
 jsr (0x126E4).l
9: clr.b (0xFFD148).l
 bsr.w 0x9F38
 rts
 at 0x10564
 move.l %a0,-(%a7)
 lea (__piece_start+0x10584-0x10502,%pc),%a0
 lea (0xEF297).l,%a1
 at 0x10570
 bsr.w 0xF78E
 beq.s __piece_start+0x1057C-0x10502
 clr.b (0xD148).w
 jmp (%a0)
 at 0x1057C
 movea.l (%a7)+,%a0
 clr.b (0xD148).w
 rts
 at 0x10584
 .space 22
 at 0x1059A
 movea.l (%a7)+,%a0
 move.b #0xFF,(%a0)
 rts
 .space 2
 at 0x105A4
)";

// $0105FE-$010674: the army unit list.
const char* const kArmyList = R"(
 bsr.w __piece_start+0x107FA-0x105FE
 tst.w (0xFFEC00).l
 beq.w 9f
 bsr.w __piece_start+0x1087E-0x105FE
 bsr.w __piece_start+0x10674-0x105FE
1: jsr (0x7D6A).w
 tst.l %d0
 bmi.s 5f
 beq.s 9f
 clr.b (0xFFD148).l
 movea.l 2(%a1),%a0
 cmpi.b #0xFE,(%a0)
 beq.s 4f
 move.l %a0,-(%a7)
 bsr.w 0x9F38
 movea.l (%a7)+,%a0
 jmp (0x9090).l
4: bsr.w __piece_start+0x10564-0x105FE
 bsr.w __piece_start+0x107FA-0x105FE
 tst.w (0xFFEC00).l
 beq.s 9f
 bsr.w __piece_start+0x1087E-0x105FE
 bsr.w __piece_start+0x106CC-0x105FE
 bra.s 1b
5: bsr.w __piece_start+0x10778-0x105FE
 tst.w (0xFFEC00).l
 beq.s 9f
 bsr.w __piece_start+0x106CC-0x105FE
 bra.s 1b
9: clr.b (0xFFD148).l
 bsr.w 0x9F38
 rts
 at 0x10674
)";

// $010674-$0108F8: the list windows, the list-choice menu, the builders and the sort.
const char* const kUnitLists = R"(
 bsr.w 0xA138
 clr.b (0xCDA0).w
 move.l #0x0104FF11,(0xFFCD34).l
 move.l #0x4BA00000,(0xC00004).l
 lea (0xC6496).l,%a0
 jsr (0x5B1E).w
 lea (0xC78CA).l,%a0
 jsr (0x8284).l
 move.w #0x8607,(0xCD3E).w
 lea (0x3850E).l,%a6
 move.w #0x0547,%d3
 move.w #0x1C40,%d0
 move.b #14,(0xCD07).w
 jsr (0x820C).l
 move.b #13,(0xCD07).w
 at 0x106CC
 move.l #0x0104FF11,(0xFFCD34).l
 lea (0xC664A).l,%a0
 lea (0xFF8000).l,%a1
 move.w #0x805D,%d0
 moveq #39,%d1
 moveq #27,%d2
 jsr (0x829A).l
 lea (0xFF8102).l,%a1
 lea (0xEF1BE).l,%a0
 jsr (0x8104).l
 addq.w #2,%a1
 jsr (0x8104).l
 addq.w #2,%a1
 jsr (0x8104).l
 addq.w #6,%a1
 jsr (0x8104).l
 addq.w #6,%a1
 jsr (0x8104).l
 addq.w #4,%a1
 jsr (0x8104).l
 addq.w #4,%a1
 jsr (0x8104).l
 addq.w #2,%a1
 jsr (0x8104).l
 addq.w #2,%a1
 jsr (0x8104).l
 addq.w #2,%a1
 jsr (0x8104).l
 move.b #1,(0xCDA0).w
 move.w #1,(0xCD32).w
 move.w #1,(0xCD30).w
 lea (0x1076C).l,%a0
 jsr (0x7C4E).w
 jsr (0x7D5E).w
 rts
 at 0x1076C
 .space 12
 at 0x10778
 lea (0xC6BB2).l,%a0
 lea (0xFF8082).l,%a1
 move.w #0x805D,%d0
 moveq #9,%d1
 moveq #12,%d2
 jsr (0x829A).l
 move.w #0x807C,(0xCD04).w
 lea (0xEF3FC).l,%a0
 lea (0xFF8104).l,%a1
 jsr (0x8166).l
 move.w (0xFFCD04).l,(0xFFCD40).l
 move.w #3,(0xCD30).w
 move.l #0x02051F12,(0xCD34).w
 lea (0x107DA).l,%a0
 jsr (0x7C4E).w
 jsr (0x7D5E).w
 jsr (0x7D64).w
 beq.s 1f
 jsr (%a0)
1: rts
 at 0x107DA
 .space 32
 at 0x107FA
 movea.l (0xFFCC10).l,%a4
 movea.l 4(%a4),%a0
 moveq #0,%d7
 lea (0xFFEC00).l,%a5
 lea (0xFFEC04).l,%a6
 move.w #6,2(%a5)
 clr.w (%a5)
1: cmpi.b #0xFF,(%a0)
 beq.s 2f
 move.w %d7,(%a6)+
 move.l %a0,(%a6)+
 addq.w #1,(%a5)
2: lea 24(%a0),%a0
 addq.w #1,%d7
 cmp.b 8(%a4),%d7
 bne.s 1b
 rts
 at 0x10834
 movea.l (0xFFCC10).l,%a4
 movea.l 4(%a4),%a0
 moveq #0,%d7
 lea (0xFFEC00).l,%a5
 lea (0xFFEC04).l,%a6
 move.w #6,2(%a5)
 clr.w (%a5)
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 btst #7,4(%a0)
 bne.s 2f
 btst #4,4(%a0)
 bne.s 2f
 move.w %d7,(%a6)+
 move.l %a0,(%a6)+
 addq.w #1,(%a5)
2: lea 24(%a0),%a0
 addq.w #1,%d7
 cmp.b 8(%a4),%d7
 bne.s 1b
 rts
 at 0x1087E
 movea.l (0xCC10).w,%a4
 movea.l 4(%a4),%a2
 move.w (0xEC00).w,%d7
 lea (0xEC04).w,%a6
 lea (0x2B1F2).l,%a3
 subq.w #1,%d7
1: move.w %d7,%d6
2: move.w %d7,%d5
 mulu #6,%d5
 move.w %d6,%d4
 mulu #6,%d4
 movea.l 2(%a6,%d5.w),%a5
 movea.l 2(%a6,%d4.w),%a4
 move.w 2(%a5),%d3
 mulu #34,%d3
 move.w 2(%a4),%d2
 mulu #34,%d2
 move.b 22(%a3,%d3.w),%d0
 cmp.b 22(%a3,%d2.w),%d0
 bcs.s 3f
 bhi.s 4f
 move.w 2(%a5),%d0
 cmp.w 2(%a4),%d0
 bcc.s 4f
3: move.w 0(%a6,%d5.w),%d0
 move.w 0(%a6,%d4.w),0(%a6,%d5.w)
 move.w %d0,0(%a6,%d4.w)
 move.l 2(%a6,%d5.w),%d0
 move.l 2(%a6,%d4.w),2(%a6,%d5.w)
 move.l %d0,2(%a6,%d4.w)
4: dbf %d6,2b
 dbf %d7,1b
 rts
 at 0x108F8
)";

// $0108F8-$010BC0: the unit list row and its printers.
const char* const kUnitRows = R"(
 movea.l 2(%a0),%a6
 move.w 2(%a6),%d6
 mulu #34,%d6
 lea (0x2B1F2).l,%a5
 adda.l %d6,%a5
 move.l %a6,(0xFFCD0C).l
 move.l %a5,(0xFFCD10).l
 cmpa.l %d0,%a2
 bne.s 1f
 movem.l %d0/%a0-%a2/%a6,-(%a7)
 bsr.w 0xCA90
 lea (0x8B04).w,%a1
 bsr.w 0xC7DA
 movem.l (%a7)+,%d0/%a0-%a2/%a6
 move.b #1,(0xFFCD92).l
 move.w #0x80BC,(0xFFCD04).l
 move.w #0x0D0C,(0xFFCD06).l
1: move.l %d0,%d6
 addi.l #0x1BE0,%d6
 divu #14,%d6
 move.w #0x8607,(0xCD3E).w
 btst #0,%d6
 beq.s 2f
 move.w #0x80E2,(0xCD3E).w
2: move.l %a1,(0xFFCD00).l
 moveq #0,%d1
 move.w (%a0),%d1
 moveq #1,%d3
 jsr (0x82C0).l
 addq.w #2,%a1
 move.b 22(%a5),%d0
 bsr.w __piece_start+0x10AF2-0x108F8
 addq.w #2,%a1
 move.b 14(%a6),%d0
 bsr.w __piece_start+0x10B0E-0x108F8
 addq.w #2,%a1
 movea.l (0xFFCD10).l,%a0
 jsr (0x8124).l
 addq.w #2,%a1
 moveq #0,%d1
 move.b 4(%a6),%d1
 andi.b #0x0F,%d1
 cmpi.b #3,%d1
 bcc.s 3f
 andi.b #0x9F,(0xCD3E).w
 ori.b #0xA0,(0xCD3E).w
 bra.s 4f
3: cmpi.b #5,%d1
 bcc.s 4f
 andi.b #0x9F,(0xCD3E).w
 ori.b #0xE0,(0xCD3E).w
4: moveq #1,%d3
 jsr (0x82C0).l
 andi.b #0x9F,(0xCD3E).w
 ori.b #0x80,(0xCD3E).w
 addq.w #2,%a1
 cmpi.b #0xFE,(%a6)
 beq.s 5f
 moveq #0,%d1
 move.b 1(%a6),%d1
 moveq #1,%d3
 jsr (0x82C0).l
 bra.s 6f
5: lea (0xEF1F7).l,%a0
 jsr (0x8104).l
6: addq.w #2,%a1
 cmpi.b #0xFE,(%a6)
 beq.s 7f
 moveq #0,%d1
 move.b (%a6),%d1
 moveq #1,%d3
 jsr (0x82C0).l
 bra.s 8f
7: lea (0xEF1F7).l,%a0
 jsr (0x8104).l
8: addq.w #2,%a1
 moveq #0,%d1
 move.b 5(%a6),%d1
 moveq #0,%d0
 move.b 12(%a5),%d0
 divu #5,%d0
 cmp.b %d0,%d1
 bcc.s 3f
 andi.b #0x9F,(0xCD3E).w
 ori.b #0xA0,(0xCD3E).w
 bra.s 4f
3: moveq #0,%d0
 move.b 12(%a5),%d0
 divu #3,%d0
 cmp.b %d0,%d1
 bcc.s 4f
 andi.b #0x9F,(0xCD3E).w
 ori.b #0xE0,(0xCD3E).w
4: moveq #2,%d3
 jsr (0x82C0).l
 andi.b #0x9F,(0xCD3E).w
 ori.b #0x80,(0xCD3E).w
 addq.w #2,%a1
 bsr.w __piece_start+0x10B62-0x108F8
 addq.w #2,%a1
 cmpi.b #0xFE,(%a6)
 beq.s 1f
 btst #4,4(%a6)
 bne.s 2f
 btst #7,4(%a6)
 bne.s 3f
 btst #6,4(%a6)
 bne.s 4f
 lea (0xEF1EF).l,%a0
 bra.s 9f
1: lea (0xEF1F3).l,%a0
 bra.s 9f
2: lea (0xEF1DF).l,%a0
 bra.s 9f
3: lea (0xEF1E7).l,%a0
 bra.s 9f
4: lea (0xEF1E3).l,%a0
9: jsr (0x8104).l
 move.w #0x8607,(0xCD3E).w
 clr.b (0xCD92).w
 rts
 at 0x10AD6
 move.l %a0,-(%a7)
 andi.w #0xFF,%d0
 add.w %d0,%d0
 lea (0xEF093).l,%a0
 adda.w %d0,%a0
 moveq #0,%d7
 jsr (0x8108).l
 movea.l (%a7)+,%a0
 rts
 at 0x10AF2
 move.l %a0,-(%a7)
 andi.w #0xFF,%d0
 add.w %d0,%d0
 lea (0xEF093).l,%a0
 adda.w %d0,%a0
 moveq #1,%d7
 jsr (0x8108).l
 movea.l (%a7)+,%a0
 rts
 at 0x10B0E
 cmpi.b #50,%d0
 bcc.s 1f
 lea (0xEF0EC).l,%a0
 bra.s 9f
1: cmpi.b #100,%d0
 bcc.s 2f
 lea (0xEF0ED).l,%a0
 bra.s 9f
2: cmpi.b #150,%d0
 bcc.s 3f
 lea (0xEF0EE).l,%a0
 bra.s 9f
3: cmpi.b #200,%d0
 bcc.s 4f
 lea (0xEF0EF).l,%a0
 bra.s 9f
4: cmpi.b #250,%d0
 bcc.s 5f
 lea (0xEF0F0).l,%a0
 bra.s 9f
5: lea (0xEF0F1).l,%a0
9: moveq #0,%d7
 jmp (0x8108).l
 at 0x10B62
 move.b 10(%a6),%d0
 bsr.w __piece_start+0x10B82-0x108F8
 move.b 11(%a6),%d0
 bsr.w __piece_start+0x10B82-0x108F8
 move.b 12(%a6),%d0
 bsr.w __piece_start+0x10B82-0x108F8
 move.b 13(%a6),%d0
 bra.w __piece_start+0x10B82-0x108F8
 at 0x10B82
 btst #7,%d0
 beq.s 1f
 lea (0xEF2FF).l,%a0
 jsr (0x8104).l
 rts
1: andi.w #0x7F,%d0
 movea.l (0xCC10).w,%a4
 movea.l 4(%a4),%a0
 mulu #24,%d0
 move.w 2(%a0,%d0.w),%d6
 mulu #34,%d6
 lea (0x2B1F2).l,%a0
 adda.l %d6,%a0
 move.b 22(%a0),%d0
 bsr.w __piece_start+0x10AD6-0x108F8
 rts
)";

// $00FB48-$00FC78: the values panel.
const char* const kValuesPanel = R"(
 move.l %a1,(0xCD00).w
 cmpa.l %d0,%a2
 bne.s 1f
 move.w %a1,%d1
 andi.w #0x007E,%d1
 lsl.w #2,%d1
 addi.w #128,%d1
 move.w %a1,%d2
 andi.w #0x0F80,%d2
 lsr.w #4,%d2
 addi.w #128,%d2
 move.w %d1,(0xD110).w
 move.w %d2,(0xD114).w
1: move.l %a0,%d6
 beq.w __piece_start+0xFC1E-0xFB48
 movea.l (%a0),%a0
 at 0xFB78
 move.w #0x8607,(0xFFCD3E).l
 move.w (0xFFCD04).l,%d3
 andi.w #0x03FF,%d3
 move.w %d3,%d0
 lsl.w #5,%d0
 addi.w #0xE000,%d3
 move.w %d3,(%a1)
 addq.w #1,%d3
 move.w %d3,128(%a1)
 addq.w #1,%d3
 move.w %d3,2(%a1)
 addq.w #1,%d3
 move.w %d3,130(%a1)
 addq.w #1,%d3
 move.w %d3,4(%a1)
 addq.w #1,%d3
 move.w %d3,132(%a1)
 addq.w #1,%d3
 move.w %d3,(0xFFCD04).l
 clr.b (0xCDA0).w
 jsr (0x12D00).l
 move.b #1,(0xCDA0).w
 addq.w #6,%a1
 move.l %a0,-(%a7)
 bsr.w 0x8124
 lea 114(%a1),%a1
 lea (0xEF185).l,%a0
 bsr.w 0x8104
 movea.l (%a7)+,%a0
 moveq #0,%d1
 move.b 18(%a0),%d1
 andi.b #15,%d1
 mulu 14(%a0),%d1
 movea.l (0xCC10).w,%a2
 cmp.l (%a2),%d1
 bls.s 2f
 tst.b (0xCDE8).w
 bne.s 2f
 move.w #0xC607,(0xCD3E).w
2: moveq #4,%d3
 bsr.w 0x82C0
 move.w #0xA607,(0xCD3E).w
 lea -274(%a1),%a1
 move.b 22(%a0),%d0
 bsr.w __piece_start+0x10AF2-0xFB48
 rts
 at 0xFC1E
 move.w #0x8000,(%a1)
 move.w #0x8000,128(%a1)
 move.w #0x8000,2(%a1)
 move.w #0x8000,130(%a1)
 move.w #0x8000,4(%a1)
 move.w #0x8000,132(%a1)
 move.w #0x8607,(0xFFCD3E).l
 addq.w #6,%a1
 lea (0xEF082).l,%a0
 bsr.w 0x8104
 lea 112(%a1),%a1
 lea (0xEF082).l,%a0
 bsr.w 0x8104
 move.w #0xA607,(0xCD3E).w
 lea -276(%a1),%a1
 lea (0xEF08F).l,%a0
 bsr.w 0x8104
 rts
 at 0xFC78
)";

// $00F8BA-$00FA4E: the type list and the production list screen.
const char* const kProduction = R"(
 clr.b (0xCDA0).w
 move.l #0x69800000,(0xC00004).l
 lea (0xC00000).l,%a5
 move.w #95,%d7
1: move.w #0xCCCC,(%a5)
 dbf %d7,1b
 move.b #1,(0xCDA0).w
 lea (0xFFD100).l,%a0
 move.w #332,10(%a0)
 move.w #0,6(%a0)
 move.w #2,4(%a0)
 move.b #1,8(%a0)
 move.w (0xFFCD04).l,(0xFFCD40).l
 lea (0xEC00).w,%a5
 lea (0x9E00).w,%a4
 lea (0xEC04).w,%a6
 move.w #4,2(%a5)
 clr.w (%a5)
 move.w #63,%d7
2: move.w (%a4),%d6
 bmi.s 3f
 mulu #34,%d6
 lea (0x2B1F2).l,%a2
 adda.l %d6,%a2
 move.b 24(%a2),%d6
 andi.w #3,%d6
 btst %d6,%d0
 beq.s 3f
 move.l %a2,(%a6)+
 addq.w #1,(%a5)
3: addq.w #8,%a4
 dbf %d7,2b
 rts
 at 0xF948
 jsr (0x7D5E).w
redraw:
 bsr.w 0xF81C
 lea (0xEF257).l,%a0
 lea (0xFF8B84).l,%a1
 bsr.w 0x8166
 lea (0xEF25E).l,%a0
 lea (0xFF8BA2).l,%a1
 bsr.w 0x8166
 lea (0xEF266).l,%a0
 lea (0xFF8C84).l,%a1
 bsr.w 0x8166
 lea (0xEF26B).l,%a0
 lea (0xFF8CBA).l,%a1
 bsr.w 0x8166
 lea (0x8C90).w,%a1
 btst #1,(0xCD76).w
 beq.s 1f
 lea (0xEF274).l,%a0
 bsr.w 0x8166
 addq.w #2,%a1
1: btst #2,(0xCD76).w
 beq.s 2f
 lea (0xEF270).l,%a0
 bsr.w 0x8166
 addq.w #2,%a1
2: btst #3,(0xCD76).w
 beq.s 3f
 lea (0xEF27A).l,%a0
 bsr.w 0x8166
3: movea.l (0xCC10).w,%a0
 move.l (%a0),%d1
 moveq #5,%d3
 lea (0x8BB2).w,%a1
 bsr.w 0x83AC
 bsr.w __piece_start+0x125EE-0xF8BA
 moveq #0,%d1
 move.b %d0,%d1
 moveq #1,%d3
 lea (0x8CC2).w,%a1
 bsr.w 0x83AC
 clr.b (0xCDE8).w
 move.b (0xCD76).w,%d0
 bsr.w __piece_start+0xF8BA-0xF8BA
 lea (__piece_start+0xFA4E-0xF8BA,%pc),%a0
 jsr (0x7C4E).w
menu:
 jsr (0x7D6A).w
 beq.s exit
 bpl.s plain
 move.l %a0,%d6
 beq.s menu
 move.l (%a1),(0xCD10).w
 movea.l (0xCD42).w,%a6
 move.l %a6,(0xCD0C).w
 andi.b #0x9F,16(%a6)
 bsr.w 0xCC7C
 bra.w redraw
plain:
 movea.l (%a1),%a6
 moveq #0,%d1
 move.b 18(%a6),%d1
 andi.b #15,%d1
 mulu 14(%a6),%d1
 movea.l (0xCC10).w,%a2
 cmp.l (%a2),%d1
 bhi.s menu
 jsr (%a0)
exit:
 clr.b (0xD108).w
 bsr.w 0x9F38
 rts
 at 0xFA4E
)";

// $00FD76-$00FE8A: the type list window.
const char* const kTypeWindow = R"(
 clr.b (0xD108).w
 clr.b (0xCDA0).w
 movea.l (%a1),%a6
 moveq #0,%d6
 move.b 22(%a6),%d6
 move.w %d6,(0xCDC2).w
 lea (0xFF9E00).l,%a6
 lsl.w #3,%d6
 adda.w %d6,%a6
 move.l %a6,(0xCDBE).w
 lea (0xC5C4E).l,%a0
 move.w #0xA01D,%d0
 moveq #39,%d1
 moveq #27,%d2
 lea (0xFF8000).l,%a1
 bsr.w 0x829A
 bsr.w __piece_start+0xFDBE-0xFD76
 move.b #1,(0xCDA0).w
 bra.w 0x84B8
 at 0xFDBE
 move.w #0xA152,(0xCD04).w
 lea (0xC7868).l,%a0
 bsr.w 0x8284
 lea (0xEF619).l,%a0
 lea (0x8B84).w,%a1
 bsr.w 0x8166
 move.w (0xCDC2).w,%d0
 mulu #7,%d0
 lea (0x237C6).l,%a0
 adda.l %d0,%a0
 lea (0x8B98).w,%a1
 bsr.w 0x8166
 movea.l (0xCC10).w,%a6
 moveq #0,%d0
 move.b 15(%a6),%d0
 mulu #44,%d0
 lea (0xA2F4).l,%a2
 adda.l %d0,%a2
 move.w (0xCDC2).w,%d0
 moveq #0,%d7
 move.b 0(%a2,%d0.w),%d7
 subq.w #1,%d7
 move.w %d7,-(%a7)
 lea (0xEF637).l,%a0
 lea (0x8184).w,%a1
1: move.w %d7,-(%a7)
 bsr.w 0x8166
 move.w (%a7)+,%d7
 lea 628(%a1),%a1
 dbf %d7,1b
 move.w (%a7)+,%d7
 movea.l (0xCDBE).w,%a6
 lea (0x819A).w,%a1
2: movem.l %d7/%a1/%a6,-(%a7)
 movem.l %a1/%a6,-(%a7)
 move.w #0x801D,%d0
 tst.w (%a6)
 bpl.s 3f
 move.w #0xC01D,%d0
3: lea (0xC5C2A).l,%a0
 moveq #12,%d1
 moveq #4,%d2
 lea -258(%a1),%a1
 bsr.w 0x829A
 movem.l (%a7)+,%a1/%a6
 move.w (%a6),%d6
 bmi.s 4f
 mulu #34,%d6
 lea (0x2B1F2).l,%a0
 adda.l %d6,%a0
 bsr.w __piece_start+0xFB78-0xFD76
4: movem.l (%a7)+,%d7/%a1/%a6
 addq.w #2,%a6
 lea 640(%a1),%a1
 dbf %d7,2b
 rts
)";

// $00FA80-$00FB3C: the type list screen.
const char* const kTypeScreen = R"(
 jsr (0x7D5E).w
redraw:
 bsr.w 0xF81C
 lea (0xEF622).l,%a0
 lea (0x8C0C).w,%a1
 bsr.w 0x8166
 move.b #1,(0xCDE8).w
rebuild:
 moveq #15,%d0
 bsr.w 0xF8BA
 lea (__piece_start+0xFB3C-0xFA80,%pc),%a0
 jsr (0x7C4E).w
menu:
 jsr (0x7D6A).w
 beq.w exit
 bmi.s second
 jsr (%a0)
 bne.s redraw
 bra.s exit
second:
 tst.b (0xCDE6).w
 beq.s menu
 movea.l (%a1),%a5
 move.b 22(%a5),%d1
 moveq #0,%d6
 move.b %d1,%d6
 lsl.w #3,%d6
 lea (0xFF9E00).l,%a6
 adda.w %d6,%a6
 move.w (%a6),%d0
step:
 addq.w #1,%d0
 cmpi.w #690,%d0
 bne.s 1f
 moveq #0,%d0
1: move.w %d0,%d6
 mulu #34,%d6
 lea (0x2B1F2).l,%a5
 adda.l %d6,%a5
 move.w %d0,%d6
 mulu #12,%d6
 lea (0x280EC).l,%a4
 adda.l %d6,%a4
 movea.l (0xFFCC10).l,%a3
 move.b 15(%a3),%d5
 moveq #0,%d6
 move.b 6(%a4),%d6
 lsl.w #2,%d6
 lea (0x99AA).l,%a3
 move.l 0(%a3,%d6.w),%d6
 btst %d5,%d6
 beq.s step
 cmp.b 22(%a5),%d1
 bne.s step
 move.w %d0,(%a6)
 move.w (0xFFCD40).l,(0xFFCD04).l
 bra.w rebuild
exit:
 clr.b (0xD108).w
 bsr.w 0x9F38
 rts
 at 0xFB3C
)";

// $010280-$010502: the army site list and its rows.
const char* const kSiteList = R"(
 bsr.w 0xA138
 clr.b (0xFFCDA0).l
 move.l #0x0207FF13,(0xFFCD34).l
 move.l #0x43A00000,(0xC00004).l
 lea (0xC6496).l,%a0
 jsr (0x5B1E).w
 lea (0xC794C).l,%a0
 jsr (0x8284).l
 move.w #0x8607,(0xFFCD3E).l
 lea (0xC6888).l,%a0
 lea (0x8000).w,%a1
 move.w #0x801D,%d0
 moveq #39,%d1
 moveq #27,%d2
 jsr (0x829A).l
 move.b #1,(0xFFCDA0).l
 lea (0xEC00).w,%a5
 lea (0xEC04).w,%a6
 move.w #4,2(%a5)
 clr.w (%a5)
 moveq #0,%d0
 lea (0xFFA000).l,%a0
 lea (0xFFC900).l,%a3
 move.w #4095,%d7
10: move.b (%a0)+,%d6
 bmi.s 19f
 andi.w #0x7F,%d6
 lea (0x19B7C).l,%a4
 move.b 0(%a4,%d6.w),%d5
 beq.s 19f
 moveq #0,%d2
 move.b (%a3)+,%d2
 move.b (0xFFCC17).l,%d4
 subi.b #0x60,%d4
 cmp.b %d4,%d5
 bne.s 19f
 move.w #4095,%d3
 sub.w %d7,%d3
 move.w %d3,%d1
 andi.b #63,%d1
 lsr.w #6,%d3
 andi.b #63,%d3
 move.b %d1,(%a6)+
 move.b %d3,(%a6)+
 move.w %d2,(%a6)+
 addq.w #1,(%a5)
 add.l %d2,%d0
19: dbf %d7,10b
 lea (0xFFA000).l,%a0
 lea (0xFFC900).l,%a3
 move.w #4095,%d7
20: move.b (%a0)+,%d6
 bmi.s 29f
 andi.w #0x7F,%d6
 lea (0x19B7C).l,%a4
 move.b 0(%a4,%d6.w),%d5
 beq.s 29f
 moveq #0,%d2
 move.b (%a3)+,%d2
 move.b (0xFFCC17).l,%d4
 addi.b #0x80,%d4
 cmp.b %d4,%d5
 bne.s 29f
 move.w #4095,%d3
 sub.w %d7,%d3
 move.w %d3,%d1
 andi.b #63,%d1
 lsr.w #6,%d3
 andi.b #63,%d3
 move.b %d1,(%a6)+
 move.b %d3,(%a6)+
 move.w %d2,(%a6)+
 addq.w #1,(%a5)
 add.l %d2,%d0
29: dbf %d7,20b
 move.w #0x804F,(0xCD04).w
 move.l %d0,%d1
 lea (0x8134).w,%a1
 moveq #4,%d3
 jsr (0x83AC).l
 lea (0xEF536).l,%a0
 lea (0x8110).w,%a1
 jsr (0x8166).l
 lea (0x8286).w,%a1
 lea (0xEF543).l,%a0
 jsr (0x8104).l
 addq.w #2,%a1
 jsr (0x8104).l
 addq.w #6,%a1
 jsr (0x8104).l
 lea (0x82AC).w,%a1
 lea (0xEF543).l,%a0
 jsr (0x8104).l
 addq.w #2,%a1
 jsr (0x8104).l
 addq.w #6,%a1
 jsr (0x8104).l
 move.w #2,(0xCD32).w
 move.w #0x1301,(0xCD30).w
 lea (__piece_start+0x1043C-0x10280,%pc),%a0
 jsr (0x7C4E).w
 jsr (0x7D5E).w
 jsr (0x7D64).w
 bne.s 3f
 clr.b (0xD148).w
 bsr.w 0x9F38
 rts
3: clr.b (0xD148).w
 move.l %a1,-(%a7)
 bsr.w 0x9F38
 movea.l (%a7)+,%a1
 move.b (%a1),%d1
 move.b 1(%a1),%d2
 bra.w 0x909C
 at 0x1043C
 .space 12
 at 0x10448
 cmpa.l %d0,%a2
 bne.s 1f
 move.b #1,(0xFFCD92).l
 move.w #0x80BF,(0xFFCD04).l
1: move.l %d0,%d6
 addi.l #0x1BE0,%d6
 divu #14,%d6
 move.w #0x8607,(0xCD3E).w
 btst #0,%d6
 beq.s 2f
 move.w #0xC607,(0xCD3E).w
2: move.l %a0,%d1
 bne.s 3f
 lea (0xEF08F).l,%a0
 jsr (0x8104).l
 lea (0xEF08F).l,%a0
 jsr (0x8104).l
 addq.w #2,%a1
 lea (0xEF08B).l,%a0
 jsr (0x8104).l
 addq.w #2,%a1
 lea (0xEF082).l,%a0
 jsr (0x8104).l
 bra.s 9f
3: move.l %a1,(0xFFCD00).l
 moveq #0,%d1
 move.b (%a0),%d1
 moveq #1,%d3
 jsr (0x82C0).l
 ori.w #0x2000,(0xCD3E).w
 moveq #0,%d1
 move.b 1(%a0),%d1
 moveq #1,%d3
 jsr (0x82C0).l
 eori.w #0x2000,(0xCD3E).w
 addq.w #2,%a1
 moveq #0,%d1
 move.w 2(%a0),%d1
 moveq #2,%d3
 jsr (0x82C0).l
 addq.w #2,%a1
 move.b (%a0),%d1
 move.b 1(%a0),%d2
 bsr.w 0x9CAE
9: clr.b (0xCD92).w
 rts
 at 0x10502
)";

// $0100CA-$01016A: the map command menu.
const char* const kCommandMenu = R"(
 clr.b (0xD108).w
 clr.b (0xD188).w
 move.w #0x0A13,(0xE200).w
 lea (0x3AFE6).l,%a0
 lea (0xE202).w,%a1
 moveq #0,%d0
 jsr (0x5C60).w
 lea (0x3AEF4).l,%a0
 lea (0xF000).w,%a4
 jsr (0x5B30).w
 move.w #1,(0xFFCD32).l
 move.w #3,(0xFFCD30).l
 move.l #0x01811F12,(0xFFCD34).l
 lea (__piece_start+0x1016A-0x100CA,%pc),%a0
 jsr (0x7C4E).w
 move.w #15,(0xCD40).w
 lea (0xD140).w,%a0
 move.w #256,16(%a0)
 move.w #144,20(%a0)
 jsr (0x7D5E).w
 jsr (0x7D64).w
 beq.s 1f
 clr.b (0xD148).w
 clr.b (0xD188).w
 clr.b (0xD1C8).w
 jsr (%a0)
1: clr.b (0xD148).w
 jsr (0x126E4).l
 jsr (0x8CB0).l
 jsr (0x9F38).l
 jsr (0xA0EE).l
 jsr (0x9A52).l
 rts
 at 0x1016A
)";

// Compares the titled window, the backdrop and the exit. The window code pushes A0 and then A1, so
// the first pop hands the title to the routine at 8166 and the second hands the menu table to
// 7C4E. Swapping the pops would exchange title and table.
TEST_F(Diff, MenuScreenAndBackdrop)
{
    DiffHarness h({{0x00F766, kMenuScreen, 0}}, {register_unit_menus_routines});
    // The assertion is fatal on purpose: without assembled reference pieces none of the
    // comparisons below would mean anything, and the streamed error tells why assembly failed.
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        outside(b, {0x005B30, 0x005C60, 0x008166, 0x007C4E, 0x007D5E, 0x00A138, 0x005B1E, 0x00829A, 0x008284});
        // The window code ends with this call and returns straight after it, so the value left in
        // D0 is also what the window routine hands to its own caller.
        b.stand_in(0x007D64, [] { m68k_regs.d[0] = 1; });
        // Four distinct longs, so that picking the wrong table entry shows up as a different value
        // written to RAM. The writes use EXPECT because a fatal assertion inside a lambda would
        // leave just the lambda and not the test.
        EXPECT_TRUE(b.rom().longs(BACKDROP_COLOURS, {0x01110222, 0x03330444, 0x05550666, 0x07770888}));
        // The reference keeps the record's address in A6 and loads A0 from the long two bytes into
        // it, so that long needs a known value before 5C60 is called.
        EXPECT_TRUE(b.rom().be32(MENU_FRAME_RECORD + 2, 0x0C0000));
    });
    EXPECT_TRUE(h.agrees(0x00F78E));
    // The backdrop clears bit 0 of the army number and doubles the rest to get a byte offset, so
    // two neighbouring numbers share one long. Here 0, 3, 4 and 7 give offsets 0, 4, 8 and 12,
    // which reaches each of the four longs set above.
    for (uint8_t n : {0, 3, 4, 7})
        EXPECT_TRUE(h.agrees(0x00F81C, [n](GuestBench& b) { b.ram8(CURRENT_ARMY_NUMBER, n); }));
    // This entry just clears the byte at D148 and returns. It is compared separately because the
    // window comparison above does not run through it.
    EXPECT_TRUE(h.agrees(0x00F766));
}

// Compares the message stubs, which load a text address, print through D1BC and then usually jump
// on to a shared ending. A sample of entries covers the different shapes, and the stub that picks
// between two texts is run both ways.
TEST_F(Diff, MessageStubs)
{
    DiffHarness h({{0x00F568, kStubs, 0}}, {register_unit_menus_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        // D1BC is reached in two ways: most stubs call it and carry on, while the one at F576
        // branches to it, so that its return goes directly to the stub's caller.
        outside(b, {0x00D1BC, 0x009F38});
        // These addresses are reached by a branch at the end of a stub, not by a call, so control
        // does not come back to the stub. They are registered as continuations to mark where the
        // compared code ends.
        for (uint32_t next : {0x00D212u, 0x00D404u, 0x00D448u, 0x00A638u})
            b.continuation(next);
        // The stub at F664 tests bit 1 of byte 25 in the current type's record. Type 0 has the bit
        // set (value 2) and keeps the first text, while type 1 is all defaults and takes the
        // second.
        UnitType t;
        t.flags25 = 2;
        EXPECT_TRUE(b.rom().unit_type(0, t));
        EXPECT_TRUE(b.rom().unit_type(1, UnitType{}));
    });
    // One entry for each shape: print then branch on, print as the final branch, a call to 9F38
    // before printing, and the last stub in the block. The stubs left out differ from these in
    // their text address or ending.
    for (uint32_t entry : {0x00F568u, 0x00F576u, 0x00F60Cu, 0x00F6AEu})
        EXPECT_TRUE(h.agrees(entry));
    // The choice is made through the pointer to the current type, so switching the pointer between
    // the two records is enough to take both branches.
    for (unsigned t : {0u, 1u})
        EXPECT_TRUE(h.agrees(0x00F664, [t](GuestBench& b) { b.ram32(CURRENT_UNIT_TYPE, unit_type_record(t)); }));
}

// Compares unit creation from three entries. FC78 first fills in the current unit, the type and
// the position, then falls into FC96, which pays for the unit and writes its slot. FD64 calls FC96
// and follows it with two more calls, passing the slot in A0 to the first.
TEST_F(Diff, UnitCreation)
{
    DiffHarness h({{0x00FC78, kCreation, 0}}, {register_unit_menus_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        // The first two are called at the end of FC96 and the last two just from FD64. None of
        // them supplies a value that the creation code reads back.
        outside(b, {0x01280A, 0x0126E4, 0x008FD0, 0x009A52});
        // The price charged is strength times unit price: 5 x 321 = 1605, which takes the army's
        // 5000 down to 3395. The strength is masked to its low four bits before the
        // multiplication, so it has to stay within 15 to be charged in full.
        UnitType t;
        t.full_strength = 5;
        t.price = 321;
        t.full_supply = 17;
        // The four weapon numbers are out of order on purpose. Each one selects a 14-byte weapon
        // record whose ammunition byte is copied to slot bytes 6 to 9 in turn, so a mix-up between
        // weapon number and position gives different bytes.
        t.weapons = {1, 3, 0, 2};
        // The slot stores a type number, not a pointer. The code recovers it by subtracting the
        // table base from the record address and dividing by the record size of 34, so record 12
        // must come back as 12.
        EXPECT_TRUE(b.rom().unit_type(12, t));
        for (unsigned w = 0; w < 4; ++w) {
            Weapon rec;
            // The first figure is 30 plus the weapon number, which makes the four records tell
            // themselves apart. The other three figures are the same in each record.
            rec.full_ammo = {static_cast<uint8_t>(30 + w), 1, 2, 3};
            EXPECT_TRUE(b.rom().weapon(w, rec));
        }
        b.ram32(CURRENT_ARMY, army_record(2));
        b.ram8(CURRENT_ARMY_NUMBER, 2);
        // The funds are the long at the start of the army record. The cost is subtracted there
        // without any comparison against the balance, so affordability has to be settled before
        // this code is entered.
        b.ram32(army_record(2), 5000);
        // FC78 copies this pointer into the current-unit pointer. The two pointers set next are
        // for FC96 and FD64, which start after that copy and expect the current unit and type to
        // be in place already.
        b.ram32(FREE_SLOT, unit_record(9));
        b.ram32(CURRENT_UNIT, unit_record(9));
        b.ram32(CURRENT_UNIT_TYPE, unit_type_record(12));
        // FC78 reads the chosen type through A1, so the list entry must hold the address of a type
        // record and not a type number.
        b.ram32(WORK_LIST_ENTRIES, unit_type_record(12));
        // Map positions are the sum of cursor and view origin in a single byte. The row is 7 + 250
        // = 257, which wraps to 1, and the column is 3 + 9 = 12. A sum kept at a wider size would
        // differ on the row.
        b.ram8(CURSOR_ROW, 7);
        b.ram8(ORIGIN_ROW, 250);
        b.ram8(CURSOR_COLUMN, 3);
        b.ram8(ORIGIN_COLUMN, 9);
    });
    // A1 points at the chosen list entry, as it does after a menu. The next two entries leave it
    // alone: they start beyond the position sum, so D1 and D2 are inputs there and are stored in
    // the slot as they arrive.
    EXPECT_TRUE(h.agrees(0x00FC78, [](GuestBench&) { m68k_regs.a[1] = WORK_LIST_ENTRIES; }));
    EXPECT_TRUE(h.agrees(0x00FC96));
    EXPECT_TRUE(h.agrees(0x00FD64));
}

// Compares the path from a map cell to its deployment menu: the driver asks for the cell's mask,
// stores it, builds the list of off-map units that fit and then opens a menu. The helpers are also
// compared alone, where more masks and cells can be tried.
TEST_F(Diff, ListScreenDriver)
{
    // The driver calls the mask and list routines relative to its own start, so the three pieces
    // are loaded together and the driver runs against the real helpers.
    DiffHarness h({{0x00F708, kListScreen, 0}, {0x0101A8, kDeploymentMask, 0}, {0x0105A4, kOffMapList, 0}},
                  {register_unit_menus_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        // Callees: terrain 7 on odd columns, 5 on even; cells of one row; 7 is excluded.
        b.stand_in(0x019B26, [] { m68k_regs.d[0] = (m68k_regs.d[1] & 1) ? 7 : 5; });
        // Gives the distance in columns between the cell and the army's home byte in D3, ignoring
        // rows. With the home column at 10, columns 11, 14 and 17 are at distances 1, 4 and 7,
        // which fall in the three ranges that the mask routine tells apart.
        b.stand_in(0x00F53A, [] {
            int delta = static_cast<int>(m68k_regs.d[1] & 0xFF) - static_cast<int>(m68k_regs.d[3] & 0xFF);
            m68k_regs.d[1] = static_cast<uint32_t>(delta < 0 ? -delta : delta);
        });
        // The mask code reads a negative result as not found in the terrain table. Terrain 7
        // answers 0 and leaves the mask empty, while terrain 5 answers -1, and a cell at distance
        // 0 or 1 then gets mask 3.
        b.stand_in(0x00842C, [] { m68k_regs.d[0] = (m68k_regs.d[1] & 0xFF) == 7 ? 0 : 0xFFFFFFFF; });
        // Counts at the time of the call, so a slot freed by a single case is seen. The driver
        // just tests whether the low byte is zero and sets bit 2 of its option flags when it is
        // not.
        b.stand_in(0x0125EE, [&b] {
            uint32_t free_slots = 0;
            for (unsigned s = 30; s < 36; ++s)
                free_slots += b.peek8(unit_record(s)) == 0xFF;
            m68k_regs.d[0] = free_slots;
        });
        EXPECT_TRUE(b.rom().unit_type(0, UnitType{}));
        // The low two bits of byte 24 name the mask bit that admits a type. Type 0 needs bit 0 and
        // type 1, with value 2, needs bit 2, so the two can be admitted separately.
        UnitType t;
        t.flags24 = 2;
        EXPECT_TRUE(b.rom().unit_type(1, t));
        // Code 1 less army number 2 matches none of the site values the mask code looks for, so
        // background cells add nothing of their own.
        b.ram_fill(MAP_CELLS, 4096, 1);
        // A first byte of FF marks a free slot. Clearing the whole table first leaves slots 30 to
        // 35 as the army's units, with nothing left over from elsewhere.
        for (unsigned s = 0; s < UNIT_COUNT; ++s)
            b.ram8(unit_record(s), 0xFF);
        // Odd slots get FE, which means off the map, and even ones stand on row 4. Slots 30 and 33
        // are type 1 and the rest type 0, so the off-map units are 31 and 35 of type 0 and 33 of
        // type 1.
        for (unsigned s = 30; s < 36; ++s) {
            b.ram8(unit_record(s), s % 2 ? 0xFE : 4);
            b.ram16(unit_record(s) + 2, static_cast<uint16_t>(s % 3 == 0));
        }
        b.ram32(CURRENT_ARMY, army_record(2));
        b.ram8(CURRENT_ARMY_NUMBER, 2);
        // The army record gives its first unit and, at byte 8, how many slots follow. The list
        // walks compare with that count after each step, so it must not be zero.
        b.ram32(army_record(2) + 4, unit_record(30));
        b.ram8(army_record(2) + 8, 6);
        b.ram8(army_record(2) + 12, 10);
        b.ram8(army_record(2) + 13, 10);
        // Where the driver branches when no option flag was set. The second continuation is the
        // handler address that the menu below hands back, which the driver enters with a jump and
        // not a call.
        b.continuation(0x0126B4);
        b.continuation(0x00ABCD);
        // The driver branches here when the mask is zero. The address belongs to another piece, so
        // it has to be registered even though the routine is a bare return.
        b.stand_in(0x00F78C, nullptr);
        // The driver branches on the zero flag directly after this call, without testing D0
        // itself, so the status register must agree with the result. 0x2700 has the zero flag
        // clear, and the driver goes on to jump through A0.
        b.stand_in(0x00F78E, [] {
            m68k_regs.d[0] = 1;
            m68k_regs.a[0] = 0x00ABCD;
            m68k_regs.sr = 0x2700;
        });
    });
    // The mask: the home cell, a site of each kind, excluded terrain, edit mode.
    struct Cell {
        // One map cell and the edit setting. The mask code subtracts the army number 2 from the
        // code: 38 at column 7 gives 36 and mask 8, while 11 at column 12 gives 9 and mask 3. The
        // last cell has edit mode on, which answers 15 before the map is read.
        uint8_t row, column, code, edit;
    } cells[] = {{10, 10, 1, 0}, {10, 11, 3, 0}, {10, 14, 12, 0}, {10, 15, 29, 0}, {10, 7, 38, 0}, {10, 12, 11, 0},
                 {10, 17, 12, 0}, {30, 30, 1, 1}};
    for (const Cell& c : cells) {
        // The routine takes column and row in D1 and D2. The cell offset is 64 times the row plus
        // the column, so row 10 and column 14 lie at 654, both in this setup and in the compared
        // code.
        EXPECT_TRUE(h.agrees(0x0101A8, [c](GuestBench& b) {
            b.ram8(MAP_CELLS + 64u * c.row + c.column, c.code);
            b.ram8(EDIT_MODE, c.edit);
            m68k_regs.d[1] = c.column;
            m68k_regs.d[2] = c.row;
        }));
    }
    // With the units above, mask 0 lists nothing, mask 1 lists slots 31 and 35, mask 4 lists slot
    // 33 and mask 15 lists the three together. Entries record the position within the army as well
    // as the address, so slot 31 is number 1.
    for (uint8_t mask : {0, 1, 4, 15})
        EXPECT_TRUE(h.agrees(0x0105A4, [mask](GuestBench& b) { b.ram8(DEPLOY_MASK, mask); }));
    // The driver: cells admitting nothing and something, with and without a free slot.
    for (uint8_t column : {10, 17}) {
        // Column 10 is the home cell, with mask 3 and two units to offer. Column 17 is at distance
        // 7, gets mask 0 and leaves before any list is built. Both are run with and without a free
        // slot.
        for (bool free_slot : {false, true}) {
            EXPECT_TRUE(h.agrees(0x00F708, [column, free_slot](GuestBench& b) {
                // The coordinates are split between cursor and origin because the driver adds them
                // itself: 1 + (column - 1) and 2 + 8 give the wanted column on row 10.
                b.ram8(CURSOR_COLUMN, 1);
                b.ram8(ORIGIN_COLUMN, static_cast<uint8_t>(column - 1));
                b.ram8(CURSOR_ROW, 2);
                b.ram8(ORIGIN_ROW, 8);
                if (free_slot)
                    b.ram8(unit_record(34), 0xFF);
            }));
        }
    }
}

// A menu stand-in answering from `answers` in turn (the turn counted in work RAM, so both
// sides of a case see the same answers): D0 and the flags, A0 the handler, A1 a WorkList entry.
struct Answer {
    // Negative, zero and positive results are three different outcomes for the screens: zero
    // leaves, negative takes the second action and positive accepts the choice.
    int32_t result;
    uint32_t handler;
    // Counted in six-byte entries, the stride of the unit lists. Lists with four-byte entries line
    // up with this just for entry 0.
    unsigned entry;
};
constexpr uint32_t ANSWER_TURN = 0xFF0F00;
void answering(GuestBench& b, uint32_t address, std::vector<Answer> answers)
{
    // The answers are captured by value because the callback runs after this function has
    // returned. The bench is held by reference and must outlive it.
    b.stand_in(address, [&b, answers] {
        uint8_t turn = b.peek8(ANSWER_TURN);
        b.ram8(ANSWER_TURN, static_cast<uint8_t>(turn + 1));
        // The turn wraps at the end of the list, so a screen that asks more often than expected
        // starts again at the first answer and does not read past the end.
        const Answer& a = answers[turn % answers.size()];
        m68k_regs.d[0] = static_cast<uint32_t>(a.result);
        m68k_regs.a[0] = a.handler;
        m68k_regs.a[1] = WORK_LIST_ENTRIES + 6 * a.entry;
        // The compared code branches on the flags straight after the menu call. A zero result sets
        // the zero flag (0x2704), a negative one sets the negative flag (0x2708) and a positive
        // one leaves both clear (0x2700).
        m68k_regs.sr = static_cast<uint16_t>(0x2700 | (a.result == 0 ? 4 : 0) | (a.result < 0 ? 8 : 0));
    });
}

// Shared army of eight slots starting at unit 60, mixing units on the map, off the map and free,
// with four types. The tests using it rely on its exact make-up for which units a list holds and
// how they sort.
void army_of_units(GuestBench& b)
{
    for (unsigned t = 0; t < 4; ++t) {
        UnitType ut;
        // Gives kinds 0, 2, 1 and 0 for types 0 to 3. Kind order therefore differs from type
        // order, and types 0 and 3 share a kind, which makes the sort use its second key.
        ut.kind = static_cast<uint8_t>((t * 5) % 3);
        ut.flags24 = static_cast<uint8_t>(t);
        EXPECT_TRUE(b.rom().unit_type(t, ut));
    }
    for (unsigned s = 0; s < UNIT_COUNT; ++s)
        b.ram8(unit_record(s), 0xFF);
    // Slots 1, 4 and 7 are off the map, slot 3 is free and the other four are on the map. The full
    // list therefore holds seven entries and skips number 3.
    const uint8_t rows[8] = {4, 0xFE, 6, 0xFF, 0xFE, 9, 10, 0xFE};
    // Bits 7 and 4 each keep a unit out of the ready list, as does being off the map. Just slots 0
    // and 6 pass: slot 2 has bit 4 set and slot 5 has bit 7.
    const uint8_t status[8] = {0, 0x80, 0x10, 0, 0, 0x80, 0x05, 0x22};
    for (unsigned s = 0; s < 8; ++s) {
        b.ram8(unit_record(60 + s), rows[s]);
        b.ram8(unit_record(60 + s) + 1, static_cast<uint8_t>(s + 1));
        // Slots 0 to 7 get types 0, 3, 2, 1, 0, 3, 2 and 1, so each type appears twice and the
        // sort meets equal keys.
        b.ram16(unit_record(60 + s) + 2, static_cast<uint16_t>((s * 3) % 4));
        b.ram8(unit_record(60 + s) + 4, status[s]);
    }
    b.ram32(CURRENT_ARMY, army_record(5));
    b.ram8(CURRENT_ARMY_NUMBER, 5);
    b.ram32(army_record(5) + 4, unit_record(60));
    b.ram8(army_record(5) + 8, 8);
}

// Compares the list windows, the two list builders and the sort one by one, without the screens
// that chain them together.
TEST_F(Diff, UnitListsAndWindows)
{
    DiffHarness h({{0x010674, kUnitLists, 0}}, {register_unit_menus_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        outside(b, {0x00A138, 0x005B1E, 0x008284, 0x00820C, 0x00829A, 0x007C4E, 0x007D5E, 0x008166, 0x00ABC0});
        b.stand_in(0x008104, [] { m68k_regs.a[1] += 8; });
        army_of_units(b);
    });
    EXPECT_TRUE(h.agrees(0x010674));
    EXPECT_TRUE(h.agrees(0x0106CC));
    // A zero answer returns without touching the list. A nonzero one calls the address in A0,
    // which is how the chosen list builder is run.
    for (int32_t result : {0, 1})
        EXPECT_TRUE(h.agrees(0x010778, [result](GuestBench& b) { answering(b, 0x007D64, {{result, 0x00ABC0, 0}}); }));
    EXPECT_TRUE(h.agrees(0x0107FA));
    EXPECT_TRUE(h.agrees(0x010834));
    // The sort lowers the count by one before its loop, so it expects at least one entry. A single
    // entry is compared with itself and stays put, and seven entries bring in equal kinds and
    // equal types.
    for (unsigned count : {1u, 3u, 7u}) {
        EXPECT_TRUE(h.agrees(0x01087E, [count](GuestBench& b) {
            // Slot 3 is left out because it is free and would not be in a real list. Sorted by
            // kind and then type, the seven units come out with types 0, 0, 3, 3, 2, 2 and 1.
            const unsigned used[7] = {0, 1, 2, 4, 5, 6, 7};
            b.ram16(WORK_LIST_COUNT, static_cast<uint16_t>(count));
            b.ram16(WORK_LIST_STRIDE, 6);
            for (unsigned i = 0; i < count; ++i) {
                // An entry is the unit's number in a word followed by its address in a long. The
                // sort swaps both halves together, so the number still belongs to the address
                // afterwards.
                b.ram16(WORK_LIST_ENTRIES + 6 * i, static_cast<uint16_t>(used[i]));
                b.ram32(WORK_LIST_ENTRIES + 6 * i + 2, unit_record(60 + used[i]));
            }
        }));
    }
}

// Runs the deployment list and the army list from start to finish, through the builders, the sort,
// the windows and the answers of several menus.
TEST_F(Diff, ArmyUnitListScreens)
{
    // The screens call into each other's blocks, including the off-map list and the window code,
    // so the four pieces are loaded together and these calls run for real.
    DiffHarness h({{0x010502, kDeploy, 0}, {0x0105A4, kOffMapList, 0}, {0x0105FE, kArmyList, 0},
                   {0x010674, kUnitLists, 0}},
                  {register_unit_menus_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        outside(b, {0x00A138, 0x005B1E, 0x008284, 0x00820C, 0x00829A, 0x007C4E, 0x007D5E, 0x008166, 0x008104,
                    0x009F38, 0x01280A, 0x0126E4, 0x00ABC0});
        // Choosing a unit that stands on the map leaves the list with a jump to this address and
        // does not return to the menu loop.
        b.continuation(0x009090);
        army_of_units(b);
        // Bits 0, 1 and 3 are set. The off-map slots 1, 4 and 7 have types 3, 0 and 1, whose mask
        // bits are 3, 0 and 1, so the three are admitted.
        b.ram8(DEPLOY_MASK, 0x0B);
        // The position for a deployed unit is again the sum of cursor and origin: column 3 + 20 =
        // 23 and row 4 + 30 = 34.
        b.ram8(CURSOR_COLUMN, 3);
        b.ram8(ORIGIN_COLUMN, 20);
        b.ram8(CURSOR_ROW, 4);
        b.ram8(ORIGIN_ROW, 30);
    });
    // The off-map list sorts to slots 4, 1 and 7, so entry 1 is unit 61. On a nonzero answer it
    // receives row 34 and column 23 and has bit 7 of its status set, while on zero no unit is
    // changed.
    for (int32_t result : {0, 1})
        EXPECT_TRUE(h.agrees(0x010502, [result](GuestBench& b) { answering(b, 0x007D64, {{result, 0x00ABC0, 1}}); }));
    // The army list: a unit on the map; an off-map unit's menu cancelled, then its discard;
    // the list choice rebuilding the ready list; cancel.
    const std::vector<std::vector<Answer>> runs = {
        {{1, 0x00ABC0, 0}},
        {{1, 0x00ABC0, 2}, {0, 0, 0}, {1, 0x00ABC0, 2}, {1, 0x01059A, 0}, {0, 0, 0}},
        {{-1, 0x00ABC0, 0}, {1, 0x010834, 0}, {0, 0, 0}},
    };
    // In the second run entry 2 of the sorted list is unit 61, which is off the map. Its menu is
    // cancelled once, then answers with the handler at 1059A, which marks the slot FF, and the
    // rebuilt list is one entry shorter.
    for (const std::vector<Answer>& answers : runs) {
        EXPECT_TRUE(h.agrees(0x0105FE, [answers](GuestBench& b) {
            // The list, the list choice and the unit menu take their answers from the one shared
            // sequence. Its order must therefore follow the order in which the screen opens them.
            for (uint32_t menu : {0x007D64u, 0x007D6Au, 0x00F78Eu})
                answering(b, menu, answers);
        }));
    }
}

// Compares the row of the unit list with its printers for experience, cargo and kind. The rows are
// picked to take different branches for colours, labels and highlighting.
TEST_F(Diff, UnitRowsAndPrinters)
{
    DiffHarness h({{0x0108F8, kUnitRows, 0}}, {register_unit_menus_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        outside(b, {0x00CA90, 0x00C7DA, 0x008124});
        // Moves A1 by one word for each digit, where D3 holds the number of digits less one: D3 =
        // 1 gives 4 bytes and D3 = 2 gives 6. The columns that follow are placed from there.
        b.stand_in(0x0082C0, [] { m68k_regs.a[1] += 2 * ((m68k_regs.d[3] & 0xFFFF) + 1); });
        b.stand_in(0x008104, [] { m68k_regs.a[1] += 6; });
        b.stand_in(0x008108, [] { m68k_regs.a[1] += 2 * ((m68k_regs.d[7] & 0xFFFF) + 1); });
        army_of_units(b);
        // A supply of 14 gives limits of 14 / 5 = 2 and 14 / 3 = 4. Below 2 the figure gets the
        // first warning colour, from 2 to 3 the second, and from 4 on the normal one.
        UnitType t;
        t.kind = 7;
        t.full_supply = 14;
        EXPECT_TRUE(b.rom().unit_type(9, t));
    });
    // Low status nibbles 1, 3 and 5 fall on both sides of the strength limits 3 and 5. The high
    // bits choose the state label, with off the map tested first, then bit 4, bit 7 and bit 6.
    struct Row {
        uint8_t row, status, supply, experience, cargo;
        unsigned index;
        bool cursor;
    } rows[] = {{1, 0x01, 0, 10, 0xFF, 0, true}, {0xFE, 0x03, 3, 77, 0x02, 1, false},
                {2, 0x15, 9, 160, 0x81, 2, false}, {2, 0x86, 9, 210, 0x04, 3, true},
                {2, 0x46, 2, 251, 0xFF, 4, false}, {2, 0x06, 4, 0, 0x00, 5, false}};
    for (const Row& r : rows) {
        // Unit 60 is rewritten as type 9 for each row. The rest of the shared army stays as it
        // was, since the cargo printer looks up carried units in it.
        EXPECT_TRUE(h.agrees(0x0108F8, [r](GuestBench& b) {
            uint32_t u = unit_record(60);
            b.ram8(u, r.row);
            b.ram16(u + 2, 9);
            b.ram8(u + 4, r.status);
            b.ram8(u + 5, r.supply);
            b.ram8(u + 14, r.experience);
            // The four cargo bytes count up and wrap in a byte: from FF they are FF, 0, 1 and 2.
            // Bit 7 means an empty place, so that row mixes one empty place with three carried
            // units.
            for (uint32_t n = 0; n < 4; ++n)
                b.ram8(u + 10 + n, static_cast<uint8_t>(r.cargo + n));
            b.ram16(WORK_LIST_ENTRIES, 0);
            b.ram32(WORK_LIST_ENTRIES + 2, u);
            m68k_regs.a[0] = WORK_LIST_ENTRIES;
            m68k_regs.a[1] = PLANE_A + 0x204;
            // The row code takes the sprite-like position in D0 back to a row number by
            // subtracting the base and dividing by 14. Odd rows get another text attribute, so the
            // index also decides the colouring.
            m68k_regs.d[0] = 0xFFFFE420 + 14 * r.index;
            // A row is the current one when A2 equals D0. The other rows get the base value in A2,
            // which differs from D0 because none of them has index 0.
            m68k_regs.a[2] = r.cursor ? m68k_regs.d[0] : 0xFFFFE420;
        }));
    }
}

// Compares the panel showing a type's picture, name, kind and cost, along with its blank form for
// an entry without data.
TEST_F(Diff, ValuesPanel)
{
    DiffHarness h({{0x00FB48, kValuesPanel, 0}}, {register_unit_menus_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        outside(b, {0x012D00, 0x008124, 0x010AF2});
        // The panel prints the cost with D3 = 4, five digits of one word each, so A1 moves on by
        // 10. The kind is placed at a fixed distance back from that end, which makes the exact
        // advance matter.
        b.stand_in(0x0082C0, [] { m68k_regs.a[1] += 10; });
        b.stand_in(0x008104, [] { m68k_regs.a[1] += 8; });
        UnitType t;
        // The cost is 6 x 250 = 1500. The cases put funds below it and exactly at it, and equal
        // funds count as enough.
        t.full_strength = 6;
        t.price = 250;
        t.kind = 12;
        EXPECT_TRUE(b.rom().unit_type(3, t));
        b.ram32(CURRENT_ARMY, army_record(1));
        b.ram32(WORK_LIST_ENTRIES, unit_type_record(3));
        // The tile number is the low ten bits, 3FE, with E000 added. The six tiles run from E3FE
        // through E3FF and E400 to E403, and E404 is stored back, so the count has to carry past
        // ten bits without being masked again.
        b.ram16(TEXT_TILE_WORD, 0xA3FE);
    });
    // The first case marks the cost, as 1500 exceeds 1000. The second has just enough, the third
    // has too little but the marking is switched off, and the last has no data and draws the blank
    // panel.
    struct Case {
        bool data, current;
        uint32_t funds;
        uint8_t marking_off;
    } cases[] = {{true, true, 1000, 0}, {true, false, 1500, 0}, {true, false, 1000, 1}, {false, true, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x00FB48, [c](GuestBench& b) {
            b.ram32(army_record(1), c.funds);
            b.ram8(COST_WARNING_OFF, c.marking_off);
            m68k_regs.a[0] = c.data ? WORK_LIST_ENTRIES : 0;
            // On the current entry the panel turns the plane offset into a sprite position. Offset
            // 31A contributes 1A x 4 + 128 = 232 across and 300 / 16 + 128 = 176 down, the plane
            // numbers being hexadecimal.
            m68k_regs.a[1] = PLANE_A + 0x31A;
            m68k_regs.d[0] = 0xFFFFE42E;
            m68k_regs.a[2] = c.current ? 0xFFFFE42E : 0xFFFFE420;
        }));
    }
}

// Compares the builder of the production list on its own and then the screen around it, where a
// choice is checked against the army's funds.
TEST_F(Diff, ProductionScreen)
{
    DiffHarness h({{0x00F8BA, kProduction, 0}}, {register_unit_menus_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        outside(b, {0x007D5E, 0x00F81C, 0x008166, 0x0083AC, 0x007C4E, 0x00CC7C, 0x009F38, 0x00ABC0});
        b.stand_in(0x0125EE, [] { m68k_regs.d[0] = 2; });
        // A slot word with its top bit set counts as empty. Filling the 64 groups of eight bytes
        // leaves just the types written below to be found.
        b.ram_fill(PRODUCTION_SLOTS, 512, 0xFF);
        for (unsigned t = 0; t < 5; ++t) {
            UnitType ut;
            ut.kind = static_cast<uint8_t>(t);
            // Only the low two bits count, so type 4 falls under mask bit 0 together with type 0.
            ut.flags24 = static_cast<uint8_t>(t);
            // At a price of 100 the five types cost 200, 300, 400, 500 and 600, which lets the
            // funds decide between accepting and refusing.
            ut.full_strength = static_cast<uint8_t>(t + 2);
            ut.price = 100;
            EXPECT_TRUE(b.rom().unit_type(t, ut));
            // The builder looks at the first word of each eight-byte group. Spreading the types
            // over every third group leaves empty ones between them that it has to step over.
            b.ram16(PRODUCTION_SLOTS + 8 * (3 * t), static_cast<uint16_t>(t));
        }
        b.ram32(CURRENT_ARMY, army_record(3));
        b.ram32(army_record(3), 400);
        b.ram32(FREE_SLOT, unit_record(7));
    });
    // Mask 3 admits types 0, 1 and 4, mask C admits 2 and 3, and mask F admits the five together.
    for (uint32_t mask : {0x3u, 0xCu, 0xFu})
        EXPECT_TRUE(h.agrees(0x00F8BA, [mask](GuestBench&) { m68k_regs.d[0] = mask; }));
    // A choice (refused beyond the funds), data pages with and without a handler, cancel.
    const std::vector<std::vector<Answer>> runs = {
        {{1, 0x00ABC0, 3}, {-1, 0, 0}, {-1, 0x00ABC0, 1}, {1, 0x00ABC0, 0}, {0, 0, 0}},
        {{0, 0, 0}},
    };
    // With mask 0F the first entry costs 200 and is accepted at once, which ends the screen. With
    // mask 06 it is type 1, which cannot be paid for, so the screen keeps asking and works through
    // the remaining answers.
    for (uint8_t mask : {0x0F, 0x06}) {
        for (const std::vector<Answer>& answers : runs) {
            EXPECT_TRUE(h.agrees(0x00F948, [mask, answers](GuestBench& b) {
                b.ram8(DEPLOY_MASK, mask);
                b.ram32(army_record(3), mask == 0x06 ? 299 : 400); // 0x06: the first entry costs 300
                // This list has four-byte entries, while the answering helper steps by six, so
                // entry 3 would point at byte 18, halfway into a record. Moving the answers to
                // entry 0 keeps A1 on a real type address.
                std::vector<Answer> first_entry;
                for (const Answer& a : answers)
                    first_entry.push_back({a.result, a.handler, 0});
                answering(b, 0x007D6A, first_entry);
            }));
        }
    }
}

// Compares the window listing the types chosen for one kind. The country decides how many boxes
// are drawn, and each box shows the type in its slot or an empty frame.
TEST_F(Diff, TypeListWindow)
{
    DiffHarness h({{0x00FD76, kTypeWindow, 0}}, {register_unit_menus_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        outside(b, {0x008284, 0x00829A, 0x00FB78, 0x0084B8});
        // Both pointers move because the box captions are printed in a loop that continues from
        // where the last text ended. An advance of 12 plus the loop's own 628 makes 640 bytes, the
        // same step as from box to box.
        b.stand_in(0x008166, [] {
            m68k_regs.a[0] += 4;
            m68k_regs.a[1] += 12;
        });
        b.ram32(CURRENT_ARMY, army_record(4));
        // The table has 44 bytes per country, indexed by kind. The window loops on this number
        // less one, so a count of at least one is expected.
        for (uint8_t country : {1, 2, 3}) // 1, 3 and 4 boxes of kind 9
            EXPECT_TRUE(b.rom().be8(0x00A2F4 + 44 * country + 9, country == 1 ? 1 : country + 1));
        UnitType t;
        t.kind = 9;
        EXPECT_TRUE(b.rom().unit_type(2, t));
        b.ram32(WORK_LIST_ENTRIES, unit_type_record(2));
        // The slots of kind 9 start 72 bytes into the table. They hold a type, an empty word, the
        // type again and 7FFF, the largest value that still counts as filled. The drawing routine
        // at FB78 is replaced, so the address computed from it is passed on but not read there.
        b.ram16(PRODUCTION_SLOTS + 8 * 9, 2);
        b.ram16(PRODUCTION_SLOTS + 8 * 9 + 2, 0xFFFF);
        b.ram16(PRODUCTION_SLOTS + 8 * 9 + 4, 2);
        b.ram16(PRODUCTION_SLOTS + 8 * 9 + 6, 0x7FFF);
    });
    for (uint8_t country : {1, 2, 3}) {
        // With 1, 3 and 4 boxes the loop stops after the first slot, goes past the empty one, and
        // reaches the 7FFF slot.
        EXPECT_TRUE(h.agrees(0x00FD76, [country](GuestBench& b) {
            b.ram8(army_record(4) + 15, country);
            m68k_regs.a[1] = WORK_LIST_ENTRIES;
        }));
    }
}

// Compares the type list screen, above all its second action in edit mode, which replaces the type
// offered for a kind with the next one of that kind open to the army's country.
TEST_F(Diff, TypeListScreen)
{
    DiffHarness h({{0x00FA80, kTypeScreen, 0}}, {register_unit_menus_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        outside(b, {0x007D5E, 0x00F81C, 0x008166, 0x00F8BA, 0x007C4E, 0x009F38});
        // The screen tests the zero flag left by the handler: clear means draw again and set means
        // leave. Setting it here ends the screen after the plain choice.
        b.stand_in(0x00ABC0, [] { m68k_regs.sr = 0x2704; });
        // The words are bit sets indexed by country. With country 4, entry 0 refuses, entry 1 has
        // just bit 4 and accepts, and entry 2 accepts each country.
        EXPECT_TRUE(b.rom().longs(0x0099AA, {0, 0x00000010, 0xFFFFFFFF}));
        // Type 3 is open to the country but has another kind, so the step from 0 must pass over it
        // and go on to 7. Type 689 is the last one, after which the number goes back to 0.
        for (unsigned t : {0u, 3u, 7u, 300u, 689u}) {
            UnitType ut;
            ut.kind = t == 3 ? 1 : 6;
            EXPECT_TRUE(b.rom().unit_type(t, ut));
            EXPECT_TRUE(b.rom().be8(0x0280EC + 12 * t + 6, t == 300 ? 1 : 2));
        }
        b.ram32(CURRENT_ARMY, army_record(1));
        b.ram8(army_record(1) + 15, 4);
        // The second action is ignored unless edit mode is on, in which case the screen would
        // simply ask the menu again.
        b.ram8(EDIT_MODE, 1);
        // The listed type is used here just for its kind, 6, which selects the group of slots. The
        // search itself starts from the type number stored in that slot.
        b.ram32(WORK_LIST_ENTRIES, unit_type_record(7));
    });
    // Steps from 7 to 300, 689, 0 (wrapping) and 7 again; a plain choice; cancel.
    for (uint16_t offered : {7, 300, 689, 0}) {
        EXPECT_TRUE(h.agrees(0x00FA80, [offered](GuestBench& b) {
            // The slot is both the start of the search and where the result is written. The search
            // begins with the number after it, so the present type is met again just when no other
            // one fits.
            b.ram16(PRODUCTION_SLOTS + 8 * 6, offered);
            answering(b, 0x007D6A, {{-1, 0x00ABC0, 0}, {1, 0x00ABC0, 0}});
        }));
    }
}

// Compares the list of an army's sites and its row printer. The list scans the map twice, once for
// each of two kinds of owner byte, so sites of the first kind come before those of the second.
TEST_F(Diff, SiteList)
{
    DiffHarness h({{0x010280, kSiteList, 0}}, {register_unit_menus_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        outside(b, {0x00A138, 0x005B1E, 0x008284, 0x00829A, 0x0083AC, 0x008166, 0x007C4E, 0x007D5E, 0x009F38,
                    0x009CAE});
        b.stand_in(0x008104, [] { m68k_regs.a[1] += 6; });
        b.stand_in(0x0082C0, [] { m68k_regs.a[1] += 2 * ((m68k_regs.d[3] & 0xFFFF) + 1); });
        b.continuation(0x00909C);
        // For army 3 the first scan looks for 3 - 60 = A3 and the second for 3 + 80 = 83, in
        // hexadecimal bytes. Codes 1 and 2 match one scan each, and code 3 matches neither.
        EXPECT_TRUE(b.rom().terrain_site(1, 0xA3));
        EXPECT_TRUE(b.rom().terrain_site(2, 0x83));
        EXPECT_TRUE(b.rom().terrain_site(3, 0xA5));
        // Code 81 has its top bit set and is skipped before its owner is looked up. The repeated
        // codes give each scan more than one site to find.
        const uint8_t codes[8] = {1, 2, 3, 0x81, 4, 2, 1, 3};
        // A step of 517 is eight rows and five columns, so site i lies at row 8i and column 5i.
        // Different rows and columns reveal a swap when the cell number is split into its two
        // coordinates.
        for (unsigned i = 0; i < 8; ++i)
            b.ram8(MAP_CELLS + 517 * i, codes[i]);
        // Values are read in the order in which sites are met, not by map position, and a site of
        // another army uses one up as well. The values differ from site to site and wrap in a
        // byte: number 8 is 256, stored as 0.
        for (unsigned i = 0; i < 256; ++i)
            b.ram8(SITE_VALUES + i, static_cast<uint8_t>(200 + 7 * i));
        b.ram8(CURRENT_ARMY_NUMBER, 3);
    });
    // Zero cancels and returns normally. Any choice ends in a branch to 909C with the two
    // coordinate bytes from the chosen entry in D1 and D2, which is why that address is a
    // continuation.
    for (int32_t menu : {0, 1})
        EXPECT_TRUE(h.agrees(0x010280, [menu](GuestBench& b) { answering(b, 0x007D64, {{menu, 0, 1}}); }));
    // Row 0 is the current one, row 1 has an odd index and the other text attribute, and row 2 has
    // no data and prints placeholders.
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(h.agrees(0x010448, [k](GuestBench& b) {
            // Read as bytes, the entry is column 12, row 34 and a value word of 127.
            b.ram32(WORK_LIST_ENTRIES, 0x0C22007F);
            m68k_regs.a[0] = k == 2 ? 0 : WORK_LIST_ENTRIES;
            m68k_regs.a[1] = PLANE_A + 0x380;
            m68k_regs.d[0] = 0xFFFFE420 + 14 * static_cast<uint32_t>(k);
            m68k_regs.a[2] = k == 0 ? m68k_regs.d[0] : 0;
        }));
    }
}

// Compares the map command menu. Its closing calls run after a cancel as well as after a command,
// so the two paths differ just in the middle.
TEST_F(Diff, MapCommandMenu)
{
    DiffHarness h({{0x0100CA, kCommandMenu, 0}}, {register_unit_menus_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        outside(b, {0x005C60, 0x005B30, 0x007C4E, 0x007D5E, 0x00ABC0, 0x0126E4, 0x008CB0, 0x009F38, 0x00A0EE,
                    0x009A52});
    });
    // On a choice the three window bytes are cleared before the handler in A0 is called, and D148
    // is cleared again afterwards. On a cancel the handler is skipped and just that last clearing
    // takes place.
    for (int32_t menu : {0, 1})
        EXPECT_TRUE(h.agrees(0x0100CA, [menu](GuestBench& b) { answering(b, 0x007D64, {{menu, 0x00ABC0, 0}}); }));
}

} // namespace
