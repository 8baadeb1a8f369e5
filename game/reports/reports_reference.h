#pragma once
// Reference 68000 programs of the saved-game routines, the report, its bars, the army list, the
// whole-map view and the dialogs, written from their descriptions, for the differential harness
// (GNU as syntax; `at` lines as the harness reads them).

#include <cstdint>
#include <cstdio>
#include <string>

namespace reports_reference {

// $011BB4 save_ram_read_long, $011BCE save_ram_write_long, $011BE8 check_save_signature,
// $011C06 write_save_signature.
inline const char* const kSlotRoutines = R"(
 rol.l #8,%d0
 move.b (%a2),%d0
 addq.l #2,%a2
 rol.l #8,%d0
 move.b (%a2),%d0
 addq.l #2,%a2
 rol.l #8,%d0
 move.b (%a2),%d0
 addq.l #2,%a2
 rol.l #8,%d0
 move.b (%a2),%d0
 addq.l #2,%a2
 rts
 at 0x11BCE
 rol.l #8,%d0
 move.b %d0,(%a2)
 addq.l #2,%a2
 rol.l #8,%d0
 move.b %d0,(%a2)
 addq.l #2,%a2
 rol.l #8,%d0
 move.b %d0,(%a2)
 addq.l #2,%a2
 rol.l #8,%d0
 move.b %d0,(%a2)
 addq.l #2,%a2
 rts
 at 0x11BE8
 lea (0x011C1A).l,%a6
 move.w #63,%d1
1:
 move.b (%a2),%d2
 addq.l #2,%a2
 cmp.b (%a6)+,%d2
 bne.s 2f
 dbf %d1,1b
 moveq #0,%d0
 rts
2:
 moveq #-1,%d0
 rts
 at 0x11C06
 lea (0x011C1A).l,%a6
 move.w #63,%d1
3:
 move.b (%a6)+,(%a2)
 addq.l #2,%a2
 dbf %d1,3b
 rts
)";

// The copy-and-sum loops of a save (D1 + 1 bytes from (A0)+ to every other address from A1)
// and of a load (the other way), and the unit records' 18 + 2 bytes.
inline const char* const kAreaMacros = R"(
 .macro save_bytes counter
9:
 move.b (%a0)+,%d2
 move.b %d2,(%a1)
 addq.l #2,%a1
 add.l %d2,%d0
 dbf \counter,9b
 .endm
 .macro load_bytes counter
9:
 move.b (%a1),%d2
 addq.l #2,%a1
 move.b %d2,(%a0)+
 add.l %d2,%d4
 dbf \counter,9b
 .endm
 .macro units copy
 move.w #255,%d1
8:
 moveq #17,%d3
 \copy %d3
 addq.l #4,%a0
 moveq #1,%d3
 \copy %d3
 dbf %d1,8b
 .endm
)";

// $011AAE save_game_write.
inline const char* const kSaveAreas = R"(
 lea (0x0EF468).l,%a0
 bsr.w __piece_start+0x11C66-0x11AAE
 jsr (0x007D64).l
 beq.s 1f
 bsr.w __piece_start+0x11DC6-0x11AAE
 beq.s 1f
 tst.b (0xCDE6).w
 beq.s 2f
 move.b #2,(0xCC24).w
 move.l %a0,-(%sp)
 jsr (0x0126D2).l
 jsr (0x012776).l
 movea.l (%sp)+,%a0
 bra.s 2f
1:
 rts
2:
 at 0x11AE6
 .macro area from, count
 lea \from,%a0
 moveq #0,%d0
 move.w #\count,%d1
 save_bytes %d1
 bsr.w __piece_start+0x11BCE-0x11AAE
 .endm
 lea 0x5400(%a0),%a2
 bsr.w __piece_start+0x11C06-0x11AAE
 movea.l %a0,%a1
 moveq #0,%d2
 area (0xFFCC00).l, 255
 area (0xFFA000).l, 4095
 lea (0xFFB000).l,%a0
 moveq #0,%d0
 units save_bytes
 bsr.w __piece_start+0x11BCE-0x11AAE
 area (0xFFC800).l, 511
 area (0xFF4000).l, 511
 area (0xFFCA00).l, 255
 at 0x11BB0
 moveq #1,%d0
 rts
)";

