// The opening's first stretches, from its entry through screen 5 to $000ADE and on through the
// story pages to $0011CC, against reference 68000 programs written from their steps. The first: the RAM clear, the holds and fades of screens 1 to 4,
// the noise and colour loops of screen 5 (those counted by the step routines and those the
// routine counts itself), the border, the plane-B fills and the climb of plane A.
#include <gtest/gtest.h>

#include <memory>

#include "game/game_routines.h"
#include "game/sequences/helper_references.h"
#include "game/testing/diff_harness.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"

namespace {

const char* const kOpeningFirstStretch = R"(
| Start.
 move.w #0x2700,%sr
 move.w #0x8134,(0xC00004).l
 at 0x556
 jsr (0x5052).l
 lea (0xFF0100).l,%a1
 move.l #0x3BBF,%d0
1: move.l #0,(%a1)+
 dbf %d0,1b
 move.b #1,(0xFF0100).l
 at 0x57A
 jsr (0x286E).w
 move.b #1,(0xCDA0).w
 move.b #6,(0xFF0110).l
 move.b #8,(0xFF013A).l
 at 0x594
 jsr (0x5AC6).l
| Screen 1.
 move.w #0x2700,%sr
 move.l #0x40000000,(0xC00004).l
 lea (0x0CF980).l,%a0
 at 0x5AE
 jsr (0x5B1E).l
 lea (0x0CFCB6).l,%a0
 lea (0xFF5000).l,%a1
 moveq #0,%d0
 at 0x5C2
 jsr (0x5C60).w
 lea (0xFF5000).l,%a1
 lea (0xFF861C).l,%a0
 moveq #11,%d1
 moveq #3,%d2
 at 0x5D6
 jsr (0x281E).l
 lea (0x0CFCC2).l,%a1
 lea (0xFF0300).l,%a2
 moveq #15,%d0
 at 0x5EA
 jsr (0x284E).w
 move.w #90,(0xFF0150).l
 move.b #0,(0xFF013A).l
 move.w #0x8174,(0xC00004).l
 at 0x606
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 at 0x614
 jsr (0x5E42).w
| Screen 2.
 move.w #0x2700,%sr
 move.w #0x8134,(0xC00004).l
 move.b #6,(0xFF0110).l
 at 0x62C
 jsr (0x5052).l
 jsr (0x286E).w
 move.l #0x40000000,(0xC00004).l
 lea (0x159FF2).l,%a0
 at 0x646
 jsr (0x5B1E).l
 move.l #0x5FE00002,(0xC00004).l
 lea (0x0E174A).l,%a0
 at 0x65C
 jsr (0x5B1E).l
 lea (0x0D5340).l,%a1
 lea (0xFF8610).l,%a0
 moveq #22,%d1
 moveq #4,%d2
 at 0x672
 jsr (0x281E).l
 lea (0x0D55BE).l,%a1
 lea (0xFF0380).l,%a2
 moveq #15,%d0
 at 0x686
 jsr (0x284E).w
 move.w #90,(0xFF0150).l
 move.b #1,(0xCDA0).w
 move.w #0x8174,(0xC00004).l
 at 0x6A0
 jsr (0x5DBA).w
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 at 0x6B2
 jsr (0x5E42).w
| Screen 3.
 move.w #0x8134,(0xC00004).l
 at 0x6BE
 jsr (0x286E).w
 lea (0x0D5426).l,%a1
 lea (0xFF829C).l,%a0
 moveq #11,%d1
 moveq #2,%d2
 at 0x6D2
 jsr (0x281E).w
 lea (0x0D546E).l,%a1
 lea (0xFF9614).l,%a0
 moveq #21,%d1
 moveq #3,%d2
 at 0x6E6
 jsr (0x281E).w
 lea (0x0D551E).l,%a1
 lea (0xFF9898).l,%a0
 moveq #15,%d1
 moveq #4,%d2
 at 0x6FA
 jsr (0x281E).w
 lea (0x0D55BE).l,%a1
 lea (0xFF0380).l,%a2
 moveq #15,%d0
 at 0x70C
 jsr (0x284E).w
 move.w #90,(0xFF0150).l
 move.w #0x8174,(0xC00004).l
 at 0x720
 jsr (0x5DBA).w
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 at 0x732
 jsr (0x5E42).w
| Screen 4.
 jsr (0x286E).w
 jsr (0x5AC6).l
 move.w #0x2700,%sr
 lea (0x0EFB58).l,%a0
 lea (0xFF8604).l,%a1
 move.w #1,(0xCD04).w
 move.b #1,(0xCD06).w
 move.b #0,(0xCD07).w
 at 0x762
 bsr.w 0x8166
 move.w #0x0EEE,(0xFF0382).l
 move.w #0x8174,(0xC00004).l
 at 0x776
 jsr (0x5DBA).w
 move.w #60,(0xFF0150).l
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 at 0x790
 jsr (0x5E42).w
| Screen 5: the scene built.
 move.w #0x2700,%sr
 move.w #0x8134,(0xC00004).l
 at 0x7A0
 jsr (0x286E).w
 jsr (0x478).w
 move.l #0x40000000,(0xC00004).l
 lea (0x0D55DE).l,%a0
 at 0x7B8
 jsr (0x5B1E).l
 lea (0x0DB1F6).l,%a0
 lea (0xFF5000).l,%a1
 moveq #0,%d0
 at 0x7CC
 jsr (0x5C60).w
 lea (0xFF5000).l,%a1
 lea (0xFF9000).l,%a0
 moveq #39,%d1
 moveq #27,%d2
 at 0x7E0
 jsr (0x281E).l
 lea (0x0DB2AC).l,%a0
 lea (0xFF5000).l,%a1
 moveq #0,%d0
 at 0x7F4
 jsr (0x5C60).w
 lea (0x0DB30E).l,%a0
 lea (0xFF6000).l,%a1
 moveq #0,%d0
 at 0x806
 jsr (0x5C60).w
 lea (0x0037BA).l,%a1
 lea (0xFF0380).l,%a2
 moveq #31,%d0
 at 0x818
 .skip 8
 at 0x820
 jsr (0x284E).w
 move.b #1,(0xCDA0).w
 move.w #0x8174,(0xC00004).l
 at 0x832
 jsr (0x5DBA).w
| 5.12: the noise, from step $FF while below 8.
 move.b #1,(0xFF0132).l
 move.b #0xFF,(0xFF0130).l
 at 0x846
1: jsr (0x5AC6).l
 jsr (0x2B20).w
 cmpi.b #8,(0xFF0130).l
 bcs.s 1b
 at 0x85A
 jsr (0x2B7A).w
| 5.14 to 5.17: colour cycle A, the opening program's start, the first animated frame.
 move.w #0x2700,%sr
 move.b #1,(0xFF0132).l
 move.b #0,(0xFF0130).l
 at 0x872
1: jsr (0x5AC6).l
 jsr (0x297C).w
 cmpi.b #8,(0xFF0130).l
 bcs.s 1b
 at 0x886
 jsr (0x29C2).w
 move.w #60,(0xFF0150).l
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 move.b #1,(0xFF015A).l
 at 0x8A8
 jsr (0x28B2).w
| 5.18: colour cycle B with the scene running.
 move.b #0,(0xFF0130).l
 move.b #1,(0xFF0132).l
 at 0x8BC
1: jsr (0x5AC6).l
 jsr (0x2A34).w
 jsr (0x28B2).w
 jsr (0x2954).w
 cmpi.b #8,(0xFF0130).l
 bcs.s 1b
| 5.19 and 5.20: 240 frames with command $83, then 90.
 move.w #240,(0xFF0150).l
 at 0x8E0
1: jsr (0x5AC6).l
 jsr (0x28B2).w
 jsr (0x2918).w
 jsr (0x2954).w
 tst.w (0xFF0150).l
 bne.s 1b
 move.w #90,(0xFF0150).l
 at 0x902
1: jsr (0x5AC6).l
 jsr (0x28B2).w
 jsr (0x2954).w
 tst.w (0xFF0150).l
 bne.s 1b
| 5.21: colour cycle C, counted here: rows 1 to 14 of $00387A into lines 0 and 1.
 move.b #1,(0xFF0132).l
 move.b #0,(0xFF0130).l
 at 0x928
1: jsr (0x5AC6).l
 jsr (0x28B2).w
 jsr (0x2954).w
 subq.b #1,(0xFF0132).l
 bne.s 1b
 move.b #4,(0xFF0132).l
 addq.b #1,(0xFF0130).l
 cmpi.b #15,(0xFF0130).l
 bcc.s 2f
 moveq #0,%d0
 move.b (0xFF0130).l,%d0
 mulu #14,%d0
 lea (0x00387A).l,%a1
 adda.l %d0,%a1
 move.l %a1,-(%sp)
 lea (0xFF0302).l,%a2
 move.w #6,%d0
 at 0x976
 jsr (0x284E).w
 movea.l (%sp)+,%a1
 lea (0xFF0322).l,%a2
 move.w #6,%d0
 at 0x986
 jsr (0x284E).w
 bra.s 1b
| 5.22 and 5.23: 60 frames, then colour cycle D: rows 1 to 7 of $00394C.
2: move.w #60,(0xFF0150).l
 at 0x994
1: jsr (0x5AC6).l
 jsr (0x28B2).w
 jsr (0x2954).w
 tst.w (0xFF0150).l
 bne.s 1b
 move.b #0,(0xFF0130).l
 move.b #1,(0xFF0132).l
 at 0x9BA
1: jsr (0x5AC6).l
 jsr (0x28B2).w
 jsr (0x2954).w
 subq.b #1,(0xFF0132).l
 bne.s 1b
 move.b #4,(0xFF0132).l
 addq.b #1,(0xFF0130).l
 cmpi.b #8,(0xFF0130).l
 bcc.s 2f
 moveq #0,%d0
 move.b (0xFF0130).l,%d0
 mulu #32,%d0
 lea (0x00394C).l,%a1
 adda.l %d0,%a1
 move.l %a1,-(%sp)
 lea (0xFF0300).l,%a2
 move.w #15,%d0
 at 0xA08
 jsr (0x284E).w
 movea.l (%sp)+,%a1
 lea (0xFF0320).l,%a2
 move.w #15,%d0
 at 0xA18
 jsr (0x284E).w
 bra.s 1b
| 5.24 to 5.26: the next screen's art, the border until its step equals 12, 15 frames.
2: move.w #0x2700,%sr
 move.l #0x6E600001,(0xC00004).l
 lea (0x0DF754).l,%a0
 at 0xA32
 jsr (0x5B1E).l
 move.w #0,(0xFF0200).l
 move.b #0,(0xFF0158).l
 at 0xA48
1: jsr (0x5AC6).l
 jsr (0x2A76).w
 cmpi.b #12,(0xFF0158).l
 bne.s 1b
 move.w #15,(0xFF0150).l
 at 0xA64
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
| 5.27 to 5.31: the sound driver back, plane B's fills, plane A up while below 56, 30 frames.
 move.w #0x2700,%sr
 at 0xA76
 jsr (0x3F2).l
 lea (0xFF9A00).l,%a1
 moveq #39,%d1
 moveq #7,%d2
 move.w #0x64FF,%d4
 at 0xA8A
 jsr (0x50D4).l
 lea (0xFF9000).l,%a1
 moveq #39,%d1
 moveq #3,%d2
 move.w #0x64FF,%d4
 at 0xA9E
 jsr (0x50D4).l
 move.b #8,(0xFF013A).l
 at 0xAAC
1: jsr (0x5AC6).l
 jsr (0x2CA0).w
 cmpi.w #56,(0xFF0204).l
 bcs.s 1b
 move.w #30,(0xFF0150).l
 at 0xAC8
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 move.w #0,(0xFF0204).l
 at 0xADE
 jsr (0x286E).w
)";

