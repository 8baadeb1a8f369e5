// The unit-action routines against reference 68000 programs written from their descriptions,
// assembled at their addresses: agreement access by access on their loops, table walks and
// computed jumps.
// Callees stand in on both sides alike where the comparison is of the routine's own accesses;
// the stand-ins steer it down each path and give the answers a case chooses.
#include "game/testing/diff_harness.h"
#include "game/unit_actions/unit_actions_test_support.h"

namespace {

using namespace ua_test;

struct Diff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

void plain(GuestBench& b, std::initializer_list<uint32_t> addresses)
{
    for (uint32_t x : addresses)
        b.stand_in(x, nullptr);
}

void put_unit(GuestBench& b, unsigned slot, uint8_t row, uint8_t column, uint16_t type, uint8_t status)
{
    b.ram8(unit_record(slot), row);
    b.ram8(unit_record(slot) + 1, column);
    b.ram16(unit_record(slot) + 2, type);
    b.ram8(unit_record(slot) + 4, status);
    b.ram8(unit_record(slot) + 5, static_cast<uint8_t>(10 + slot));
    for (unsigned i = 0; i < 4; ++i)
        b.ram8(unit_record(slot) + 10 + i, 0xFF);
}

// $00C9B0-$00CAD2: type look-up, minimum charge, the site scan, the weapon name and ammunition,
// and the unit-in-hand copies.
const char* const kLookups = R"(
 move.w 2(%a1),%d6
 mulu #34,%d6
 lea (0x2B1F2).l,%a0
 adda.w %d6,%a0
 rts
 at 0xC9C2
 movea.l (0xFFCD0C).l,%a6
 movea.l (0xFFCD10).l,%a5
 lea (0xFFD000).l,%a4
 btst #1,25(%a5)
 beq.s 9f
 move.b 8(%a5),%d5
 addq.b #1,%d5
 lsr.b #1,%d5
 move.b 5(%a4),%d6
 sub.b 5(%a6),%d6
 cmp.b %d5,%d6
 bcc.s 9f
 move.b 5(%a4),%d6
 sub.b %d5,%d6
 bcc.s 1f
 moveq #0,%d6
1: move.b %d6,5(%a6)
9: rts
 at 0xCA00
 lea (0xA000).w,%a6
 lea (0xC900).w,%a1
 lea (0x19B7C).l,%a4
 move.w #0xFFF,%d7
1: cmpa.l %a0,%a6
 beq.s 3f
 move.b (%a6),%d6
 cmpi.b #0x7F,%d6
 bcc.s 2f
 andi.w #0x7F,%d6
 move.b 0(%a4,%d6.w),%d0
 beq.s 2f
 moveq #0,%d1
 move.b (%a1)+,%d1
2: addq.l #1,%a6
 dbf %d7,1b
3: clr.w %d6
 move.b (%a6),%d6
 move.b 0(%a4,%d6.w),%d0
 tst.b %d0
 beq.s 4f
 moveq #0,%d1
 move.b (%a1),%d1
 rts
4: lea (0xCDB1).w,%a1
 move.w #8,%d0
 moveq #50,%d1
 rts
 at 0xCA50
 bsr.w 0xCA58
 bra.w 0x8124
 at 0xCA58
 movea.l (0xFFCD10).l,%a0
 add.w %d0,%d0
 move.w 26(%a0,%d0.w),%d6
 mulu #14,%d6
 lea (0x30D96).l,%a2
 adda.w %d6,%a2
 moveq #0,%d6
 move.b (%a2),%d6
 lsl.w #3,%d6
 lea (0x33DB6).l,%a0
 adda.w %d6,%a0
 rts
 at 0xCA80
 movea.l (0xCD0C).w,%a0
 moveq #0,%d1
 move.b 6(%a0,%d0.w),%d1
 moveq #2,%d3
 bra.w 0x82C0
 at 0xCA90
 movea.l (0xCD0C).w,%a1
 bsr.w 0xC9B0
 at 0xCA98
 move.l %a0,(0xCD10).w
 movea.l (0xFFCD0C).l,%a6
 lea (0xFFD000).l,%a5
 cmpi.b #0xFE,(%a6)
 bcc.s 1f
 bclr #7,(%a6)
1: moveq #11,%d6
2: move.w (%a6)+,(%a5)+
 dbf %d6,2b
 lea (0xFF4000).l,%a5
 lea (0xFF4200).l,%a6
 move.w #127,%d7
3: move.l (%a5)+,(%a6)+
 dbf %d7,3b
 rts
)";

// $00D060: the weapon-slot walk.
const char* const kWeaponPick = R"(
 movem.l %d5-%d7/%a5-%a6,-(%a7)
 move.w %d0,%d5
 move.w 2(%a0),%d6
 mulu #34,%d6
 lea (0x2B1F2).l,%a5
 adda.w %d6,%a5
 lea (0x30D96).l,%a6
 moveq #0,%d0
 moveq #3,%d7
1: move.w 26(%a5),%d6
 mulu #14,%d6
 cmp.b 1(%a6,%d6.w),%d5
 beq.s 2f
 addq.w #1,%d0
 addq.l #2,%a5
 dbf %d7,1b
 moveq #-1,%d0
 bra.s 3f