// $0119AA save_game_load.
inline const char* const kLoadAreas = R"(
 .macro area from, count
 lea \from,%a0
 moveq #0,%d4
 move.w #\count,%d1
 load_bytes %d1
 jsr (0x011BB4).l
 cmp.l %d4,%d0
 bne.w 7f
 .endm
 movea.l %a0,%a1
 moveq #0,%d2
 area (0xCC00).w, 255
 area (0xA000).w, 4095
 lea (0xB000).w,%a0
 moveq #0,%d4
 units load_bytes
 jsr (0x011BB4).l
 cmp.l %d4,%d0
 bne.w 7f
 area (0xC800).w, 511
 area (0xFF4000).l, 511
 area (0xCA00).w, 255
 at 0x11A92
 moveq #0,%d0
 move.b (0xCC17).w,%d0
 mulu.w #32,%d0
 lea (0xC800).w,%a0
 adda.l %d0,%a0
 move.l %a0,(0xCC10).w
 moveq #0,%d0
 rts
7:
 moveq #-1,%d0
 rts
)";

// $010FA8 report_bar_tiles_setup, $010FE6 report_bar_draw, $01103A report_bar_cell_fill.
inline const char* const kBars = R"(
 move.l #0x49E00000,(0xC00004).l
 lea (0xC00000).l,%a5
 move.w #0x074F,%d7
1:
 move.w #0,(%a5)
 dbf %d7,1b
 lea (0xFF84B2).l,%a1
 move.w #0xA04F,%d5
 move.w #8,%d6
2:
 moveq #12,%d7
3:
 move.w %d5,(%a1)+
 addq.w #1,%d5
 dbf %d7,3b
 adda.w #230,%a1
 dbf %d6,2b
 rts
 at 0x10FE6
 moveq #0,%d3
 move.b %d2,%d3
 moveq #0,%d4
 move.b 0x40(%a4),%d4
 mulu.w #100,%d3
 move.l %d4,%d5
 lsr.l #1,%d5
 add.l %d5,%d3
 divu.w %d4,%d3
 move.w %d1,%d2
 add.w %d3,%d2
 move.w %d1,%d3
 lsr.w #3,%d3
 adda.w %d3,%a1
 adda.w %d3,%a1
 move.w %d2,%d5
 lsr.w #3,%d5
 andi.w #7,%d2
 andi.w #7,%d1
 sub.w %d3,%d5
 beq.s 5f
 subq.w #1,%d5
4:
 movem.w %d2/%d5,-(%sp)
 moveq #8,%d2
 bsr.w __piece_start+0x1103A-0x10FA8
 movem.w (%sp)+,%d2/%d5
 moveq #0,%d1
 dbf %d5,4b
 moveq #0,%d1
5:
 bsr.w __piece_start+0x1103A-0x10FA8
 subq.l #2,%a1
 move.w %d2,%d1
 rts
 at 0x1103A
 tst.w %d2
 bne.s 6f
 addq.l #2,%a1
 rts
6:
 move.l %d0,%d3
 add.w %d1,%d1
 add.w %d1,%d1
 lsr.l %d1,%d3
 moveq #8,%d5
 sub.w %d2,%d5
 add.w %d5,%d5
 add.w %d5,%d5
 move.l %d0,%d4
 lsl.l %d5,%d4
 and.l %d4,%d3
 move.w (%a1)+,%d6
 lsl.w #5,%d6
 moveq #0,%d7
 move.w %d6,%d7
 andi.w #0x3FFF,%d7
 swap %d7
 moveq #0,%d5
 move.w %d6,%d5
 moveq #14,%d4
 lsr.l %d4,%d5
 or.l %d5,%d7
 lea (0xC00000).l,%a6
 move.l %d7,(0xC00004).l
 move.l (%a6),%d5
 or.l %d5,%d3
 addi.l #0x40000000,%d7
 move.l %d7,(0xC00004).l
 moveq #7,%d4
