// Reference 68000 programs of the battle routines, written from their descriptions, at their
// addresses. T(x) is a BSR/BRA target x outside the piece.
#pragma once
#include <cstdint>

namespace battle_reference {

// Holds the battle's 68000 routines as assembly text, with the address of each piece's first byte
// and the address just past its last. Branches out of a piece are written from __piece_start: in
// the piece at 0x14CB0, __piece_start-0x14CB0+0x14CBE means 0x14CBE. Strike and exchange starts
// fill RAM variables, load art and build objects, then go on to the display sequence at 0x150B0,
// unless the exchange turns to the results window. The pieces pass much of their input through
// shared variables such as the loading side $CDC6 and the battle kind $CDC5, so stores must
// precede the calls that read them.
constexpr uint32_t kEntryPieces_AT = 0x014CB0, kEntryPieces_END = 0x014E5C;
// The wait at 0x14CB0 runs 60 frame ticks, and the set-up at 0x14CBE clears 0xF80 longs, $FF6000
// up to $FF9E00. The strike clears both banner ranks, so the captions find them equal and draw no
// banner. The shot loader returns before it stores $CDC6 when the shot kind is 0, hence the clear
// of $CDC6 after it. The layout index is kind * 7 + count code: kind 8 with code 2 gives 58, the
// long at 0x17724 + 232. In a wide battle the ten figures start their effects at once and get the
// return stub as handler.
inline const char* const kEntryPieces = R"(
 moveq #59,%d7
1: jsr (0x1405A).l
 dbf %d7,1b
 rts
 clr.b (0xCDA3).w
 move.b #2,0xFF0110
 jsr (0x5E42).l
 move.w #0x8C81,0xC00004
 move.w #0x8B02,0xC00004
 lea 0xFF6000,%a6
 moveq #0,%d7
 move.l #0x0F7F,%d6
2: move.l %d7,(%a6)+
 dbf %d6,2b
 move.b #4,0xFF0110
 clr.w (0xCD14).w
 clr.w (0xCDD0).w
 jsr (0x8592).l
 move.b #1,(0xCD46).w
 lea 0x0F530C,%a0
 jsr (0x8284).l
 moveq #0,%d0
 move.b (0xCDAA).w,%d0
 mulu #66,%d0
 lea 0x0F5180,%a0
 adda.w %d0,%a0
 jmp (0x8284).l
 at 0x14D34
| battle_start_strike 0x14D34
 move.l #0x0000FFFF,(0xCD34).w
 bsr.w (__piece_start-0x14CB0+0x14CBE)
 move.b #1,(0xCDE0).w
 lea (0xD060).w,%a1
 movea.l (0xCD0C).w,%a5
 movea.l (0xCD82).w,%a2
 clr.b 7(%a1)
 clr.b (0xD087).w
 move.l #0x02B1F2,(0xCD8A).w
 move.b 4(%a5),%d0
 andi.b #0x0F,%d0
 move.b %d0,5(%a1)
 move.b 7(%a2),%d0
 andi.b #0x0F,%d0
 move.b %d0,4(%a1)
 move.b 1(%a5),%d1
 move.b (%a5),%d2
 jsr (0x19B26).l
 move.b %d0,(0xD06C).w
 movea.l (0xCD82).w,%a2
 move.b 1(%a2),(0xD06D).w
 moveq #0,%d5
 move.b %d0,%d5
 lea 0x01765C,%a6
 move.b (0,%a6,%d5.w),%d0
 addq.b #2,%d0
 move.b %d0,(0xCDDC).w
 lea 0x0176C0,%a6
 move.b (0,%a6,%d5.w),(0xCDE2).w
 moveq #0,%d1
 move.b (0xD06D).w,%d0
 bsr.w (__piece_start-0x14CB0+0x144A4)
 clr.b (0xCDC6).w
 clr.b (0xCDC7).w
 move.l #0xFFE180,(0xCDC8).w
 movea.l (0xCD10).w,%a0
 moveq #0,%d1
 bsr.w (__piece_start-0x14CB0+0x1459C)
 move.b #1,(0xCDC6).w
 moveq #8,%d1
 moveq #2,%d0
 bsr.w (__piece_start-0x14CB0+0x14456)
 clr.b (0xCDC6).w
 movea.l (0xCD10).w,%a0
 bsr.w (__piece_start-0x14CB0+0x15514)
 tst.b (0xCDC5).w
 beq.s 3f
 moveq #8,%d0
3: move.b %d0,(0xCDDE).w
 mulu #7,%d0
 add.b (0xCDDC).w,%d0
 lsl.w #2,%d0
 lea 0x017724,%a6
 movea.l (0,%a6,%d0.w),%a1
 movea.l (0xCD0C).w,%a5
 moveq #0,%d0
 move.b 4(%a5),%d0
 andi.b #0x0F,%d0
 lea (0xD100).w,%a0
 moveq #3,%d1
 tst.b (0xCDC5).w
 beq.s 4f
 moveq #0,%d1
4: bsr.w (__piece_start-0x14CB0+0x15B2C)
 tst.b (0xCDC5).w
 beq.s 6f
 lea (0xD100).w,%a0
 moveq #9,%d7
5: movem.l %d7/%a0,-(%a7)
 bsr.w (__piece_start-0x14CB0+0x15DFC)
 movem.l (%a7)+,%d7/%a0
 move.l #0x017564,(%a0)
 lea 64(%a0),%a0
 dbf %d7,5b
6: bra.w (__piece_start-0x14CB0+0x150B0)
)";

// Starts an exchange between two units. A display mode other than 0 leaves at once for the results
// piece at 0x149D8. The strike flag must be cleared before the test at 0x15DD8, which reads it.
// When that test answers not equal, the terrain's count code is replaced by 4, and the 2 added
// afterwards makes it 6. The last instruction, at 0x150AC, is a call, and its return falls through
// into the sequence at 0x150B0, so the two pieces must stay adjacent.
constexpr uint32_t kExchange_AT = 0x014E5C, kExchange_END = 0x0150B0;
// Side 0 is loaded and its objects are built before side 1 is loaded, because the figure loader
// overwrites $CDC4, which the object builders copy into each record. The piece count $CDC7 is
// cleared before side 0 only, so side 1 goes on from there. Types with bit 4 of byte +25 set use
// the tables at 0x1881A and 0x18052 and get at least 2 objects, since the picture is shown through
// the second record. In a wide battle side 0 alone has its variant replaced: 4 and 3 for such
// types, 8 for other kinds from 2 up.
inline const char* const kExchange = R"(
 move.l #0x0000FFFF,(0xCD34).w
 tst.b (0xCDDB).w
 bne.w (__piece_start-0x14E5C+0x149D8)
 bsr.w (__piece_start-0x14E5C+0x14CBE)
 clr.b (0xCDE0).w
 moveq #0,%d0
 move.b (0xD06C).w,%d0
 lea 0x01765C,%a6
 move.b (0,%a6,%d0.w),%d6
 bsr.w (__piece_start-0x14E5C+0x15DD8)
 beq.s 1f
 moveq #4,%d6
1: addq.b #2,%d6
 move.b %d6,(0xCDDC).w
 lea 0x0176C0,%a6
 move.b (0,%a6,%d0.w),(0xCDE2).w
 moveq #0,%d0
 move.b (0xD08C).w,%d0
 lea 0x01765C,%a6
 move.b (0,%a6,%d0.w),%d6
 bsr.w (__piece_start-0x14E5C+0x15DD8)
 beq.s 2f
 moveq #4,%d6
2: addq.b #2,%d6
 move.b %d6,(0xCDDD).w
 lea 0x0176C0,%a6
 move.b (0,%a6,%d0.w),(0xCDE3).w
 movea.l (0xCD10).w,%a0
 moveq #0,%d0
 move.b 22(%a0),%d0
 lea 0x01762A,%a6
 move.b (0,%a6,%d0.w),%d0
 clr.b (0xCDC6).w
 move.b (0xD08D).w,%d1
 bsr.w (__piece_start-0x14E5C+0x14456)
 clr.b (0xCDC7).w
 move.l #0xFFFFE180,(0xCDC8).w
 movea.l (0xCD10).w,%a0
 move.b (0xCDE2).w,%d1
 bsr.w (__piece_start-0x14E5C+0x1459C)
 movea.l (0xCD10).w,%a0
 btst #4,25(%a0)
 bne.s 4f
 bsr.w (__piece_start-0x14E5C+0x15514)
 tst.b (0xCDC5).w
 beq.s 3f
 cmpi.b #2,%d0
 bcs.s 3f
 moveq #8,%d0
3: move.b %d0,(0xCDDE).w
 mulu #7,%d0
 add.b (0xCDDC).w,%d0
 move.w %d0,%d6
 lsl.w #2,%d0
 lea 0x017724,%a6
 movea.l (0,%a6,%d0.w),%a1
 moveq #0,%d1
 lea 0x017DD4,%a6
 move.b (0,%a6,%d6.w),%d1
 movea.l (0xD068).w,%a5
 moveq #0,%d0
 move.b 4(%a5),%d0
 andi.b #0x0F,%d0
 bra.s 7f