2: tst.b 6(%a0,%d0.w)
 bne.s 3f
 ori.w #0xFF8,%d0
3: movem.l (%a7)+,%d5-%d7/%a5-%a6
 tst.b %d0
 rts
)";

// $00D1BC-$00D20E: the message, its hold and the print alone.
const char* const kMessages = R"(
 tst.b (0xCDD2).w
 bne.s __piece_start+0xD20E-0xD1BC
 at 0xD1C2
 move.b #0xAE,%d0
 jsr (0x8564).l
 lea (0xFF8D84).l,%a1
 clr.l (0xFFCD34).l
 move.w #0xE021,(0xCD04).w
 jsr (0x8166).l
 at 0xD1E4
 move.w #89,%d7
1: jsr (0x1405A).l
 dbf %d7,1b
 rts
 at 0xD1F4
 lea (0xFF8D84).l,%a1
 clr.l (0xFFCD34).l
 move.w #0xE021,(0xCD04).w
 jsr (0x8166).l
 rts
)";

// $00C7B4-$00C9B0: the panel frame, the section with its weapon and carried-unit loops, the
// unit lines and the digit label.
const char* const kPanel = R"(
 tst.b (0xCDD2).w
 beq.s 1f
 rts
1: lea (0x39868).l,%a0
 move.w #0xA6B0,%d0
 moveq #37,%d1
 moveq #5,%d2
 lea (0x8C02).w,%a1
 jsr (0x829A).l
 at 0xC7D4
 lea (0xFF8C84).l,%a1
 at 0xC7DA
 move.w #0xE0DC,(0xCD04).w
 bsr.w 0xC8A0
 at 0xC7E4
 suba.w #376,%a1
 move.l %a1,(0xCD08).w
 moveq #0,%d0
1: move.w %d0,-(%a7)
 move.w %d0,-(%a7)
 movea.l (0xCD08).w,%a1
 bsr.w 0xCA50
 at 0xC7FA
 move.w (%a7)+,%d0
 movea.l (0xCD00).w,%a1
 bsr.w 0xCA80
 at 0xC804
 move.w (%a7)+,%d0
 addq.w #1,%d0
 addi.l #128,(0xCD08).w
 cmpi.b #4,%d0
 bne.s 1b
 subi.l #488,(0xCD08).w
 movea.l (0xCD08).w,%a1
 move.w #0x861B,%d4
 moveq #10,%d1
 moveq #3,%d2
 bsr.w 0x50D4
 at 0xC82E
 moveq #0,%d0
2: move.w %d0,-(%a7)
 movea.l (0xCD0C).w,%a0
 moveq #0,%d6
 move.b 10(%a0,%d0.w),%d6
 btst #7,%d6
 bne.s 3f
 moveq #0,%d5
 move.b 15(%a0),%d5
 lsl.w #5,%d5
 lea (0xC800).w,%a5
 movea.l 4(%a5,%d5.w),%a5
 mulu #24,%d6
 adda.w %d6,%a5
 move.w 2(%a5),%d6
 mulu #34,%d6
 lea (0x2B1F2).l,%a0
 adda.w %d6,%a0
 move.l %a5,-(%a7)
 movea.l (0xCD08).w,%a1
 jsr (0x8124).l
 at 0xC874
 movea.l (%a7)+,%a0
 moveq #0,%d1
 move.b 4(%a0),%d1
 andi.b #15,%d1
 movea.l (0xCD00).w,%a1
 moveq #2,%d3
 jsr (0x82C0).l
 at 0xC88C
 addi.l #128,(0xCD08).w
3: move.w (%a7)+,%d0
 addq.w #1,%d0
 cmpi.b #4,%d0
 bne.s 2b
 rts
 at 0xC8A0
 bclr #7,(0xCD35).w
 move.w #0x0B0D,(0xCD06).w
 movea.l (0xCD10).w,%a0
 bsr.w 0x8124
 at 0xC8B4
 addq.l #2,%a1
 movea.l (0xCD0C).w,%a0
 moveq #0,%d1
 move.b 4(%a0),%d1
 andi.l #15,%d1
 bsr.w 0xC968
 at 0xC8CA
 adda.w #0xEC,%a1
 lea (0xEF19B).l,%a0
 bsr.w 0x8104
 at 0xC8D8
 moveq #0,%d1
 movea.l (0xCD10).w,%a0
 move.b 8(%a0),%d1
 movea.l (0xCD0C).w,%a6
 move.b (0xD005).w,%d6
 sub.b 5(%a6),%d6
 bmi.s 1f
 sub.b %d6,%d1
1: moveq #2,%d3
 bsr.w 0x82C0
 at 0xC8F8
 adda.w #0x72,%a1
 lea (0xEF1A0).l,%a0
 bsr.w 0x8104
 at 0xC906
 moveq #0,%d1
 move.b 5(%a6),%d1
 movea.l (0xCD10).w,%a0
 moveq #0,%d6
 move.b 12(%a0),%d6
 divu #5,%d6
 cmp.b %d6,%d1
 bcc.s 2f
 andi.w #0x9FFF,(0xCD04).w
 ori.w #0x2000,(0xCD04).w
 move.b #1,(0xFFCD92).l
 bra.s 3f