7:
 move.l %d3,(%a6)
 dbf %d4,7b
 rts
)";

// $011318 standing_orders_menu: the 288-byte table copy, the menu, a jump to the chosen toggle
// or, after B, the cursor off and the map screen.
inline const char* const kOrdersMenu = R"(
 move.w #0xE090,(0xCD40).w
 lea (0x011348).l,%a0
 lea (0xFFE420).l,%a1
 moveq #71,%d0
1:
 move.l (%a0)+,(%a1)+
 dbf %d0,1b
 jsr (0x007D64).l
 beq.s 2f
 jmp (%a0)
2:
 clr.b (0xD148).w
 jsr (0x009F38).l
 rts
)";

// $0122F2 cpu_turn_display_dialog_loop (and, with its own table, the weather and settings loops):
// the item table copied on every pass, the menu, B closes, a choice jumps.
inline const char* const kCpuTurnLoop = R"(
 move.w #0x8090,(0xCD40).w
 lea (0x012318).l,%a0
 lea (0xFFE420).l,%a1
 moveq #71,%d0
1:
 move.l (%a0)+,(%a1)+
 dbf %d0,1b
 jsr (0x007D64).l
 beq.s 2f
 jmp (%a0)
2:
 rts
)";

// $011D22 draw_slot_summary: rendered glyphs under the cursor; the name (eight bytes of every
// other address) and the date of a signed slot, the empty text twice otherwise.
inline const char* const kSlotSummary = R"(
 cmpa.l %d0,%a2
 bne.s 1f
 move.b #1,(0xFFCD92).l
1:
 movea.l (%a0),%a0
 lea 0x5400(%a0),%a2
 bsr.w __piece_start+0x11BE8-0x11D22
 bmi.w 3f
 movea.l %a0,%a3
 lea (0xFFF000).l,%a4
 moveq #7,%d1
2:
 move.b (%a3),(%a4)+
 addq.l #2,%a3
 dbf %d1,2b
 movea.l %a0,%a3
 lea (0xFFF000).l,%a0
 jsr (0x008124).l
 addq.l #2,%a1
 .irp field, 0x28, 0x2A
 moveq #0,%d1
 move.b \field(%a3),%d1
 moveq #1,%d3
 jsr (0x0082C0).l
 lea (0x0EF080).l,%a0
 jsr (0x008104).l
 .endr
 moveq #0,%d1
 move.b 0x2C(%a3),%d1
 moveq #1,%d3
 jsr (0x0082C0).l
 bra.w 4f
3:
 lea (0x0EF082).l,%a0
 jsr (0x008104).l
 addq.l #2,%a1
 lea (0x0EF082).l,%a0
 jsr (0x008104).l
4:
 clr.b (0xFFCD92).l
 rts
)";

// $010BEA draw_situation_report (to its list item table at $010ECA): the screen, the date moved
// on for printing, the 8-bit site counters, the bars, then the site list army by army and the
// menu or the button wait. Each bar call at the site its caller's description gives.
inline const char* const kReport = R"(
 clr.b (0xCDA0).w
 move.l #0x020BFF0D,(0xCD34).w
 move.w #0x80C4,(0xCD04).w
 move.l #0x43A00000,(0xC00004).l
 lea (0x0C6496).l,%a0
 jsr (0x005B1E).l
 lea (0x0C794C).l,%a0
 jsr (0x008284).l
 move.w #0x8607,(0xCD3E).w
 lea (0x0C6ACC).l,%a0
 lea (0xFF8000).l,%a1
 move.w #0x801D,%d0
 moveq #39,%d1
 moveq #27,%d2
 jsr (0x00829A).l
 lea (0x0EF5D6).l,%a0
 lea (0xFF8484).l,%a1
 jsr (0x008104).l
 adda.w #0x7EA,%a1
 jsr (0x008104).l
 lea 28(%a1),%a1
 jsr (0x008104).l
 move.l (0xCC14).w,-(%sp)
 lea (0x8C8C).w,%a1
 moveq #0,%d7
 move.b (0xCC18).w,%d7
 subq.w #2,%d7
 bmi.s 2f