4: move.b %d1,(0xCDDE).w
 bsr.w (__piece_start-0x14E5C+0x1548A)
 tst.b (0xCDC5).w
 beq.s 5f
 moveq #4,%d0
5: moveq #0,%d6
 move.b (0xCDDE).w,%d6
 mulu #5,%d6
 add.w %d0,%d6
 lsl.w #2,%d6
 lea 0x01881A,%a6
 movea.l (0,%a6,%d6.w),%a1
 move.b (0xD06D).w,%d0
 bsr.w (__piece_start-0x14E5C+0x154BE)
 tst.b (0xCDC5).w
 beq.s 6f
 moveq #3,%d0
6: move.w (%a1)+,%d2
 move.w %d2,%d6
 lsl.w #2,%d6
 add.w %d0,%d6
 moveq #0,%d1
 lea 0x018052,%a6
 move.b (0,%a6,%d6.w),%d1
 movea.l (0xD068).w,%a5
 moveq #0,%d0
 move.b 4(%a5),%d0
 andi.b #0x0F,%d0
 cmpi.b #2,%d0
 bcc.s 7f
 moveq #2,%d0
7: lea (0xD100).w,%a0
 bsr.w (__piece_start-0x14E5C+0x15B2C)
 movea.l (0xCD8A).w,%a0
 moveq #0,%d0
 move.b 22(%a0),%d0
 lea 0x01762A,%a6
 move.b (0,%a6,%d0.w),%d0
 move.b #1,(0xCDC6).w
 move.b (0xD06D).w,%d1
 bsr.w (__piece_start-0x14E5C+0x14456)
 move.l #0xFFFFE1A0,(0xCDC8).w
 movea.l (0xCD8A).w,%a0
 move.b (0xCDE3).w,%d1
 bsr.w (__piece_start-0x14E5C+0x1459C)
 movea.l (0xCD8A).w,%a0
 btst #4,25(%a0)
 bne.s 8f
 bsr.w (__piece_start-0x14E5C+0x15514)
 move.b %d0,(0xCDDF).w
 mulu #7,%d0
 add.b (0xCDDD).w,%d0
 move.w %d0,%d6
 lsl.w #2,%d0
 lea 0x017724,%a6
 movea.l (0,%a6,%d0.w),%a1
 moveq #0,%d1
 lea 0x017DD4,%a6
 move.b (0,%a6,%d6.w),%d1
 movea.l (0xD088).w,%a5
 moveq #15,%d0
 and.b 4(%a5),%d0
 bra.s 9f
8: move.b %d1,(0xCDDF).w
 bsr.w (__piece_start-0x14E5C+0x154E0)
 moveq #0,%d6
 move.b (0xCDDF).w,%d6
 mulu #5,%d6
 add.w %d0,%d6
 lsl.w #2,%d6
 lea 0x01881A,%a6
 movea.l (0,%a6,%d6.w),%a1
 move.b (0xD08D).w,%d0
 bsr.w (__piece_start-0x14E5C+0x154BE)
 move.w (%a1)+,%d2
 move.w %d2,%d6
 lsl.w #2,%d6
 add.w %d0,%d6
 moveq #0,%d1
 lea 0x018052,%a6
 move.b (0,%a6,%d6.w),%d1
 movea.l (0xD088).w,%a5
 moveq #0,%d0
 move.b 4(%a5),%d0
 andi.b #0x0F,%d0
 cmpi.b #2,%d0
 bcc.s 9f
 moveq #2,%d0
9: bsr.w (__piece_start-0x14E5C+0x15C64)
 move.l #0xFFFFE1C0,(0xCDC8).w
 moveq #0,%d1
 move.b (0xD06D).w,%d0
 bsr.w (__piece_start-0x14E5C+0x144A4)
 move.l #0xFFFFE1E0,(0xCDC8).w
 moveq #1,%d1
 move.b (0xD08D).w,%d0
 at 0x150AC
 bsr.w (__piece_start-0x14E5C+0x144A4)
)";

// Draws the scene with the display off, then runs it for 400 frames. In weather 2 and up a 4 by 4
// cell pattern fills 24 rows of 120 columns in the front image; each row of patterns advances 30 *
// 8 + 0x310 = 0x400 bytes, four image rows. A normal battle draws one picture pair at column 80. A
// wide one draws three, at columns 80, 40 and 0, and the last uses base $8478, whose bit 15 sends
// side 1's colours to $FF0384 instead of the live palette.
constexpr uint32_t kSequence_AT = 0x0150B0, kSequence_END = 0x015432;
// The pan is clamped at $280, and the objects shift by the clamped step: from 637 a speed of 7
// moves them 3. The test for $13B needs equality; 7 * 45 = 315 hits it, another speed could step
// over it. There the stored colours become live and, in an exchange, side 0's objects go inactive.
// Each frame uploads the column that has just come in at the left. The frame counter stays on the
// stack, so pushes must balance; it counts down, so $154 is the 60th pass (counts before the
// fight) and $3C the 340th (counts now).
inline const char* const kSequence = R"(
 move.w #0x8134,0xC00004
 move.l #0x41000003,0xC00004
 lea 0x0623B8,%a0
 jsr (0x5B1E).l
 cmpi.b #2,(0xCDAA).w
 bcs.s 3f
 lea 0xFF8000,%a1
 moveq #5,%d7
1: moveq #29,%d6
2: movem.l %d6-%d7/%a1,-(%a7)
 lea 0x0623AE,%a0
 lea 0xFFF000,%a1
 move.w #0xC651,%d0
 jsr (0x5C60).l
 movea.l 8(%a7),%a1
 lea 0xFFF000,%a0
 moveq #3,%d1
 moveq #3,%d2
 jsr (0x8480).l
 movem.l (%a7)+,%d6-%d7/%a1
 addq.l #8,%a1
 dbf %d6,2b
 lea 0x310(%a1),%a1
 dbf %d7,1b
3: tst.b (0xCDC5).w
 bne.s 4f
 move.w #0x0540,(0xCDB6).w
 move.w #0x2478,(0xCDD6).w
 move.w #0x00A0,(0xCDD4).w
 movea.l (0xCD8A).w,%a0
 lea 0xFFD080,%a1
 move.b 0xFFD08C,%d0
 bsr.w (__piece_start-0x150B0+0x15538)
 move.b %d0,(0xCDD9).w
 movea.l (0xCD10).w,%a0
 lea 0xFFD060,%a1
 move.b 0xFFD06C,%d0
 bsr.w (__piece_start-0x150B0+0x15538)
 move.b %d0,(0xCDD8).w
 bsr.w (__piece_start-0x150B0+0x156B8)
 bra.w 7f
4: move.w #0x2290,(0xCDB6).w
 move.w #0x0540,(0xCDD6).w
 move.w #0x00A0,(0xCDD4).w
 movea.l (0xCD10).w,%a0
 lea 0xFFD060,%a1
 move.b 0xFFD06C,%d0
 bsr.w (__piece_start-0x150B0+0x15538)
 move.b %d0,(0xCDD8).w
 moveq #1,%d0
 jsr (0x19B40).l
 move.b %d0,(0xCDD9).w
 move.b (0xCDD8).w,%d0
 cmpi.b #0x28,%d0
 beq.s 5f
 cmpi.b #0x63,%d0
 beq.s 5f
 cmpi.b #0x64,%d0
 bne.s 6f
5: move.b #0x28,(0xCDD9).w
6: bsr.w (__piece_start-0x150B0+0x156B8)
 move.w #0x2290,(0xCDB6).w
 move.w #0x2290,(0xCDD6).w
 move.w #0x0050,(0xCDD4).w
 move.b (0xCDD9).w,(0xCDD8).w
 bsr.w (__piece_start-0x150B0+0x156B8)
 move.w #0x8478,(0xCDB6).w
 move.w #0x2290,(0xCDD6).w
 clr.w (0xCDD4).w
 movea.l (0xCD8A).w,%a0
 lea 0xFFD080,%a1
 move.b 0xFFD08C,%d0
 bsr.w (__piece_start-0x150B0+0x15538)
 move.b %d0,(0xCDD9).w
 bsr.w (__piece_start-0x150B0+0x156B8)
7: bsr.w (__piece_start-0x150B0+0x146BE)
 lea 0xFF8000,%a0
 move.w #0x0DFF,%d7
8: ori.w #0x8000,(%a0)+
 dbf %d7,8b
 move.l #0xF000,%d0
 moveq #39,%d1
 moveq #27,%d2
 lea 0xFF60A0,%a1
 jsr (0x8444).l
 move.l #0xE000,%d0
 moveq #39,%d1
 moveq #27,%d2
 lea 0xFF80A0,%a1
 jsr (0x8444).l
 cmpi.b #8,(0xCDDE).w
 beq.s 9f
 moveq #0,%d0
 move.b (0xCDE2).w,%d0
 mulu #23,%d0
 movea.l (0xCD10).w,%a0
 add.b 13(%a0),%d0
 lea 0x015444,%a6
 move.b (0,%a6,%d0.w),%d0
 jsr (0x8564).l