2: moveq #0,%d6
 move.b 12(%a0),%d6
 divu #3,%d6
 cmp.b %d6,%d1
 bcc.s 3f
 andi.w #0x9FFF,(0xCD04).w
 ori.w #0x6000,(0xCD04).w
 move.b #1,(0xFFCD92).l
3: moveq #2,%d3
 bsr.w 0x82C0
 at 0xC95C
 clr.b (0xCD92).w
 move.b #0x0C,(0xCD06).w
 rts
 at 0xC968
 cmpi.b #3,%d1
 bcc.s 1f
 andi.w #0x9FFF,(0xCD04).w
 ori.w #0x2000,(0xCD04).w
 move.b #1,(0xCD92).w
 bra.s 2f
1: cmpi.b #5,%d1
 bcc.s 2f
 andi.w #0x9FFF,(0xCD04).w
 ori.w #0x6000,(0xCD04).w
 move.b #1,(0xCD92).w
2: moveq #1,%d3
 bsr.w 0x82C0
 at 0xC9A0
 lea (0xEF18D).l,%a0
 bsr.w 0x8104
 at 0xC9AA
 clr.b (0xCD92).w
 rts
)";

// $00C246-$00C302 and $00C766: placing a listed unit and the cargo walk.
const char* const kPlacing = R"(
 movea.l (0xCD7C).w,%a6
 moveq #0,%d6
 move.b (%a6),%d6
 mulu #24,%d6
 movea.l (0xCC10).w,%a0
 movea.l 4(%a0),%a0
 adda.w %d6,%a0
 move.b %d1,1(%a0)
 move.b %d2,(%a0)
 bclr #4,4(%a0)
 bset #7,4(%a0)
 btst #5,4(%a0)
 beq.s 1f
 bsr.w 0xC76A
1: move.w 2(%a0),%d6
 mulu #34,%d6
 lea (0x2B1F2).l,%a6
 adda.w %d6,%a6
 move.l (0xCD10).w,-(%a7)
 move.l %a6,(0xCD10).w
 moveq #0,%d1
 move.b 1(%a0),%d1
 moveq #0,%d2
 move.b (%a0),%d2
 jsr (0x1280A).l
 move.l (%a7)+,(0xCD10).w
 movea.l (0xCD7C).w,%a4
 bset #7,(%a4)
 movea.l (0xCD0C).w,%a6
 btst #7,10(%a6)
 beq.s 2f
 btst #7,11(%a6)
 beq.s 2f
 btst #7,12(%a6)
 beq.s 2f
 btst #7,13(%a6)
 beq.s 2f
 bclr #5,4(%a6)
2: movea.l (0xCD0C).w,%a0
 move.w #0x84,%d0
 bsr.w 0xD060
 tst.b %d0
 bmi.s 3f
 subq.b #1,6(%a0,%d0.w)
3: movea.l (0xCD0C).w,%a0
 bset #7,4(%a0)
 bsr.w 0x8FDE
 jsr (0x12DC0).l
 rts
)";

const char* const kCargoWalk = R"(
 movea.l (0xCD0C).w,%a0
 at 0xC76A
 movea.l (0xCC10).w,%a4
 movea.l 4(%a4),%a4
 moveq #0,%d7
1: moveq #0,%d6
 move.b 10(%a0,%d7.w),%d6
 btst #7,%d6
 bne.s 2f
 mulu #24,%d6
 move.w (%a0),0(%a4,%d6.w)
 movem.l %d7/%a0,-(%a7)
 lea 0(%a4,%d6.w),%a0
 bsr.s __piece_start+0xC76A-0xC766
 movem.l (%a7)+,%d7/%a0
2: addq.w #1,%d7
 cmpi.b #4,%d7
 bne.s 1b
 rts
)";

// $00C3D8-$00C50E: taking a unit from aboard, and the list of the units aboard.
const char* const kCarried = R"(
 movea.l (0xCD0C).w,%a6
 move.l %a6,(0xCD78).w
 lea (0xD040).w,%a5
 moveq #11,%d6
1: move.w (%a6)+,(%a5)+
 dbf %d6,1b
 movea.l (0xCD7C).w,%a0
 moveq #0,%d6
 move.b (%a0),%d6
 mulu #24,%d6
 movea.l (0xCC10).w,%a1
 movea.l 4(%a1),%a1
 adda.w %d6,%a1
 bsr.w 0xC9B0
 bclr #4,4(%a1)
 move.l %a1,(0xCD0C).w
 movea.l (0xCD7C).w,%a5
 bset #7,(%a5)
 movea.l (0xCD78).w,%a6
 btst #7,10(%a6)
 beq.s 2f
 btst #7,11(%a6)
 beq.s 2f
 btst #7,12(%a6)
 beq.s 2f
 btst #7,13(%a6)
 beq.s 2f
 bclr #5,4(%a6)
