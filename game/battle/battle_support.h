#pragma once
// Instruction runs that several battle routines share.
#include <cstdint>

#include "game/battle/battle_ram.h"
#include "game/kit/kit.h"

namespace battle {

// LEA table,A6; MOVE.B (0,A6,Dn.W),dst: the byte of a cartridge table at the index in Dn.w.
inline void table_byte(uint32_t table, int index_reg, kit::Ea dst)
{
    kit::lea(kit::absl(table), 6);
    kit::move_b(kit::index(6, 0, kit::xd_w(index_reg)), dst);
}

// Ordinary class: kind x 7 + the figure-count code (a byte addition) indexes the formation
// table $017724 (A1, longs) and the figure-set rows $017DD4 (D1, zero-extended). D0 = kind.
inline void ordinary_formation(uint32_t count_code)
{
    using namespace kit;
    mulu(imm(7), 0);
    add_b(battle_ram::ram(count_code), dn(0));
    move_w(dn(0), dn(6));
    lsl_w(2, 0);
    lea(absl(0x017724), 6);
    movea_l(index(6, 0, xd_w(0)), 1);
    moveq(0, 1);
    table_byte(0x017DD4, 6, dn(1));
}

// Fixed-position class: A1 := the long of $01881A at (kind x 5 + the exchange variant in D0) x 4;
// D0.b := the side's shot kind for the variant test.
inline void fixed_formation(uint32_t kind, uint32_t combatant_record)
{
    using namespace kit;
    moveq(0, 6);
    move_b(battle_ram::ram(kind), dn(6));
    mulu(imm(5), 6);
    add_w(dn(0), dn(6));
    lsl_w(2, 6);
    lea(absl(0x01881A), 6);
    movea_l(index(6, 0, xd_w(6)), 1);
    move_b(battle_ram::ram(combatant_record + battle_ram::combatant::SHOT_KIND), dn(0));
}

// Fixed-position class: D2 := the fixed-position index at (A1)+, D1 := its figure-set row of
// $018052 by the shot variant in D0, D0 := the side's strength, compared with 2 (the caller
// raises it to 2 when below).
inline void fixed_row_and_strength(uint32_t combatant_record)
{
    using namespace kit;
    move_w(postinc(1), dn(2));
    move_w(dn(2), dn(6));
    lsl_w(2, 6);
    add_w(dn(0), dn(6));
    moveq(0, 1);
    table_byte(0x018052, 6, dn(1));
    movea_l(battle_ram::ram(combatant_record + battle_ram::combatant::UNIT), 5);
    moveq(0, 0);
    move_b(disp(5, 4), dn(0));
    andi_b(0x0F, dn(0));
    cmpi_b(2, dn(0));
}

} // namespace battle

// A call from a helper of a routine: as KIT_CALL, but a requested return leaves the helper with
// true, for the routine to return in turn.
#define BATTLE_CALL_OR_LEAVE(site, form, target)                                                \
    do {                                                                                        \
        constexpr ::kit::CallForm battle_call_form = (form);                                    \
        ::kit::note_call((site), battle_call_form, (target));                                   \
        if (korv_jsr((site), (target), (site) + battle_call_form.length, battle_call_form.cycles, \
                     dispatch_slot<(target)>()))                                                \
            return true;                                                                        \
        ::kit::note_returned((site) + battle_call_form.length);                                 \
    } while (0)