1:
 move.w %d7,-(%sp)
 jsr (0x008CDC).l
 move.w (%sp)+,%d7
 dbf %d7,1b
2:
 .irp field, 0xCC14, 0xCC15
 moveq #0,%d1
 move.b (\field).w,%d1
 moveq #1,%d3
 jsr (0x0082C0).l
 lea (0x0EF080).l,%a0
 jsr (0x008104).l
 .endr
 moveq #0,%d1
 move.b (0xCC16).w,%d1
 moveq #1,%d3
 jsr (0x0082C0).l
 move.l (%sp)+,(0xCC14).w
 lea (0xFF8184).l,%a1
 at 0x10CD0
 bsr.w __piece_start+0x10F2E-0x10BEA
 lea (0x0EF5B9).l,%a0
 lea (0xFF8308).l,%a1
 jsr (0x008166).l
 addq.l #2,%a1
 jsr (0x008166).l
 lea (0x0EF5C1).l,%a0
 lea (0xFF8328).l,%a1
 jsr (0x008166).l
 moveq #0,%d0
 move.b (0xCC2E).w,%d0
 lsl.w #2,%d0
 lea (0x0EF11B).l,%a0
 adda.w %d0,%a0
 lea (0xFF81BE).l,%a1
 jsr (0x008166).l
 lea (0xF000).w,%a0
 move.w #32,%d0
3:
 clr.l (%a0)+
 dbf %d0,3b
 lea (0xA000).w,%a0
 lea (0x019B7C).l,%a2
 lea (0xF000).w,%a3
 move.w #4095,%d7
4:
 moveq #0,%d0
 move.b (%a0)+,%d0
 andi.b #0x7F,%d0
 move.b 0(%a2,%d0.w),%d1
 beq.s 5f
 cmpi.b #0xC0,%d1
 bcc.s 5f
 moveq #0,%d2
 move.b %d1,%d2
 andi.w #0x70,%d2
 addq.b #1,0(%a3,%d2.w)
 move.b %d1,%d2
 andi.w #0x7F,%d2
 addq.b #1,1(%a3,%d2.w)
 addq.b #1,0x40(%a3)
 move.b %d1,%d2
 andi.w #0x0F,%d2
 addq.b #1,0x41(%a3,%d2.w)
5:
 dbf %d7,4b
 clr.b (0xCDA0).w
 at 0x10D7C
 bsr.w __piece_start+0x10FA8-0x10BEA
 lea (0xF000).w,%a4
 lea (0xFF8CB2).l,%a1
 .macro bars counters, first
 moveq #0,%d1
 move.b (\counters),%d2
 add.b 0x20(\counters),%d2
 move.l #0x11111111,%d0
 at \first
 bsr.w __piece_start+0x10FE6-0x10BEA
 move.b 0x10(\counters),%d2
 move.l #0x22222222,%d0
 at \first+14
 bsr.w __piece_start+0x10FE6-0x10BEA
 move.b 0x30(\counters),%d2
 move.l #0x33333333,%d0
 at \first+28
 bsr.w __piece_start+0x10FE6-0x10BEA
 .endm
 bars %a4, 0x10D98
 moveq #7,%d7
 lea (0xC800).w,%a0
 lea (0xFF84A2).l,%a1
 lea (0xFFF001).l,%a3
6:
 movem.l %d7/%a0-%a1,-(%sp)
 lea 16(%a0),%a0
 jsr (0x008124).l
 bars %a3, 0x10DE6
 movem.l (%sp)+,%d7/%a0-%a1
 lea 32(%a0),%a0
 lea 256(%a1),%a1
 addq.l #1,%a3
 dbf %d7,6b
 move.b #1,(0xCDA0).w
 move.w (0xCD04).w,(0xCD40).w
 clr.w (0xEC00).w
 move.w #4,(0xEC02).w
 lea (0xEC04).w,%a4
 moveq #0,%d6