2: rts
 at 0xC444
 movea.l (0xCD0C).w,%a6
 move.b 1(%a6),%d1
 move.b (%a6),%d2
 jsr (0x19B26).l
 movea.l (0xCD10).w,%a5
 move.b 23(%a5),%d6
 lsr.b #4,%d6
 andi.l #15,%d6
 movem.l %d0/%d6,-(%a7)
 movea.l (0xCD0C).w,%a0
 move.w #0x84,%d0
 bsr.w 0xD060
 move.b %d0,%d5
 movem.l (%a7)+,%d0/%d6
 tst.b %d5
 bmi.s 3f
 moveq #1,%d0
 rts
3: mulu #6,%d0
 lea (0x19C28).l,%a4
 lea 0(%a4,%d0.w),%a4
 tst.b 0(%a4,%d6.w)
 rts
 at 0xC496
 movea.l (0xCD0C).w,%a2
 lea 10(%a2),%a2
 lea (0xFFEC00).l,%a5
 lea 4(%a5),%a6
 move.w #12,2(%a5)
 clr.w (%a5)
 moveq #3,%d7
1: moveq #0,%d6
 move.b (%a2),%d6
 btst #7,%d6
 bne.s 2f
 mulu #24,%d6
 movea.l (0xCC10).w,%a1
 movea.l 4(%a1),%a1
 adda.w %d6,%a1
 bsr.w 0xC9B0
 move.l %a0,(%a6)+
 move.l %a1,(%a6)+
 move.l %a2,(%a6)+
 addq.w #1,(0xEC00).w
2: addq.l #1,%a2
 dbf %d7,1b
 move.w #1,(0xCD32).w
 move.w #1,(0xCD30).w
 move.l #0x1B192414,(0xCD34).w
 lea (0xC50E).l,%a0
 bsr.w 0x7C4E
 bsr.w 0x7D5E
 bsr.w 0x7D64
 beq.s 3f
 moveq #1,%d0
 rts
3: moveq #0,%d0
 rts
)";

// $00C51A and $00C612-$00C65A: the neighbouring-cell choice and the neighbour geometry.
const char* const kAdjacent = R"(
 jsr (0xA0EE).l
 clr.w (0xCD80).w
 moveq #1,%d3
step:
 move.w (0xCD80).w,%d5
 add.w %d3,%d5
 cmpi.w #-1,%d5
 bne.s 1f
 moveq #5,%d5
1: cmpi.w #6,%d5
 bne.s 2f
 moveq #0,%d5
2: move.w %d5,(0xCD80).w
 movea.l (0xCD0C).w,%a6
 moveq #0,%d1
 move.b 1(%a6),%d1
 moveq #0,%d2
 move.b (%a6),%d2
 move.w (0xCD80).w,%d0
 bsr.w __piece_start+0xC612-0xC51A
 beq.s step
 sub.b (0xCD20).w,%d1
 move.b %d1,(0xCD1E).w
 sub.b (0xCD21).w,%d2
 move.b %d2,(0xCD1F).w
 jsr (0x9CC8).l
 moveq #6,%d6
3: jsr (0x1405A).l
 jsr (0x84E2).l
 btst #6,%d7
 bne.w confirm
 btst #4,%d7
 bne.w cancel
 dbf %d6,3b
 moveq #0,%d3
 move.b (0xFF0140).l,%d6
 btst #3,%d6
 beq.s 4f
 move.b #173,%d0
 jsr (0x8564).l
 moveq #1,%d3
 bra.s 5f
4: btst #2,%d6
 beq.s 5f
 move.b #173,%d0
 jsr (0x8564).l
 moveq #-1,%d3
5: bra.w step
confirm:
 move.b #171,%d0
 jsr (0x8564).l
 movea.l (0xCD0C).w,%a6
 move.b (%a6),%d2
 move.b 1(%a6),%d1
 lea (0xC65A).l,%a5
 btst #0,%d2
 beq.s 6f
 lea (0xC666).l,%a5
6: move.w (0xCD80).w,%d0
 add.w %d0,%d0
 add.b 0(%a5,%d0.w),%d1
 add.b 1(%a5,%d0.w),%d2
 moveq #1,%d0
 rts
cancel:
 move.b #172,%d0
 jsr (0x8564).l
 moveq #0,%d0
 rts
 .org 0xC612-0xC518
 movem.l %d1-%d2,-(%a7)
 add.w %d0,%d0
 lea (0xC65A).l,%a5
 btst #0,%d2
 beq.s 1f
 lea (0xC666).l,%a5
1: add.b 0(%a5,%d0.w),%d1
 add.b 1(%a5,%d0.w),%d2
 cmp.b (0xCC20).w,%d1
 bcs.s 2f
 cmp.b (0xCC22).w,%d1
 bcc.s 2f
 cmp.b (0xCC21).w,%d2
 bcs.s 2f
 cmp.b (0xCC23).w,%d2
 bcc.s 2f
 lea 8(%a7),%a7
 moveq #1,%d0
 rts
2: movem.l (%a7)+,%d1-%d2
 moveq #0,%d0
 rts
)";

