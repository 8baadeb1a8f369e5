#pragma once
// Reference 68000 programs of the menu engine, written from its description: building a menu, the
// cursor loop, the drawing and the buttons and cell routines they call. The menu engine's own
// comparisons use them, and so do those of the screens that run menus through it.
#include <vector>

#include "game/testing/diff_harness.h"

namespace menu_reference {

// menu_build, its list expansion and cell layout, the sequence match, the list pointer clear
// and the two ways into the cursor loop.
inline const char* const kBuild = R"(
 lea (0xCD74).w,%a4
 lea (0xE420).w,%a6
 moveq #0,%d1
 moveq #0,%d3
 moveq #0,%d4
 movea.l %a6,%a2
 move.w (0xCD32).w,%d7
1: move.w (%a0),%d0
 beq.w 4f
 cmpi.w #0xFFFF,%d0
 beq.w 6f
 tst.w %d0
 bpl.s 3f
 at 0x7C74
 bsr.w 0x7CF8
 lea (0xCD74).w,%a4
 bra.s 5f
3: move.w %d0,%d6
 andi.w #7,%d6
 lsr.w #3,%d0
 bclr #11,%d0
 bne.s 31f
 btst %d6,(0,%a4,%d0.w)
 beq.s 5f
 bra.s 4f
31: btst %d6,(0,%a4,%d0.w)
 bne.s 5f
4:
 at 0x7C9A
 bsr.w 0x7D22
 move.l 2(%a0),(%a6)+
 move.l #0x8166,(%a6)+
 move.l 6(%a0),(%a6)+
5: lea 10(%a0),%a0
 bra.s 1b
6: move.l -8(%a6),%d0
7: cmp.w (0xCD32).w,%d7
 beq.s 8f
 at 0x7CBC
 bsr.w 0x7D22
 clr.l (%a6)+
 move.l %d0,(%a6)+
 clr.l (%a6)+
 bra.s 7b
8: add.b (0xCD31).w,%d4
 cmp.b (0xCD37).w,%d4
 bcc.s 9f
 move.b %d4,(0xCD37).w
9: cmpa.l %a2,%a6
 bne.w 10f
 at 0x7CDC
 bsr.w 0x7D22
 clr.l (%a6)+
 move.l -8(%a0),(%a6)+
 clr.l (%a6)+
 move.w #1,(0xCD32).w
10: move.l #0xFFFFFFFF,(%a6)+
 move.w %d1,%d0
 rts
 at 0x7CF8
 move.w (%a0),%d6
 bclr #15,%d6
 lea (0xEC00).w,%a1
 adda.w %d6,%a1
 move.w (%a1)+,%d6
 subq.w #1,%d6
 bmi.s 12f
 move.w (%a1)+,%d0
11:
 at 0x7D0C
 bsr.w 0x7D22
 move.l %a1,(%a6)+
 move.l 2(%a0),(%a6)+
 move.l 6(%a0),(%a6)+
 adda.w %d0,%a1
 dbf %d6,11b
12: rts
 at 0x7D22
 move.b %d3,(%a6)+
 move.b %d4,(%a6)+
 add.b (0xFFCD30).l,%d3
 subq.w #1,%d7
 bne.s 13f
 moveq #0,%d3
 add.b (0xFFCD31).l,%d4
 move.w (0xCD32).w,%d7
13: addq.w #1,%d1
 rts
 at 0x7D40
 movem.l %d7/%a5,-(%a7)
 lea (0xCAC0).w,%a5
 moveq #0,%d7
 move.b (%a6)+,%d7
14: cmpm.b (%a6)+,(%a5)+
 bne.s 15f
 dbf %d7,14b
 move.b %d1,(0xCAF4).w
15: movem.l (%a7)+,%d7/%a5
 rts
 at 0x7D5E
 clr.l (0xCD38).w
 rts
 at 0x7D64
 clr.b (0xCDB0).w
 bra.s .+8
 at 0x7D6A
 move.b #1,(0xCDB0).w
)";

// menu_cursor_loop: the two bytes after each ending's RTS are not reached.
inline const char* const kCursorLoop = R"(
 move.l #0xFFCAC0,(0xCAF0).w
 clr.b (0xCAF4).w
 lea (0xCAC0).w,%a6
 moveq #0,%d7
 move.w #3,%d6