7:
 movea.l (0xCC10).w,%a5
 move.b 11(%a5),%d0
 btst %d6,%d0
 bne.s 9f
 move.b %d6,%d3
 addi.b #0xA0,%d3
 lea (0xA000).w,%a0
 lea (0x019B7C).l,%a5
 moveq #0,%d5
8:
 moveq #0,%d0
 move.b 0(%a0,%d5.w),%d0
 bmi.s 10f
 cmp.b 0(%a5,%d0.w),%d3
 bne.s 10f
 move.w %d5,%d0
 andi.w #63,%d0
 move.b %d0,(%a4)+
 move.w %d5,%d0
 lsr.w #6,%d0
 move.b %d0,(%a4)+
 move.w %d2,(%a4)+
 addq.w #1,(0xEC00).w
10:
 addq.w #1,%d5
 cmpi.w #4096,%d5
 bne.s 8b
9:
 addq.w #1,%d6
 cmpi.w #8,%d6
 bne.s 7b
 tst.w (0xFFEC00).l
 bne.w 12f
11:
 jsr (0x0084B8).l
 cmpi.l #1,%d0
 beq.s 11b
 tst.b %d0
 rts
12:
 move.w #1,(0xFFCD32).l
 move.w #1,(0xFFCD30).l
 lea (0x010ECA).l,%a0
 jsr (0x007C4E).l
 jsr (0x007D5E).l
 jsr (0x007D6A).l
 rts
)";

// $010F2E print_weather_lines.
inline const char* const kWeatherLines = R"(
 lea (0x0EF43A).l,%a0
 jsr (0x008166).l
 addq.l #2,%a1
 moveq #0,%d1
 move.b (0xCDAA).w,%d1
 mulu.w #3,%d1
 lea (0x0EF109).l,%a0
 adda.w %d1,%a0
 jsr (0x008166).l
 addq.l #2,%a1
 lea (0x0EF5B2).l,%a0
 jsr (0x008166).l
 addq.l #2,%a1
 tst.b (0xCC26).w
 beq.s 2f
 tst.b (0xCC2C).w
 beq.s 2f
 lea (0x0EF5D2).l,%a0
 tst.b (0xCC2D).w
 bne.s 1f
 lea (0x0EF5D4).l,%a0
1:
 jsr (0x008166).l
 addq.l #2,%a1
 moveq #0,%d1
 move.b (0xCC2C).w,%d1
 moveq #1,%d3
 jsr (0x0083AC).l
 rts
2:
 lea (0x0EF5CD).l,%a0
 jsr (0x008166).l
 rts
)";

// $011096 draw_army_list: the backdrop, title and labels, the tally of every army's units by
// category, two lines an army, then a button.
inline const char* const kArmyList = R"(
 move.w #0x80BF,(0xFFCD04).l
 move.w #0x8607,(0xFFCD3E).l
 lea (0x0C6998).l,%a0
 move.w #0x801D,%d0
 lea (0xFF8000).l,%a1
 moveq #39,%d1
 moveq #27,%d2
 jsr (0x00829A).l
 lea (0x0EF5EA).l,%a0
 lea (0xFF820E).l,%a1
 jsr (0x008166).l
 lea (0x0EF5FB).l,%a0
 lea (0xFF8298).l,%a1
 move.w #6,%d4
1:
 jsr (0x008104).l
 addq.l #6,%a1
 dbf %d4,1b
 lea (0xFF8818).l,%a1
 move.w #5,%d4
2:
 jsr (0x008104).l
 addq.l #6,%a1
 dbf %d4,2b
 subq.l #2,%a1
 jsr (0x008104).l
 lea (0xFFF000).l,%a0
 move.w #55,%d0
3:
 clr.l (%a0)+
 dbf %d0,3b
 lea (0xFFC800).l,%a0
 lea (0xFFF000).l,%a1
 move.w #7,%d7