// The middle stretch, from $000ADE on (screen 6's first call closes the first stretch): the
// title picture with its colour cycle, object script, dissolve and colour fade, the sprite
// scene, the four story pages with their slides.
const char* const kOpeningMiddleStretch = R"(
| The steps every story page shares: the art, the picture slid in, the text, the hold, the
| slide out.
 .macro page_art art, s_art, s_frame
 lea (\art).l,%a0
 lea (0xFF0800).l,%a4
 at \s_art
 jsr (0x5B30).l
 move.b #2,(0xFF013A).l
 at \s_frame
 jsr (0x5AC6).l
 .endm
 .macro page_picture map, s_map, s_copy, s_slide, s_frame
 lea (\map).l,%a0
 lea (0xFF5000).l,%a1
 move.l #0xC3E4,%d0
 at \s_map
 jsr (0x5C60).w
 lea (0xFF5000).l,%a1
 lea (0xFF8216).l,%a0
 moveq #17,%d1
 moveq #13,%d2
 at \s_copy
 jsr (0x281E).l
 move.w #128,(0xFF0200).l
 move.b #1,(0xFF013A).l
 at \s_slide
1: jsr (0x5AC6).l
 subq.w #8,(0xFF0200).l
 bne.s 1b
 at \s_frame
 jsr (0x5AC6).l
 .endm
 .macro page_line line, s_print
 move.w #0x44DC,(0xCD04).w
 move.b #8,(0xCD06).w
 move.b #0,(0xCD07).w
 lea (\line).l,%a0
 lea (0xFF8A06).l,%a1
 at \s_print
 bsr.w 0x8166
 .endm
 .macro page_second_line s_print
 lea (0xFF8B86).l,%a1
 at \s_print
 bsr.w 0x8166
 .endm
 .macro page_hold s_hold
 move.w #120,(0xFF0150).l
 at \s_hold
