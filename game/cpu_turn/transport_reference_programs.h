/*
 * Hands out one constant list of assembler texts, keyed by routine entry address, in which passes,
 * scorers, finishers and small tests call one another through fixed addresses. A pass walks
 * 24-byte unit records from the pointer in $FF0804 and, for a unit that qualifies, usually calls
 * 0x01EE6E, a scorer, 0x01EEC8, 0x01F36C and then a finisher. Scorers fill the 4096-byte map at
 * $FF3000, many of them from the reach maps at $FF5000 and $FF7000. Finishers then read the chosen
 * cell at $FF0838, where 0xFF means none. The unit in hand travels through $FF0814, so programs
 * often reload A0 from there after calls. Small tests answer in D0 or in the condition codes.
 */
#pragma once
// Reference 68000 programs of the cargo, slot and weapon tests, the threat maximum over a unit's
// reach and the enemy-base scoring, written from their step descriptions and assembled at the
// routines' addresses for the differential tests (calls as branches to `__piece_start+TARGET-ENTRY`).
#include <string>
#include <vector>

#include "game/testing/diff_harness.h"

namespace cpu_turn_test {

// One cargo slot of the unloading after a move: a cell drawn (`pick`), the slot byte tested
// (`fail`: the form of the branch to the screen update at 8; `next`: the next slot's label), the
// carried unit and its slot byte named in $FFCD78/$FFCD7C by long address, and `place`.
inline std::string unload_slot(int offset, const char* pick, char fail, const char* next, const char* place)
{
    // The offset goes into the text twice, once to read the slot byte and once to form the address
    // stored in $FFCD7C, so the byte tested and the byte named to the placing are the same one. It
    // is printed in decimal as a displacement from A0: 12 becomes `12(%a0)`. The callers pass 10
    // to 12 for the first unloading and 10 to 13 for the second, the same four bytes that
    // unit_cargo_count reads.
    const std::string off = std::to_string(offset);
    // The cell is drawn before the slot byte is looked at, so an empty slot still costs a draw,
    // and D2 = 0xFF ends the unloading for the later slots too. A byte of 0x40 or more skips to
    // `next`. MOVEQ clears D0 first because MOVE.B leaves the upper bits alone and MULU reads a
    // whole word. Slot byte 3 gives 3 * 24 = 72, so $FFCD78 receives the pointer in $FF0804 plus
    // 72. `pick` must return with A0 on the carrier; both draws load it from $FF0814. `pick` is
    // given a leading space here, while `place` has to bring its own.
    return std::string(" ") + pick + "\n cmpi.b #0xFF,%d2\n beq." + fail + " 8f\n moveq #0,%d0\n move.b " + off +
           "(%a0),%d0\n cmpi.b #0x40,%d0\n bcc.s " + next + "\n mulu #24,%d0\n movea.l (0xFF0804).l,%a1\n"
           " adda.l %d0,%a1\n move.l %a1,(0xFFCD78).l\n lea " + off + "(%a0),%a1\n move.l %a1,(0xFFCD7C).l\n" +
           place + "\n";
}

// Most programs are plain literals; the unloadings at 0x01D2E0 and 0x01D5C0 are joined from a
// head, three or four `unload_slot` texts and a tail. The numbered label put before each later
// slot must match the `next` of the slot above it, and the last slot names 8, the screen update in
// the tail. Scores in these programs are byte arithmetic and wrap: in transport_score_enemy_base a
// reach byte of 0 becomes 255, 254 becomes 1, and 0xFF becomes 0, which leaves such a cell without
// a score. In transport_score_home_base a cell at distance 2 gets (5 - 2) squared, 9, plus its
// reach byte.
inline const std::vector<ReferencePiece>& transport_reference_pieces()
{
    // The draws and placings of the two unloadings after a move.
    const char* const NEAR_PICK = "jsr (0x01D022).l";
    // This is a relative call: 0x1D3C6 - 0x1D2E0 = 0xE6 bytes past the piece start, where
    // unload_listed_unit saves A0 round the placing. It holds only inside the piece entered at
    // 0x01D2E0; spliced into another piece it would land elsewhere, while the absolute JSR of the
    // draw would not. With this 4-byte call the three slots take 58, 56 and 56 bytes. The first
    // slot's branch to 8 must cross 156 bytes, beyond the 127 a short branch can span, so it is
    // passed 'w'; the second crosses 100 and can be 's'.
    const char* const NEAR_PLACE = " bsr.w __piece_start+0x1D3C6-0x1D2E0";
    // The target lies 0x56A bytes before this piece and is the second way into the program at
    // 0x01D022. Both draws centre on the cell in the first two bytes of the unit at $FF0814; they
    // differ in the reach that filters the neighbours, here from the unit's own cell with range 6,
    // in the other from bytes +20 and +21 with range 60. The draw then counts down 1 to 16 usable
    // cells, cycling through six neighbours, and returns the next one. With three usable cells and
    // a count of 4, the fifth hit is taken, which is the second cell. If a first round finds none,
    // D2 is 0xFF.
    const char* const ARRIVAL_PICK = "bsr.w __piece_start+0x1D056-0x1D5C0";
    // These are the steps of unload_listed_unit written in line, so each slot grows by 10 bytes
    // over the one with the relative call. That is why two slots of the second unloading need the
    // word branch to 8 instead of one: from slot 11 the distance is 182 bytes, from slot 12 it is
    // 118, close to the short limit of 127. Lengthening this text or a later slot can push slot 12
    // out of range. The restored A0 is not what the next slot reads through, since the draw ahead
    // of it loads A0 from $FF0814 again.
    const char* const PLACE_KEEPING_A0 = " movem.l %a0,-(%a7)\n jsr (0x00C246).l\n movem.l (%a7)+,%a0";
    // Each entry starts with the address its program is entered at, and every
    // `__piece_start+TARGET-ENTRY` in the text must subtract that same address, even past a second
    // way in: the code after 0x1D056 still subtracts 0x1D022. Many entries add a later address,
    // often the entry of another piece, as 0x01B2CC after the program at 0x01B242. Instruction
    // lengths matter, because the `at` lines name the address reached at that point: the BSR.W at
    // 0x1B268 takes 4 bytes, so 0x1B26C follows. The `.word` pairs keep a zero displacement that
    // an assembler may drop, which would shift what follows by 2 bytes.
    static const std::vector<ReferencePiece> list = {
    // ai_site_within_three_moves, reach_foreign_site_test
    {0x01B242, R"(
 movem.l %a0,-(%a7)
 move.w (%a0),(0xFFCD4E).l
 moveq #0,%d0
 move.b 8(%a6),%d0
 mulu #3,%d0
 move.w %d0,(0xCD4C).w
 move.b 13(%a6),(0xCD4A).w
 move.b (0xFF0800).l,(0xCD52).w
 bsr.w __piece_start+0x1FA46-0x1B242
 at 0x1B26C
 bsr.w __piece_start+0x1B286-0x1B242
 at 0x1B270
 tst.b %d0
 beq.w 1f
 moveq #1,%d0
 movem.l (%a7)+,%a0
 rts
1: moveq #0,%d0
 movem.l (%a7)+,%a0
 rts
 at 0x1B286
 lea (0xA000).w,%a2
 lea (0xFF5000).l,%a3
 move.w #0xFFF,%d7
2: cmpi.b #0xFF,(%a3)
 beq.s 3f
 moveq #0,%d0
 move.b (%a2),%d0
 bsr.w __piece_start+0x20226-0x1B242
 at 0x1B2A2
 lea (0x22C8C).l,%a5
 move.b 0(%a5,%d0.w),%d0
 cmpi.b #0xFF,%d0
 beq.w 3f
 lsr.b #4,%d0
 bsr.w __piece_start+0x1ABB4-0x1B242
 at 0x1B2BA
 bne.s 3f
 moveq #1,%d0
 rts
3: addq.l #1,%a3
 addq.l #1,%a2
 dbf %d7,2b
 moveq #0,%d0
 rts
)", 0x01B2CC},
    // army_pass_board_carrier: the marked, the far capture units with no site near, the far
    // class-5 units on a quiet cell and the others near home without room or carrying, to board
    {0x01B136, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1F70A-0x1B136
 tst.b %d0
 beq.w 9f
 bsr.w __piece_start+0x1F730-0x1B136
 cmpi.b #5,22(%a0)
 beq.w 8f
 btst #0,25(%a6)
 bne.w 5f
 bsr.w __piece_start+0x1B2CC-0x1B136
 tst.b %d0
 beq.w 9f
 btst #1,25(%a6)
 bne.w 9f
 cmpi.b #29,22(%a6)
 beq.w 9f
 move.b 24(%a6),%d0
 andi.b #0xE0,%d0
 cmpi.b #0xA0,%d0
 bne.s 6f
 bsr.w __piece_start+0x1E4E8-0x1B136
 tst.b %d0
 bne.w 9f
 movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1F6B0-0x1B136
 bsr.w __piece_start+0x1DC70-0x1B136
 movem.l (%a7)+,%d3/%a0
 .word 0x1428,0x0000 | move.b 0(%a0),%d2 with its zero displacement
 move.b 1(%a0),%d1
 bsr.w __piece_start+0x1F8EA-0x1B136
 lea (0xFF3000).l,%a1
 tst.b 0(%a1,%d1.w)
 beq.s 8f
 bra.s 9f
6: move.b (0xFF0802).l,%d2
 move.b (0xFF0803).l,%d1
 movem.l %d3,-(%a7)
 move.b 1(%a0),%d3
 .word 0x1828,0x0000 | move.b 0(%a0),%d4 with its zero displacement
 bsr.w __piece_start+0x1FAA6-0x1B136
 movem.l (%a7)+,%d3
 cmpi.b #10,%d0
 bcc.w 9f
 move.w 16(%a6),%d0
 andi.w #0x71FF,%d0
 beq.s 8f
 btst #5,4(%a0)
 beq.s 9f
 bra.s 8f
5: bsr.w __piece_start+0x1B2CC-0x1B136
 tst.b %d0
 beq.s 9f
 bsr.w __piece_start+0x1B242-0x1B136
 tst.b %d0
 bne.s 9f
8: bsr.w __piece_start+0x1FAD0-0x1B136
 moveq #5,%d0
 bsr.w __piece_start+0x1EE6E-0x1B136
 bsr.w __piece_start+0x1B2FA-0x1B136
 bsr.w __piece_start+0x1EEC8-0x1B136
 bsr.w __piece_start+0x1F36C-0x1B136
 bsr.w __piece_start+0x1B37A-0x1B136
9: movem.l (%a7)+,%d3/%a0
 adda.w #24,%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.w 1b
 rts
)", 0x01B240},
    // unit_far_from_transport_origin
    {0x01B2CC, R"(
 movem.l %d3,-(%a7)
 move.b (0xFF0858).l,%d2
 move.b (0xFF0859).l,%d1
 .word 0x1828,0x0000 | move.b 0(%a0),%d4 with its zero displacement
 move.b 1(%a0),%d3
 bsr.w __piece_start+0x1FAA6-0x1B2CC
 movem.l (%a7)+,%d3
 cmpi.b #6,%d0
 bcs.s 1f
 moveq #1,%d0
 rts
1: moveq #0,%d0
 rts
)", 0x01B2FA},
    // board_carrier_move: the mark; the executor in the long-range variant; the move, and the
    // boarding when it ended on the cell
    {0x01B37A, R"(
 move.b #5,22(%a0)
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 9f
 tst.b (0xFF0808).l
 beq.s 1f
 bra.w __piece_start+0x1EF38-0x1B37A
1: bsr.w __piece_start+0x1FA56-0x1B37A
 tst.b %d0
 beq.s 2f
 jsr (0x00BFC6).l
 movea.l (0xFF0814).l,%a0
 move.b #0,22(%a0)
 rts
2: bsr.w __piece_start+0x204D0-0x1B37A
9: rts
)", 0x01B3B8},
    // army_pass_transport_pickup: transports with room for classes 1 and 5 only, driven to the
    // waiting units, and the board-carrier pass after each move
    {0x01B3B8, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: bsr.w __piece_start+0x1F70A-0x1B3B8
 tst.b %d0
 beq.w 9f
 bsr.w __piece_start+0x1F730-0x1B3B8
 move.w 16(%a6),%d0
 andi.w #0x7007,%d0
 beq.s 9f
 move.w 16(%a6),%d0
 andi.w #0x0FF8,%d0
 bne.s 9f
 bsr.w __piece_start+0x1CBEE-0x1B3B8
 tst.b %d0
 bne.s 9f
 bsr.w __piece_start+0x1CB58-0x1B3B8
 tst.b %d0
 bne.s 9f
 bsr.w __piece_start+0x1FAD0-0x1B3B8
 moveq #4,%d0
 movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1EE6E-0x1B3B8
 bsr.w __piece_start+0x1B438-0x1B3B8
 bsr.w __piece_start+0x1EEC8-0x1B3B8
 bsr.w __piece_start+0x1F36C-0x1B3B8
 cmpi.b #0xFF,(0xFF0838).l
 beq.w 8f
 bsr.w __piece_start+0x1B59C-0x1B3B8
 bsr.w __piece_start+0x1B136-0x1B3B8
8: movem.l (%a7)+,%d3/%a0
9: adda.w #24,%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 rts
)", 0x01B434},
    // transport_pickup_move
    {0x01B59C, R"(
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 9f
 tst.b (0xFF0808).l
 beq.s 1f
 bra.w __piece_start+0x1EF38-0x1B59C
1: bsr.w __piece_start+0x1FA56-0x1B59C
 bsr.w __piece_start+0x204D0-0x1B59C
9: rts
)", 0x01B5BC},
    // carrier_cells_score
    {0x01B2FA, R"(
 bsr.w __piece_start+0x1F6B0-0x1B2FA
 move.w (%a0),(0xFFCD4E).l
 moveq #0,%d0
 move.b 8(%a6),%d0
 mulu #3,%d0
 move.w %d0,(0xCD4C).w
 move.b 13(%a6),(0xCD4A).w
 move.b (0xFF0800).l,(0xCD52).w
 bsr.w __piece_start+0x1FA46-0x1B2FA
 at 0x1B324
 lea (0xFF5000).l,%a3
 lea (0xFF7000).l,%a4
 lea (0xFF3000).l,%a5
 moveq #0,%d7
1: btst #1,(%a4)
 beq.s 2f
 move.w %d7,%d1
 andi.w #0x3F,%d1
 move.w %d7,%d2
 lsr.w #6,%d2
 bsr.w __piece_start+0x1F78A-0x1B2FA
 at 0x1B34C
 bsr.w __piece_start+0x1F74C-0x1B2FA
 at 0x1B350
 moveq #0,%d0
 move.b 8(%a6),%d0
 mulu #3,%d0
 cmp.b 5(%a1),%d0
 bcc.s 2f
 move.b (%a3),%d0
 addq.b #6,%d0
 neg.b %d0
 move.b %d0,(%a5)
2: addq.l #1,%a3
 addq.l #1,%a4
 addq.l #1,%a5
 addq.w #1,%d7
 cmpi.w #0x1000,%d7
 bcs.s 1b
 rts
)"},
    // unit_cargo_state: the count, the largest of the five fields held at 2, the compare
    {0x01CB58, R"(
 bsr.s __piece_start+0x1CBC2-0x1CB58
 move.b %d0,%d2
 moveq #0,%d0
 move.w 16(%a6),%d1
 andi.w #0x0007,%d1
 cmp.b %d1,%d0
 bcc.s 1f
 move.b %d1,%d0
1: move.w 16(%a6),%d1
 andi.w #0x0038,%d1
 lsr.w #3,%d1
 cmp.b %d1,%d0
 bcc.s 2f
 move.b %d1,%d0
2: move.w 16(%a6),%d1
 andi.w #0x01C0,%d1
 lsr.w #6,%d1
 cmp.b %d1,%d0
 bcc.s 3f
 move.b %d1,%d0
3: move.w 16(%a6),%d1
 andi.w #0x0E00,%d1
 lsr.w #8,%d1
 lsr.w #1,%d1
 cmp.b %d1,%d0
 bcc.s 4f
 move.b %d1,%d0
4: move.w 16(%a6),%d1
 andi.w #0x7000,%d1
 lsr.w #8,%d1
 lsr.w #4,%d1
 cmp.b %d1,%d0
 bcc.s 5f
 move.b %d1,%d0
5: cmpi.b #3,%d0
 bcs.s 6f
 moveq #2,%d0
6: cmp.b %d0,%d2
 scc %d0
 andi.b #1,%d0
 rts
)", 0x01CBC2},
    // unit_cargo_count
    {0x01CBC2, R"(
 moveq #0,%d0
 cmpi.b #0x40,10(%a0)
 bcc.s 1f
 addq.l #1,%d0
1: cmpi.b #0x40,11(%a0)
 bcc.s 2f
 addq.l #1,%d0
2: cmpi.b #0x40,12(%a0)
 bcc.s 3f
 addq.l #1,%d0
3: cmpi.b #0x40,13(%a0)
 bcc.s 4f
 addq.l #1,%d0
4: rts
)", 0x01CBEE},
    // unit_cargo_kinds_scan: the counters rebuilt, classes 1-4 against their fields, class 5
    {0x01CBEE, R"(
 clr.l (0xFF08E8).l
 clr.b (0xFF08EC).l
 bsr.s __piece_start+0x1CC78-0x1CBEE
 move.w 16(%a6),%d0
 andi.w #0x0007,%d0
 beq.s 1f
 move.b (0xFF08E8).l,%d1
 cmp.b %d0,%d1
 bcc.s 9f
1: move.w 16(%a6),%d0
 andi.w #0x0038,%d0
 beq.s 2f
 lsr.w #3,%d0
 move.b (0xFF08E9).l,%d1
 cmp.b %d0,%d1
 bcc.s 9f
2: move.w 16(%a6),%d0
 andi.w #0x01C0,%d0
 beq.s 3f
 lsr.w #6,%d0
 move.b (0xFF08EA).l,%d1
 cmp.b %d0,%d1
 bcc.s 9f
3: move.w 16(%a6),%d0
 andi.w #0x0E00,%d0
 beq.s 4f
 lsr.w #8,%d0
 lsr.w #1,%d0
 move.b (0xFF08EB).l,%d1
 cmp.b %d0,%d1
 bcc.s 9f
4: move.w 16(%a6),%d0
 andi.w #0x7000,%d0
 bne.s 5f
 moveq #1,%d0
 rts
5: lsr.w #8,%d0
 lsr.w #4,%d0
 move.b (0xFF08EC).l,%d1
 cmp.b %d0,%d1
 bcc.s 9f
 moveq #0,%d0
 rts
9: moveq #1,%d0
 rts
)", 0x01CC78},
    // cargo_count_by_class: A6 kept round the four slots
    {0x01CC78, R"(
 movem.l %a6,-(%a7)
 moveq #0,%d0
 move.b 10(%a0),%d0
 cmpi.b #0x40,%d0
 bcc.s 1f
 bsr.w __piece_start+0x1CCC2-0x1CC78
1: moveq #0,%d0
 move.b 11(%a0),%d0
 cmpi.b #0x40,%d0
 bcc.s 2f
 bsr.w __piece_start+0x1CCC2-0x1CC78
2: moveq #0,%d0
 move.b 12(%a0),%d0
 cmpi.b #0x40,%d0
 bcc.s 3f
 bsr.w __piece_start+0x1CCC2-0x1CC78
3: moveq #0,%d0
 move.b 13(%a0),%d0
 cmpi.b #0x40,%d0
 bcc.s 4f
 bsr.w __piece_start+0x1CCC2-0x1CC78
4: movem.l (%a7)+,%a6
 rts
)", 0x01CCC2},
    // cargo_class_tally, as described (a class 0, 6 or 7 raises a byte past the counters)
    {0x01CCC2, R"(
 mulu.w #24,%d0
 movea.l (0xFF0804).l,%a1
 adda.l %d0,%a1
 jsr (0x1F74C).l
 moveq #0,%d0
 move.b 24(%a6),%d0
 lsr.b #5,%d0
 subq.b #1,%d0
 lea (0xFF08E8).l,%a1
 addq.b #1,0(%a1,%d0.w)
 rts
)", 0x01CCEA},
    // transport_score_landing_cells: the reach from the target, the held cells out of it, the
    // neighbour walk, the distance scores
    {0x01CF2C, R"(
 bsr.w __piece_start+0x1F6B0-0x1CF2C
 movea.l (0xFF0814).l,%a0
 move.b 20(%a0),(0xCD4E).w
 move.b 21(%a0),(0xCD4F).w
 move.w 20(%a0),(0xFF0858).l
 move.w #60,(0xCD4C).w
 move.b #11,(0xCD4A).w
 move.b (0xFF0800).l,%d0
 ori.b #0x10,%d0
 move.b %d0,(0xCD52).w
 bsr.w __piece_start+0x1FA46-0x1CF2C
 lea (0xB000).w,%a0
 move.w #255,%d5
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 bsr.w __piece_start+0x1F8EA-0x1CF2C
 lea (0xFF7000).l,%a1
 adda.l %d1,%a1
 clr.b (%a1)
2: adda.w #24,%a0
 dbf %d5,1b
 lea (0xFF7000).l,%a1
 moveq #0,%d4
3: moveq #0,%d3
4: btst #0,(%a1)
 beq.s 5f
 move.b %d4,(0xFF0860).l
 move.b %d3,(0xFF0861).l
 move.b #2,(0xFF0862).l
 move.l #0xFF3000,(0xFF0864).l
 bsr.w __piece_start+0x1F994-0x1CF2C
5: addq.l #1,%a1
 addq.b #1,%d3
 cmpi.b #64,%d3
 bcs.s 4b
 addq.b #1,%d4
 cmpi.b #64,%d4
 bcs.s 3b
 move.b (0xFF0858).l,%d2
 move.b (0xFF0859).l,%d1
 lea (0xFF3000).l,%a1
 moveq #0,%d4
6: moveq #0,%d3
7: cmpi.b #2,(%a1)
 bcs.s 8f
 bsr.w __piece_start+0x1FAA6-0x1CF2C
 move.b #250,%d7
 sub.b %d0,%d7
 move.b %d7,(%a1)
8: addq.l #1,%a1
 addq.b #1,%d3
 cmpi.b #64,%d3
 bcs.s 7b
 addq.b #1,%d4
 cmpi.b #64,%d4
 bcs.s 6b
 rts
)"},
    // contact_move_and_unload: the move, then the class-5 cargo unit set down by contact or by
    // the count of the carrier's cell
    {0x01DBC6, R"(
 bsr.w __piece_start+0x1B0B4-0x1DBC6
 movea.l (0xFF0814).l,%a0
 btst #5,4(%a0)
 beq.s 9f
 bsr.w __piece_start+0x1DDCE-0x1DBC6
 cmpi.b #0xFF,%d0
 beq.s 9f
 bsr.w __piece_start+0x1DE5C-0x1DBC6
 beq.s 3f
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 lea (0xB000).w,%a0
 moveq #0,%d7
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 move.b 15(%a0),%d0
 bsr.w __piece_start+0x1ABB4-0x1DBC6
 tst.b %d0
 bne.s 2f
 bsr.w __piece_start+0x1F730-0x1DBC6
 btst #1,25(%a6)
 beq.s 2f
 move.b (%a0),%d4
 move.b 1(%a0),%d3
 bsr.w __piece_start+0x1FAA6-0x1DBC6
 cmpi.b #10,%d0
 bcs.s 5f
2: adda.w #24,%a0
 addq.w #1,%d7
 cmpi.w #256,%d7
 bcs.s 1b
9: rts
3: move.b (%a0),%d2
 move.b 1(%a0),%d1
 bsr.w __piece_start+0x1F8EA-0x1DBC6
 lea (0xFF3000).l,%a1
 tst.b 0(%a1,%d1.w)
 beq.s 9b
5: movea.l (0xFF0814).l,%a0
 jsr (0x1D056).l
 cmpi.b #0xFF,%d2
 beq.s 9b
 bsr.w __piece_start+0x1DE34-0x1DBC6
 rts
)"},
    // army_pass_transport_01cab6: the group's transports, full or hit by the kinds scan to the
    // enemy base, empty ones home, loaded ones with room passed over
    {0x01CAB6, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1F70A-0x1CAB6
 tst.b %d0
 beq.s 5f
 bsr.w __piece_start+0x1F730-0x1CAB6
 move.w 16(%a6),%d0
 andi.w #0x7FFF,%d0
 beq.s 5f
 btst #1,25(%a6)
 beq.s 5f
 btst #5,4(%a0)
 beq.w 4f
 bsr.w __piece_start+0x1CBEE-0x1CAB6
 tst.b %d0
 bne.s 3f
 bsr.w __piece_start+0x1CB58-0x1CAB6
 tst.b %d0
 beq.s 5f
3: bsr.w __piece_start+0x1FAD0-0x1CAB6
 move.b (0xFF086A).l,20(%a0)
 move.b (0xFF086B).l,21(%a0)
 moveq #14,%d0
 bsr.w __piece_start+0x1EE6E-0x1CAB6
 bsr.w __piece_start+0x1CCEC-0x1CAB6
 bsr.w __piece_start+0x1EEC8-0x1CAB6
 bsr.w __piece_start+0x1F36C-0x1CAB6
 bsr.w __piece_start+0x1CDF0-0x1CAB6
 bra.w 5f
4: bsr.w __piece_start+0x1FAD0-0x1CAB6
 moveq #15,%d0
 bsr.w __piece_start+0x1EE6E-0x1CAB6
 bsr.w __piece_start+0x1CD8E-0x1CAB6
 bsr.w __piece_start+0x1EEC8-0x1CAB6
 bsr.w __piece_start+0x1F36C-0x1CAB6
 bsr.w __piece_start+0x1CE0C-0x1CAB6
5: movem.l (%a7)+,%d3/%a0
 adda.w #24,%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.w 1b
 rts
)", 0x01CB58},
    // army_pass_transport_01ce2c: the group's transports, loaded ones to the enemy base unless
    // near home on a marked cell with room, empty ones to the class-1 cells near home
    {0x01CE2C, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1F70A-0x1CE2C
 tst.b %d0
 beq.w 5f
 bsr.w __piece_start+0x1F730-0x1CE2C
 move.w 16(%a6),%d0
 andi.w #0x71F8,%d0
 beq.w 5f
 btst #3,24(%a6)
 beq.w 5f
 btst #5,4(%a0)
 beq.s 4f
 move.l %d3,-(%a7)
 move.b (0xFF0802).l,%d2
 move.b (0xFF0803).l,%d1
 move.b 1(%a0),%d3
 move.b (%a0),%d4
 bsr.w __piece_start+0x1FAA6-0x1CE2C
 move.l (%a7)+,%d3
 cmpi.b #10,%d0
 bcc.s 3f
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 bsr.w __piece_start+0x20214-0x1CE2C
 lea (0x01D3D6).l,%a1
 tst.b 0(%a1,%d0.w)
 beq.s 3f
 bsr.w __piece_start+0x1CBEE-0x1CE2C
 tst.b %d0
 bne.s 3f
 bsr.w __piece_start+0x1CB58-0x1CE2C
 tst.b %d0
 beq.s 5f
3: bsr.w __piece_start+0x1FAD0-0x1CE2C
 move.b (0xFF086A).l,20(%a0)
 move.b (0xFF086B).l,21(%a0)
 moveq #8,%d0
 bsr.w __piece_start+0x1EE6E-0x1CE2C
 bsr.w __piece_start+0x1CF2C-0x1CE2C
 bsr.w __piece_start+0x1EEC8-0x1CE2C
 bsr.w __piece_start+0x1F36C-0x1CE2C
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 5f
 bsr.w __piece_start+0x1D2BA-0x1CE2C
 bra.s 5f
4: bsr.w __piece_start+0x1FAD0-0x1CE2C
 moveq #9,%d0
 bsr.w __piece_start+0x1EE6E-0x1CE2C
 bsr.w __piece_start+0x1D22C-0x1CE2C
 bsr.w __piece_start+0x1EEC8-0x1CE2C
 bsr.w __piece_start+0x1F36C-0x1CE2C
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 5f
 bsr.w __piece_start+0x1D3A6-0x1CE2C
5: movem.l (%a7)+,%d3/%a0
 adda.w #24,%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.w 1b
 rts
)", 0x01CF1A},
    // transport_landing_finish: held back by weather 3 and 5
    {0x01D2BA, R"(
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 9f
 tst.b (0xFF0808).l
 bne.w __piece_start+0x1EF38-0x1D2BA
 cmpi.b #3,(0xCDAA).w
 beq.s 9f
 cmpi.b #5,(0xCDAA).w
 bne.s __piece_start+0x1D2E0-0x1D2BA
9: rts
)", 0x01D2E0},
    // transport_home_finish
    {0x01D3A6, R"(
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 9f
 tst.b (0xFF0808).l
 bne.s 1f
 bsr.w __piece_start+0x1FA56-0x1D3A6
 bsr.w __piece_start+0x204D0-0x1D3A6
9: rts
1: bra.w __piece_start+0x1EF38-0x1D3A6
)", 0x01D3C6},
    // transport_move_and_unload (first group): the move, then slots +10 to +12 each on a cell
    // drawn afresh near the target
    {0x01D2E0, std::string(R"(
 cmpi.b #0xFF,(0xFF0838).l
 beq.w 9f
 bsr.w __piece_start+0x1FA56-0x1D2E0
 tst.b %d0
 beq.w 8f
)") + unload_slot(10, NEAR_PICK, 'w', "1f", NEAR_PLACE) + "1:" +
         unload_slot(11, NEAR_PICK, 's', "2f", NEAR_PLACE) + "2:" +
         unload_slot(12, NEAR_PICK, 's', "8f", NEAR_PLACE) + R"(8: bsr.w __piece_start+0x204D0-0x1D2E0
9: rts
)", 0x01D3A6},
    // unload_listed_unit
    {0x01D3C6, R"(
 movem.l %a0,-(%a7)
 jsr (0x00C246).l
 movem.l (%a7)+,%a0
 rts
)", 0x01D3D6},
    // army_pass_transport_unload: the types with class-1 and class-2 fields, +25 bit 1 clear and
    // +24 bit 2 set; empty ones home, full ones or a full kind to the enemy base
    {0x01D43A, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1F70A-0x1D43A
 tst.b %d0
 beq.w 9f
 bsr.w __piece_start+0x1F730-0x1D43A
 move.w 16(%a6),%d0
 andi.w #7,%d0
 beq.s 9f
 move.w 16(%a6),%d0
 andi.w #0x38,%d0
 beq.s 9f
 btst #1,25(%a6)
 bne.s 9f
 btst #2,24(%a6)
 beq.s 9f
 bsr.w __piece_start+0x1CBC2-0x1D43A
 tst.b %d0
 bne.s 3f
 bsr.w __piece_start+0x1FAD0-0x1D43A
 moveq #11,%d0
 bsr.w __piece_start+0x1EE6E-0x1D43A
 bsr.w __piece_start+0x1D54A-0x1D43A
 bsr.w __piece_start+0x1EEC8-0x1D43A
 bsr.w __piece_start+0x1F36C-0x1D43A
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 9f
 bsr.w __piece_start+0x1D726-0x1D43A
 bra.s 9f
3: bsr.w __piece_start+0x1CBEE-0x1D43A
 tst.b %d0
 bne.s 4f
 bsr.w __piece_start+0x1CB58-0x1D43A
 tst.b %d0
 beq.s 9f
4: bsr.w __piece_start+0x1FAD0-0x1D43A
 moveq #10,%d0
 bsr.w __piece_start+0x1EE6E-0x1D43A
 bsr.s __piece_start+0x1D500-0x1D43A
 bsr.w __piece_start+0x1EEC8-0x1D43A
 bsr.w __piece_start+0x1F36C-0x1D43A
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 9f
 bsr.w __piece_start+0x1D5C0-0x1D43A
9: movem.l (%a7)+,%d3/%a0
 adda.w #24,%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.w 1b
 rts
)", 0x01D4EE},
    // transport_move_and_unload (second group): the destination stored, the move, and on
    // arrival all four slots each on a cell drawn afresh around the transport
    {0x01D5C0, std::string(R"(
 cmpi.b #0xFF,(0xFF0838).l
 beq.w 9f
 movea.l (0xFF0814).l,%a0
 moveq #0,%d0
 move.b (0xFF0838).l,%d0
 lsl.w #6,%d0
 moveq #0,%d1
 move.b (0xFF0839).l,%d1
 add.w %d1,%d0
 ori.w #0x1000,%d0
 move.w 16(%a0),%d1
 andi.w #0xE000,%d1
 or.w %d1,%d0
 move.w %d0,16(%a0)
 bsr.w __piece_start+0x1FA30-0x1D5C0
 jsr (0x00AB34).l
 tst.b %d0
 beq.w 8f
 movea.l (0xFF0814).l,%a0
 move.w (0xFF0838).l,%d0
 cmp.w (%a0),%d0
 bne.w 8f
)") +
         unload_slot(10, ARRIVAL_PICK, 'w', "1f", PLACE_KEEPING_A0) + "1:" +
         unload_slot(11, ARRIVAL_PICK, 'w', "2f", PLACE_KEEPING_A0) + "2:" +
         unload_slot(12, ARRIVAL_PICK, 's', "3f", PLACE_KEEPING_A0) + "3:" +
         unload_slot(13, ARRIVAL_PICK, 's', "8f", PLACE_KEEPING_A0) + R"(8: jsr (0x0204D0).l
9: rts
)", 0x01D726},
    // transport_move_only
    {0x01D726, R"(
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 9f
 tst.b (0xFF0808).l
 bne.s 1f
 bsr.w __piece_start+0x1FA56-0x1D726
 bsr.w __piece_start+0x204D0-0x1D726
9: rts
1: bra.w __piece_start+0x1EF38-0x1D726
)", 0x01D746},
    // army_pass_01da42: the count map, then the armed units and the loaded carriers without
    // room for classes 2-4 toward the most counted cell they reach
    {0x01DA42, R"(
 bsr.w __piece_start+0x1DB5A-0x1DA42
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: movem.l %d3/%a0,-(%a7)
 bsr.w __piece_start+0x1F70A-0x1DA42
 tst.b %d0
 beq.s 9f
 bsr.w __piece_start+0x1F730-0x1DA42
 tst.b 25(%a6)
 bne.s 9f
 move.w 16(%a6),%d0
 beq.s 2f
 andi.w #0x0FF8,%d0
 bne.s 9f
 btst #5,4(%a0)
 beq.s 9f
 bra.s 3f
2: bsr.w __piece_start+0x1DD6A-0x1DA42
 tst.b %d0
 beq.s 9f
 cmpi.b #18,22(%a6)
 beq.s 9f
 cmpi.b #29,22(%a6)
 beq.s 9f
3: bsr.w __piece_start+0x1FAD0-0x1DA42
 moveq #18,%d0
 bsr.w __piece_start+0x1EE6E-0x1DA42
 bsr.w __piece_start+0x1DD18-0x1DA42
 tst.b %d0
 beq.s 9f
 move.b #1,(0xFF080A).l
 bsr.w __piece_start+0x1EEC8-0x1DA42
 bsr.w __piece_start+0x1F36C-0x1DA42
 bsr.w __piece_start+0x1DBC6-0x1DA42
9: movem.l (%a7)+,%d3/%a0
 adda.w #24,%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 rts
)", 0x01DACC},
    // transport_deliver_finish
    {0x01CDF0, R"(
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 9f
 tst.b (0xFF0808).l
 bne.s 1f
 bra.w __piece_start+0x1D2E0-0x1CDF0
1: bra.w __piece_start+0x1EF38-0x1CDF0
9: rts
)", 0x01CE0C},
    // transport_return_finish
    {0x01CE0C, R"(
 cmpi.b #0xFF,(0xFF0838).l
 beq.s 9f
 tst.b (0xFF0808).l
 bne.s 1f
 bsr.w __piece_start+0x1FA56-0x1CE0C
 bsr.w __piece_start+0x204D0-0x1CE0C
9: rts
1: bra.w __piece_start+0x1EF38-0x1CE0C
)", 0x01CE2C},
    // contact_weapon_test: every unit while the threat level is 0, else one with ammunition
    // whose first weapon's byte +9 high nibble is 2 or more and whose type bytes +3 and +4 are set
    {0x01DD6A, R"(
 tst.b (0xFF085A).l
 beq.s 1f
 tst.b 6(%a0)
 beq.s 2f
 move.w 26(%a6),%d0
 bsr.w __piece_start+0x20124-0x1DD6A
 move.b 9(%a2),%d1
 andi.b #0xF0,%d1
 lsr.b #4,%d1
 cmpi.b #2,%d1
 bcs.s 2f
 tst.b 3(%a6)
 beq.s 2f
 tst.b 4(%a6)
 beq.s 2f
1: moveq #1,%d0
 rts
2: moveq #0,%d0
 rts
)", 0x01DDA4},
    // unit_reach_threat_max
    {0x01DD18, R"(
 bsr.w __piece_start+0x1DDA4-0x1DD18
 moveq #0,%d0
 lea (0xFF7000).l,%a1
 lea (0xFF3000).l,%a2
 move.w #0xFFF,%d7
1: btst #0,(%a1)
 beq.s 2f
 cmp.b (%a2),%d0
 bcc.s 2f
 move.b (%a2),%d0
2: addq.l #1,%a1
 addq.l #1,%a2
 dbf %d7,1b
 rts
)"},
    // unit_own_reach_250
    {0x01DDA4, R"(
 movea.l (0xFF0814).l,%a0
 movea.l (0xFF082C).l,%a6
 move.w (%a0),(0xCD4E).w
 move.b 15(%a0),(0xCD52).w
 move.b 13(%a6),(0xCD4A).w
 move.w #250,(0xCD4C).w
 bsr.w __piece_start+0x1FA46-0x1DDA4
 rts
)"},
    // cargo_slot_find_class5
    {0x01DDCE, R"(
 moveq #0,%d1
 move.b 10(%a0,%d1.w),%d0
 bsr.s __piece_start+0x1DE04-0x1DDCE
 beq.s 9f
 moveq #1,%d1
 move.b 10(%a0,%d1.w),%d0
 bsr.s __piece_start+0x1DE04-0x1DDCE
 beq.s 9f
 moveq #2,%d1
 move.b 10(%a0,%d1.w),%d0
 bsr.s __piece_start+0x1DE04-0x1DDCE
 beq.s 9f
 moveq #3,%d1
 move.b 10(%a0,%d1.w),%d0
 bsr.s __piece_start+0x1DE04-0x1DDCE
 beq.s 9f
 move.b #0xFF,%d0
 rts
9: move.l %d1,%d0
 rts
)"},
    // cargo_slot_is_class5
    {0x01DE04, R"(
 andi.l #0xFF,%d0
 cmpi.b #0x80,%d0
 bcs.s 1f
 move.b #0xFF,%d0
 rts
1: mulu #24,%d0
 movea.l (0xFF0804).l,%a1
 adda.l %d0,%a1
 bsr.w __piece_start+0x1F74C-0x1DE04
 move.b 24(%a6),%d0
 andi.b #0xE0,%d0
 cmpi.b #0xA0,%d0
 rts
)", 0x01DE34},
    // cargo_unload_class5: D1/D2 kept round the slot search, the unit in hand named, placed
    {0x01DE34, R"(
 movem.l %d1-%d2,-(%a7)
 bsr.s __piece_start+0x1DDCE-0x1DE34
 movem.l (%a7)+,%d1-%d2
 move.l %a1,(0xFFCD78).l
 lea 10(%a0,%d0.w),%a0
 move.l %a0,(0xFFCD7C).l
 jsr (0xC246).l
 jsr (0x204D0).l
 rts
)", 0x01DE5C},
    // type_weapon_byte2_any
    {0x01DE5C, R"(
 move.w 26(%a6),%d0
 bsr.s __piece_start+0x1DE7A-0x1DE5C
 bne.s 9f
 move.w 28(%a6),%d0
 bsr.s __piece_start+0x1DE7A-0x1DE5C
 bne.s 9f
 move.w 30(%a6),%d0
 bsr.s __piece_start+0x1DE7A-0x1DE5C
9: rts
)"},
    // weapon_byte2_test
    {0x01DE7A, R"(
 andi.l #0xFFFF,%d0
 mulu #14,%d0
 lea (0x30D96).l,%a5
 adda.l %d0,%a5
 tst.b 2(%a5)
 rts
)", 0x01DE92},
    // transport_score_enemy_base
    {0x01D500, R"(
 bsr.w __piece_start+0x1F6B0-0x1D500
 move.w (0xFF086A).l,(0xCD4E).w
 move.b (0xFF0868).l,%d0
 ori.b #0x10,%d0
 move.b %d0,(0xCD52).w
 move.w #250,(0xCD4C).w
 move.b #11,(0xCD4A).w
 bsr.w __piece_start+0x1FA46-0x1D500
 lea (0xFF5000).l,%a1
 lea (0xFF3000).l,%a2
 move.w #0xFFF,%d7
1: move.b (%a1)+,%d0
 addq.b #1,%d0
 neg.b %d0
 move.b %d0,(%a2)+
 dbf %d7,1b
 rts
)"},
    // enemy_reach_map_build
    {0x01DB5A, R"(
 bsr.w __piece_start+0x1F6B0-0x1DB5A
 bsr.w __piece_start+0x1DC70-0x1DB5A
 rts
)"},
    // near_army_unit_scan
    {0x01DC70, R"(
 move.b (0xFF086A).l,%d2
 move.b (0xFF086B).l,%d1
 move.b (0xFF0802).l,%d4
 move.b (0xFF0803).l,%d3
 bsr.w __piece_start+0x1FAA6-0x1DC70
 moveq #6,%d6
 cmpi.b #12,%d0
 bcc.s 1f
 andi.l #0xFF,%d0
 divu #3,%d0
 moveq #0,%d6
 move.w %d0,%d6
1: lea (0xB000).w,%a0
 move.w #255,%d3
2: cmpi.b #0xFE,(%a0)
 bcc.s 4f
 move.b 15(%a0),%d0
 cmp.b (0xFF0868).l,%d0
 bne.s 4f
 btst #7,16(%a0)
 bne.s 4f
 bsr.w __piece_start+0x1F730-0x1DC70
 move.b 25(%a6),%d0
 andi.b #0x3E,%d0
 bne.s 4f
 move.w (%a0),(0xCD4E).w
 move.b 15(%a0),(0xCD52).w
 ori.b #0x10,(0xCD52).w
 move.w %d6,(0xCD4C).w
 move.b #5,(0xCD4A).w
 bsr.w __piece_start+0x1FA46-0x1DC70
 lea (0xFF7000).l,%a1
 lea (0xFF3000).l,%a2
 move.w #0xFFF,%d7
3: btst #0,(%a1)+
 beq.s 5f
 addq.b #1,(%a2)
5: addq.l #1,%a2
 dbf %d7,3b
4: adda.w #24,%a0
 dbf %d3,2b
 rts
)", 0x01DD18},
    // unload_cell_pick_by_target, unload_cell_pick, unload_neighbour_draw
    {0x01D022, R"(
 movea.l (0xFF0814).l,%a0
 move.b 20(%a0),(0xCD4E).w
 move.b 21(%a0),(0xCD4F).w
 move.w #60,(0xCD4C).w
 move.b #11,(0xCD4A).w
 move.b (0xFF0800).l,%d0
 ori.b #0x10,%d0
 move.b %d0,(0xCD52).w
 bsr.w __piece_start+0x1FA46-0x1D022
 bra.w __piece_start+0x1D080-0x1D022
 at 0x1D056
 movea.l (0xFF0814).l,%a0
 move.w (%a0),(0xFFCD4E).l
 move.w #6,(0xCD4C).w
 move.b #11,(0xCD4A).w
 move.b (0xFF0800).l,(0xCD52).w
 bset #4,(0xCD52).w
 bsr.w __piece_start+0x1FA46-0x1D022
 at 0x1D080
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 move.b %d2,(0xFF0870).l
 move.b %d1,(0xFF0871).l
 bsr.w __piece_start+0x1F446-0x1D022
 bsr.w __piece_start+0x1FB08-0x1D022
 andi.b #0x0F,%d0
 addq.b #1,%d0
 move.b %d0,(0xFF083E).l
 move.b #0xFF,%d7
7:
 .irp k,1,2,3,4,5,6
 move.b (0xFF0870+2*\k).l,%d2
 move.b (0xFF0871+2*\k).l,%d1
 move.w (0xFF0880+2*\k).l,%d3
 move.w (0xFF08A0+2*\k).l,%d4
 bsr.w __piece_start+0x1D1F2-0x1D022
 cmpi.b #0xFF,%d2
 beq.s 1f
 moveq #0,%d7
 tst.b (0xFF083E).l
 beq.w 9f
 subq.b #1,(0xFF083E).l
1:
 .endr
 cmpi.b #0xFF,%d7
 beq.s 8f
 bra.w 7b
8: move.b #0xFF,%d2
9: rts
)", 0x01D1F2},
    // unload_cell_test (the index word in D3 with its upper word clear, as the cases give it)
    {0x01D1F2, R"(
 lea (0xFF7000).l,%a2
 adda.w %d3,%a2
 btst #0,(%a2)
 beq.s 1f
 movem.l %d1-%d2,-(%a7)
 moveq #0,%d0
 jsr (0x19B26).l
 movem.l (%a7)+,%d1-%d2
 lea (0x1BCE6).l,%a2
 tst.b 0(%a2,%d0.l)
 beq.s 1f
 cmpi.w #0xFFFF,%d4
 bne.s 1f
 rts
1: move.b #0xFF,%d2
 rts
)"},
    // transport_score_target_cells
    {0x01CCEC, R"(
 bsr.w __piece_start+0x1F6B0-0x1CCEC
 movea.l (0xFF0814).l,%a0
 move.b 20(%a0),(0xCD4E).w
 move.b 21(%a0),(0xCD4F).w
 move.w #30,(0xCD4C).w
 move.b (0xFF0800).l,%d0
 ori.b #0x10,%d0
 move.b %d0,(0xCD52).w
 move.b #7,(0xCD4A).w
 bsr.w __piece_start+0x1FA46-0x1CCEC
 lea (0xA000).w,%a1
 lea (0xFF3000).l,%a2
 moveq #0,%d2
1: moveq #0,%d1
2: moveq #0,%d0
 move.b (%a1),%d0
 bsr.w __piece_start+0x20226-0x1CCEC
 lea (0x22C8C).l,%a5
 move.b 0(%a5,%d0.w),%d0
 andi.b #0x0F,%d0
 cmpi.b #2,%d0
 bne.s 3f
 movem.l %d1-%d2,-(%a7)
 bsr.w __piece_start+0x1F8EA-0x1CCEC
 lea (0xFF7000).l,%a5
 btst #0,0(%a5,%d1.w)
 movem.l (%a7)+,%d1-%d2
 beq.s 3f
 bsr.w __piece_start+0x1FB08-0x1CCEC
 andi.b #0x0F,%d0
 addq.b #1,%d0
 move.b %d0,(%a2)
3: addq.l #1,%a1
 addq.l #1,%a2
 addq.b #1,%d1
 cmpi.b #64,%d1
 bcs.s 2b
 addq.b #1,%d2
 cmpi.b #64,%d2
 bcs.s 1b
 bsr.w __piece_start+0x2026A-0x1CCEC
 rts
)"},
    // transport_mark_home_cells
    {0x01CD8E, R"(
 bsr.w __piece_start+0x1F6B0-0x1CD8E
 move.b (0xFF0802).l,%d2
 move.b (0xFF0803).l,%d1
 lea (0xA000).w,%a1
 lea (0xFF3000).l,%a2
 moveq #0,%d4
1: moveq #0,%d3
2: moveq #0,%d0
 move.b (%a1),%d0
 bsr.w __piece_start+0x20226-0x1CD8E
 lea (0x22C8C).l,%a5
 move.b 0(%a5,%d0.w),%d0
 andi.b #0x0F,%d0
 cmpi.b #2,%d0
 bne.s 3f
 bsr.w __piece_start+0x1FAA6-0x1CD8E
 cmpi.b #6,%d0
 bcc.s 3f
 move.b #1,(%a2)
3: addq.l #1,%a1
 addq.l #1,%a2
 addq.b #1,%d3
 cmpi.b #64,%d3
 bcs.s 2b
 addq.b #1,%d4
 cmpi.b #64,%d4
 bcs.s 1b
 rts
)"},
    // transport_score_home_base
    {0x01D54A, R"(
 bsr.w __piece_start+0x1F6B0-0x1D54A
 move.w (%a0),(0xCD4E).w
 move.b (0xFF0800).l,%d0
 ori.b #0x10,%d0
 move.b %d0,(0xCD52).w
 move.w #250,(0xCD4C).w
 move.b 13(%a6),(0xCD4A).w
 bsr.w __piece_start+0x1FA46-0x1D54A
 lea (0xFF5000).l,%a1
 lea (0xFF3000).l,%a2
 moveq #0,%d7
1: cmpi.b #0xFF,(%a1)
 beq.s 3f
 move.b (0xFF0803).l,%d1
 move.b (0xFF0802).l,%d2
 move.w %d7,%d3
 andi.w #0x3F,%d3
 move.w %d7,%d4
 lsr.w #6,%d4
 bsr.w __piece_start+0x1FAA6-0x1D54A
 cmpi.b #6,%d0
 bcc.s 3f
 moveq #5,%d1
 sub.b %d0,%d1
 mulu %d1,%d1
 add.b (%a1),%d1
 move.b %d1,(%a2)
3: addq.l #1,%a1
 addq.l #1,%a2
 addq.w #1,%d7
 cmpi.w #0x1000,%d7
 bcs.s 1b
 rts
)"},
    // pickup_cells_score
    {0x01B438, R"(
 bsr.w __piece_start+0x1F6B0-0x1B438
 at 0x1B43C
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: cmpi.b #0xFE,(%a0)
 bcc.w 9f
 btst #4,4(%a0)
 bne.w 9f
 jsr (0x1F730).l
 at 0x1B45C
 btst #0,25(%a6)
 bne.s 2f
 move.b 24(%a6),%d0
 andi.b #0xE0,%d0
 cmpi.b #0xA0,%d0
 bne.w 9f
2: cmpi.b #5,22(%a0)
 bne.w 9f
 movea.l (0xFF0814).l,%a1
 move.b 4(%a1),%d1
 andi.b #0x0F,%d1
 move.b 4(%a0),%d0
 andi.b #0x0F,%d0
 cmp.b %d0,%d1
 bcs.w 9f
 move.w (%a0),(0xFFCD4E).l
 moveq #0,%d0
 move.b 8(%a6),%d0
 move.b 13(%a6),(0xCD4A).w
 moveq #0,%d1
 move.b 5(%a0),%d1
 cmp.b %d0,%d1
 bcc.s 3f
 move.l %d1,%d0
3: move.w %d0,(0xCD4C).w
 move.b (0xFF0800).l,(0xFFCD52).l
 bsr.w __piece_start+0x1FA46-0x1B438
 at 0x1B4CA
 lea (0xFF7000).l,%a2
 lea (0xFF5000).l,%a4
 lea (0xFF3000).l,%a1
 move.w #0x0FFF,%d7
4: btst #0,(%a2)
 beq.s 5f
 cmpi.b #0xFF,(%a4)
 beq.s 5f
 move.b (%a4),%d0
 cmp.b (%a1),%d0
 bls.s 5f
 move.b %d0,(%a1)
5: addq.l #1,%a2
 addq.l #1,%a4
 addq.l #1,%a1
 dbf %d7,4b
 nop
 nop
9: adda.w #24,%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.w 1b
 movea.l (0xFF0814).l,%a0
 jsr (0x1F730).l
 at 0x1B51E
 lea (0xA000).w,%a1
 lea (0xFF3000).l,%a2
 moveq #0,%d0
 move.b 23(%a6),%d0
 andi.b #0xF0,%d0
 lsr.b #2,%d0
 lea (0x1BC06).l,%a3
 movea.l 0(%a3,%d0.w),%a3
 move.w #0x0FFF,%d3
6: moveq #0,%d0
 move.b (%a1),%d0
 tst.b 0(%a3,%d0.w)
 bne.s 7f
 clr.b (%a2)
7: addq.l #1,%a1
 addq.l #1,%a2
 dbf %d3,6b
 rts
)"},
    // transport_score_home_cells
    {0x01D22C, R"(
 move.w (0xFF0802).l,(0xFFCD4E).l
 move.b (0xFF0800).l,%d0
 ori.b #0x10,%d0
 move.b %d0,(0xCD52).w
 move.w #10,(0xCD4C).w
 move.b #5,(0xCD4A).w
 bsr.w __piece_start+0x1FA46-0x1D22C
 bsr.w __piece_start+0x1F6B0-0x1D22C
 lea (0xA000).w,%a1
 lea (0xFF3000).l,%a2
 lea (0xFF5000).l,%a3
 moveq #0,%d7
1: cmpi.b #10,(%a3)
 bcc.s 2f
 moveq #0,%d0
 move.b (%a1),%d0
 bsr.w __piece_start+0x20226-0x1D22C
 lea (0x22C8C).l,%a5
 move.b 0(%a5,%d0.w),%d0
 andi.b #0x0F,%d0
 cmpi.b #1,%d0
 bne.s 2f
 move.b (%a3),(%a2)
2: addq.l #1,%a1
 addq.l #1,%a2
 addq.l #1,%a3
 addq.w #1,%d7
 cmpi.w #0x1000,%d7
 bcs.s 1b
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 bsr.w __piece_start+0x1F8EA-0x1D22C
 lea (0xFF3000).l,%a1
 tst.b 0(%a1,%d1.w)
 beq.s 3f
 move.b #250,0(%a1,%d1.w)
3: rts
)", 0x01D2BA},
    };
    // The caller gets a reference to the function's static object, not a copy. The function is
    // inline, so all translation units that include the header share the one list, built on the
    // first call, and references to its entries stay good until the statics are destroyed at exit.
    // The entries are not in address order (0x01B242 comes before 0x01B136), so a lookup has to
    // scan and not bisect. Each entry address appears once. Inner ways in, such as 0x01D056 and
    // 0x01D080 in the piece at 0x01D022 or 0x01B286 in the one at 0x01B242, have no entry of their
    // own and are not found by a search on the first value.
    return list;
}

} // namespace cpu_turn_test