4:
 moveq #0,%d6
 move.b 8(%a0),%d6
 beq.w 8f
 subq.w #1,%d6
 movea.l 4(%a0),%a2
5:
 cmpi.b #0xFF,(%a2)
 beq.w 7f
 move.w 2(%a2),%d0
 mulu.w #34,%d0
 lea (0x02B1F2).l,%a3
 adda.l %d0,%a3
 moveq #0,%d1
 move.b 22(%a3),%d1
 lea (0x011208).l,%a4
 move.b 0(%a4,%d1.w),%d1
 moveq #1,%d2
 btst #4,25(%a3)
 bne.w 6f
 move.b 4(%a2),%d2
 andi.w #0x0F,%d2
6:
 add.w %d1,%d1
 add.w %d2,0(%a1,%d1.w)
 add.w %d2,26(%a1)
7:
 lea 24(%a2),%a2
 dbf %d6,5b
8:
 lea 32(%a0),%a0
 lea 28(%a1),%a1
 dbf %d7,4b
 lea (0xFF8384).l,%a1
 lea (0xFFC800).l,%a2
 lea (0xFFF000).l,%a3
 move.w #7,%d4
9:
 .macro line step
 lea 16(%a2),%a0
 jsr (0x008124).l
 addq.l #2,%a1
 move.w #6,%d5
10:
 moveq #0,%d1
 move.w (%a3)+,%d1
 moveq #2,%d3
 jsr (0x0082C0).l
 addq.l #2,%a1
 dbf %d5,10b
 \step
 .endm
 line "adda.w #0x536,%a1"
 line "suba.w #0x54A,%a1"
 lea 32(%a2),%a2
 dbf %d4,9b
 jsr (0x0084B8).l
 rts
)";

// $011234 whole_map_view: both layers and the blinking dots; A does nothing, C toggles the
// fog picture (its redraw without dots) and back, B leaves through the map screen.
inline const char* const kWholeMap = R"(
 move.l #0x0000FFFF,(0xCD34).w
 jsr (0x00A138).l
 clr.b (0xCDA5).w
1:
 lea (0xFF8082).l,%a1
 bsr.w __piece_start+0x133D0-0x11234
 move.w #0xC001,%d2
 lea (0xFF8082).l,%a1
 bsr.w __piece_start+0x1342C-0x11234
 bsr.w __piece_start+0x13518-0x11234
 lea (0xFF4500).l,%a0
 move.w #895,%d0
2:
 clr.l (%a0)+
 dbf %d0,2b
 move.b #30,(0xCDB3).w
 move.b #3,(0xFF0110).l
3:
 jsr (0x0084B8).l
 beq.s 4f
 bpl.s 3b
 eori.b #1,(0xCDA5).w
 beq.s 1b
 lea (0xFF8082).l,%a1
 bsr.w __piece_start+0x133D0-0x11234
 move.w #0xC001,%d2
 lea (0xFF8082).l,%a1
 bsr.w __piece_start+0x1342C-0x11234
 move.b #1,(0xFF0110).l
 bra.s 3b
4:
 jsr (0x009D90).l
 jmp (0x009F38).l
)";

// $011E2C music_dialog_open, $011E30 draw_music_dialog and $011F16 music_dialog_loop: the
// window, the two texts, the eight army names, the labels, the item table copied once, then
// menu_run until B.
inline const char* const kMusicDialog = R"(
 bsr.w __piece_start+0x0A138-0x11E2C
 at 0x11E30
 move.b #0,(0xCDA0).w
 move.l #0x0F05FF11,(0xCD34).w
 move.w #0x80BF,(0xCD04).w
 move.l #0x43A00000,(0xC00004).l
 lea (0x0C6496).l,%a0
 jsr (0x005B1E).l
 lea (0x0C6C7A).l,%a0
 move.w #0xA01D,%d0
 lea (0xFF820A).l,%a1
 moveq #28,%d1
 moveq #18,%d2
 jsr (0x00829A).l
 lea (0x0EF44B).l,%a0
 lea (0xFF8628).l,%a1
 jsr (0x008104).l
 lea (0x0EF1AF).l,%a0
 lea (0xFF8610).l,%a1
 jsr (0x008104).l
 lea (0xFFC800).l,%a2
 lea (0xFF870C).l,%a3
 moveq #7,%d6