1: jsr (0x5AC6).l
 jsr (0x3512).w
 tst.w (0xFF0150).l
 bne.s 1b
 .endm
 .macro page_slide_out s_slide
 at \s_slide
1: jsr (0x5AC6).l
 subq.w #8,(0xFF0200).l
 cmpi.w #0xFF00,(0xFF0200).l
 bcc.s 1b
 .endm
| Screen 6: the title picture.
 lea (0x0DFBF4).l,%a1
 lea (0xFF8296).l,%a0
 moveq #17,%d1
 moveq #3,%d2
 at 0xAF2
 jsr (0x281E).w
 lea (0x0E170A).l,%a1
 lea (0xFF0300).l,%a2
 moveq #31,%d0
 at 0xB04
 jsr (0x284E).w
 lea (0x003A54).l,%a1
 lea (0xFF0324).l,%a2
 moveq #9,%d0
 at 0xB16
 jsr (0x284E).w
 move.b #0,(0xFF013A).l
 at 0xB22
 jsr (0x5AC6).l
 move.w #0x2700,%sr
 move.l #0x40000000,(0xC00004).l
 lea (0x0DB37A).l,%a0
 at 0xB3C
 jsr (0x5B1E).l
 lea (0x0DF64E).l,%a0
 at 0xB48
 jsr (0x5B1E).l
 move.l #0x6AE00001,(0xC00004).l
 lea (0x0DF662).l,%a0
 at 0xB5E
 jsr (0x5B1E).l
 move.l #0x76E00001,(0xC00004).l
 lea (0x15A968).l,%a0
 at 0xB74
 jsr (0x5B1E).l
 move.w #0x0100,(0xA11100).l