// $00CF2A-$00D060: the weapons table.
const char* const kWeaponsTable = R"(
 lea (0xFF8996).l,%a1
 lea (0xEF32A).l,%a0
 bsr.w 0x8166
 addq.l #4,%a1
 bsr.w 0x8166
 addq.l #4,%a1
 bsr.w 0x8166
 addq.l #4,%a1
 bsr.w 0x8166
 addq.l #4,%a1
 bsr.w 0x8166
 addq.l #2,%a1
 bsr.w 0x8166
 addq.l #2,%a1
 bsr.w 0x8166
 addq.l #2,%a1
 bsr.w 0x8166
 at 0xCF64
 lea (0xFF8A96).l,%a1
 lea (0xEF33C).l,%a0
 bsr.w 0x8166
 addq.l #4,%a1
 bsr.w 0x8166
 addq.l #4,%a1
 bsr.w 0x8166
 addq.l #4,%a1
 bsr.w 0x8166
 addq.l #4,%a1
 bsr.w 0x8166
 addq.l #2,%a1
 bsr.w 0x8166
 addq.l #2,%a1
 bsr.w 0x8166
 addq.l #2,%a1
 bsr.w 0x8166
 at 0xCF9E
 move.l #0xFF8B82,(0xCD08).w
 moveq #0,%d0
row:
 move.w %d0,-(%a7)
 movea.l (0xCD08).w,%a1
 bsr.w 0xCA50
 at 0xCFB2
 .irp k,2,3,4,5,6
 addq.l #2,%a1
 moveq #0,%d1
 move.b \k(%a2),%d1
 moveq #2,%d3
 bsr.w 0x82C0
 .endr
 at 0xCFF8
 addq.l #2,%a1
 move.b 9(%a2),%d1
 lsr.b #4,%d1
 andi.l #15,%d1
 move.w %d1,-(%a7)
 moveq #1,%d3
 bsr.w 0x82C0
 at 0xD00E
 addq.l #2,%a1
 move.b 9(%a2),%d1
 andi.l #15,%d1
 move.w (%a7)+,%d6
 cmpi.b #2,%d6
 bcs.s 1f
 mulu #10,%d1
1: moveq #1,%d3
 bsr.w 0x82C0
 at 0xD02C
 addq.l #2,%a1
 movea.l (0xCD0C).w,%a6
 move.b 16(%a6),%d6
 lsr.b #5,%d6
 andi.l #3,%d6
 moveq #0,%d1
 move.b 10(%a2,%d6.w),%d1
 moveq #1,%d3
 bsr.w 0x82C0
 at 0xD04A
 move.w (%a7)+,%d0
 addq.l #1,%d0
 addi.l #128,(0xCD08).w
 cmpi.b #4,%d0
 bne.w row
 rts
)";

// $00CAD2-$00CB00 and $00C302-$00C36E: the menus that go on at the chosen item's handler.
const char* const kCellOrderMenu = R"(
 bsr.w 0xC7B4
 lea (__piece_start+0xCB00-0xCAD2,%pc),%a0
 jsr (0x7C4E).l
 move.w #3,%d0
 jsr (0xA9C2).l
 jsr (0x7D5E).l
 jsr (0x7D64).l
 sf (0xD148).w
 beq.w 0xA638
 jmp (%a0)
)";

const char* const kCarriedMenu = R"(
 movea.l (0xCD10).w,%a6
 cmpi.b #38,22(%a6)
 bne.s 1f
 cmpi.b #3,(0xCDAA).w
 beq.w 0xD1AE
 cmpi.b #5,(0xCDAA).w
 beq.w 0xD1AE
1: bsr.w 0xC496
 beq.w 0xA7CA
 move.l 8(%a1),(0xCD7C).w
 bsr.w 0xC3D8
 at 0xC334
 bsr.w 0xCA90
 bset #4,(0xD004).w
 move.b #2,(0xCD48).w
 bsr.w 0xC7B4
 bsr.w 0xAA2A
 lea (__piece_start+0xC36E-0xC302,%pc),%a0
 bsr.w 0x7C4E
 bsr.w 0xA9C2
 bsr.w 0x7D5E
 bsr.w 0x7D64
 beq.s back
 clr.b (0xD148).w
 jmp (%a0)
 .org 0xC3A0-0xC300
back:
 clr.b (0xCD48).w
 clr.b (0xD148).w
 movea.l (0xCD0C).w,%a6
 bset #4,4(%a6)
 movea.l (0xCD78).w,%a6
 move.l %a6,(0xCD0C).w
 lea (0xD040).w,%a5
 moveq #11,%d6
1: move.w (%a5)+,(%a6)+
 dbf %d6,1b
 bsr.w 0xCA90
 bsr.w 0xC7B4
 jsr (0x12DC0).l
 bra.w __piece_start
)";