1:
 lea 16(%a2),%a0
 movea.l %a3,%a1
 jsr (0x008124).l
 lea 32(%a2),%a2
 lea 128(%a3),%a3
 dbf %d6,1b
 lea (0x0EF446).l,%a0
 lea (0xFF828C).l,%a1
 jsr (0x008166).l
 lea (0x0EF428).l,%a0
 lea (0xFF848C).l,%a1
 jsr (0x008166).l
 move.w (0xCD04).w,(0xCD40).w
 move.b #1,(0xCDA0).w
 move.w #1,(0xCD32).w
 move.w #1,(0xCD30).w
 jsr (0x007D5E).l
 lea (0x011F22).l,%a0
 lea (0xFFE420).l,%a1
 move.w #35,%d0
2:
 move.l (%a0)+,(%a1)+
 dbf %d0,2b
 at 0x11F16
 jsr (0x007D64).l
 beq.s 3f
 jmp (%a0)
3:
 rts
)";

// $011FCA-$012064: the music dialog's draw routines and handlers.
inline const char* const kMusicItems = R"(
 moveq #0,%d1
 move.b (0xCC1B).w,%d1
 moveq #1,%d3
 jmp (0x0083AC).l
 at 0x11FD8
 eori.b #1,(0xCC1A).w
 bne.s 1f
 move.b #0xE1,%d0
 jsr (0x008564).l
 bra.w __piece_start+0x11F16-0x11FCA
1:
 tst.l (0xCC10).w
 beq.w __piece_start+0x11F16-0x11FCA
 jsr (0x008542).l
 bra.w __piece_start+0x11F16-0x11FCA
 at 0x12000
 lea (0x0EF5AA).l,%a0
 tst.b (0xCC1A).w
 bne.s 2f
 lea (0x0EF5AE).l,%a0
2:
 jsr (0x008166).l
 rts
 at 0x1201A
 addq.b #1,10(%a1)
 cmpi.b #8,10(%a1)
 bne.s 3f
 clr.b 10(%a1)
3:
 cmpa.l (0xCC10).w,%a1
 bne.s 4f
 jsr (0x008542).l
4:
 bra.w __piece_start+0x11F16-0x11FCA
 at 0x1203A
 cmpa.l %d0,%a2
 bne.s 5f
 move.b #1,(0xCD92).w
5:
 moveq #0,%d1
 move.b 10(%a0),%d1
 mulu.w #19,%d1
 lea (0x0236D2).l,%a0
 adda.l %d1,%a0
 jsr (0x008104).l
 move.b #0,(0xCD92).w
 rts
)";

// A dialog loop that copies its item table on every pass: $FFCD40 := $8090, 72 longs from
// `table` to $FFE420, menu_run; B closes, a choice jumps. `back` is the branch over the jump.
inline std::string table_loop(uint32_t table, const char* back = "beq.s")
{
    char head[128];
    std::snprintf(head, sizeof head, " move.w #0x8090,(0xCD40).w\n lea (0x%06X).l,%%a0\n", table);
    return std::string(head) + " lea (0xFFE420).l,%a1\n moveq #71,%d0\n1:\n move.l (%a0)+,(%a1)+\n dbf %d0,1b\n"
                               " jsr (0x007D64).l\n " + back + " 2f\n jmp (%a0)\n2:\n rts\n";
}

// $012064 army_control_dialog_open, $01208C draw_army_control_dialog and $0121AA
// army_control_dialog_loop: the gate, the table by the map-loop mode, the window, the names
// coloured by alliance bit 0, the work list of the eight ArmyRecords, menu_build, then menu_run
// until B while the armies in play share no alliance bit.
inline const char* const kControlDialog = R"(
 cmpi.b #5,(0xCAF4).w
 beq.s 1f
 tst.b (0xCC38).w
 bne.s 1f
 jmp (0x0126C4).l