1: btst #0,(0xA11100).l
 bne.s 1b
 move.b #0x81,(0xA01C0A).l
 move.w #0,(0xA11100).l
 lea (0x0DF572).l,%a0
 lea (0xFF5000).l,%a1
 moveq #0,%d0
 at 0xBAA
 jsr (0x5C60).w
 lea (0xFF5000).l,%a1
 lea (0xFF9000).l,%a0
 moveq #39,%d1
 moveq #27,%d2
 at 0xBBE
 jsr (0x281E).l
 move.b #8,(0xFF013A).l
 at 0xBCC
 jsr (0x5AC6).l
| 6.13: steps 0 to 14 of colour cycle C.
 move.b #1,(0xFF0132).l
 move.b #0xFF,(0xFF0130).l
 move.b #0,(0xFF013A).l
 at 0xBEA
1: jsr (0x5AC6).l
 jsr (0x2BA4).w
 cmpi.b #15,(0xFF0130).l
 bcs.s 1b
 move.w #30,(0xFF0150).l
 at 0xC06
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 at 0xC14
 jsr (0x2534).w
 move.w #120,(0xFF0150).l
 at 0xC20
1: jsr (0x5AC6).l
 jsr (0x3512).w
 tst.w (0xFF0150).l
 bne.s 1b
| 6.17 and 6.18: object 0's script until its done byte.
 lea (0xFFD100).l,%a0
 move.l #0x26D4,(%a0)
 move.b #1,10(%a0)
 move.l #0x44BE,4(%a0)
 move.w #288,16(%a0)
 move.w #128,20(%a0)
 move.b #0x20,11(%a0)
 at 0xC5E
1: jsr (0x5AC6).l
 jsr (0x3512).w
 tst.b (0xD135).w
 beq.s 1b
 lea (0x0EEF64).l,%a0
 lea (0xFF3820).l,%a4
 at 0xC7A
 jsr (0x5B30).l
 move.b #9,(0xFF013A).l
 move.w #30,(0xFF0150).l
 at 0xC90
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 lea (0x0EF038).l,%a0
 lea (0xFF5000).l,%a1
 move.l #0x2357,%d0
 at 0xCB0
 jsr (0x5C60).w
 lea (0xFF5000).l,%a1
 lea (0xFF8C8E).l,%a0
 moveq #26,%d1
 moveq #1,%d2
 at 0xCC4
 jsr (0x281E).l
 move.w #0x0ECA,(0xFF0322).l
 move.w #720,(0xFF0150).l
 at 0xCDA
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
| 6.24 to 6.29: the art buffers, the dissolve, the colour fade.
 move.w #0x2700,%sr
 lea (0x0DF754).l,%a0
 lea (0xFF0800).l,%a4
 at 0xCF8
 jsr (0x5B30).l
 lea (0x0DFC84).l,%a0
 lea (0xFF10A0).l,%a4
 at 0xD0A
 jsr (0x5B30).l
 move.b #1,(0xFF0132).l
 move.b #0xFF,(0xFF0130).l
 at 0xD20
1: jsr (0x5AC6).l
 moveq #3,%d0
 jsr (0x2C12).w
 cmpi.b #11,(0xFF0130).l
 bcs.s 1b
 move.b #0,(0xFF013A).l
 at 0xD3E
 jsr (0x289E).w
 move.b #1,(0xFF0132).l
 move.b #0xFF,(0xFF0130).l
 at 0xD52
1: jsr (0x5AC6).l
 jsr (0x2C5E).w
 cmpi.b #8,(0xFF0130).l
 bcs.s 1b
 move.w #30,(0xFF0150).l
 at 0xD6E
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 at 0xD7C
 jsr (0x2888).w
 jsr (0x36A0).w
 jsr (0x5AC6).l
| Screen 7: the sprite scene.
 lea (0x0E1752).l,%a0
 lea (0xFF0800).l,%a4
 at 0xD96
 jsr (0x5B30).l
 lea (0x0E1958).l,%a1
 lea (0xFF0320).l,%a2
 moveq #15,%d0
 at 0xDAA
 jsr (0x284E).w
 lea (0x0E2464).l,%a1
 lea (0xFF0340).l,%a2
 moveq #15,%d0
 at 0xDBC
 jsr (0x284E).w
 move.b #6,(0xFF013A).l
 at 0xDC8
 jsr (0x5AC6).l
 lea (0xFFD140).l,%a0
 move.l #0x27BC,(%a0)
 move.l #0x4882,4(%a0)
 move.b #1,10(%a0)
 move.b #0x20,11(%a0)
 move.w #264,16(%a0)
 move.w #128,20(%a0)
 move.w #60,(0xFF0150).l
 at 0xE02
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 move.b #0,(0xFF0134).l
 move.b #0,(0xFF0130).l
 move.w #232,20(%a0)
 move.w #60,(0xFF0150).l
 at 0xE2E
