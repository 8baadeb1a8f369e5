#pragma once
// Reference 68000 programs of the cargo, slot and weapon tests, the threat maximum over a unit's
// reach and the enemy-base scoring, written from their step descriptions and assembled at the
// routines' addresses for the differential tests (calls as branches to `__piece_start+TARGET-ENTRY`).
#include <vector>

#include "game/testing/diff_harness.h"

namespace cpu_turn_test {

inline const std::vector<ReferencePiece>& transport_reference_pieces()
{
    static const std::vector<ReferencePiece> list = {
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
    };
    return list;
}

} // namespace cpu_turn_test