9: move.b #1,(0xCDA0).w
 jsr (0x1405A).l
 move.w #0x8174,0xC00004
 move.w #399,%d7
10: move.w %d7,-(%a7)
 jsr (0x1405A).l
 jsr (0x142EA).l
 move.w (0xCDD0).w,%d1
 move.w (0xCD14).w,%d6
 add.w %d1,%d6
 cmpi.w #0x280,%d6
 bcs.s 11f
 move.w #0x280,%d1
 sub.w (0xCD14).w,%d1
 move.w #0x280,%d6
11: move.w %d6,(0xCD14).w
 moveq #0,%d2
 jsr (0x143BC).l
 cmpi.w #0x13B,(0xCD14).w
 bne.s 14f
 lea 0xFF0384,%a0
 lea 0xFF0304,%a1
 moveq #4,%d0
12: move.l (%a0)+,(%a1)+
 dbf %d0,12b
 tst.b (0xCDE0).w
 bne.s 14f
 lea 0xFFD108,%a0
 moveq #9,%d0
13: clr.b (%a0)
 lea 64(%a0),%a0
 dbf %d0,13b
 movea.l (0xCD8A).w,%a0
 moveq #0,%d0
 move.b 13(%a0),%d0
 cmpi.b #5,%d0
 bcc.s 14f
 lea 0x015444,%a6
 move.b (0,%a6,%d0.w),%d0
 jsr (0x8564).l
14: move.w (0xCD14).w,%d6
 lsr.w #3,%d6
 add.w %d6,%d6
 move.w %d6,%d5
 neg.w %d5
 andi.w #0x7F,%d5
 move.l #0xF000,%d0
 lea 0xFF60A0,%a1
 movem.l %d5-%d6,-(%a7)
 bsr.w (__piece_start-0x150B0+0x15432)
 movem.l (%a7)+,%d5-%d6
 move.l #0xE000,%d0
 lea 0xFF80A0,%a1
 bsr.w (__piece_start-0x150B0+0x15432)
 move.w (%a7),%d7
 cmpi.w #0x154,%d7
 bne.s 15f
 move.b #1,(0xCD92).w
 move.w #0x066F,(0xCD04).w
 lea 0x0EF23A,%a0
 lea 0xFF99C2,%a1
 jsr (0x8104).l
 move.w #0x468D,(0xCD04).w
 moveq #0,%d1
 move.b 0xFFD07D,%d1
 moveq #2,%d3
 lea 0xFF99D2,%a1
 jsr (0x82C0).l
 move.w #0x66A3,(0xCD04).w
 moveq #0,%d1
 move.b 0xFFD09D,%d1
 moveq #2,%d3
 lea 0xFF99B8,%a1
 jsr (0x82C0).l
 clr.b (0xCD92).w
15: move.w (%a7),%d7
 cmpi.w #0x3C,%d7
 bne.s 16f
 move.b #1,(0xCD92).w
 move.w #0x468D,(0xCD04).w
 movea.l 0xFFCD0C,%a0
 moveq #0,%d1
 move.b 14(%a0),%d1
 moveq #2,%d3
 lea 0xFF99D2,%a1
 jsr (0x82C0).l
 move.w #0x66A3,(0xCD04).w
 movea.l 0xFFCD42,%a0
 moveq #0,%d1
 move.b 14(%a0),%d1
 moveq #2,%d3
 lea 0xFF99B8,%a1
 jsr (0x82C0).l
 clr.b (0xCD92).w
16: move.w (%a7)+,%d7
 dbf %d7,10b
 clr.w (0xCD14).w
 move.b #2,0xFF0110
 jsr (0x126E4).l
 move.w #0x0C0D,(0xCD06).w
 jsr (0x9D90).l
 jmp (0x9F38).l
)";

// Shows the fight in a text window instead of the scene; mode 2 returns without drawing. The steps
// are paced by the 60-frame wait at 0x14CB0: first names and values, then the counts from before
// the fight, then the strengths and counts left. The banner goes to the side with the greater
// rank, compared unsigned, and equal ranks draw none. The address load between the compare and its
// second branch is harmless there because LEA leaves the flags alone.
constexpr uint32_t kResults_AT = 0x0149D8, kResults_END = 0x014C54;
// Rows here are 128 bytes, not the 256 of the battle images, so the step passed to 0x14C70 is $7A
// where the captions pass 250, just 128 less. The window is 6 rows, and the clear at the end
// covers the same area: 192 longs are 768 bytes, 6 * 128. The text colour routine must run again
// before each unit's numbers, as the other side's call has changed the shared tile word.
inline const char* const kResults = R"(
 cmpi.b #2,(0xCDDB).w
 bne.s 1f
 rts
1: clr.b 0xFFD108
 clr.b 0xFFD148
 tst.b (0xCDD2).w
 beq.s 2f
 lea (0x92C4).w,%a1
 moveq #4,%d1
 moveq #4,%d2
 moveq #0,%d4
 jsr (0x50D4).l
 jsr (0x5AC6).l
2: clr.b (0xCDA0).w
 move.l #0x44400000,0xC00004
 lea 0x03ACBA,%a0
 jsr (0x5B1E).l
 lea 0x03AD88,%a0
 move.w #0xA022,%d0
 lea 0xFF8C00,%a1
 moveq #39,%d1
 moveq #5,%d2
 jsr (0x829A).l
 move.b (0xD067).w,%d0
 cmp.b (0xD087).w,%d0
 beq.s 4f
 lea 0xFF8EBA,%a1
 bhi.s 3f
 lea 0xFF8E84,%a1
3: lea 0x03ADC2,%a0
 move.w #0xE022,%d0
 moveq #6,%d1
 moveq #0,%d2
 jsr (0x829A).l
4: lea 0x0EF1FA,%a0
 lea 0xFF8CA2,%a1
 jsr (0x8104).l
 lea 0x72(%a1),%a1
 jsr (0x8104).l
 lea 0x72(%a1),%a1
 jsr (0x8104).l
 lea 0x72(%a1),%a1
 jsr (0x8104).l
 move.b #1,(0xCD92).w
 move.w #0x0B0D,(0xCD06).w
 move.w #0x0032,(0xCD04).w
 movea.l (0xCD0C).w,%a0
 bsr.w (__piece_start-0x149D8+0x14C54)
 lea 0xFF8DC0,%a1
 moveq #0,%d1
 move.b 4(%a0),%d1
 andi.b #0x0F,%d1
 moveq #1,%d3
 jsr (0x82C0).l
 lea 0xFF8CBA,%a1
 movea.l (0xCD10).w,%a0
 jsr (0x8124).l
 lea 0xFFD060,%a0
 lea 0xFFD080,%a2
 lea 0xFF8CB2,%a1
 moveq #0x7A,%d0
 bsr.w (__piece_start-0x149D8+0x14C70)
 movea.l (0xCD42).w,%a0
 bsr.w (__piece_start-0x149D8+0x14C54)
 lea 0xFF8D8C,%a1
 moveq #0,%d1
 move.b 4(%a0),%d1
 andi.b #0x0F,%d1
 moveq #1,%d3
 jsr (0x82C0).l
 lea 0xFF8C86,%a1
 movea.l (0xCD8A).w,%a0
 jsr (0x8124).l
 lea 0xFFD080,%a0
 lea 0xFFD060,%a2
 lea 0xFF8C98,%a1
 moveq #0x7A,%d0
 bsr.w (__piece_start-0x149D8+0x14C70)
 move.b #1,(0xCDA0).w
 bsr.w (__piece_start-0x149D8+0x14CB0)
 clr.b (0xCD92).w
 lea 0x0EF23A,%a0
 lea 0xFF8DA2,%a1
 jsr (0x8104).l
 move.b #1,(0xCD92).w
 movea.l (0xCD0C).w,%a0
 bsr.w (__piece_start-0x149D8+0x14C54)
 moveq #0,%d1
 move.b (0xD07D).w,%d1
 moveq #2,%d3
 lea 0xFF8DB2,%a1
 jsr (0x82C0).l
 movea.l (0xCD42).w,%a0
 bsr.w (__piece_start-0x149D8+0x14C54)
 moveq #0,%d1
 move.b (0xD09D).w,%d1
 moveq #2,%d3
 lea 0xFF8D98,%a1
 jsr (0x82C0).l
 bsr.w (__piece_start-0x149D8+0x14CB0)
 movea.l (0xCD0C).w,%a0
 bsr.w (__piece_start-0x149D8+0x14C54)
 moveq #0,%d1
 move.b (0xD066).w,%d1
 moveq #1,%d3
 lea 0xFF8DC0,%a1
 jsr (0x82C0).l
 movea.l (0xCD0C).w,%a0
 moveq #0,%d1
 move.b 14(%a0),%d1
 moveq #2,%d3
 lea 0xFF8DB2,%a1
 jsr (0x82C0).l
 movea.l (0xCD42).w,%a0
 bsr.w (__piece_start-0x149D8+0x14C54)
 moveq #0,%d1
 move.b (0xD086).w,%d1
 moveq #1,%d3
 lea 0xFF8D8C,%a1
 jsr (0x82C0).l
 movea.l (0xCD42).w,%a0
 moveq #0,%d1
 move.b 14(%a0),%d1
 moveq #2,%d3
 lea 0xFF8D98,%a1
 jsr (0x82C0).l
 jsr (0x1405A).l
 bsr.w (__piece_start-0x149D8+0x14CB0)
 clr.b (0xCD92).w
 move.w #0x0C0D,(0xCD06).w
 jsr (0xD210).l
 bsr.w (__piece_start-0x149D8+0x14454)
 lea 0xFF8C00,%a0
 moveq #0,%d0
 move.w #191,%d7