TEST_F(Diff, LookupsScansAndCopies)
{
    DiffHarness h({{0x00C9B0, kLookups, 0x00CAD2}}, {register_unit_actions_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        plain(b, {0x008124, 0x0082C0});
        b.rom().terrain_site(3, 0x81);
        b.rom().terrain_site(0x90, 0x22);
        for (uint32_t i = 0; i < 300; ++i)
            b.ram8(MAP_CELLS + i, static_cast<uint8_t>((i % 7 == 0) ? 3 : (i % 11 == 0) ? 0x83 : (i % 13 == 0) ? 0x90 : 1));
        for (uint32_t i = 0; i < 256; ++i)
            b.ram8(SITE_CONDITIONS + i, static_cast<uint8_t>(i * 3));
        b.rom().be8(unit_type_record(1) + 8, 7);
        b.rom().be8(unit_type_record(1) + 25, 2);
        b.rom().be16(unit_type_record(1) + 28, 5);
        b.rom().be8(WEAPON_TABLE + 14 * 5, 9);
        put_unit(b, 3, 0x85, 4, 1, 0x03);
        b.ram32(CURRENT_UNIT, unit_record(3));
        b.ram32(CURRENT_UNIT_TYPE, unit_type_record(1));
        for (uint32_t i = 0; i < 512; ++i)
            b.ram8(VISIBILITY_BITMAP + i, static_cast<uint8_t>(i));
    });
    for (uint32_t index : {0u, 13u, 14u, 77u, 143u, 299u, 0x1000u})
        EXPECT_TRUE(h.agrees(0x00CA00, [index](GuestBench&) { m68k_regs.a[0] = 0xFFFFA000 + index; })) << index;
    EXPECT_TRUE(h.agrees(0x00CA90));
    EXPECT_TRUE(h.agrees(0x00CA50, [](GuestBench&) { m68k_regs.d[0] = 1; }));
    EXPECT_TRUE(h.agrees(0x00CA80, [](GuestBench&) { m68k_regs.d[0] = 2; }));
    for (uint8_t copy : {uint8_t(12), uint8_t(2), uint8_t(30)})
        EXPECT_TRUE(h.agrees(0x00C9C2, [copy](GuestBench& b) { b.ram8(UNIT_COPY + 5, copy); })) << int(copy);
}

TEST_F(Diff, WeaponSlotWalk)
{
    DiffHarness h({{0x00D060, kWeaponPick}}, {register_unit_actions_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.rom().words(unit_type_record(2) + 26, {1, 2, 3, 2});
        for (unsigned w = 1; w < 4; ++w)
            b.rom().be8(WEAPON_TABLE + 14 * w + 1, static_cast<uint8_t>(0x80 + w));
        put_unit(b, 0, 1, 1, 2, 0);
        b.ram8(unit_record(0) + 6, 4);
        b.ram8(unit_record(0) + 8, 0);
    });
    for (uint32_t kind : {0x81u, 0x82u, 0x83u, 0x84u})
        EXPECT_TRUE(h.agrees(0x00D060, [kind](GuestBench&) {
            m68k_regs.a[0] = unit_record(0);
            m68k_regs.d[0] = kind;
        })) << kind;
}

TEST_F(Diff, MessageHoldAndPrint)
{
    DiffHarness h({{0x00D1BC, kMessages, 0x00D20E}}, {register_unit_actions_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) { plain(b, {0x008564, 0x008166, 0x01405A, 0x00D20E}); });
    for (uint8_t flag : {uint8_t(0), uint8_t(1)})
        EXPECT_TRUE(h.agrees(0x00D1BC, [flag](GuestBench& b) { b.ram8(CPU_TURN_DISPLAY, flag); }));
    EXPECT_TRUE(h.agrees(0x00D1F4));
}

TEST_F(Diff, PanelSectionLoops)
{
    DiffHarness h({{0x00C7B4, kPanel, 0x00C9B0}}, {register_unit_actions_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        plain(b, {0x00829A, 0x008124, 0x0082C0, 0x008104, 0x0050D4, 0x00CA50, 0x00CA80});
        b.rom().be8(unit_type_record(1) + 8, 6);
        b.rom().be8(unit_type_record(1) + 12, 14);
        b.ram32(army_record(2) + 4, unit_record(20));
        put_unit(b, 20, 3, 3, 1, 0x25);
        b.ram8(unit_record(20) + 15, 2);
        put_unit(b, 23, 3, 3, 1, 0x12);
        put_unit(b, 27, 3, 3, 1, 0x1B);
        b.ram32(CURRENT_UNIT, unit_record(20));
        b.ram32(CURRENT_UNIT_TYPE, unit_type_record(1));
    });
    struct Case {
        uint8_t strength, copy, supply;
        std::vector<uint8_t> cargo;
    } cases[] = {{2, 40, 36, {0xFF, 3, 0xFF, 7}}, {4, 1, 3, {0xFF, 0xFF, 0xFF, 0xFF}}, {9, 30, 2, {3, 7, 0x83, 0xFF}}};
    for (const Case& c : cases)
        for (uint8_t display : {uint8_t(0), uint8_t(1)})
            EXPECT_TRUE(h.agrees(0x00C7B4, [c, display](GuestBench& b) {
                b.ram8(CPU_TURN_DISPLAY, display);
                b.ram8(unit_record(20) + 4, c.strength);
                b.ram8(unit_record(20) + 5, c.supply);
                b.ram8(UNIT_COPY + 5, c.copy);
                for (unsigned i = 0; i < 4; ++i)
                    b.ram8(unit_record(20) + 10 + i, c.cargo[i]);
            })) << int(c.strength) << " " << int(display);
}