1: move.l %d7,(%a6)+
 dbf %d6,1b
2:
 at 0x7D8C
 bsr.w 0x80BE
 bsr.w 0x7FD6
 moveq #0,%d2
 move.b (0xCD39).w,%d2
 cmp.w (0xCDBC).w,%d2
 bcs.w 3f
 move.w (0xCDBC).w,%d2
 subq.w #1,%d2
 move.b %d2,(0xCD39).w
 at 0x7DAC
 bsr.w 0x80BE
 bsr.w 0x7FD6
3:
 at 0x7DB4
 bsr.w 0x80BE
4:
 at 0x7DB8
 moveq #3,%d6
5:
 at 0x7DBA
 jsr (0x1405A).l
 move.b (0xFF0141).l,%d7
 andi.w #0x000F,%d7
 beq.s 6f
 cmpi.l #0xFFCAD0,(0xCAF0).w
 beq.s 6f
 movea.l (0xCAF0).w,%a5
 move.b %d7,(%a5)+
 move.l %a5,(0xCAF0).w
 lea (0x85BE).l,%a6
 moveq #1,%d1
 at 0x7DE8
 bsr.w 0x7D40
 lea (0x85C2).l,%a6
 moveq #2,%d1
 at 0x7DF4
 bsr.w 0x7D40
 lea (0x85C6).l,%a6
 moveq #3,%d1
 at 0x7E00
 bsr.w 0x7D40
 lea (0x85CA).l,%a6
 moveq #4,%d1
 at 0x7E0C
 bsr.w 0x7D40
 lea (0x85CE).l,%a6
 moveq #5,%d1
 at 0x7E18
 bsr.w 0x7D40
6:
 at 0x7E1C
 bsr.w 0x84E2
 btst #6,%d7
 bne.w 20f
 btst #4,%d7
 bne.w 22f
 btst #5,%d7
 beq.s 7f
 tst.b (0xCDB0).w
 bne.w 21f
7: cmpi.b #6,(0xFF0122).l
 bcs.w 5b
 clr.b (0xFF0122).l
 move.b (0xFF0140).l,%d7
 andi.w #0x000F,%d7
 beq.w 4b
 moveq #0,%d1
 move.b (0xCD38).w,%d1
 moveq #0,%d2
 move.b (0xCD39).w,%d2
 lsl.w #2,%d7
 lea (0x7F00).w,%a6
 at 0x7E70
 jsr (0,%a6,%d7.w)
8:
 at 0x7E74
 move.b %d1,(0xCD38).w
 move.b %d2,(0xCD39).w
 at 0x7E7C
 bsr.w 0x80BE
 cmpi.w #0xFFFF,(%a2)
 beq.s 9f
 cmpi.b #1,10(%a2)
 bne.s 9f
 moveq #0,%d1
 move.b (0xCD38).w,%d1
 moveq #0,%d2
 move.b (0xCD39).w,%d2
 tst.b %d0
 beq.s 81f
 at 0x7E9E
 bsr.w 0x7F92
 bra.s 8b
81:
 at 0x7EA4
 bsr.w 0x7FAA
 bra.s 8b
9: bra.w 2b
20:
 at 0x7EAE
 bsr.w 0x80BE
 tst.l 10(%a2)
 beq.w 2b
 move.b #0xAB,%d0
 at 0x7EBE
 bsr.w 0x8564
 movea.l 10(%a2),%a0
 movea.l 2(%a2),%a1
 moveq #1,%d0
 rts
 .skip 2
21:
 at 0x7ED0
 bsr.w 0x80BE
 tst.l 10(%a2)
 beq.w 2b
 move.b #0xAB,%d0
 at 0x7EE0
 bsr.w 0x8564
 movea.l 10(%a2),%a0
 movea.l 2(%a2),%a1
 moveq #-1,%d0
 rts
 .skip 2
22:
 at 0x7EF2
 move.b #0xAC,%d0
 at 0x7EF6
 bsr.w 0x8564
 moveq #0,%d0
 rts
 .skip 2
)";

// menu_draw and menu_locate_entries.
inline const char* const kDraw = R"(
 clr.b (0xCDA0).w
 move.w (0xCD40).w,(0xCD04).w
 clr.w (0xCDBC).w
 at 0x7FE4
 bsr.w 0x80BE
 movea.l %a3,%a5