5: move.l %d0,(%a0)+
 dbf %d7,5b
 tst.b (0xCDD2).w
 beq.s 6f
 clr.b (0xCDA0).w
 jsr (0xA0B8).l
 move.b #1,(0xCDA0).w
6: jsr (0xA0EE).l
 rts
)";

// Four loaders that choose their VRAM target by the loading side. The first takes an effect art
// number in d0 and the other side's shot kind in d1: 0 to 2 and 5 stand, while other numbers
// become 3 for shot kinds 26 to 28 and 2 for the rest. The shot loader at 0x144A4 sets $CDC6 from
// d1, but a shot kind of 0 returns before that. It picks impact art by the target's terrain class:
// shot 5 against class 1 reads byte 5 * 2 + 1 = 11 of the table at 0xF3C96. Both sides share the
// impact slot at VRAM $E0.
constexpr uint32_t kGraphics_AT = 0x014456, kGraphics_END = 0x0146BE;
// A figure record at 0x87254 is 14 bytes: the picture set word, then three byte pairs for a normal
// battle and three for side 0 of a wide one. Terrain class 2 in a wide battle adds 4 and 6, so the
// pair is bytes 12 and 13, the last two. The pair's first byte says how many pieces to skip, and
// may be 0; the second says how many to draw and must be at least 1, as that loop tests after its
// body. Both figure loaders return the set number in d1, which the exchange uses as a table row.
inline const char* const kGraphics = R"(
 andi.w #0xFF,%d0
 cmpi.w #5,%d0
 beq.s 1f
 cmpi.w #3,%d0
 bcs.s 1f
 moveq #3,%d0
 bsr.w (__piece_start-0x14456+0x15DC6)
 beq.s 1f
 moveq #2,%d0
1: clr.b (0xCDA0).w
 lsl.w #2,%d0
 lea 0x0F534E,%a0
 movea.l (0,%a0,%d0.w),%a0
 tst.b (0xCDC6).w
 beq.s 2f
 move.l #0x55000000,0xC00004
 bra.s 3f
2: move.l #0x52000001,0xC00004
3: jsr (0x5B1E).l
 rts
 at 0x144A4
 andi.w #0xFF,%d0
 beq.w 7f
 move.b %d1,(0xCDC6).w
 clr.b (0xCDA0).w
 lsl.w #2,%d0
 moveq #0,%d1
 lea 0x0F3C0E,%a0
 movea.l (0,%a0,%d0.w),%a0
 tst.b (0xCDC6).w
 beq.s 4f
 move.l #0x4F800000,0xC00004
 move.b (0xCDE2).w,%d1
 bra.s 5f
4: move.b (0xCDE3).w,%d1
 move.l #0x4A000000,0xC00004
5: movem.l %d0-%d1,-(%a7)
 jsr (0x5B1E).l
 movem.l (%a7)+,%d0-%d1
 cmpi.b #1,%d1
 seq %d1
 neg.b %d1
 lsr.w #1,%d0
 add.w %d1,%d0
 lea 0x0F3C96,%a0
 moveq #0,%d6
 move.b (0,%a0,%d0.w),%d6
 beq.s 7f
 move.b %d6,(0xCDE1).w
 subq.w #1,%d6
 lsl.w #2,%d6
 lea 0x0F5366,%a0
 movea.l (0,%a0,%d6.w),%a0
 move.l #0x40E00000,0xC00004
 jsr (0x5B1E).l
7: rts
 at 0x14532
 mulu #14,%d0
 lea 0x087254,%a6
 adda.l %d0,%a6
 move.w (%a6),%d0
 move.w %d0,-(%a7)
 mulu #20,%d0
 lea 0x092930,%a0
 adda.w %d0,%a0
 lea 0xFF0346,%a1
 tst.b (0xCDC6).w
 beq.s 1f
 lea 0xFF0366,%a1
1: moveq #9,%d7
2: move.w (%a0)+,(%a1)+
 dbf %d7,2b
 move.w (%a7),%d0
 lsl.w #2,%d0
 lea 0x0899B4,%a0
 movea.l (0,%a0,%d0.w),%a0
 tst.b (0xCDC6).w
 beq.s 3f
 move.l #0x75400000,0xC00004
 bra.s 4f
3: move.l #0x72400001,0xC00004
4: jsr (0x5B1E).l
 move.w (%a7)+,%d1
 rts
 at 0x1459C
 move.w 20(%a0),%d0
 clr.b (0xCDA0).w
 btst #4,25(%a0)
 bne.s (__piece_start-0x14456+0x14532)
 clr.w (0xCD18).w
 mulu #14,%d0
 lea 0x087254,%a6
 adda.l %d0,%a6
 move.w (%a6),%d0
 cmpi.b #1,%d1
 bne.s 1f
 addq.l #2,%a6
1: cmpi.b #2,%d1
 bne.s 2f
 addq.l #4,%a6
2: tst.b (0xCDC6).w
 bne.s 3f
 tst.b (0xCDC5).w
 beq.s 3f
 addq.l #6,%a6
3: move.w %d0,-(%a7)
 move.l %a6,-(%a7)
 mulu #20,%d0
 lea 0x085800,%a0
 adda.w %d0,%a0
 lea 0xFF0346,%a1
 tst.b (0xCDC6).w
 beq.s 4f
 lea 0xFF0366,%a1
4: moveq #9,%d7
5: move.w (%a0)+,(%a1)+
 dbf %d7,5b
 move.w 4(%a7),%d0
 lsl.w #2,%d0
 move.w %d0,-(%a7)
 lea 0x092B74,%a0
 movea.l (0,%a0,%d0.w),%a0
 lea 0xFFE800,%a4
 jsr (0x5B30).l
 move.w (%a7),%d0
 lea 0x0F14B0,%a0
 movea.l (0,%a0,%d0.w),%a0
 lea 0xFFE200,%a1
 moveq #0,%d0
 jsr (0x5C60).l
 move.w (%a7)+,%d0
 lea 0x0F0F6C,%a3
 movea.l (0,%a3,%d0.w),%a3
 movea.l (%a7)+,%a6
 lea 0xFFE200,%a1
 moveq #0,%d7
 move.b 2(%a6),%d7
 bra.s 7f
6: addq.l #1,%a3
 moveq #0,%d1
 move.b (%a3)+,%d1
 moveq #0,%d2
 move.b (%a3)+,%d2
 mulu %d2,%d1
 add.w %d1,%d1
 adda.w %d1,%a1
7: dbf %d7,6b
 moveq #0,%d7
 move.b 3(%a6),%d7
 move.b %d7,(0xCDC4).w
 subq.w #1,%d7
 move.w #0x7240,%d0
 tst.b (0xCDC6).w
 beq.s 8f
 move.w #0x3540,%d0
8: moveq #0,%d1
 moveq #0,%d2
 move.b (%a3)+,%d3
 move.b (%a3)+,%d1
 move.b (%a3)+,%d2
 ext.w %d3
 lea (0xD060).w,%a6
 tst.b (0xCDC6).w
 beq.s 9f
 lea (0xD080).w,%a6
9: move.b %d1,14(%a6)
 move.b %d2,15(%a6)
 movem.l %d0/%d7/%a3,-(%a7)
 bsr.w (__piece_start-0x14456+0x14872)
 movem.l (%a7)+,%d0/%d7/%a3
 dbf %d7,8b
 move.w (%a7)+,%d1
 rts
)";

// Stores one figure piece in VRAM at four sizes: $100, then $CC (or $C0 for types with bit 1 of
// byte +25), $99 and $80. The buffer at $FF4500 is cleared before each size, 384 longs or 48
// tiles, so nothing of a larger frame remains around a smaller one. The VRAM address is set once,
// and the frames follow each other through the data port.
constexpr uint32_t kPieceFrames_AT = 0x014872, kPieceFrames_END = 0x0149D8;
// The address becomes a VDP command by shifting: base $7240 with 48 tiles stored gives $7840, and
// the command is $78400001. The piece's map pointer and sizes stay on the stack, because each
// scaling needs them afresh; the offsets 6, 4, 2 and 0 depend on that push order. On return a1 has
// moved on by width * height * 2, to the map of the next piece. The copy loop stops only when a6
// equals a2, so a2 must be even and above $FF4500.
inline const char* const kPieceFrames = R"(
 move.w (0xCD18).w,%d4
 lsl.w #5,%d4
 add.w %d4,%d0
 andi.l #0xFFFF,%d0
 lsl.l #2,%d0
 lsr.w #2,%d0
 addi.w #0x4000,%d0
 swap %d0
 move.l %d0,0xC00004
 move.l %a1,-(%a7)
 move.w %d1,-(%a7)
 move.w %d2,-(%a7)
 move.w %d3,-(%a7)
 lea 0xFF4500,%a0
 move.w #383,%d7