1: jsr (0x5AC6).l
 jsr (0x3512).w
 tst.w (0xFF0150).l
 bne.s 1b
 move.l #0x27C2,(0xD140).w
 move.l #0x4956,(0xD170).w
 move.b #56,(0xD168).w
 at 0xE56
1: jsr (0x5AC6).l
 jsr (0x3512).w
 tst.b (0xFF0134).l
 beq.s 1b
 move.w #30,(0xFF0150).l
 at 0xE70
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 at 0xE7E
 jsr (0x342A).w
| Screen 8: story page 1.
 page_art 0xE1978, 0xE8E, 0xE9C
 page_picture 0xE23F6, 0xEB4, 0xEC8, 0xEDE, 0xEEC
 page_line 0x102000, 0xF10
 page_hold 0xF1C
 page_slide_out 0xF2E
 at 0xF44
 jsr (0x2888).w
 jsr (0x5AC6).l
| Screen 9: story page 2.
 page_art 0xE547E, 0xF5A, 0xF68
 page_picture 0xE5E1E, 0xF80, 0xF94, 0xFAA, 0xFB8
 page_line 0x102039, 0xFDC
 lea (0x10206E).l,%a0
 page_second_line 0xFEC
 page_hold 0xFF8
 page_slide_out 0x100A
 at 0x1020
 jsr (0x2888).w
 jsr (0x5AC6).l
| Screen 10: story page 3.
 page_art 0xE41EC, 0x1036, 0x1044
 page_picture 0xE4B56, 0x105C, 0x1070, 0x1086, 0x1094
 page_line 0x1020A7, 0x10B8
 page_second_line 0x10C2
 page_hold 0x10CE
 page_slide_out 0x10E0
 at 0x10F6
 jsr (0x2888).w
 jsr (0x5AC6).l
| Screen 11: story page 4.
 page_art 0xE4BCA, 0x110C, 0x111A
 page_picture 0xE53EE, 0x1132, 0x1146, 0x115C, 0x116A
 page_line 0x102105, 0x118E
 page_second_line 0x1198
 page_hold 0x11A4
 page_slide_out 0x11B6
)";

// Page 5's first call, where the middle stretch ends.
const char* const kOpeningMiddleEnd = R"(
 at 0x11CC
 jsr (0x2888).w
)";

// The last stretch: story pages 5 to 7, each after the colours stepped back, a sprite
// animation and the colours stepped forward; the fade and the branch back to the entry.
const char* const kOpeningLastStretch = R"(
| Screen 12: story page 5. (Its first call ends the middle stretch.)
 at 0x11D0
 jsr (0x5AC6).l
 at 0x11D6
 jsr (0x34A2).w
 move.l #0x27C2,(0xD140).w
 move.l #0x495E,(0xD170).w
 move.b #56,(0xD168).w
 at 0x11F0
1: jsr (0x5AC6).l
 jsr (0x3512).w
 tst.b (0xFF0134).l
 beq.s 1b
 move.w #30,(0xFF0150).l
 at 0x120A
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 page_art 0xE2484, 0x1224, 0x1232
 at 0x1238
 jsr (0x342A).w
 page_picture 0xE2DD6, 0x124E, 0x1262, 0x1278, 0x1286
 page_line 0x10217B, 0x12AA
 page_second_line 0x12B4
 page_hold 0x12C0
 page_slide_out 0x12D2
| Screen 13: story page 6.
 at 0x12E8
 jsr (0x2888).w
 at 0x12EC
 jsr (0x5AC6).l
 at 0x12F2
 jsr (0x2888).w
 at 0x12F6
 jsr (0x34A2).w
 move.l #0x27C2,(0xD140).w
 move.l #0x496E,(0xD170).w
 move.b #56,(0xD168).w
 at 0x1310
1: jsr (0x5AC6).l
 jsr (0x3512).w
 tst.b (0xFF0134).l
 beq.s 1b
 move.w #30,(0xFF0150).l
 at 0x132A
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 at 0x1338
 jsr (0x342A).w
 page_art 0xE357C, 0x1348, 0x1356
 page_picture 0xE416E, 0x136E, 0x1382, 0x1398, 0x13A6
 page_line 0x1021DD, 0x13CA
 page_hold 0x13D6
 page_slide_out 0x13E8
| Screen 14: story page 7.
 at 0x13FE
 jsr (0x2888).w
 at 0x1402
 jsr (0x34A2).w
 move.l #0x27C2,(0xD140).w
 move.l #0x4966,(0xD170).w
 move.b #56,(0xD168).w
 at 0x141C
1: jsr (0x5AC6).l
 jsr (0x3512).w
 tst.b (0xFF0134).l
 beq.s 1b
 move.w #30,(0xFF0150).l
 at 0x1436
