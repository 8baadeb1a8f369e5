/*
 * Holds 68000 assembly texts keyed by start address and hands them out as one list. The texts
 * share fixed RAM as well as registers: the acting unit's pointer sits at 0xFF0814, the chosen
 * cell at 0xFF0838, and byte maps of 64 by 64 cells start at 0xFF1000, 0xFF3000, 0xFF5000 and
 * 0xFF7000. For an action, 0x1EF38 stores a destination in the unit's word 16, traces a route
 * through 0x205A4, finds a stopping cell with 0x1F056 and moves through 0x1FA56. It may then pick
 * a target at 0x1FB18 and attack through 0x1B04E. Each step reads what earlier ones left in RAM.
 */
#pragma once
// Reference 68000 programs of the computer turn's shared routines, written from their step
// descriptions and assembled at the routines' addresses for the differential tests. A call to
// another routine is written as a branch to its address (`__piece_start+TARGET-ENTRY`).
#include <vector>

#include "game/testing/diff_harness.h"

namespace cpu_turn_test {

// Builds the list on the first call and returns the same object on later ones, so the reference
// stays valid until static objects are destroyed. Because the function is inline, source files
// that include it share that one list. The pieces are not in address order: 0x01EE6E follows
// 0x01FB08, so a search must not stop at the first larger address. One piece can hold several
// routines: the one keyed 0x01F70A also carries the entries 0x01F730, 0x01F74C, 0x01F768 and
// 0x01F78A, none of which has a key of its own.
inline const std::vector<ReferencePiece>& reference_pieces()
{
    // An entry gives a start address, the text and, in many cases, an end address. The piece at
    // 0x01F6B0 holds two routines of 30 bytes: 0x01F6B0 + 0x1E = 0x01F6CE, and 0x01F6CE + 0x1E =
    // 0x01F6EC, so a change in instruction length moves the end. A relative branch subtracts the
    // piece's key, even after an at line: the code at 0x1FAD0 subtracts 0x1FAA6. The piece ending
    // at 0x01F78C has no final rts because its exg swaps d1 and d2 and runs on into
    // find_army_unit_at. Cell numbers are row * 64 + column: row 3, column 5 gives 197.
    static const std::vector<ReferencePiece> list = {
    // clear_work_map_3000, clear_work_map_1000
    {0x01F6B0, R"(
 movem.l %a0,-(%a7)
 lea (0xFF3000).l,%a0
 move.w #0x3FF,%d7
1: move.l #0,(%a0)+
 dbf %d7,1b
 movem.l (%a7)+,%a0
 rts
 at 0x1F6CE
 movem.l %a0,-(%a7)
 lea (0xFF1000).l,%a0
 move.w #0x3FF,%d7
1: move.l #0,(%a0)+
 dbf %d7,1b
 movem.l (%a7)+,%a0
 rts
)", 0x01F6EC},
    // unit_can_act, unit_type_record, unit_type_record_a1, army_unit_record, the jump entry
    {0x01F70A, R"(
 cmpi.b #0xFE,(%a0)
 bcc.s 2f
 btst #7,4(%a0)
 bne.s 2f
 btst #4,4(%a0)
 bne.s 1f
 moveq #1,%d0
 rts
1: jsr (0x204F2).l
 rts
2: moveq #0,%d0
 rts
 at 0x1F730
 move.l %d0,-(%a7)
 move.w 2(%a0),%d0
 andi.l #0xFFFF,%d0
 mulu #34,%d0
 lea (0x2B1F2).l,%a6
 adda.l %d0,%a6
 move.l (%a7)+,%d0
 rts
 at 0x1F74C
 move.l %d0,-(%a7)
 move.w 2(%a1),%d0
 andi.l #0xFFFF,%d0
 mulu #34,%d0
 lea (0x2B1F2).l,%a6
 adda.l %d0,%a6
 move.l (%a7)+,%d0
 rts
 at 0x1F768
 andi.l #0xFF,%d2
 andi.l #0xFF,%d1
 lsl.w #5,%d2
 lea (0xFFC800).l,%a4
 adda.w %d2,%a4
 move.l 4(%a4),%d2
 mulu #24,%d1
 add.l %d2,%d1
 rts
 at 0x1F78A
 exg %d1,%d2
)", 0x01F78C},
    // find_army_unit_at
    {0x01F78C, R"(
 andi.l #0x3F,%d2
 andi.l #0x3F,%d1
 movem.l %d0/%d3-%d4/%a0,-(%a7)
 moveq #0,%d3
1: bsr.w __piece_start+0x2025C-0x1F78C
 movea.l %a0,%a2
 tst.b 9(%a0)
 beq.s 4f
 movea.l 4(%a0),%a0
 moveq #0,%d4
2: move.b (%a0),%d0
 cmpi.b #0xFE,%d0
 bcc.s 3f
 andi.b #0x3F,%d0
 cmp.b %d1,%d0
 bne.s 3f
 btst #4,4(%a0)
 bne.s 3f
 cmp.b 1(%a0),%d2
 beq.s 5f
3: lea 24(%a0),%a0
 addq.b #1,%d4
 cmp.b 8(%a2),%d4
 bcs.s 2b
4: addq.w #1,%d3
 cmpi.w #8,%d3
 bcs.s 1b
 move.b #0xFF,%d1
 move.b #0xFF,%d2
 bra.s 6f
5: moveq #0,%d1
 move.b %d4,%d1
 moveq #0,%d2
 move.b %d3,%d2
 movea.l %a0,%a1
6: movem.l (%a7)+,%d0/%d3-%d4/%a0
 rts
)"},
    // candidate_cell_probe
    {0x01F810, R"(
 movem.l %d0-%d2/%a4,-(%a7)
 moveq #0,%d1
 moveq #0,%d2
 move.b (0xFF08D0).l,%d1
 move.b (0xFF08D1).l,%d2
 bsr.w __piece_start+0x1F8B6-0x1F810
 cmpi.b #0xFF,%d2
 bne.s 1f
 move.w #0xFFFF,(0xFF08D0).l
 move.w #0xFFFF,(0xFF08D2).l
 move.w #0xFFFF,(0xFF08D4).l
 move.w #0xFFFF,(0xFF08D6).l
 bra.s 2f
1: move.b %d1,(0xFF08D0).l
 move.b %d2,(0xFF08D1).l
 bsr.w __piece_start+0x1F8D6-0x1F810
 move.w %d1,(0xFF08D2).l
 lea (0xFF5000).l,%a4
 move.b 0(%a4,%d1.w),(0xFF08D4).l
 moveq #0,%d1
 moveq #0,%d2
 move.b (0xFF08D0).l,%d1
 move.b (0xFF08D1).l,%d2
 bsr.w __piece_start+0x1F78C-0x1F810
 move.b %d1,(0xFF08D6).l
 move.b %d2,(0xFF08D7).l
2: movem.l (%a7)+,%d0-%d2/%a4
 rts
)"},
    // clip_cell_coords, map_cell_index_row_first, map_cell_index
    {0x01F8B6, R"(
 cmpi.b #63,%d2
 bhi.w 1f
 cmpi.b #63,%d1
 bhi.w 1f
 rts
| move.l #-1,%d1 and move.l #-1,%d2 as long immediates (the assembler would make them MOVEQ)
1: .word 0x223C, 0xFFFF, 0xFFFF
 .word 0x243C, 0xFFFF, 0xFFFF
 rts
)", 0x01F8D6},
    {0x01F8D6, R"(
 andi.l #0x3F,%d1
 andi.l #0x3F,%d2
 lsl.w #6,%d1
 add.w %d2,%d1
 rts
)"},
    {0x01F8EA, R"(
 andi.l #0x3F,%d1
 andi.l #0x3F,%d2
 lsl.w #6,%d2
 add.l %d2,%d1
 rts
)"},
    // hex_neighbours_from_0860
    {0x01F8FE, R"(
 movem.l %d0-%d6,-(%a7)
 move.b (0xFF0860).l,(0xCD54).w
 move.b (0xFF0861).l,(0xCD55).w
 bsr.w __piece_start+0x1FA2A-0x01F8FE
 move.b (0xFF0862).l,%d4
 movea.l (0xFF0864).l,%a4
 .irp entry,0xCD58,0xCD5C,0xCD60,0xCD64,0xCD68,0xCD6C
 tst.b (\entry).w
 bmi.s 1f
 movea.l (0xFF0864).l,%a4
 adda.w (\entry+2).w,%a4
 move.b %d4,(%a4)
1:
 .endr
 movem.l (%a7)+,%d0-%d6
 rts
)", 0x01F994},
    // hex_neighbours_walk_0860
    {0x01F994, R"(
 movem.l %d0-%d6/%a0-%a6,-(%a7)
 move.b (0xFF0860).l,(0xCD54).w
 move.b (0xFF0861).l,(0xCD55).w
 bsr.w __piece_start+0x1FA2A-0x01F994
 move.b (0xFF0862).l,%d4
 movea.l (0xFF0864).l,%a4
 .irp entry,0xCD58,0xCD5C,0xCD60,0xCD64,0xCD68,0xCD6C
 tst.b (\entry).w
 bmi.s 1f
 movea.l (0xFF0864).l,%a4
 adda.w (\entry+2).w,%a4
 add.b %d4,(%a4)
1:
 .endr
 movem.l (%a7)+,%d0-%d6/%a0-%a6
 rts
)", 0x01FA2A},
    // path_setup_08e4 (after the jump entry $01FA2A)
    {0x01FA30, R"(
 movem.l %a6,-(%a7)
 jsr (0x205A4).l
 move.l %a2,(0xFF08E4).l
 movem.l (%a7)+,%a6
 rts
)", 0x01FA46},
    {0x01FA46, R"(
 movem.l %d0-%d7/%a0-%a6,-(%a7)
 jsr (0x193E2).l
 movem.l (%a7)+,%d0-%d7/%a0-%a6
 rts
)", 0x01FA56},
    // move_unit_to_destination
    {0x01FA56, R"(
 move.b (0xFF0810).l,%d3
 movea.l (0xFF0814).l,%a0
 bsr.w __piece_start+0x204F2-0x1FA56
 tst.b %d0
 beq.w 1f
 move.l (0xFF0940).l,(0xFFCD0C).l
 move.l (0xFF0944).l,(0xFFCD7C).l
 jsr (0xC3D8).l
1: movem.l %a0-%a1/%a6,-(%a7)
 moveq #0,%d1
 moveq #0,%d2
 move.b (0xFF0838).l,%d2
 move.b (0xFF0839).l,%d1
 jsr (0xAB34).l
 movem.l (%a7)+,%a0-%a1/%a6
 rts
)", 0x01FAA6},
    // map_cell_distance, set_current_unit
    {0x01FAA6, R"(
 movem.l %d1-%d7,-(%a7)
 andi.l #0x3F,%d1
 andi.l #0x3F,%d2
 andi.l #0x3F,%d3
 andi.l #0x3F,%d4
 jsr (0xF53A).l
 move.b %d1,%d0
 movem.l (%a7)+,%d1-%d7
 rts
 at 0x1FAD0
 bsr.w __piece_start+0x1F730-0x1FAA6
 move.l %a0,(0xCD0C).w
 move.l %a6,(0xCD10).w
 movea.l %a0,%a2
 lea (0xD000).w,%a3
 moveq #23,%d7
1: move.b (%a2)+,(%a3)+
 dbf %d7,1b
 rts
)", 0x01FAEC},
    // ai_cursor_to_unit
    {0x01FAEC, R"(
 moveq #0,%d1
 moveq #0,%d2
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 move.l %a0,-(%a7)
 jsr (0x8FEA).l
 movea.l (%a7)+,%a0
 rts
)"},
    // random_keep_d1
    {0x01FB08, R"(
 movem.l %d1,-(%a7)
 jsr (0x5AF4).l
 movem.l (%a7)+,%d1
 rts
)", 0x01FB18},
    // begin_unit_action
    {0x01EE6E, R"(
 move.b %d3,(0xFF0810).l
 move.b %d0,(0xFF0812).l
 move.l %a0,(0xFF0814).l
 move.l %a6,(0xFF082C).l
 move.b (%a0),(0xFF083C).l
 move.b 1(%a0),(0xFF083D).l
 move.b 8(%a6),(0xFF08E0).l
 movem.l %d0/%d3/%a0/%a6,-(%a7)
 lsl.w #2,%d0
 lea (0x20786).l,%a0
 movea.l 0(%a0,%d0.w),%a0
 jsr (0x9EE4).l
 moveq #0,%d1
 move.b (0xFF0810).l,%d1
 jsr (0x9F0A).l
 movem.l (%a7)+,%d0/%d3/%a0/%a6
 rts
)"},
    // prepare_unit_range
    {0x01EEC8, R"(
 movea.l (0xFF0814).l,%a0
 bsr.w __piece_start+0x1F730-0x1EEC8
 move.w (%a0),(0xCD4E).w
 move.b 13(%a6),(0xCD4A).w
 moveq #0,%d0
 move.b 5(%a0),%d0
 cmp.b 8(%a6),%d0
 bcs.w 1f
 move.b 8(%a6),%d0
1: move.w %d0,(0xCD4C).w
 move.b (0xFF0800).l,(0xCD52).w
 tst.b (0xFF0808).l
 beq.w 2f
 moveq #0,%d0
 move.b (0xCC16).w,%d0
 andi.b #7,%d0
 add.w %d0,%d0
 lea (0x20776).l,%a1
 move.w 0(%a1,%d0.w),(0xCD4C).w
 tst.b (0xFF080A).l
 beq.w 2f
 bset #4,(0xCD52).w
2: bsr.w __piece_start+0x1FA46-0x1EEC8
 clr.b (0xFF080A).l
 rts
)", 0x01EF38},
    // mark_work_map_bits
    {0x01F348, R"(
 movem.l %d0/%a1,-(%a7)
 lea (0xFF7000).l,%a1
 move.w #0xFFF,%d0
1: bclr #1,(%a1)
 beq.s 2f
 bset #0,(%a1)
2: addq.l #1,%a1
 dbf %d0,1b
 movem.l (%a7)+,%d0/%a1
 rts
)", 0x01F36C},
    // pick_destination_cell
    {0x01F36C, R"(
 movem.l %d0-%d6,-(%a7)
 move.w #0xFFFF,(0xFF0838).l
 clr.b (0xFF0836).l
 jsr (0x1FB08).l
 rol.l #4,%d0
 andi.b #0xF,%d0
 move.b %d0,(0xFF083E).l
 moveq #0,%d7
 cmpi.b #2,(0xFF0812).l
 bne.w 1f
 moveq #2,%d7
 bra.w 2f
1: cmpi.b #5,(0xFF0812).l
 bne.w 2f
 moveq #1,%d7
2: lea (0xFF7000).l,%a2
 lea (0xFF3000).l,%a4
 moveq #0,%d1
3: moveq #0,%d2
4: move.b (%a4)+,%d3
 btst %d7,(%a2)+
 beq.w 7f
 move.b (0xFF0836).l,%d4
 cmp.b %d3,%d4
 bne.w 5f
 tst.b %d4
 beq.w 7f
 tst.b (0xFF083E).l
 beq.w 7f
 subq.b #1,(0xFF083E).l
 bra.w 6f
5: bcc.w 7f
6: move.b %d3,(0xFF0836).l
 move.b %d1,(0xFF0838).l
 move.b %d1,(0xFF083A).l
 move.b %d2,(0xFF0839).l
 move.b %d2,(0xFF083B).l
7: addq.b #1,%d2
 cmpi.b #64,%d2
 bcs.w 4b
 addq.b #1,%d1
 cmpi.b #64,%d1
 bcs.w 3b
 tst.b (0xFF0836).l
 bne.w 8f
 move.w #0xFFFF,(0xFF0838).l
 move.w #0xFFFF,(0xFF083A).l
8: movem.l (%a7)+,%d0-%d6
 rts
)", 0x01F446},
    // fill_candidate_list
    {0x01F446, R"(
 movem.l %d0-%d7/%a0-%a6,-(%a7)
 lea (0xFF0872).l,%a0
 moveq #59,%d7
1: move.b #0xFF,(%a0)+
 dbf %d7,1b
 moveq #0,%d1
 moveq #0,%d2
 move.b (0xFF0870).l,%d1
 move.b (0xFF0871).l,%d2
 move.w %d1,%d0
 andi.w #1,%d0
 move.w %d1,%d3
 addq.w #1,%d3
 move.w %d2,%d4
 tst.w %d0
 bne.s 2f
 subq.w #1,%d4
2: move.b %d3,(0xFF0872).l
 move.b %d4,(0xFF0873).l
 move.w %d2,%d4
 tst.w %d0
 beq.s 3f
 addq.w #1,%d4
3: move.b %d3,(0xFF0874).l
 move.b %d4,(0xFF0875).l
 move.w %d2,%d4
 subq.w #1,%d4
 move.b %d1,(0xFF0876).l
 move.b %d4,(0xFF0877).l
 move.w %d2,%d4
 addq.w #1,%d4
 move.b %d1,(0xFF0878).l
 move.b %d4,(0xFF0879).l
 move.w %d1,%d3
 subq.w #1,%d3
 move.w %d2,%d4
 tst.w %d0
 bne.s 4f
 subq.w #1,%d4
4: move.b %d3,(0xFF087A).l
 move.b %d4,(0xFF087B).l
 move.w %d2,%d4
 tst.w %d0
 beq.s 5f
 addq.w #1,%d4
5: move.b %d3,(0xFF087C).l
 move.b %d4,(0xFF087D).l
 lea (0xFF0870).l,%a0
 moveq #0,%d6
 moveq #6,%d7
6: move.w 0(%a0,%d6.w),(0xFF08D0).l
 bsr.w __piece_start+0x1F810-0x1F446
 move.w (0xFF08D0).l,0(%a0,%d6.w)
 move.w (0xFF08D2).l,16(%a0,%d6.w)
 move.w (0xFF08D4).l,30(%a0,%d6.w)
 move.w (0xFF08D6).l,48(%a0,%d6.w)
 addq.w #2,%d6
 dbf %d7,6b
 movem.l (%a7)+,%d0-%d7/%a0-%a6
 rts
)"},
    // unit_cell_owner_check, ai_capture_cell
    {0x01F316, R"(
 movem.l %d0-%d7/%a0-%a6,-(%a7)
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 bsr.w __piece_start+0x1F8EA-0x1F316
 lea (0xFFA000).l,%a0
 adda.w %d1,%a0
 jsr (0xB83A).l
 movem.l (%a7)+,%d0-%d7/%a0-%a6
 rts
 at 0x1F338
 movem.l %d0-%d7/%a0-%a6,-(%a7)
 jsr (0xB3FA).l
 movem.l (%a7)+,%d0-%d7/%a0-%a6
 rts
)", 0x01F348},
    // ai_cells_score_by_distance
    {0x01BB5E, R"(
 move.b (0xFF083C).l,%d2
 move.b (0xFF083D).l,%d1
 lea (0xFF3000).l,%a1
 moveq #0,%d7
1: tst.b (%a1)
 beq.s 2f
 move.w %d7,%d4
 lsr.w #6,%d4
 move.b %d7,%d3
 andi.b #0x3F,%d3
 bsr.w __piece_start+0x1FAA6-0x1BB5E
 subi.b #250,%d0
 neg.b %d0
 move.b %d0,(%a1)
2: addq.l #1,%a1
 addq.w #1,%d7
 cmpi.w #0x1000,%d7
 bcs.s 1b
 rts
)"},
    // weapon_record
    {0x020124, R"(
 andi.l #0xFFFF,%d0
 mulu #14,%d0
 lea (0x30D96).l,%a2
 adda.l %d0,%a2
 rts
)", 0x020138},
    // process_candidates_0832, raise_cell_score, cell_class_value, terrain_at_cell,
    // terrain_entry_of_code, load_army_unit_range, army_record_address
    {0x020138, R"(
 movem.l %d0-%d2,-(%a7)
 move.b (0xFF0832).l,(0xFF0870).l
 move.b (0xFF0833).l,(0xFF0871).l
 bsr.w __piece_start+0x1F446-0x20138
 move.b (0xFF0872).l,%d2
 move.b (0xFF0873).l,%d1
 bsr.w 9f
 move.b (0xFF0874).l,%d2
 move.b (0xFF0875).l,%d1
 bsr.w 9f
 move.b (0xFF0876).l,%d2
 move.b (0xFF0877).l,%d1
 bsr.w 9f
 move.b (0xFF0878).l,%d2
 move.b (0xFF0879).l,%d1
 bsr.w 9f
 move.b (0xFF087A).l,%d2
 move.b (0xFF087B).l,%d1
 bsr.w 9f
 move.b (0xFF087C).l,%d2
 move.b (0xFF087D).l,%d1
 bsr.w 9f
 movem.l (%a7)+,%d0-%d2
 rts
 at 0x201BA
9: movem.l %d0-%d3/%a4,-(%a7)
 cmpi.b #0xFF,%d2
 beq.s 2f
 bsr.w 8f
 moveq #0,%d0
 move.b (0xFF0834).l,%d0
 andi.w #0xFF,%d3
 add.w %d3,%d0
 cmpi.w #0xFF,%d0
 bls.s 1f
 st %d0
1: bsr.w __piece_start+0x1F8EA-0x20138
 lea (0xFF3000).l,%a4
 cmp.b 0(%a4,%d1.w),%d0
 bcs.s 2f
 move.b %d0,0(%a4,%d1.w)
2: movem.l (%a7)+,%d0-%d3/%a4
 rts
 at 0x201F8
8: movem.l %d1-%d2,-(%a7)
 moveq #0,%d0
 jsr (0x19B26).l
 lea (0x2B18E).l,%a4
 move.b 0(%a4,%d0.w),%d3
 movem.l (%a7)+,%d1-%d2
 rts
 at 0x20214
 movem.l %d1,-(%a7)
 moveq #0,%d0
 jsr (0x19B26).l
 movem.l (%a7)+,%d1
 rts
 at 0x20226
 movem.l %d1,-(%a7)
 jsr (0x19B40).l
 movem.l (%a7)+,%d1
 rts
 at 0x20236
 bsr.w 7f
 move.l 4(%a0),(0xFF0822).l
 move.b 8(%a0),(0xFF0826).l
 move.b 9(%a0),(0xFF0827).l
 move.b 11(%a0),(0xFF0828).l
 rts
 at 0x2025C
7: move.l %d3,%d0
 mulu #32,%d0
 lea (0xC800).w,%a0
 adda.l %d0,%a0
 rts
)", 0x02026A},
    // clear_cells_of_visible_units
    {0x02026A, R"(
 movea.l (0xFF0814).l,%a0
 move.w (%a0),%d4
 lea (0xB000).w,%a2
 lea (0xFF3000).l,%a0
 move.w #255,%d3
1: cmpi.b #0xFE,(%a2)
 bcc.s 2f
 cmp.w (%a2),%d4
 beq.s 2f
 btst #7,16(%a2)
 bne.s 2f
 moveq #0,%d2
 moveq #0,%d1
 move.b (%a2),%d2
 move.b 1(%a2),%d1
 bsr.w __piece_start+0x1F8EA-0x2026A
 clr.b 0(%a0,%d1.w)
2: lea 24(%a2),%a2
 dbf %d3,1b
 rts
)"},
    // mark_avoid_cells
    {0x020316, R"(
 jsr (0x1F6CE).l
 lea (0xFFB000).l,%a3
 move.w #255,%d5
1: cmpi.b #0xFE,(%a3)
 bcc.s 9f
 btst #4,4(%a3)
 bne.s 9f
 move.b 15(%a3),%d0
 cmp.b (0xFF0800).l,%d0
 bne.s 3f
 btst #7,16(%a3)
 bne.s 3f
 moveq #0,%d2
 moveq #0,%d1
 move.b (%a3),%d2
 move.b 1(%a3),%d1
 jsr (0x1F8EA).l
 lea (0xFF1000).l,%a1
 move.b #1,0(%a1,%d1.w)
 bra.s 9f
3: movea.l %a3,%a1
 movea.l (0xFF0814).l,%a0
 jsr (0x1F730).l
 moveq #0,%d4
 move.b 23(%a6),%d4
 andi.b #7,%d4
 moveq #2,%d3
 jsr (0x1B7A4).l
 movea.l %a1,%a0
 tst.b %d0
 beq.s 9f
 jsr (0x2039C).l
9: lea 24(%a3),%a3
 dbf %d5,1b
 rts
)", 0x02039C},
    // mark_unit_threat_range
    {0x02039C, R"(
 move.b (%a0),(0xCD4E).w
 move.b 1(%a0),(0xCD4F).w
 move.b 15(%a0),(0xCD52).w
 bset #4,(0xCD52).w
 clr.b (0xCD4A).w
 move.w #3,(0xCD4C).w
 bsr.w __piece_start+0x1FA46-0x2039C
 lea (0xFF7000).l,%a1
 lea (0xFF1000).l,%a2
 move.w #0xFFF,%d7
1: btst #0,(%a1)+
 beq.s 2f
 move.b #1,(%a2)
2: addq.l #1,%a2
 dbf %d7,1b
 rts
)"},
    // mark_map_and_range
    {0x0203E8, R"(
 lea (0xA000).w,%a2
 lea (0xFF2000).l,%a1
 move.w #0x3FF,%d7
1: move.l (%a2)+,(%a1)+
 dbf %d7,1b
 lea (0xFF1000).l,%a1
 lea (0xA000).w,%a2
 move.w #0xFFF,%d7
2: tst.b (%a1)+
 beq.w 3f
 bset #7,(%a2)
3: addq.l #1,%a2
 dbf %d7,2b
 bsr.w __piece_start+0x20434-0x203E8
 lea (0xFF2000).l,%a1
 lea (0xA000).w,%a2
 move.w #0x3FF,%d7
4: move.l (%a1)+,(%a2)+
 dbf %d7,4b
 rts
)", 0x020434},
    // unit_range_cost_250
    {0x020434, R"(
 movea.l (0xFF0814).l,%a0
 bsr.w __piece_start+0x1F730-0x20434
 move.b (%a0),(0xCD4E).w
 move.b 1(%a0),(0xCD4F).w
 move.b 15(%a0),(0xCD52).w
 move.b 13(%a6),(0xCD4A).w
 move.w #250,(0xCD4C).w
 jsr (0x1FA46).l
 rts
)", 0x020462},
    // find_nearest_enemy_army
    {0x020462, R"(
 move.w #0xFF,%d5
 moveq #0,%d6
 moveq #0,%d7
 lea (0xC800).w,%a6
1: tst.b 9(%a6)
 beq.s 3f
 move.b 11(%a6),%d0
 and.b (0xFF0821).l,%d0
 bne.s 3f
 move.b (0xFF0802).l,%d2
 move.b (0xFF0803).l,%d1
 move.b 12(%a6),%d4
 move.b 13(%a6),%d3
 jsr (0x1FAA6).l
 cmp.b %d5,%d0
 bhi.s 3f
 move.b %d0,%d5
 move.b %d6,%d7
3: lea 32(%a6),%a6
 addq.w #1,%d6
 cmpi.w #8,%d6
 bcs.s 1b
 move.b %d7,(0xFF0868).l
 move.w %d7,%d0
 lsl.w #5,%d0
 lea (0xC800).w,%a0
 adda.w %d0,%a0
 move.b 12(%a0),(0xFF086A).l
 move.b 13(%a0),(0xFF086B).l
 rts
)", 0x0204D0},
    // update_screen_after_action
    {0x0204D0, R"(
 jsr (0xC6B0).l
 movea.l (0xFF0814).l,%a0
 bsr.w __piece_start+0x1F730-0x204D0
 move.b 25(%a6),%d0
 andi.b #0xC0,%d0
 beq.s 1f
 jsr (0x1159C).l
1: rts
)", 0x0204F2},
    // find_unit_carrier
    {0x0204F2, R"(
 bsr.w __piece_start+0x1F730-0x204F2
 btst #1,25(%a6)
 beq.s 2f
 btst #4,4(%a0)
 beq.s 2f
 movea.l (0xFF0804).l,%a1
 moveq #0,%d7
1: lea 10(%a1),%a2
 cmp.b (%a2),%d3
 beq.s 3f
 addq.l #1,%a2
 cmp.b (%a2),%d3
 beq.s 3f
 addq.l #1,%a2
 cmp.b (%a2),%d3
 beq.s 3f
 addq.l #1,%a2
 cmp.b (%a2),%d3
 beq.s 3f
 lea 24(%a1),%a1
 addq.b #1,%d7
 cmp.b (0xFF0820).l,%d7
 bcs.s 1b
2: moveq #0,%d0
 rts
3: btst #7,4(%a1)
 bne.s 2b
 move.l %a1,(0xFF0940).l
 move.l %a2,(0xFF0944).l
 moveq #1,%d0
 rts
)"},
    // clear_unit_byte_22
    {0x020558, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 cmpi.b #17,22(%a0)
 beq.s 2f
 cmpi.b #13,22(%a0)
 beq.s 2f
 clr.b 22(%a0)
2: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 rts
)"},
    // evaluate_attack_value
    {0x01FEE8, R"(
 movem.l %d0-%d5/%a0-%a6,-(%a7)
 cmpi.b #0xFF,%d2
 beq.w 9f
 movem.l %d1-%d2,-(%a7)
 bsr.w __piece_start+0x1F768-0x1FEE8
 movea.l %d1,%a1
 movem.l (%a7)+,%d1-%d2
 btst #7,16(%a1)
 bne.s 9f
 movea.l %a1,%a0
 bsr.w __piece_start+0x1F730-0x1FEE8
 movea.l %a6,%a5
 moveq #0,%d4
 move.b 4(%a1),%d4
 andi.b #0xF,%d4
 movea.l (0xFF0814).l,%a0
 bsr.w __piece_start+0x1F730-0x1FEE8
 moveq #0,%d3
 move.b 4(%a0),%d3
 andi.b #0xF,%d3
 moveq #0,%d0
 move.b 22(%a6),%d0
 lsl.w #2,%d0
 lea (0x22D54).l,%a2
 movea.l 0(%a2,%d0.w),%a2
 moveq #0,%d0
 move.b 22(%a5),%d0
 move.b 0(%a2,%d0.w),%d0
 move.b %d0,(0xFF086E).l
 beq.s 9f
 move.w %d3,%d0
 sub.w %d4,%d0
 bcc.s 1f
 move.w %d4,%d0
 sub.w %d3,%d0
1: move.w %d0,(0xFF0848).l
 move.b %d2,(0xFF08BD).l
 move.b %d1,(0xFF08BE).l
 bsr.w __piece_start+0x1FFBA-0x1FEE8
 bra.s 8f
9: clr.b (0xFF08BA).l
 clr.b (0xFF08C8).l
8: movem.l (%a7)+,%d0-%d5/%a0-%a6
 rts
)"},
    // weapon_exchange_values
    {0x01FFBA, R"(
 movem.l %d0-%d7/%a0-%a6,-(%a7)
 movea.l (0xFF0814).l,%a0
 moveq #0,%d1
 moveq #0,%d2
 move.b (0xFF08BE).l,%d1
 move.b (0xFF08BD).l,%d2
 bsr.w __piece_start+0x1F768-0x1FFBA
 movea.l %d1,%a1
 bsr.w __piece_start+0x20022-0x1FFBA
 move.b %d0,(0xFF08BA).l
 move.b %d1,(0xFF08BB).l
 move.b %d1,%d5
 exg %a0,%a1
 movea.l %a5,%a6
 bsr.w __piece_start+0x200EE-0x1FFBA
 andi.w #0xFF,%d0
 andi.w #0xFF,%d5
 mulu %d5,%d0
 divu #100,%d0
 move.b %d0,(0xFF08C8).l
 movem.l (%a7)+,%d0-%d7/%a0-%a6
 rts
)"},
    // close_weapon_value
    {0x020022, R"(
 move.l %a6,-(%a7)
 bsr.w __piece_start+0x1F74C-0x20022
 movea.l %a6,%a2
 movea.l (%a7)+,%a6
 moveq #0,%d7
 move.b 16(%a0),%d7
 andi.w #0x60,%d7
 lsr.w #5,%d7
 btst #1,25(%a2)
 beq.s 1f
 move.b 9(%a6),%d2
 bra.s 2f
1: move.b 10(%a6),%d2
2: moveq #100,%d1
 sub.b %d2,%d1
 moveq #0,%d2
 move.b 23(%a2),%d2
 andi.b #7,%d2
 moveq #0,%d0
 moveq #0,%d6
3: tst.b 6(%a0,%d6.w)
 beq.s 4f
 move.l %d0,-(%a7)
 move.w %d6,%d0
 add.w %d0,%d0
 move.w 26(%a6,%d0.w),%d0
 bsr.w __piece_start+0x20124-0x20022
 move.l (%a7)+,%d0
 tst.b 10(%a2,%d7.w)
 beq.s 4f
 cmpi.b #0x20,9(%a2)
 bcc.s 4f
 cmp.b 2(%a2,%d2.w),%d0
 bcc.s 4f
 move.b 2(%a2,%d2.w),%d0
4: addq.w #1,%d6
 cmpi.w #3,%d6
 bcs.s 3b
 rts
)"},
    // close_weapon_value4
    {0x0200EE, R"(
 bsr.w __piece_start+0x20022-0x200EE
 tst.b 9(%a0)
 beq.s 1f
 move.l %d0,-(%a7)
 move.w 32(%a6),%d0
 bsr.w __piece_start+0x20124-0x200EE
 move.l (%a7)+,%d0
 tst.b 10(%a2,%d7.w)
 beq.s 1f
 cmpi.b #0x20,9(%a2)
 bcc.s 1f
 cmp.b 2(%a2,%d2.w),%d0
 bcc.s 1f
 move.b 2(%a2,%d2.w),%d0
1: rts
)"},
    // choose_best_candidate
    {0x01FB18, R"(
 movem.l %d0-%d6/%a0-%a1,-(%a7)
 move.w #0xFFFF,(0xFF083A).l
 move.w (0xFF0838).l,(0xFF0870).l
 bsr.w __piece_start+0x1F446-0x1FB18
 moveq #0,%d6
 moveq #0,%d5
 lea (0xFF08A2).l,%a0
1: move.b 0(%a0,%d5.w),%d1
 move.b 1(%a0,%d5.w),%d2
 bsr.w __piece_start+0x1FDF0-0x1FB18
 move.b %d0,1(%a0,%d5.w)
 lea (0xFF0840).l,%a1
 move.b %d1,0(%a1,%d6.w)
 addq.w #2,%d5
 addq.w #1,%d6
 cmpi.w #6,%d6
 bcs.s 1b
 moveq #0,%d3
 moveq #0,%d6
 moveq #0,%d5
 lea (0xFF0840).l,%a1
2: cmpi.b #0xFF,1(%a0,%d5.w)
 beq.s 3f
 cmp.b 0(%a1,%d6.w),%d3
 bcc.s 3f
 move.b 0(%a1,%d6.w),%d3
3: addq.w #2,%d5
 addq.w #1,%d6
 cmpi.w #6,%d6
 bcs.s 2b
 move.b %d3,(0xFF081A).l
 bsr.w __piece_start+0x1FB08-0x1FB18
 andi.b #0xF,%d0
 addq.b #1,%d0
 move.b %d0,(0xFF081C).l
 move.b %d0,(0xFF081E).l
4: moveq #0,%d6
 moveq #0,%d5
5: tst.b (0xFF081C).l
 beq.s 7f
 cmpi.b #0xFF,1(%a0,%d5.w)
 beq.s 6f
 move.b 0(%a1,%d6.w),%d0
 cmp.b (0xFF081A).l,%d0
 bne.s 6f
 subq.b #1,(0xFF081C).l
 lea (0xFF0872).l,%a2
 move.w 0(%a2,%d5.w),(0xFF083A).l
6: addq.w #2,%d5
 addq.w #1,%d6
 cmpi.w #6,%d6
 bcs.s 5b
 move.b (0xFF081C).l,%d0
 cmp.b (0xFF081E).l,%d0
 bne.s 4b
7: movem.l (%a7)+,%d0-%d6/%a0-%a1
 rts
)"},
    // candidate_attack_score
    {0x01FDF0, R"(
 movem.l %d3-%d6/%a0,-(%a7)
 cmpi.b #0xFF,%d2
 beq.w 12f
 cmp.b (0xFF0800).l,%d2
 beq.w 12f
 andi.l #0xFF,%d1
 andi.l #0xFF,%d2
 move.w %d2,%d3
 lsl.w #5,%d3
 lea (0xC800).w,%a1
 move.b 11(%a1,%d3.w),%d3
 and.b (0xFF0821).l,%d3
 bne.w 12f
 move.b %d2,(0xFF0818).l
 bsr.w __piece_start+0x1FEE8-0x1FDF0
 moveq #0,%d1
 moveq #0,%d2
 move.b (0xFF08BE).l,%d1
 move.b (0xFF08BD).l,%d2
 bsr.w __piece_start+0x1F768-0x1FDF0
 movea.l %d1,%a6
 movea.l (0xFF0814).l,%a5
 move.l %a6,-(%a7)
 jsr (0xDD82).l
 movea.l (%a7)+,%a0
 tst.w %d1
 beq.w 12f
 bsr.w __piece_start+0x1F730-0x1FDF0
 jsr (0x1ADE6).l
 moveq #0,%d4
 move.b (0xFF0830).l,%d4
 move.b (0xFF086E).l,%d3
 tst.b (0xFF085C).l
 bne.s 7f
 cmpi.b #4,%d3
 bcs.s 12f
 bne.s 8f
 tst.b %d4
 beq.s 12f
 move.w %d4,%d5
 bra.s 9f
7: tst.b %d3
 beq.s 12f
8: moveq #0,%d5
 move.b (0xFF08BA).l,%d5
 beq.s 12f
 moveq #0,%d0
 move.b (0xFF08C8).l,%d0
 divu #3,%d0
 cmp.b %d0,%d5
 bcs.s 12f
 sub.b %d0,%d5
 add.b %d4,%d5
9: moveq #0,%d0
 move.b %d5,%d0
 mulu (0xFF0848).l,%d0
 divu #10,%d0
 sub.b %d0,%d5
 move.b (0xFF0818).l,%d0
 move.b %d5,%d1
 bra.s 13f
12: moveq #0,%d1
 move.l #0xFF,%d0
13: movem.l (%a7)+,%d3-%d6/%a0
 rts
)"},
    // trace_unit_path
    {0x0205A4, R"(
 movea.l (0xCD0C).w,%a6
 move.w 16(%a6),%d1
 andi.l #0xFFF,%d1
 move.l %d1,%d2
 lsr.l #6,%d2
 andi.l #0x3F,%d1
 jsr (0x20602).l
 move.l %a2,-(%a7)
 movea.l (0xCD0C).w,%a6
 movea.l (0xCD10).w,%a5
 moveq #0,%d6
 move.b 8(%a5),%d6
 cmp.b 5(%a6),%d6
 bcs.w 1f
 move.b 5(%a6),%d6
1: move.w %d6,(0xCD4C).w
 move.b (0xCC17).w,(0xCD52).w
 move.b (%a6),(0xCD4E).w
 move.b 1(%a6),(0xCD4F).w
 jsr (0x193E2).l
 movea.l (%a7)+,%a2
 jsr (0x206B0).l
 rts
)", 0x020602},
    // trace_path_back
    {0x020602, R"(
 lea (0xCE00).w,%a2
 lea (0xFF7000).l,%a1
 lea (0xFF5000).l,%a3
 lea (0xFF6000).l,%a4
1: move.b %d1,(%a2)+
 move.b %d2,(%a2)+
 moveq #0,%d0
 move.b %d2,%d0
 lsl.w #6,%d0
 add.b %d1,%d0
 move.b 0(%a4,%d0.w),%d3
 move.b 0(%a3,%d0.w),%d4
 beq.w 5f
 sub.b %d3,%d4
 moveq #0,%d5
 btst #0,%d1
 bne.w 2f
 addi.w #12,%d5
2: btst #0,%d2
 bne.w 3f
 addi.w #24,%d5
3: lea (0x20680).l,%a6
 adda.w %d5,%a6
 moveq #5,%d7
4: move.w %d0,%d5
 add.w (%a6)+,%d5
 btst #3,0(%a1,%d5.w)
 bne.w 6f
 cmp.b 0(%a3,%d5.w),%d4
 beq.w 7f
6: dbf %d7,4b
5: rts
7: move.w %d5,%d0
 move.w %d5,%d1
 andi.w #0x3F,%d1
 move.w %d5,%d2
 lsr.w #6,%d2
 bra.s 1b
)", 0x020680},
    // find_path_stop_cell
    {0x0206B0, R"(
 movea.l (0xFF0814).l,%a0
 lea (0xFF5000).l,%a3
 lea (0xFF7000).l,%a4
 lea (0xCE00).w,%a5
1: moveq #0,%d1
 moveq #0,%d2
 move.b (%a5),%d1
 move.b 1(%a5),%d2
 cmp.b (%a0),%d2
 bne.s 2f
 cmp.b 1(%a0),%d1
 beq.s 8f
2: move.w %d2,%d0
 lsl.w #6,%d0
 add.w %d1,%d0
 cmpi.b #0xFF,0(%a3,%d0.w)
 beq.s 7f
 btst #0,0(%a4,%d0.w)
 beq.s 6f
8: rts
7: addq.l #2,%a5
 bra.s 1b
6: move.b %d2,(0xFF0870).l
 move.b %d1,(0xFF0871).l
 bsr.w __piece_start+0x1F446-0x206B0
 .irp w,0x882,0x884,0x886,0x888,0x88A
 move.w (0xFF0000+\w).l,%d0
 bmi.s 3f
 btst #0,0(%a4,%d0.w)
 bne.s 9f
3:
 .endr
 move.w (0xFF088C).l,%d0
 bmi.s 7b
 btst #0,0(%a4,%d0.w)
 beq.s 7b
9: moveq #0x3F,%d1
 and.w %d0,%d1
 move.w %d0,%d2
 lsr.w #6,%d2
 move.b %d1,(%a5)
 move.b %d2,1(%a5)
 rts
)", 0x020776},
    // path_turn_end_cell
    {0x01F056, R"(
 movea.l (0xCD0C).w,%a6
 move.w 16(%a6),%d6
 andi.w #0xFFF,%d6
 lea (0xFF5000).l,%a0
1: moveq #0,%d1
 moveq #0,%d2
 subq.l #2,%a2
 move.b (%a2),%d1
 move.b 1(%a2),%d2
 move.w %d2,%d3
 lsl.w #6,%d3
 add.w %d1,%d3
 cmpi.b #0xFF,0(%a0,%d3.w)
 beq.s 3f
 cmp.w %d6,%d3
 bne.s 1b
 lea (0xFF7000).l,%a0
 btst #0,0(%a0,%d3.w)
 beq.s 3f
 cmpi.b #3,0(%a0,%d3.w)
 beq.s 3f
 bclr #4,16(%a6)
 rts
3: lea (0xFF7000).l,%a0
 addq.l #2,%a2
4: moveq #0,%d1
 moveq #0,%d2
 move.b (%a2)+,%d1
 move.b (%a2)+,%d2
 move.w %d2,%d3
 lsl.w #6,%d3
 add.w %d1,%d3
 btst #0,0(%a0,%d3.w)
 beq.s 4b
 cmpi.b #3,0(%a0,%d3.w)
 beq.s 4b
 rts
)"},
    // refine_destination_by_terrain, and its class record of one cell
    {0x01F0D0, R"(
 move.l #0xFFFFFFFF,(0xFF0950).l
 move.l #0xFFFFFFFF,(0xFF0954).l
 lea (0xCE00).w,%a5
1: move.b (%a5)+,(0xCD55).w
 move.b (%a5)+,(0xCD54).w
 move.l %a5,-(%a7)
 jsr (0x1999C).l
 movea.l (%a7)+,%a5
 bsr.w __piece_start+0x1F730-0x1F0D0
 moveq #0,%d6
 move.b 8(%a6),%d6
 lea (0xFF5000).l,%a1
 move.w (0xCD56).w,%d0
 cmpi.b #0xFF,0(%a1,%d0.w)
 beq.s 1b
 .irp k,0,3,4,1,5,2,6
 lea (0xCD54+4*\k).w,%a3
 moveq #\k,%d5
 bsr.w 9f
 .endr
 moveq #0,%d0
 moveq #0,%d1
 moveq #0,%d2
 move.b (0xCD54).w,%d0
 move.b (0xCD55).w,%d1
 cmpi.b #0xFF,(0xFF0950).l
 beq.s 3f
 move.b (0xFF0950).l,%d2
3:
 .irp k,3,4,1,5,2,6
 move.b (0xFF0950+\k).l,%d3
 cmpi.b #0xFF,%d3
 beq.s 4f
 cmp.b %d2,%d3
 bls.s 4f
 move.b %d3,%d2
 move.b (0xCD54+4*\k).w,%d0
 move.b (0xCD55+4*\k).w,%d1
4:
 .endr
 lsl.w #6,%d0
 add.w %d1,%d0
 ori.w #0x1000,%d0
 move.w 16(%a0),%d1
 andi.w #0xE000,%d1
 or.w %d1,%d0
 move.w %d0,16(%a0)
 bsr.w __piece_start+0x205A4-0x1F0D0
 rts
9: move.w 2(%a3),%d0
 cmpi.w #0xFFFF,%d0
 beq.s 2f
 lea (0xFF7000).l,%a1
 btst #0,0(%a1,%d0.w)
 beq.s 2f
 lea (0xFF5000).l,%a1
 cmp.b 0(%a1,%d0.w),%d6
 bcs.s 2f
 moveq #0,%d2
 moveq #0,%d1
 move.b (%a3),%d2
 move.b 1(%a3),%d1
 bsr.w __piece_start+0x201F8-0x1F0D0
 lea (0xFF0950).l,%a1
 move.b %d3,0(%a1,%d5.w)
2: rts
)"},
    // execute_unit_action
    {0x01EF38, R"(
 moveq #0,%d0
 move.b (0xFF0838).l,%d0
 lsl.w #6,%d0
 add.b (0xFF0839).l,%d0
 ori.w #0x1000,%d0
 move.w 16(%a0),%d1
 andi.w #0xE000,%d1
 or.w %d1,%d0
 move.w %d0,16(%a0)
 bsr.w __piece_start+0x1FA30-0x1EF38
 bsr.w __piece_start+0x1F056-0x1EF38
 movea.l (0xFF082C).l,%a6
 move.b 25(%a6),%d0
 andi.b #0xC0,%d0
 bne.s 1f
 movem.l %d1-%d2,-(%a7)
 bsr.w __piece_start+0x20316-0x1EF38
 movem.l (%a7)+,%d1-%d2
 move.w %d2,%d0
 lsl.w #6,%d0
 add.w %d1,%d0
 lea (0xFF1000).l,%a1
 tst.b 0(%a1,%d0.w)
 beq.s 1f
 bsr.w __piece_start+0x203E8-0x1EF38
 bra.s 2f
1: bsr.w __piece_start+0x20434-0x1EF38
 bsr.w __piece_start+0x1FA30-0x1EF38
 bsr.w __piece_start+0x1F056-0x1EF38
2: movea.l (0xFF08E4).l,%a2
 btst #1,25(%a6)
 bne.s 3f
 bsr.w __piece_start+0x1F0D0-0x1EF38
3: bsr.w __piece_start+0x1F056-0x1EF38
 move.b %d2,(0xFF0838).l
 move.b %d1,(0xFF0839).l
 bsr.w __piece_start+0x1FA56-0x1EF38
 tst.b %d0
 beq.w 6f
 movea.l (0xFF0814).l,%a0
 bsr.w __piece_start+0x1F730-0x1EF38
 btst #0,25(%a6)
 beq.s 4f
 bsr.w __piece_start+0x1F316-0x1EF38
 beq.s 4f
 bra.w __piece_start+0x1F338-0x1EF38
4: movea.l (0xFF0814).l,%a0
 btst #5,4(%a0)
 beq.s 5f
 move.b (%a0),(0xFF0838).l
 move.b 1(%a0),(0xFF0839).l
 bsr.w __piece_start+0x1A414-0x1EF38
 tst.b %d0
 beq.s 5f
 bra.w __piece_start+0x1A3C2-0x1EF38
5: cmpi.b #17,(0xFF0812).l
 beq.s 6f
 movea.l (0xFF0814).l,%a0
 move.w (%a0),(0xFF0838).l
 bsr.w __piece_start+0x1FB18-0x1EF38
 cmpi.b #0xFF,(0xFF083A).l
 beq.s 6f
 movea.l (0xFF082C).l,%a6
 cmpi.b #18,22(%a6)
 beq.s 6f
 cmpi.b #29,22(%a6)
 beq.s 6f
 bra.w __piece_start+0x1B04E-0x1EF38
6: bsr.w __piece_start+0x204D0-0x1EF38
 rts
)", 0x01F056},
    // ai_start_combat
    {0x01B04E, R"(
 movea.l (0xFF0814).l,%a0
 move.b (0xFF083A).l,%d1
 move.b (0xFF083B).l,%d2
 jsr (0x1F78C).l
 movea.l %a1,%a6
 movea.l %a0,%a5
 movem.l %a0-%a1,-(%a7)
 jsr (0xDD82).l
 movem.l (%a7)+,%a0-%a1
 jsr (0x1F74C).l
 move.l %a1,(0xCD42).w
 move.l %a6,(0xCD8A).w
 move.l %d0,-(%a7)
 movea.l (0xCD10).w,%a2
 add.w %d0,%d0
 move.w 26(%a2,%d0.w),%d0
 mulu #14,%d0
 lea (0x30D96).l,%a2
 adda.l %d0,%a2
 move.l %a2,(0xCD82).w
 move.l (%a7)+,%d0
 move.w %d0,(0xCD86).w
 movea.l %a0,%a5
 movea.l %a1,%a6
 jsr (0xDF4A).l
 rts
)", 0x01B0B4},
    // ai_set_unit_destination
    {0x01B0B4, R"(
 move.b (0xFF0838).l,%d0
 cmpi.b #0xFF,%d0
 bne.s 1f
 rts
1: lsl.l #6,%d0
 or.b (0xFF0839).l,%d0
 bset #12,%d0
 move.w 16(%a0),%d1
 andi.w #0xE000,%d1
 or.w %d1,%d0
 move.w %d0,16(%a0)
 bsr.w __piece_start+0x1FA30-0x1B0B4
 bsr.w __piece_start+0x1F056-0x1B0B4
 movem.l %d1-%d2,-(%a7)
 bsr.w __piece_start+0x20316-0x1B0B4
 movem.l (%a7)+,%d1-%d2
 move.w %d2,%d0
 lsl.w #6,%d0
 or.w %d1,%d0
 lea (0xFF1000).l,%a1
 tst.b 0(%a1,%d0.w)
 beq.s 2f
 bsr.w __piece_start+0x203E8-0x1B0B4
 bra.s 3f
2: bsr.w __piece_start+0x20434-0x1B0B4
 bsr.w __piece_start+0x1FA30-0x1B0B4
 bsr.w __piece_start+0x1F056-0x1B0B4
3: movea.l (0xFF08E4).l,%a2
 btst #1,25(%a6)
 bne.s 4f
 bsr.w __piece_start+0x1F0D0-0x1B0B4
4: bsr.w __piece_start+0x1F056-0x1B0B4
 jsr (0xAB34).l
 bsr.w __piece_start+0x204D0-0x1B0B4
 rts
)", 0x01B136},
    };
    // The C++ compiler sees the assembly only as string literals, so a wrong opcode, label or
    // address goes unnoticed until the text is assembled. No two entries share a start address; a
    // new one must keep to that, or a search by address could find the wrong text. The const
    // reference avoids copying the strings and keeps one caller from changing the list that
    // another reads.
    return list;
}

} // namespace cpu_turn_test