1: clr.l (%a0)+
 dbf %d7,1b
 lea 0xFF4500,%a2
 lea 0xFFE800,%a0
 move.w #0x100,%d0
 jsr (0x1399E).l
 bsr.w (__piece_start-0x14872+0x149C4)
 move.w %d2,%d4
 lsl.w #3,%d4
 neg.w %d4
 jsr (0x13E54).l
 lea 0xFF4500,%a0
 move.w #383,%d7
2: clr.l (%a0)+
 dbf %d7,2b
 lea 0xFF4500,%a2
 lea 0xFFE800,%a0
 movea.l 6(%a7),%a1
 move.w 4(%a7),%d1
 move.w 2(%a7),%d2
 move.w (%a7),%d3
 move.w #0xCC,%d0
 movea.l (0xCD10).w,%a6
 tst.b (0xCDC6).w
 beq.s 3f
 movea.l (0xCD8A).w,%a6
3: btst #1,25(%a6)
 beq.s 4f
 move.w #0xC0,%d0
4: jsr (0x1399E).l
 bsr.w (__piece_start-0x14872+0x149C4)
 move.w %d2,%d4
 lsl.w #3,%d4
 neg.w %d4
 jsr (0x13E54).l
 lea 0xFF4500,%a0
 move.w #383,%d7
5: clr.l (%a0)+
 dbf %d7,5b
 lea 0xFF4500,%a2
 lea 0xFFE800,%a0
 movea.l 6(%a7),%a1
 move.w 4(%a7),%d1
 move.w 2(%a7),%d2
 move.w (%a7),%d3
 move.w #0x99,%d0
 jsr (0x1399E).l
 bsr.w (__piece_start-0x14872+0x149C4)
 move.w %d2,%d4
 lsl.w #3,%d4
 neg.w %d4
 jsr (0x13E54).l
 lea 0xFF4500,%a0
 move.w #383,%d7
6: clr.l (%a0)+
 dbf %d7,6b
 lea 0xFF4500,%a2
 lea 0xFFE800,%a0
 movea.l 6(%a7),%a1
 move.w 4(%a7),%d1
 move.w 2(%a7),%d2
 move.w (%a7),%d3
 move.w #0x80,%d0
 jsr (0x1399E).l
 bsr.w (__piece_start-0x14872+0x149C4)
 move.w %d2,%d4
 lsl.w #3,%d4
 neg.w %d4
 jsr (0x13E54).l
 move.w (%a7)+,%d3
 move.w (%a7)+,%d2
 move.w (%a7)+,%d1
 movea.l (%a7)+,%a1
 mulu %d1,%d2
 add.l %d2,%d2
 adda.l %d2,%a1
 rts
 lea 0xFF4500,%a6
 lea 0xC00000,%a5
7: move.w (%a6)+,(%a5)
 cmpa.l %a2,%a6
 bne.s 7b
 rts
)";

// Writes the caption panel into the front image. It has to run after the pictures, which lay the
// empty panel at row 22, and before the sequence sets the priority bit on the image and uploads
// it. The banner follows the same unsigned rank compare as the results window.
constexpr uint32_t kCaptions_AT = 0x0146BE, kCaptions_END = 0x01486A;
inline const char* const kCaptions = R"(
 move.l #0x55200003,0xC00004
 lea 0x03AB3E,%a0
 jsr (0x5B1E).l
 lea 0xFF9ADC,%a1
 move.b (0xD067).w,%d0
 cmp.b (0xD087).w,%d0
 beq.s 2f
 bhi.s 1f
 lea 0xFF9AA6,%a1
1: move.w #0xE6A9,%d0
 lea 0x03ACB0,%a0
 moveq #6,%d1
 moveq #0,%d2
 jsr (0x829A).l
2: move.b #1,(0xCD92).w
 move.b #1,(0xCD06).w
 move.b #0,(0xCD07).w
 move.w #0x0661,(0xCD04).w
 lea 0xFF97C2,%a1
 lea 0x0EF1FA,%a0
 tst.b (0xCDE0).w
 beq.s 3f
 lea 0x0EF21A,%a0
3: jsr (0x8104).l
 lea 0xF2(%a1),%a1
 jsr (0x8104).l
 lea 0xF2(%a1),%a1
 jsr (0x8104).l
 lea 0xF2(%a1),%a1
 jsr (0x8104).l
 andi.b #0x1F,(0xCD04).w
 ori.b #0x40,(0xCD04).w
 movea.l (0xCD0C).w,%a0
 moveq #0,%d0
 move.b 15(%a0),%d0
 andi.b #0xFE,%d0
 lea 0x01486A,%a6
 move.w (0,%a6,%d0.w),0xFF0342
 lea 0xFF99E0,%a1
 moveq #0,%d1
 move.b 4(%a0),%d1
 andi.b #0x0F,%d1
 moveq #1,%d3
 jsr (0x82C0).l
 lea 0xFF97DA,%a1
 movea.l (0xCD10).w,%a0
 jsr (0x8124).l
 lea 0xFFD060,%a0
 lea 0xFFD080,%a2
 lea 0xFF97D2,%a1
 move.w #250,%d0
 bsr.w (__piece_start-0x146BE+0x14C70)
 andi.b #0x1F,(0xCD04).w
 ori.b #0x60,(0xCD04).w
 tst.b (0xCDE0).w
 beq.s 4f
 move.w #0x0EEC,0xFF0362
 lea 0xFF99AA,%a1
 moveq #0,%d1
 move.b (0xD09C).w,%d1
 moveq #2,%d3
 jsr (0x82C0).l
 lea 0xFF97A6,%a1
 moveq #0,%d0
 move.b (0xD08C).w,%d0
 lsl.w #3,%d0
 lea 0x02AE76,%a0
 adda.w %d0,%a0
 jsr (0x8124).l
 bra.s 5f
4: movea.l (0xCD42).w,%a0
 moveq #0,%d0
 move.b 15(%a0),%d0
 andi.b #0xFE,%d0
 lea 0x01486A,%a6
 move.w (0,%a6,%d0.w),0xFF0362
 lea 0xFF99AC,%a1
 moveq #0,%d1
 move.b 4(%a0),%d1
 andi.b #0x0F,%d1
 moveq #1,%d3
 jsr (0x82C0).l
 lea 0xFF97A6,%a1
 movea.l (0xCD8A).w,%a0
 jsr (0x8124).l
 lea (0xD080).w,%a0
 lea (0xD060).w,%a2
 lea 0xFF97B8,%a1
 move.w #250,%d0
 bsr.w (__piece_start-0x146BE+0x14C70)
5: clr.b (0xCD92).w
 rts
)";

// Turns a terrain value in d0 into a picture number, for the type in a0 and the combatant record
// in a1. With no special case the terrain value itself is returned.
constexpr uint32_t kNumberPick_AT = 0x015538, kNumberPick_END = 0x015582;
// The first rule wins: type byte +22 from 37 to 41, or shot kind 26, reads the table at 0x15582
// and returns at once. That table has 100 bytes before the next one begins, so it serves terrain 0
// to 99. Type byte +13 of 15 or 16 reads 0x155E6 instead, and in a wide battle the result is
// mapped once more through 0x15654.
inline const char* const kNumberPick = R"(
 andi.w #0xFF,%d0
 cmpi.b #37,22(%a0)
 bcs.s 1f
 cmpi.b #41,22(%a0)
 bls.s 2f
1: cmpi.b #26,13(%a1)
 bne.s 3f
2: move.b ((__piece_start-0x15538+0x15582),%pc,%d0.w),%d0
 rts
3: cmpi.b #15,13(%a0)
 bcs.s 5f
 cmpi.b #16,13(%a0)
 bhi.s 5f
 lea ((__piece_start-0x15538+0x155E6),%pc),%a6
 move.b (0,%a6,%d0.w),%d0
 tst.b (0xCDC5).w
 beq.s 5f
 lea ((__piece_start-0x15538+0x15654),%pc),%a6
 move.b (0,%a6,%d0.w),%d0
5: rts
)";