TEST_F(Diff, PlacingAndTheCargoWalk)
{
    DiffHarness h({{0x00C246, kPlacing, 0x00C302}, {0x00C766, kCargoWalk}}, {register_unit_actions_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        plain(b, {0x01280A, 0x008FDE, 0x012DC0});
        b.stand_in(0x00D060, [] {
            m68k_regs.d[0] = m68k_read8(unit_record(0) + 9) ? 1 : 0xFFFFFFFF;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x08) | ((m68k_regs.d[0] & 0x80) ? 8 : 0));
        });
        b.ram32(army_record(0) + 4, unit_record(0));
        b.ram32(CURRENT_ARMY, army_record(0));
        put_unit(b, 0, 4, 4, 1, 0x23);
        put_unit(b, 1, 4, 4, 1, 0x30);
        put_unit(b, 2, 4, 4, 1, 0x30);
        put_unit(b, 3, 4, 4, 1, 0x10);
        b.ram8(unit_record(0) + 10, 1);
        b.ram8(unit_record(0) + 12, 3);
        b.ram8(unit_record(1) + 11, 2);
        b.ram8(unit_record(2) + 13, 3);
        b.ram32(CURRENT_UNIT, unit_record(0));
        b.ram32(CURRENT_UNIT_TYPE, unit_type_record(7));
    });
    for (uint8_t ammo : {uint8_t(0), uint8_t(5)})
        for (uint32_t slot : {0u, 2u})
            EXPECT_TRUE(h.agrees(0x00C246, [ammo, slot](GuestBench& b) {
                b.ram8(unit_record(0) + 9, ammo);
                b.ram32(CARGO_BYTE, unit_record(0) + 10 + slot);
                m68k_regs.d[1] = 9;
                m68k_regs.d[2] = 8;
            })) << int(ammo) << " " << slot;
    EXPECT_TRUE(h.agrees(0x00C766));
}

TEST_F(Diff, TakingAUnitFromAboardAndTheList)
{
    DiffHarness h({{0x00C3D8, kCarried, 0x00C50E}}, {register_unit_actions_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        plain(b, {0x007C4E, 0x007D5E, 0x019B26});
        b.stand_in(0x00C9B0, [] { m68k_regs.a[0] = unit_type_record(m68k_read16(m68k_regs.a[1] + 2)); });
        b.stand_in(0x007D64, [] {
            m68k_regs.a[1] = 0xFFEC04;
            m68k_regs.sr = static_cast<uint16_t>(m68k_regs.sr & ~0x04);
        });
        b.stand_in(0x00D060, [] {
            m68k_regs.d[0] = 0xFF;
            m68k_regs.sr = static_cast<uint16_t>(m68k_regs.sr | 0x08);
        });
        b.ram32(army_record(0) + 4, unit_record(0));
        b.ram32(CURRENT_ARMY, army_record(0));
        put_unit(b, 0, 4, 4, 1, 0x23);
        put_unit(b, 1, 4, 4, 2, 0x10);
        put_unit(b, 3, 4, 4, 3, 0x10);
        b.ram32(CURRENT_UNIT, unit_record(0));
        b.ram32(CURRENT_UNIT_TYPE, unit_type_record(1));
    });
    for (std::vector<uint8_t> cargo : {std::vector<uint8_t>{0xFF, 1, 0xFF, 3}, std::vector<uint8_t>{1, 0xFF, 0xFF, 0xFF},
                                       std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}}) {
        auto put = [cargo](GuestBench& b) {
            for (unsigned i = 0; i < 4; ++i)
                b.ram8(unit_record(0) + 10 + i, cargo[i]);
            b.ram32(CARGO_BYTE, unit_record(0) + 10 + (cargo[0] == 1 ? 0 : 1));
        };
        EXPECT_TRUE(h.agrees(0x00C496, put));
        EXPECT_TRUE(h.agrees(0x00C3D8, put));
        EXPECT_TRUE(h.agrees(0x00C444, put));
    }
}

