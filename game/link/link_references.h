#pragma once
// Reference 68000 programs of the ring routines, the check update and the pair code, written
// from their steps, for the differential tests (shared by the tests that run them as callees).

namespace link_test {

inline const char* const kRings = R"(
init:
 move.w %sr,-(%a7)
 move.w #0x2700,%sr
 clr.w 4(%a4)
 move.w #0x8000,2(%a4)
 move.w %d0,(%a4)
 subq.w #6,(%a4)
 move.w (%a7)+,%sr
 rts
at 0x0FFFA0
 .word 0,0
at 0x0FFFA4
 tst.w %d1
 move.w %sr,-(%a7)
 move.w #0x2700,%sr
 lea 4(%a4),%a0
 lea 2(%a4),%a1
 move.w (%a0),%d1
 btst #15,%d1
 bne.s fail
 move.b %d0,6(%a4,%d1.w)
 bra.s advance
at 0x0FFFC2
 tst.w %d1
 move.w %sr,-(%a7)
 move.w #0x2700,%sr
 lea 2(%a4),%a0
 lea 4(%a4),%a1
 move.w (%a0),%d1
 btst #15,%d1
 bne.s fail
 move.b 6(%a4,%d1.w),%d0
advance:
 addq.w #1,%d1
 cmp.w (%a4),%d1
 bcs.s 1f
 moveq #0,%d1
1: bclr #7,(%a1)
 cmp.w (%a1),%d1
 bne.s 2f
 bset #15,%d1
2: move.w %d1,(%a0)
exit:
 move.w (%a7)+,%sr
 rts
fail:
 ori.w #1,(%a7)
 bra.s exit
)";

inline const char* const kCheck = R"(
 lea 172(%a5),%a1
 bra.s update
 lea 170(%a5),%a1
update:
 move.l %d2,-(%a7)
 move.w (%a1),%d1
 btst #0,3(%a5)
 beq.s 1f
 bsr.w crc
 bra.s 3f
1: btst #1,3(%a5)
 beq.s 4f
 bsr.w sum
3: move.w %d1,(%a1)
4: move.l (%a7)+,%d2
 rts
sum:
 add.b %d0,%d1
 move.b %d1,%d2
 lsl.w #8,%d1
 move.b %d2,%d1
 eori.w #0xFF00,%d1
 rts
crc:
 ror.w #8,%d1
 clr.w %d2
 move.b %d0,%d2
 eor.b %d1,%d2
 add.w %d2,%d2
 clr.b %d1
 move.w table(%pc,%d2.w),%d2
 eor.w %d2,%d1
 rts
table:
)";

inline const char* const kPair = R"(
encode:
 andi.w #0xFF,%d0
 move.b 178(%a5),%d1
 lsr.b #4,%d1
 or.b nibbles(%pc,%d0.w),%d1
 move.b %d1,178(%a5)
 rts
decode:
 move.w %d0,%d1
 andi.w #0xFF,%d1
 move.b nibbles(%pc,%d1.w),%d1
 lsl.w #4,%d1
 eor.w %d0,%d1
 lsr.w #8,%d1
 andi.w #0xF,%d1
 beq.s 1f
 move.b syndromes(%pc,%d1.w),%d1
 bmi.s 2f
 addq.w #1,180(%a5)
 bchg %d1,%d0
1: tst.w %d1
 rts
2: addq.w #1,182(%a5)
 move.b #0xFE,168(%a5)
 move.b 163(%a5),164(%a5)
 move.w #1,%ccr
 rts
nibbles:
 .equ syndromes, encode - 16
)";

} // namespace link_test