// Draws the panel and one pair of terrain pictures, 40 cells wide, at the byte offset in $CDD4. If
// the test at 0x15DD8 answers not equal, one map of 23 rows replaces the pair. Equal picture
// numbers need one drawing with block 0; different ones are drawn as a left picture and a mirrored
// right one, each with a block chosen to suit its neighbour.
constexpr uint32_t kPicturesDraw_AT = 0x0156B8, kPicturesDraw_END = 0x015826;
// The top byte of each entry at 0x5E2AC is a class, which can share the long with the pointer
// because the 68000 puts only 24 address bits on the bus. Class 0 on either side gives block 1 to
// both. Otherwise the classes less one index a table of 15 columns both ways: classes 3 and 5 read
// bytes 2 * 15 + 4 = 34 for the left and 4 * 15 + 2 = 62 for the right. A negative byte means
// block 3, or 4 on ground 4.
inline const char* const kPicturesDraw = R"(
 move.w #0x46A9,%d0
 lea 0x03AC68,%a0
 lea 0xFFF000,%a1
 jsr (0x5C60).l
 moveq #39,%d1
 moveq #5,%d2
 lea 0xFFF000,%a0
 lea 0xFF9600,%a1
 adda.w (0xCDD4).w,%a1
 jsr (0x8480).l
 bsr.w (__piece_start-0x156B8+0x15DD8)
 beq.s 1f
 move.w #0x0608,%d0
 lea 0x062174,%a0
 lea 0xFFF000,%a1
 jsr (0x5C60).l
 moveq #39,%d1
 moveq #22,%d2
 lea 0xFFF000,%a0
 lea 0xFF6000,%a1
 adda.w (0xCDD4).w,%a1
 jmp (0x8480).l
1: move.w #0x0608,%d0
 lea 0x0620AC,%a0
 lea 0xFFF000,%a1
 jsr (0x5C60).l
 moveq #39,%d1
 moveq #10,%d2
 lea 0xFFF000,%a0
 lea 0xFF6000,%a1
 adda.w (0xCDD4).w,%a1
 jsr (0x8480).l
 moveq #0,%d3
 move.b (0xCDD9).w,%d3
 moveq #0,%d4
 move.b (0xCDD8).w,%d4
 cmp.w %d3,%d4
 bne.s 2f
 lsl.w #2,%d3
 lea 0x05E2AC,%a6
 movea.l (0,%a6,%d3.w),%a0
 moveq #0,%d1
 jsr (0x15908).l
 rts
2: lsl.w #2,%d3
 lsl.w #2,%d4
 lea 0x05E2AC,%a6
 moveq #0,%d1
 move.b (0,%a6,%d3.w),%d1
 moveq #0,%d2
 move.b (0,%a6,%d4.w),%d2
 tst.b %d1
 beq.s 3f
 tst.b %d2
 beq.s 3f
 subq.w #1,%d1
 subq.w #1,%d2
 jsr (0x157E0).l
 andi.w #0xFF,%d1
 andi.w #0xFF,%d2
 bra.s 4f
3: moveq #1,%d1
 moveq #1,%d2
4: move.w %d2,-(%a7)
 move.w %d1,-(%a7)
 moveq #0,%d0
 move.b (0xCDD9).w,%d0
 lsl.w #2,%d0
 lea 0x05E2AC,%a6
 movea.l (0,%a6,%d0.w),%a0
 move.w (%a7)+,%d1
 bsr.w (__piece_start-0x156B8+0x15908)
 moveq #0,%d0
 move.b (0xCDD8).w,%d0
 lsl.w #2,%d0
 lea 0x05E2AC,%a6
 movea.l (0,%a6,%d0.w),%a0
 move.w (%a7)+,%d1
 bsr.w (__piece_start-0x156B8+0x159CC)
 rts
 at 0x157E0
 move.w %d1,%d5
 mulu #15,%d5
 add.w %d2,%d5
 move.w %d2,%d6
 mulu #15,%d6
 add.w %d1,%d6
 move.b ((__piece_start-0x156B8+0x15826),%pc,%d5.w),%d1
 bpl.s 1f
 bsr.w (__piece_start-0x156B8+0x15806)
1: move.b ((__piece_start-0x156B8+0x15826),%pc,%d6.w),%d2
 bpl.s 2f
 bsr.w (__piece_start-0x156B8+0x15816)
2: rts
 moveq #3,%d1
 cmpi.b #4,0xFFCDAB
 bne.s 3f
 moveq #4,%d1
3: rts
 moveq #3,%d2
 cmpi.b #4,0xFFCDAB
 bne.s 4f
 moveq #4,%d2
4: rts
)";


// Draws the left-anchored picture from a0, with d1 giving the number of blocks to skip first. The
// art and colours are loaded before the piece list is read, because the loader also moves a0 past
// the block's pointer and colour byte.
constexpr uint32_t kSideDraw_AT = 0x015908, kSideDraw_END = 0x0159CC;
// The list's count covers all its bytes, map numbers and $FF separators included: a count of 3 is
// one map and two pieces. After $FF comes a new map number. In a piece byte, bit 7 selects the
// other copy routine and the low bits a 6-byte record: column, row with bit 7 for the front image,
// width and height less one, and an offset into the decoded map. A negative column places the
// piece right after the last one, at a4; a width byte of 9 moves 20 bytes, 10 cells.
inline const char* const kSideDraw = R"(
 bsr.w (__piece_start-0x15908+0x15B10)
 move.w (0xCDB6).w,%d0
 bsr.w (__piece_start-0x15908+0x15A8C)
 moveq #0,%d7
 move.b (%a0)+,%d7
 subq.w #1,%d7
1: moveq #0,%d6
 move.b (%a0)+,%d6
 subq.w #1,%d7
 movem.l %d7/%a0-%a1,-(%a7)
 lsl.w #2,%d6
 lea 0x05ECA0,%a6
 movea.l (0,%a6,%d6.w),%a0
 lea 0xFFF000,%a1
 move.w (0xCDB6).w,%d0
 andi.w #0x7FFF,%d0
 jsr (0x5C60).l
 movem.l (%a7)+,%d7/%a0-%a1
2: moveq #0,%d6
 move.b (%a0)+,%d6
 subq.w #1,%d7
 cmpi.b #0xFF,%d6
 beq.s 1b
 move.b %d6,%d3
 andi.w #0x7F,%d6
 mulu #6,%d6
 lea 0x05EA48,%a6
 adda.w %d6,%a6
 tst.b (%a6)
 bmi.s 4f
 lea 0xFF6000,%a1
 tst.b 1(%a6)
 bpl.s 3f
 lea 0xFF8000,%a1
3: adda.w (0xCDD4).w,%a1
 moveq #0x7F,%d6
 and.b 1(%a6),%d6
 lsl.w #7,%d6
 add.b (%a6),%d6
 add.w %d6,%d6
 adda.w %d6,%a1
4: moveq #0,%d1
 move.b 2(%a6),%d1
 moveq #0,%d2
 move.b 3(%a6),%d2
 movem.l %d7/%a0,-(%a7)
 lea (0xF000).w,%a0
 adda.w 4(%a6),%a0
 lea 2(%a1,%d1.w),%a4
 adda.w %d1,%a4
 tst.b %d3
 bmi.s 5f
 jsr (0x8480).l
 bra.s 6f
5: jsr (0x8496).l
6: movea.l %a4,%a1
 movem.l (%a7)+,%d7/%a0
 tst.w %d7
 bpl.w 2b
 rts
)";

// Loads a picture block's tiles and ten colours for the tile base word in d0. The shift by 5 drops
// the attribute bits and leaves the VRAM address: $2290 gives $5200. The same word's top three
// bits choose the palette line, so $2478 writes at $FF0324 and $8478 at $FF0384.
constexpr uint32_t kPictureLoaders_AT = 0x015A8C, kPictureLoaders_END = 0x015B2C;
// A colour set is 120 bytes, six variants of 20. Weather 2 takes variant 1 and weather 3 variant
// 2, before the ground is looked at; ground 3 and up is its own variant number, so it may not pass
// 5, and lower ground gives 0. The routine at 0x15B10 skips d1 blocks, none for 0. A block is 5
// bytes, a count and its list, padded to an even address: from $1000 a count of 3 or 4 both end at
// $100A.
inline const char* const kPictureLoaders = R"(
 movea.l (%a0)+,%a2
 move.l %a0,-(%a7)
 movea.l %a2,%a0
 move.w %d0,-(%a7)
 lsl.w #5,%d0
 andi.l #0xFFFF,%d0
 lsl.l #2,%d0
 lsr.w #2,%d0
 addi.w #0x4000,%d0
 swap %d0
 move.l %d0,0xC00004
 jsr (0x5B1E).l
 move.w (%a7)+,%d7
 movea.l (%a7)+,%a0
 moveq #0,%d6
 move.b (%a0)+,%d6
 mulu #120,%d6
 lea 0x062736,%a5
 adda.l %d6,%a5
 bsr.s (__piece_start-0x15A8C+0x15AE8)
 mulu #20,%d0
 adda.w %d0,%a5
 move.w %d7,%d6
 lsr.w #8,%d6
 andi.w #0xE0,%d6
 lea 0xFF0304,%a6
 adda.w %d6,%a6
 moveq #9,%d7