1: cmpi.w #0xFFFF,(%a5)
 beq.w 5f
 move.b (%a5),%d1
 sub.b (%a3),%d1
 cmp.b (0xCD36).w,%d1
 bcc.s 2f
 move.b 1(%a5),%d2
 sub.b 1(%a3),%d2
 cmp.b (0xCD37).w,%d2
 bcs.s 3f
2: moveq #0,%d3
 bra.s 4f
3: add.b (0xCD34).w,%d1
 add.b (0xCD35).w,%d2
 at 0x8016
 bsr.w 0x8510
 movea.l 2(%a5),%a0
 movea.l 6(%a5),%a6
 move.l %a5,%d0
 cmp.l %a2,%d0
 bne.s 31f
 move.w #0x0D0C,(0xCD06).w
31: movem.l %a2-%a5,-(%a7)
 at 0x8032
 jsr (%a6)
 movem.l (%a7)+,%a2-%a5
 move.w #0x0C0D,(0xCD06).w
 clr.b (0xCD92).w
 addq.w #1,(0xCDBC).w
 moveq #-1,%d3
4: lea 14(%a5),%a5
 bra.s 1b
5: move.b %d3,(0xCD3D).w
 moveq #0,%d6
 move.w (0xCDBC).w,%d6
 add.w (0xCD32).w,%d6
 subq.w #1,%d6
 divu (0xCD32).w,%d6
 move.w %d6,(0xCDBC).w
 btst #7,(0xFFCD35).l
 beq.s 6f
 clr.b (0xFFCDA0).l
 lea (0xFFE200).l,%a0
 move.l #0x44200000,(0xC00004).l
 at 0x8086
 jsr (0x13EEA).l
 lea (0xFFE200).l,%a0
 clr.w (0xCD18).w
 at 0x8096
 jsr (0x13E38).l
 lea (0xD140).w,%a0
 move.w #0x8021,10(%a0)
 move.w #0x8000,6(%a0)
 clr.w 4(%a0)
 move.b #1,8(%a0)
6: move.b #1,(0xCDA0).w
 rts
 at 0x80BE
 moveq #0,%d1
 move.b (0xCD3B).w,%d1
 mulu (0xCD32).w,%d1
 moveq #0,%d2
 move.b (0xCD3A).w,%d2
 add.w %d2,%d1
 mulu #14,%d1
 lea (0xE420).w,%a3
 adda.w %d1,%a3
 moveq #0,%d1
 move.b (0xCD3B).w,%d1
 mulu (0xCD32).w,%d1
 moveq #0,%d2
 move.b (0xCD39).w,%d2
 mulu (0xCD32).w,%d2
 add.w %d2,%d1
 moveq #0,%d2
 move.b (0xCD38).w,%d2
 add.w %d2,%d1
 mulu #14,%d1
 lea (0xE420).w,%a2
 adda.w %d1,%a2
 rts
)";

// read_buttons_mapped and text_cursor_from_cell, which the loop and the drawing call.
inline const char* const kButtonsAndCell = R"(
 move.b (0xFF0141).l,%d7
 tst.b (0xCDE7).w
 beq.s 2f
 andi.b #0x9F,%d7
 btst #6,(0xFF0141).l
 beq.s 1f
 bset #5,%d7
1: btst #5,(0xFF0141).l
 beq.s 2f
 bset #6,%d7
2: rts
 at 0x8510
 andi.w #0x00FF,%d1
 andi.w #0x00FF,%d2
 bclr #7,%d2
 bne.s 3f
 movea.l #0xFF8000,%a1
 mulu #64,%d2
 bra.s 4f
3: lea (0xE202).w,%a1
 moveq #0,%d6
 move.b (0xE200).w,%d6
 mulu %d6,%d2
4: add.w %d2,%d1
 add.w %d1,%d1
 adda.w %d1,%a1
 move.l %a1,(0xCD00).w
 rts
)";

// The four pieces at their addresses.
inline std::vector<ReferencePiece> pieces()
{
    return {{0x007C4E, kBuild, 0x007D70}, {0x007D70, kCursorLoop, 0x007F00}, {0x007FD6, kDraw, 0x008104},
            {0x0084E2, kButtonsAndCell, 0x008542}};
}

} // namespace menu_reference