1: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 1b
 at 0x1444
 jsr (0x342A).w
 page_art 0xE2E52, 0x1454, 0x1462
 page_picture 0xE350A, 0x147A, 0x148E, 0x14A4, 0x14B2
 page_line 0x10221A, 0x14D6
 page_second_line 0x14E0
 page_hold 0x14EC
| The end: the fade, scroll and register 11 back, the branch to the start.
 at 0x14FE
 jsr (0x5E42).w
 move.w #0,(0xFF0200).l
 move.w #0x8B00,(0xC00004).l
 move.b #0,(0xFF013A).l
 bra.w __piece_start
)";

// How the stood-in callees behave in a case: the steps of the effect routines and of the
// plane-A climb, and how far the V-blank counts the frame timer down.
struct Models {
    // Names the case in the failure message. It stands first so that a case can give just this
    // text and keep the defaults; the other values are filled in by position, so reordering the
    // fields changes the cases below.
    const char* what;
    // The step is a byte and wraps. From $FF, an advance of 1 gives 0, 1, 2 and so on, while an
    // advance of 3 gives 2, 5, 8, which still ends a loop that runs while below 8. The two colour
    // loops the opening counts itself add their own 1 and are not affected.
    uint8_t effect_advance = 1; // effect_step added at each step of a step routine
    // Calls between two steps, reloaded into the countdown at $FF0132. With the defaults the noise
    // loop steps on its first call and then every 32nd, so going from $FF to 8 takes 1 + 8 * 32 =
    // 257 calls.
    uint8_t noise_length = 32, cycle_length = 8;
    // The climb starts at 0 from the RAM clear and runs while below 56. At 1 a frame that is 56
    // calls; at 5 it passes from 55 to 60 and ends on the twelfth; at 7 it lands on 56 on the
    // eighth.
    uint16_t climb = 1;        // vscroll_a added a frame
    // With $FFFF no 16-bit timer value is greater than the drop, so any hold is over after one
    // frame.
    uint16_t timer_drop = 1;   // frame_timer taken off a frame (never below 0)
};

// The opening's clear writes $3BC0 longs from $FF0100 and so stops at $FFEFFF. The notes must lie
// above that because the first call, to $005052, comes before the clear and its note would
// otherwise be wiped. The counters at $FFF000 to $FFF009 sit above it for the same reason.
constexpr uint32_t NOTES = 0xFFF100; // the stand-ins' notes (outside the cleared RAM)
constexpr uint32_t NOTES_END = 0xFFFC00;

