#pragma once
// Reference 68000 programs of the system program's text routines, written from their steps,
// for the differential tests that run them beside the routines that call them.

namespace sysprog_test {

// $0FAADE-$0FABA4: the three block drawers, the big character, the keypad and the block copy.
inline const char* const kBlocks = R"(
large: move.l %a5,-(%a7)
1: moveq #0,%d7
 move.b (%a6)+,%d7
 beq.s 2f
 bmi.s 3f
 lsl.w #3,%d7
 .short 0x49FA,0xDD54 | lea 0xF8840(%pc),%a4
 move.l 4(%a4,%d7.w),128(%a5)
 move.l 0(%a4,%d7.w),(%a5)
 addq.w #4,%a5
 bra.s 1b
2: addq.w #4,%a7
 rts
3: movea.l (%a7)+,%a5
 lea 256(%a5),%a5
 bra.s large
 at 0xFAB08
small: move.l %a5,-(%a7)
1: moveq #0,%d7
 move.b (%a6)+,%d7
 bmi.s 4f
 beq.s 3f
 cmpi.b #0x20,%d7
 bne.s 2f
 moveq #0,%d7
 bra.s 5f
2: add.w 0xFFFFC40A.w,%d7
5: move.w %d7,(%a5)+
 bra.s 1b
3: addq.w #4,%a7
 rts
4: movea.l (%a7)+,%a5
 lea 128(%a5),%a5
 bra.s small
 at 0xFAB30
big: move.l %a5,-(%a7)
1: moveq #0,%d7
 move.b (%a6)+,%d7
 beq.s 2f
 bmi.s 3f
 bsr.s bigchar
 at 0xFAB3C
 bra.s 1b
2: addq.w #4,%a7
 rts
3: movea.l (%a7)+,%a5
 lea 256(%a5),%a5
 bra.s big
 at 0xFAB4A
bigchar: subi.w #0x30,%d7
 bcc.s 1f
 moveq #-1,%d7
1: lsl.w #3,%d7
 .short 0x49FA,0xCE64 | lea 0xF79BA(%pc),%a4
 move.l 4(%a4,%d7.w),128(%a5)
 move.l 0(%a4,%d7.w),(%a5)
 addq.w #4,%a5
 rts
 at 0xFAB66
 lea 0xFFFF8504.w,%a5
1: moveq #2,%d0
2: moveq #0,%d7
 move.b (%a6)+,%d7
 cmpi.b #0x3E,%d7
 beq.s 3f
 bsr.s bigchar
 at 0xFAB78
 addq.w #2,%a5
 dbf %d0,2b
 lea 366(%a5),%a5
 bra.s 1b
3: lea 0xF9426,%a6
 moveq #4,%d7
 moveq #1,%d6
 at 0xFAB8E
 moveq #126,%d4
 sub.w %d7,%d4
 sub.w %d7,%d4
1: move.w %d7,%d5
2: move.w (%a6)+,(%a5)+
 dbf %d5,2b
 adda.w %d4,%a5
 dbf %d6,1b
 rts
)";

} // namespace sysprog_test