7: move.w (%a5)+,(%a6)+
 dbf %d7,7b
 rts
 at 0x15AE8
 moveq #1,%d0
 cmpi.b #2,0xFFCDAA
 beq.s 8f
 moveq #2,%d0
 cmpi.b #3,0xFFCDAA
 beq.s 8f
 moveq #0,%d0
 move.b (0xCDAB).w,%d0
 cmpi.b #3,%d0
 bcc.s 8f
 moveq #0,%d0
8: rts
 subq.w #1,%d1
 bmi.s 10f
9: addq.l #5,%a0
 moveq #0,%d7
 move.b (%a0)+,%d7
 adda.w %d7,%a0
 addq.l #1,%a0
 move.l %a0,%d7
 bclr #0,%d7
 movea.l %d7,%a0
 dbf %d1,9b
10: rts
)";


// Uploads one column of 23 cells while the view pans. The caller passes the pan as a byte offset
// in d6 and its negative, wrapped to 128 bytes, in d5.
constexpr uint32_t kColumnUpload_AT = 0x015432, kColumnUpload_END = 0x015444;
// At pan 16, d6 is 4 and d5 is $7C: image column 78, just left of the first view at column 80,
// goes to plane column 62. The wrap keeps the target inside a plane row of 64 cells. The final
// jump lets the copy routine return straight to the caller.
inline const char* const kColumnUpload = R"(
 add.w %d5,%d0
 move.w #0,%d1
 move.w #22,%d2
 suba.w %d6,%a1
 jmp (0x8444).l
)";

// Picks the layout variant of a fixed figure. The entries at 0x1548A for side 0 and 0x154E0 for
// side 1 make the same tests with the sides exchanged, the opponent's shot kind first, so their
// order decides when both sides fire kinds 26 to 28.
constexpr uint32_t kVariants_AT = 0x01548A, kVariants_END = 0x015538;
// Variant 3 needs the opponent's terrain in 77 to 90; 91 is already outside. The entry at 0x154BE
// maps shot kinds 19 and 20 to 1, 28 to 2 and the rest to 0. The last entry reads the object kind
// from type byte +22, but picture numbers 451 and 526 override it with 6 and 7.
inline const char* const kVariants = R"(
 move.b (0xD08D).w,%d1
 bsr.w (__piece_start-0x1548A+0x15DC6)
 bne.s 1f
 moveq #1,%d0
 rts
1: move.b (0xD06D).w,%d1
 bsr.w (__piece_start-0x1548A+0x15DC6)
 bne.s 2f
 moveq #2,%d0
 rts
2: move.b (0xD08C).w,%d6
 cmpi.b #77,%d6
 bcs.s 3f
 cmpi.b #91,%d6
 bcc.s 3f
 moveq #3,%d0
 rts
3: moveq #0,%d0
 rts
 cmpi.b #19,%d0
 beq.w 4f
 cmpi.b #20,%d0
 beq.w 4f
 cmpi.b #28,%d0
 beq.s 5f
 moveq #0,%d0
 rts
4: moveq #1,%d0
 rts
5: moveq #2,%d0
 rts
 move.b (0xD06D).w,%d1
 bsr.w (__piece_start-0x1548A+0x15DC6)
 bne.s 6f
 moveq #1,%d0
 rts
6: move.b (0xD08D).w,%d1
 bsr.w (__piece_start-0x1548A+0x15DC6)
 bne.s 7f
 moveq #2,%d0
 rts
7: move.b (0xD06C).w,%d6
 cmpi.b #77,%d6
 bcs.s 8f
 cmpi.b #91,%d6
 bcc.s 8f
 moveq #3,%d0
 rts
8: moveq #0,%d0
 rts
 moveq #0,%d0
 move.b 22(%a0),%d0
 lea ((__piece_start-0x1548A+0x1762A),%pc),%a6
 move.b (0,%a6,%d0.w),%d0
 cmpi.w #451,20(%a0)
 bne.s 9f
 moveq #6,%d0
9: cmpi.w #526,20(%a0)
 bne.s 10f
 moveq #7,%d0
10: rts
)";


// The first two tests answer in the zero flag, so callers must branch before anything else changes
// it. At 0x15DC6 equal means that d1 is 26, 27 or 28.
constexpr uint32_t kTests_AT = 0x015DC6, kTests_END = 0x015E18;
// At 0x15DD8 not equal means an exchange in which both types have bit 1 of byte +25 set; a strike
// forces equal without looking at the types. It changes a6 and no data register, which lets the
// exchange keep its terrain value in d0 across the call. The entry at 0x15DFC starts the effects
// linked to object a0, 64 bytes apart, and counts byte +47 down to 0, so a second call starts
// none.
inline const char* const kTests = R"(
 cmpi.b #26,%d1
 beq.s 1f
 cmpi.b #27,%d1
 beq.s 1f
 cmpi.b #28,%d1
1: rts
 tst.b (0xCDE0).w
 beq.s 2f
 ori #4,%ccr
 rts
2: movea.l (0xCD10).w,%a6
 btst #1,25(%a6)
 beq.s 3f
 movea.l (0xCD8A).w,%a6
 btst #1,25(%a6)
3: rts
 moveq #0,%d7
 tst.b 47(%a0)
 beq.s 5f
 movea.l 32(%a0),%a1
4: bsr.w (__piece_start-0x15DC6+0x15E34)
 lea 64(%a1),%a1
 subq.b #1,47(%a0)
 bne.s 4b
5: rts
)";

// Fills side 0's object records from a layout of 6 bytes an entry: x word, y byte, lane byte and
// two bytes skipped. The count in d0 may be 0, which writes nothing, and must not exceed the 10
// records before side 1's area. The figure loader for this side must have run last, as $CDC4 is
// copied from it.
constexpr uint32_t kObjects0_AT = 0x015B2C, kObjects0_END = 0x015C64;
// Positions get 128 added, the VDP's sprite origin, in the high word of a 16.16 value. For a fixed
// figure each record first gets the halt handler and frame $FFFF; then record 0 gets the real
// handler and record 1 frame 0, so that order of stores matters. Other figures find their handler
// by row and lane: row 3, lane 2 is (3 * 4 + 2) * 4 = 56 bytes into 0x17E24. The stage timer is
// 140, or 40 when the test at 0x15DD8 answers not equal.
inline const char* const kObjects0 = R"(
 andi.w #0xFF,%d0
 subq.w #1,%d0
 bmi.w 9f
1: move.b #0x0F,8(%a0)
 move.w (%a1)+,%d6
 addi.w #128,%d6
 move.w %d6,16(%a0)
 moveq #0,%d6
 move.b (%a1)+,%d6
 addi.w #128,%d6
 move.w %d6,20(%a0)
 move.w #0x4392,10(%a0)
 clr.b 39(%a0)
 moveq #0,%d6
 move.b (%a1)+,%d6
 move.b %d6,44(%a0)
 clr.l 48(%a0)
 move.w %d6,%d5
 add.w %d5,%d5
 lea 0x015DBE,%a6
 move.w (0,%a6,%d5.w),48(%a0)
 movea.l (0xCD10).w,%a3
 btst #4,25(%a3)
 beq.s 3f
 move.w %d2,6(%a0)
 addq.w #5,6(%a0)
 move.w #0xFFFF,4(%a0)
 clr.w 0xFFD144
 move.l #0x016C04,(%a0)
 move.w %d1,%d5
 add.w %d5,%d5
 add.w %d5,%d5
 lea 0x0180A6,%a6
 move.l (0,%a6,%d5.w),(0xD100).w
 move.w %d2,%d5
 mulu #6,%d5
 lea 0x017FD4,%a6
 move.w (0,%a6,%d5.w),54(%a0)
 move.w (2,%a6,%d5.w),56(%a0)
 move.b (5,%a6,%d5.w),(0xCDE4).w
 addq.b #6,(0xCDE4).w
 move.b #0x1F,8(%a0)
 move.b #3,9(%a0)
 move.w %d1,-(%a7)
 move.b (0xD08D).w,%d1
 bsr.w (__piece_start-0x15B2C+0x15DC6)
 bne.s 2f
 move.b #4,9(%a0)
2: move.w (%a7)+,%d1
 move.b #150,36(%a0)
 addq.l #2,%a1
 bra.s 5f
3: move.w #0x8000,6(%a0)
 move.w %d6,4(%a0)
 move.b (0xCDDC).w,(0xCDE4).w
 btst #1,25(%a3)
 beq.s 4f
 clr.b (0xCDE4).w
4: move.w %d1,%d5
 lsl.w #2,%d5
 add.b %d6,%d5
 lsl.w #2,%d5
 lea 0x017E24,%a6
 move.l (0,%a6,%d5.w),(%a0)
 move.b #140,36(%a0)
 bsr.w (__piece_start-0x15B2C+0x15DD8)
 beq.s 6f
 move.b #40,36(%a0)