// Every callee of the stretch stood in. The ones that take registers note their address and
// inputs in RAM; the step routines count as their descriptions say, by the case's models. The
// first call from beyond the stretch ends the case: its stand-in gives up its return address
// and returns from the opening as an RTS would.
void opening_callees(GuestBench& b, const Models& m, uint32_t stretch_end)
{
    auto ended = [&b, stretch_end] {
        // On entry to a callee the top of the guest stack holds the address after the call, which
        // tells where in the opening the call was made. The mask keeps the 24 bits of the 68000's
        // address bus.
        const uint32_t ret = m68k_peek32(m68k_regs.a[7]) & 0xFFFFFF;
        if (stretch_end) {
            // Works because a stretch runs upward through the addresses and its loops branch back
            // only within it. For an end of $000ADE, the four-byte call at that address returns to
            // $000AE2, which is the first return address above the limit.
            if (ret <= stretch_end)
                return false;
        } else {
            // A whole pass: the end comes with the second pass's first call.
            if (ret != 0x00055C)
                return false;
            // $00055C follows the six-byte call at $000556, the first of a pass. The count reaches
            // 1 as the first pass begins and 2 after the branch back, which is where the run
            // stops. It has to live above the cleared RAM to last through the pass.
            b.ram16(0xFFF008, static_cast<uint16_t>(b.peek16(0xFFF008) + 1));
            if (b.peek16(0xFFF008) < 2)
                return false;
        }
        // Drops the four-byte return address pushed by this call, leaving the opening's own return
        // address on top. That holds only where the opening has nothing else on the stack: colour
        // cycle C and D keep A1 there around their first palette copy, so a stretch must not be
        // made to end at such a call.
        m68k_regs.a[7] += 4;
        stack_drop_bytes = 4;
        return true;
    };
    auto note = [&b](uint32_t routine) { note_call(b, NOTES, NOTES_END, routine); };
    // These need no model because no loop of the opening waits on what they do; a note of the call
    // and its inputs is enough. The address is captured by value so that each note carries its own
    // routine.
    for (uint32_t a : {0x005052u, 0x00286Eu, 0x005B1Eu, 0x005C60u, 0x00281Eu, 0x00284Eu, 0x0050D4u, 0x008166u,
                       0x000478u, 0x0003F2u, 0x005DBAu, 0x005E42u, 0x002B7Au, 0x0029C2u, 0x005B30u, 0x002534u,
                       0x00289Eu, 0x002888u, 0x0036A0u, 0x00342Au, 0x0034A2u})
        b.stand_in(a, [ended, note, a] {
            // The ending call leaves no note, as it lies beyond the stretch under test.
            if (!ended())
                note(a);
        });
    b.stand_in(0x005AC6, [&b, m, ended] {
        if (ended())
            return;
        // Sets the interrupt mask to 3 and keeps the other bits, so the $2700 the opening loads
        // before its setup steps becomes $2300 after the next frame.
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0700) | 0x0300);
        uint16_t t = b.peek16(0xFF0150);
        // Stops at 0 because the holds test for exactly zero. With a drop of 2, a hold of 15 goes
        // 13, 11 and on to 1, then 0 on the eighth frame; a plain subtraction would wrap from 1 to
        // $FFFF and keep the loop going.
        b.ram16(0xFF0150, static_cast<uint16_t>(t > m.timer_drop ? t - m.timer_drop : 0));
    });
    auto stepper = [&b, m, ended](uint8_t length) {
        return [&b, m, ended, length] {
            if (ended())
                return;
            // The opening stores 1 here before these loops, so the first call steps at once. That
            // matters where the step starts at $FF: unless the first call wraps it to a small
            // value, the test for below the limit fails and the loop ends after one pass. A
            // countdown of 0 would wrap to $FF and delay the step by 255 more calls.
            uint8_t countdown = static_cast<uint8_t>(b.peek8(0xFF0132) - 1);
            if (countdown == 0) {
                countdown = length;
                // The cast makes the byte wrap that the start value relies on: $FF + 1 becomes 0.
                b.ram8(0xFF0130, static_cast<uint8_t>(b.peek8(0xFF0130) + m.effect_advance));
            }
            b.ram8(0xFF0132, countdown);
        };
    };
    // Just this loop takes the noise length; the next two share the cycle length, so a case can
    // vary them apart.
    b.stand_in(0x002B20, stepper(m.noise_length));
    b.stand_in(0x00297C, stepper(m.cycle_length));
    b.stand_in(0x002A34, stepper(m.cycle_length));
    // This loop and the colour fade below step every four calls in any case. Here the limit is 15,
    // so an advance of 1 takes 1 + 15 * 4 = 61 calls, and an advance of 3 goes 2, 5, 8, 11, 14 and
    // leaves at 17.
    b.stand_in(0x002BA4, stepper(4));
    b.stand_in(0x002C5E, stepper(4));
    // The dissolve raises its step at every call and notes its request value.
    b.stand_in(0x002C12, [&b, m, ended, note] {
        if (ended())
            return;
        // Noted before the step is raised; the request value is the 3 that the opening loads into
        // D0 ahead of each call.
        note(0x002C12);
        // No countdown is read here. The loop runs while below 11, so from $FF it takes twelve
        // calls at an advance of 1, and four (2, 5, 8, 11) at an advance of 3.
        b.ram8(0xFF0130, static_cast<uint8_t>(b.peek8(0xFF0130) + m.effect_advance));
    });
    // The sprite builder: every seventh call the objects' scripts set their done bytes.
    b.stand_in(0x003512, [&b, ended] {
        if (ended())
            return;
        // Counts calls over the whole run, not per loop. The count is in guest RAM above the
        // clear, and the tests that reach this routine set it to 0 so that the first multiple of
        // seven is the seventh call.
        uint16_t n = static_cast<uint16_t>(b.peek16(0xFFF006) + 1);
        b.ram16(0xFFF006, n);
        if (n % 7 == 0) {
            // $FFD135 is the byte the title's object script is waited on by, $FF0134 the one for
            // the sprite scene and the later pages. Both are set whichever is being waited for;
            // those loops have no other exit, as they do not look at the frame timer.
            b.ram8(0xFFD135, 1);
            b.ram8(0xFF0134, 1);
        }
    });
    // The scene's frame pair and scroll, and command $83: counted in RAM.
    for (const std::pair<uint32_t, uint32_t>& site : {std::pair{0x0028B2u, 0xFFF000u}, {0x002954u, 0xFFF002u}, {0x002918u, 0xFFF004u}}) {
        const uint32_t counter = site.second;
        // The counters are not zeroed by the tests, so they go up from the $A5A5 of the RAM fill;
        // what counts is how many calls were added. A missing or extra call in a loop changes the
        // final value.
        b.stand_in(site.first, [&b, ended, counter] {
            if (!ended())
                b.ram16(counter, static_cast<uint16_t>(b.peek16(counter) + 1));
        });
    }
    b.stand_in(0x002A76, [&b, ended] {
        // Goes up by one whatever the case says, and stops at 12, because the border loop leaves
        // only when the step equals 12; an advance that jumped over it would keep the loop
        // running. The opening sets the step to 0 first, so the loop takes twelve calls.
        if (!ended() && b.peek8(0xFF0158) < 12)
            b.ram8(0xFF0158, static_cast<uint8_t>(b.peek8(0xFF0158) + 1));
    });
    b.stand_in(0x002CA0, [&b, m, ended] {
        // Adds the case's climb with no upper limit, since the opening's loop leaves on 56 or more
        // and then sets the scroll to 0 itself after its last hold.
        if (!ended())
            b.ram16(0xFF0204, static_cast<uint16_t>(b.peek16(0xFF0204) + m.climb));
    });
}