TEST_F(Diff, NeighbouringCellChoice)
{
    DiffHarness h({{0x00C51A, kAdjacent, 0x00C65A}}, {register_unit_actions_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        plain(b, {0x00A0EE, 0x009CC8, 0x008564});
        b.rom().bytes(NEIGHBOURS_EVEN, {0, 0xFF, 1, 0xFF, 1, 0, 0, 1, 0xFF, 0, 0xFF, 0xFF, 1, 0xFF, 1, 0, 1, 1, 0, 1,
                                        0xFF, 0, 0, 0xFF});
        b.ram8(BOUND_COLUMN_MIN, 1);
        b.ram8(BOUND_ROW_MIN, 1);
        b.ram8(BOUND_COLUMN_MAX, 40);
        b.ram8(BOUND_ROW_MAX, 30);
        put_unit(b, 0, 10, 1, 1, 0);
        b.ram32(CURRENT_UNIT, unit_record(0));
        // The pads: frame n of a script in RAM at $FF2000 (held, pressed), counted at $FF2100.
        b.stand_in(0x01405A, [] {
            uint8_t n = m68k_read8(0xFF2100);
            m68k_write8(0xFF2100, static_cast<uint8_t>(n + 1));
            m68k_write8(PAD1_HELD, m68k_read8(0xFF2000 + 2u * n));
            m68k_write8(PAD1_PRESSED, m68k_read8(0xFF2001 + 2u * n));
        });
        b.stand_in(0x0084E2, [] { m68k_regs.d[7] = (m68k_regs.d[7] & ~0xFFu) | m68k_read8(PAD1_PRESSED); });
    });
    // Left twice, Right once, nothing, A; then an odd row and B.
    for (uint8_t row : {uint8_t(10), uint8_t(11)})
        EXPECT_TRUE(h.agrees(0x00C51A, [row](GuestBench& b) {
            b.ram8(unit_record(0), row);
            unsigned f = 0;
            for (uint8_t held : {uint8_t(4), uint8_t(4), uint8_t(8), uint8_t(0)})
                for (int i = 0; i < 7; ++i, ++f)
                    b.ram8(0xFF2000 + 2 * f, held);
            b.ram8(0xFF2001 + 2 * f, row == 10 ? 0x40 : 0x10);
        })) << int(row);
}

TEST_F(Diff, WeaponsTableRows)
{
    DiffHarness h({{0x00CF2A, kWeaponsTable, 0x00D060}}, {register_unit_actions_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        plain(b, {0x008166, 0x0082C0});
        b.stand_in(0x00CA50, [] { m68k_regs.a[2] = WEAPON_TABLE + 14 * (m68k_regs.d[0] & 3); });
        for (unsigned w = 0; w < 4; ++w)
            for (unsigned i = 0; i < 14; ++i)
                b.rom().be8(WEAPON_TABLE + 14 * w + i, static_cast<uint8_t>(0x11 * w + 7 * i + (i == 9 ? w * 0x10 : 0)));
        put_unit(b, 0, 1, 1, 1, 0);
        b.ram32(CURRENT_UNIT, unit_record(0));
    });
    for (uint8_t flags : {uint8_t(0x00), uint8_t(0xDF), uint8_t(0x60)})
        EXPECT_TRUE(h.agrees(0x00CF2A, [flags](GuestBench& b) { b.ram8(unit_record(0) + 16, flags); })) << int(flags);
}

TEST_F(Diff, MenusGoOnAtTheChosenHandler)
{
    DiffHarness h({{0x00CAD2, kCellOrderMenu, 0x00CB00}, {0x00C302, kCarriedMenu, 0x00C3D8}},
                  {register_unit_actions_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        plain(b, {0x00C7B4, 0x007C4E, 0x00A9C2, 0x007D5E, 0x00AA2A, 0x00CA90, 0x012DC0, 0x00C3D8});
        b.continuation(0x00A638);
        b.continuation(0x00A7CA);
        b.continuation(0x00B000);
        b.continuation(0x00D1AE);
        // The list and the menus answer from a script: chosen when the byte at $FF2000 + n is set.
        auto answer = [] {
            uint8_t n = m68k_read8(0xFF2100);
            m68k_write8(0xFF2100, static_cast<uint8_t>(n + 1));
            bool chosen = m68k_read8(0xFF2000 + n) != 0;
            m68k_regs.a[0] = 0x00B000;
            m68k_regs.a[1] = 0xFFEC04;
            m68k_regs.d[0] = chosen;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x04) | (chosen ? 0 : 0x04));
        };
        b.stand_in(0x007D64, answer);
        b.stand_in(0x00C496, answer);
        b.ram32(CURRENT_UNIT, unit_record(1));
        b.ram32(SAVED_CARRIER, unit_record(0));
        put_unit(b, 0, 4, 4, 1, 0x20);
        put_unit(b, 1, 4, 4, 2, 0x00);
        b.ram32(0xFFEC0C, unit_record(0) + 10);
        b.ram32(CURRENT_UNIT_TYPE, unit_type_record(3));
        b.rom().be8(unit_type_record(3) + 22, 38);
    });
    for (uint8_t chosen : {uint8_t(0), uint8_t(1)})
        EXPECT_TRUE(h.agrees(0x00CAD2, [chosen](GuestBench& b) { b.ram8(0xFF2000, chosen); })) << int(chosen);
    for (uint8_t weather : {uint8_t(3), uint8_t(4)})
        EXPECT_TRUE(h.agrees(0x00C302, [weather](GuestBench& b) {
            b.ram8(WEATHER_SHOWN, weather);
            // The list, the unit's menu backed out of, the list again backed out of.
            b.ram8(0xFF2000, 1);
        })) << int(weather);
    EXPECT_TRUE(h.agrees(0x00C302, [](GuestBench& b) {
        b.ram8(0xFF2000, 1);
        b.ram8(0xFF2001, 1);
    }));
}

} // namespace
