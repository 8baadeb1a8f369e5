#pragma once
// Instruction runs that several routines of the map view share.
#include "game/map_view/map_view_ram.h"

// A call made from a helper of a routine (a bool function): on a return request the helper
// answers true, and the routine then returns at once (`if (helper()) return;`).
#define MV_HELPER_CALL(site, form, target)                                                      \
    do {                                                                                        \
        constexpr ::kit::CallForm mv_call_form = (form);                                        \
        ::kit::note_call((site), mv_call_form, (target));                                       \
        if (korv_jsr((site), (target), (site) + mv_call_form.length, mv_call_form.cycles,        \
                     dispatch_slot<(target)>()))                                                \
            return true;                                                                        \
        ::kit::note_returned((site) + mv_call_form.length);                                     \
    } while (0)

namespace map_view_kit {

using namespace kit;
using namespace map_view_ram;

// A<a> := the UnitTypeRecord of the UnitRecord at A<unit>, by way of D<d> (34 x its type).
inline void type_record_of(int unit, int d, int a)
{
    moveq(0, d);
    move_w(disp(unit, unit::TYPE), dn(d));
    mulu(imm(34), d);
    lea(absl(unit_type::TABLE), a);
    adda_l(dn(d), a);
}

// Flags of the terrain-sprite lookup of map cell (D2 row, D1 column): not Z = a unit there is
// drawn as a sprite. D<index> := the cell's index, D<code> := its 7-bit terrain code; A3 and A4
// are used (the addresses as abs.L).
inline void cell_sprite_flag(int index_reg, int code)
{
    move_w(dn(2), dn(index_reg));
    lsl_w(6, index_reg);
    add_w(dn(1), dn(index_reg));
    lea(absl(MAP_CELLS), 3);
    moveq(0, code);
    move_b(index(3, 0, xd_w(index_reg)), dn(code));
    andi_w(0x7F, dn(code));
    lea(absl(TERRAIN_SPRITE_FLAGS), 4);
    tst_b(index(4, 0, xd_w(code)));
}

// The PlaneBuffer A cells of map cell (D2 row, D1 column): A3 := the upper half's row
// (256 x (row mod 12)), A5 := the lower half's, D<part> := 6 x column AND $7F. D5 is used.
inline void plane_a_cell(int part, uint32_t divu_pc)
{
    moveq(0, 5);
    move_w(dn(2), dn(5));
    divu(imm(12), 5, divu_pc);
    swap(5);
    lsl_w(8, 5);
    lea(absl(PLANE_A), 3);
    adda_w(dn(5), 3);
    lea(disp(3, 128), 5);
    move_w(dn(1), dn(part));
    mulu(imm(6), part);
    andi_w(0x7F, dn(part));
}

} // namespace map_view_kit