struct OpeningDiff : ::testing::Test {
    void SetUp() override
    {
        // The reference texts have to be assembled when a test runs, so without the assembler the
        // tests are skipped instead of failing.
        if (!DiffHarness::available())
            GTEST_SKIP() << "no 68000 cross assembler";
    }
};

// The models of the descriptions; then holds at their least (the timer gone in one frame),
// effect steps that jump past their end values, and a climb that steps over 56.
TEST_F(OpeningDiff, FirstStretch)
{
    DiffHarness h({{0x00054A, kOpeningFirstStretch}}, {register_game_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    // The range matches the eight bytes the reference leaves open with .skip at $000818, so the
    // two must be changed together. The other tests pass the same range because they contain the
    // same first stretch.
    h.skip(0x000818, 0x000820);
    h.set_budget(20000000);
    // The values follow the field order: advance, noise length, cycle length, climb, timer drop.
    // In the third case the noise steps go 2, 5, 8 and colour cycle A, which starts at 0, goes 3,
    // 6, 9. In the fourth the noise goes 1, 3, 5, 7, 9, ending past 8 instead of on it.
    const Models cases[] = {
        {"as described"},
        {"one-frame holds", 1, 32, 8, 1, 0xFFFF},
        {"steps of 3, short lengths, a climb of 5", 3, 2, 1, 5, 1},
        {"steps of 2, a climb of 7, timer off by 2", 2, 5, 3, 7, 2},
    };
    for (const Models& m : cases)
        EXPECT_TRUE(h.agrees(0x00054A, [m](GuestBench& b) {
            // The limit is the address of the call to $00286E that opens screen 6, the last
            // instruction of the reference text.
            opening_callees(b, m, 0x000ADE);
            // Filling RAM with a non-zero pattern makes a clear or store that is left out visible,
            // as $A5 would remain. It has to come before the single values set below, which it
            // would overwrite.
            b.ram_fill(0xFF0000, 0x10000, 0xA5);
            b.ram32(NOTES, 0);
        })) << m.what;
}

// The middle stretch after the first, run on from the entry: the models of the descriptions and
// steps that jump past their end values.
TEST_F(OpeningDiff, MiddleStretch)
{
    // The middle text cannot start at its own address here: the run enters at $00054A, so the
    // first stretch goes in front. The short end text adds the call at $0011CC, which has to exist
    // for the run to stop at it.
    DiffHarness h({{0x00054A, std::string(kOpeningFirstStretch) + kOpeningMiddleStretch + kOpeningMiddleEnd}},
                  {register_game_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.skip(0x000818, 0x000820);
    h.set_budget(40000000);
    const Models cases[] = {
        {"as described"},
        {"steps of 3, short lengths, a climb of 5", 3, 2, 1, 5, 1},
    };
    for (const Models& m : cases)
        EXPECT_TRUE(h.agrees(0x00054A, [m](GuestBench& b) {
            // The call at this address returns to $0011D0, the first return address beyond the
            // limit.
            opening_callees(b, m, 0x0011CC);
            b.ram_fill(0xFF0000, 0x10000, 0xA5);
            b.ram32(NOTES, 0);
            // Needed from this stretch on, as the first one does not call the sprite builder.
            // Without it the count would start at $A5A5 and the done bytes would come at a
            // different call.
            b.ram16(0xFFF006, 0);
        })) << m.what;
}

// A whole pass: the three stretches and the branch back to the entry, to the second pass's
// first call.
TEST_F(OpeningDiff, WholePassAndTheBranchBack)
{
    // The third value is the address just after the reference's last instruction. From $0014FE
    // come a call of 4 bytes, three stores of 8 and a branch of 4, 32 bytes in all, which gives
    // $00151E. The end text must stay between the middle and last texts, since its four-byte call
    // at $0011CC leads straight to $0011D0, where the last one begins.
    DiffHarness h({{0x00054A, std::string(kOpeningFirstStretch) + kOpeningMiddleStretch + kOpeningMiddleEnd +
                                  kOpeningLastStretch, 0x00151E}},
                  {register_game_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.skip(0x000818, 0x000820);
    h.set_budget(60000000);
    const Models m{"as described"};
    EXPECT_TRUE(h.agrees(0x00054A, [m](GuestBench& b) {
        // An end of 0 selects the whole-pass rule, which waits for the second call that returns to
        // $00055C instead of comparing against a limit.
        opening_callees(b, m, 0);
        b.ram_fill(0xFF0000, 0x10000, 0xA5);
        b.ram32(NOTES, 0);
        b.ram16(0xFFF006, 0);
        // Left at the fill's $A5A5, this count would already be above 2 at the first pass's first
        // call, and the run would end there.
        b.ram16(0xFFF008, 0);
    }));
}

} // namespace