1:
 jsr (0x00A138).l
 lea ((__piece_start-0x12064+0x121BC),%pc),%a0
 tst.b (0xCDE6).w
 beq.s 2f
 lea ((__piece_start-0x12064+0x121D4),%pc),%a0
2:
 at 0x1208C
 move.w #0x0E86,(0xFF0338).l
 move.w #0,(0xFF033A).l
 move.l %a0,-(%sp)
 move.b #0,(0xCDA0).w
 move.l #0x160CFF11,(0xCD34).w
 move.w #0x80BF,(0xCD04).w
 move.w #0x8607,(0xCD3E).w
 move.l #0x43A00000,(0xC00004).l
 lea (0x0C6496).l,%a0
 jsr (0x005B1E).l
 lea (0x0C6CFA).l,%a0
 move.w #0xA01D,%d0
 lea (0xFF8314).l,%a1
 moveq #18,%d1
 moveq #14,%d2
 jsr (0x00829A).l
 lea (0x0EF4A5).l,%a0
 lea (0xFF8528).l,%a1
 jsr (0x008104).l
 lea (0x0EF1AF).l,%a0
 lea (0xFF851A).l,%a1
 jsr (0x008104).l
 lea (0xFFC800).l,%a2
 lea (0xFF8616).l,%a3
 move.w #7,%d6
3:
 move.w #0x8607,(0xCD3E).w
 btst #0,11(%a2)
 beq.s 4f
 move.w #0xA607,(0xCD3E).w
4:
 lea 16(%a2),%a0
 movea.l %a3,%a1
 jsr (0x008124).l
 lea 32(%a2),%a2
 lea 128(%a3),%a3
 dbf %d6,3b
 move.w #0x8607,(0xCD3E).w
 lea (0x0EF49E).l,%a0
 lea (0xFF839E).l,%a1
 jsr (0x008166).l
 move.w (0xCD04).w,(0xCD40).w
 move.b #1,(0xCDA0).w
 move.w #1,(0xCD32).w
 move.w #1,(0xCD30).w
 jsr (0x007D5E).l
 move.w #4,(0xEC02).w
 move.w #8,(0xEC00).w
 lea (0xFFEC04).l,%a1
 lea (0xFFC800).l,%a2
 moveq #7,%d6
5:
 move.l %a2,(%a1)+
 lea 32(%a2),%a2
 dbf %d6,5b
 movea.l (%sp)+,%a0
 jsr (0x007C4E).l
 at 0x121AA
6:
 jsr (0x007D64).l
 beq.s 7f
 jmp (%a0)
7:
 bsr.w __piece_start+0x0B80A-0x12064
 bne.s 6b
 rts
)";

// $0121FC army_control_step: 1, 2, $80, 1; 0 stays.
inline const char* const kControlStep = R"(
 movea.l (%a1),%a6
 tst.b 9(%a6)
 beq.s 1f
 bclr #7,9(%a6)
 addq.b #1,9(%a6)
 cmpi.b #3,9(%a6)
 bne.s 1f
 move.b #0x80,9(%a6)
1:
 bra.w __piece_start+0x121AA-0x121FC
)";

// $012234 army_control_draw: the army's control text, rendered under the cursor.
inline const char* const kControlDraw = R"(
 cmpa.l %d0,%a2
 bne.s 1f
 move.b #1,(0xCD92).w
1:
 movea.l (%a0),%a6
 move.b 9(%a6),%d6
 andi.b #0x7F,%d6
 lea (0x0EF4AE).l,%a0
 beq.s 2f
 lea (0x0EF4B3).l,%a0
 cmpi.b #1,%d6
 beq.s 2f
 lea (0x0EF4B8).l,%a0
2:
 jsr (0x008104).l
 clr.b (0xCD92).w
 rts
)";

} // namespace reports_reference