6: addq.l #2,%a1
5: clr.w 52(%a0)
 move.b (0xCDC4).w,45(%a0)
 clr.l 28(%a0)
 move.b #1,12(%a0)
 clr.l 40(%a0)
 move.b %d1,58(%a0)
 lea 64(%a0),%a0
 dbf %d0,1b
9: rts
)";

// Side 1's counterpart of the routine at 0x15B2C, using the same layout format and depth table but
// its own handler table at 0x17F04. It sets a0 itself, while side 0's routine takes it from the
// caller. A change to the record's fields has to be made in both.
constexpr uint32_t kObjects1_AT = 0x015C64, kObjects1_END = 0x015DBE;
// The x position is mirrored: layout x 40 becomes $1C0 - 40 = 408, where side 0 would get 168. In
// a wide battle 640 is taken off, giving -232, so the side starts outside the view and comes in
// with the pan. The fixed figure's screen position is mirrored from $240 and moved by the same
// 640. d1 is saved around the shot test because that test takes its argument there.
inline const char* const kObjects1 = R"(
 lea (0xD380).w,%a0
 andi.w #0xFF,%d0
 subq.w #1,%d0
 bmi.w 9f
1: move.b #0x0F,8(%a0)
 move.w #0x1C0,%d6
 sub.w (%a1)+,%d6
 tst.b (0xCDC5).w
 beq.s 7f
 subi.w #0x280,%d6
7: move.w %d6,16(%a0)
 moveq #0,%d6
 move.b (%a1)+,%d6
 addi.w #128,%d6
 move.w %d6,20(%a0)
 move.w #0x69AA,10(%a0)
 move.b #1,39(%a0)
 moveq #0,%d6
 move.b (%a1)+,%d6
 move.b %d6,44(%a0)
 clr.l 48(%a0)
 move.w %d6,%d5
 add.w %d5,%d5
 lea 0x015DBE,%a6
 move.w (0,%a6,%d5.w),48(%a0)
 movea.l (0xCD8A).w,%a3
 btst #4,25(%a3)
 beq.w 3f
 move.w %d2,6(%a0)
 addq.w #5,6(%a0)
 move.w #0xFFFF,4(%a0)
 clr.w 0xFFD3C4
 move.l #0x016C04,(%a0)
 move.w %d1,%d5
 add.w %d5,%d5
 add.w %d5,%d5
 lea 0x0180A6,%a6
 move.l (0,%a6,%d5.w),(0xD380).w
 move.w %d2,%d5
 mulu #6,%d5
 lea 0x017FD4,%a6
 move.w #0x240,%d4
 sub.w (0,%a6,%d5.w),%d4
 tst.b (0xCDC5).w
 beq.s 8f
 subi.w #0x280,%d4
8: move.w %d4,54(%a0)
 move.w (2,%a6,%d5.w),56(%a0)
 move.b (5,%a6,%d5.w),(0xCDE5).w
 addq.b #6,(0xCDE5).w
 move.b #0x1F,8(%a0)
 move.b #3,9(%a0)
 move.w %d1,-(%a7)
 move.b (0xD06D).w,%d1
 bsr.w (__piece_start-0x15C64+0x15DC6)
 bne.s 2f
 move.b #4,9(%a0)
2: move.w (%a7)+,%d1
 move.b #150,36(%a0)
 addq.l #2,%a1
 bra.s 5f
3: move.w #0x8020,6(%a0)
 move.w %d6,4(%a0)
 move.b (0xCDDD).w,(0xCDE5).w
 btst #1,25(%a3)
 beq.s 4f
 clr.b (0xCDE5).w
4: move.w %d1,%d5
 lsl.w #2,%d5
 add.b %d6,%d5
 lsl.w #2,%d5
 lea 0x017F04,%a6
 move.l (0,%a6,%d5.w),(%a0)
 move.b #140,36(%a0)
 bsr.w (__piece_start-0x15C64+0x15DD8)
 beq.s 6f
 move.b #40,36(%a0)
6: addq.l #2,%a1
5: clr.w 52(%a0)
 move.b (0xCDC4).w,45(%a0)
 clr.l 28(%a0)
 move.b #1,12(%a0)
 clr.l 40(%a0)
 move.b %d1,58(%a0)
 lea 64(%a0),%a0
 dbf %d0,1b
9: rts
)";

// The mirrored picture ends at $015A8C, the entry of picture_art_load.
constexpr uint32_t kMirrored_AT = 0x0159CC, kMirrored_END = 0x015A8C;
// Draws the right-hand picture by mirroring the records used at 0x15908. Columns count back from
// byte $50, the cell after column 39, and the two copy routines change places. A piece at column 3
// with width byte 4, columns 3 to 7 on the left, lands on 32 to 36. a4 keeps the piece's left
// edge, so a following piece with a negative column joins on the left. The map number is read
// without clearing d6; its upper byte is already 0, from the art loader's mask or the $FF read
// before.
inline const char* const kMirrored = R"(
 bsr.w (__piece_start-0x159CC+0x15B10)
 move.w (0xCDD6).w,%d0
 bsr.w (__piece_start-0x159CC+0x15A8C)
 moveq #0,%d7
 move.b (%a0)+,%d7
 subq.w #1,%d7
1: move.b (%a0)+,%d6
 subq.w #1,%d7
 movem.l %d7/%a0-%a1,-(%a7)
 lsl.w #2,%d6
 lea 0x05ECA0,%a6
 movea.l (0,%a6,%d6.w),%a0
 lea (0xF000).w,%a1
 move.w (0xCDD6).w,%d0
 andi.w #0x7FFF,%d0
 jsr (0x5C60).w
 movem.l (%a7)+,%d7/%a0-%a1
2: moveq #0,%d6
 move.b (%a0)+,%d6
 subq.w #1,%d7
 cmpi.b #0xFF,%d6
 beq.s 1b
 move.b %d6,%d3
 add.b %d6,%d6
 mulu #3,%d6
 lea 0x05EA48,%a6
 adda.w %d6,%a6
 tst.b (%a6)
 bmi.s 4f
 lea 0xFF6050,%a1
 tst.b 1(%a6)
 bpl.s 3f
 lea (0x8050).w,%a1
3: adda.w (0xCDD4).w,%a1
 moveq #0x7F,%d6
 and.b 1(%a6),%d6
 lsl.w #8,%d6
 adda.w %d6,%a1
 moveq #0,%d6
 move.b (%a6),%d6
 add.w %d6,%d6
 suba.w %d6,%a1
4: moveq #0,%d1
 move.b 2(%a6),%d1
 moveq #0,%d2
 move.b 3(%a6),%d2
 movem.l %d7/%a0,-(%a7)
 lea (0xF000).w,%a0
 adda.w 4(%a6),%a0
 suba.w %d1,%a1
 suba.w %d1,%a1
 subq.l #2,%a1
 movea.l %a1,%a4
 tst.b %d3
 bmi.s 5f
 jsr (0x8496).l
 bra.s 6f
5: jsr (0x8480).l
6: movea.l %a4,%a1
 movem.l (%a7)+,%d7/%a0
 tst.w %d7
 bpl.w 2b
 rts
)";
// Sets the top three bits of the text tile word for the unit in a0, from its byte +15. Priority is
// always meant to be on, so $80 is added before the shift into the high byte.
constexpr uint32_t kPalette_AT = 0x014C54, kPalette_END = 0x014C70;
// Byte +15 of 4 gives 2 * 32 + $80 = $C0, so the word becomes $C000 plus the old tile bits. Values
// up to 7 fit the two palette bits; at 8 the byte addition would wrap to 0 and lose the priority
// too.
inline const char* const kPalette = R"(
 moveq #0,%d6
 move.b 15(%a0),%d6
 lsr.w #1,%d6
 lsl.w #5,%d6
 addi.b #0x80,%d6
 lsl.w #8,%d6
 andi.w #0x1FFF,(0xCD04).w
 or.w %d6,(0xCD04).w
 rts
)";

// Prints one side's column of four values. The first and fourth come from the side's own record in
// a0, the second and third from the opponent's in a2, so callers must swap both pointers for the
// other side.
constexpr uint32_t kValues_AT = 0x014C70, kValues_END = 0x014CB0;
// d0 is the step added to a1 between values, on top of any movement by the print routine. It is
// kept on the stack because d0 need not survive those calls, and it is popped before the last
// value, since the closing jump returns straight to the caller.
inline const char* const kValues = R"(
 move.w %d0,-(%a7)
 moveq #0,%d1
 move.b (%a0),%d1
 moveq #2,%d3
 jsr (0x82C0).l
 adda.w (%a7),%a1
 moveq #0,%d1
 move.b 1(%a2),%d1
 moveq #2,%d3
 jsr (0x82C0).l
 adda.w (%a7),%a1
 moveq #0,%d1
 move.b 2(%a2),%d1
 moveq #2,%d3
 jsr (0x82C0).l
 adda.w (%a7),%a1
 move.w (%a7)+,%d0
 moveq #0,%d1
 move.b 3(%a0),%d1
 moveq #2,%d3
 jmp (0x82C0).l
)";

} // namespace battle_reference
