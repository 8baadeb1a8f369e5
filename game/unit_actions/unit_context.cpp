// The unit in hand: its type record, the copies taken before an action, the site of a map cell,
// a unit's usable weapon slot of a kind and a weapon slot's name.
#include "game/unit_actions/unit_actions_ram.h"
#include "game/unit_actions/unit_actions_routines.h"

using namespace kit;
using namespace unit_actions_ram;

// $00C9B0: A0 := the UnitTypeRecord of the UnitRecord at A1, D6 := 34 x its type.
void unit_type_lookup()
{
    move_w(disp(1, unit::TYPE), dn(6));
    mulu(imm(unit_type::SIZE), 6);
    lea(l(unit_type::TABLE), 0);
    adda_w(dn(6), 0);
    KIT_RTS();
}

// $00CA00: the site of the map cell at A0: D0.b its site byte, D1 its condition, A1 the
// condition byte's address (the spare byte for a cell without a site).
void cell_terrain_value()
{
    lea(w(MAP_CELLS), 6);
    lea(w(SITE_CONDITIONS), 1);
    lea(l(TERRAIN_SITE_TABLE), 4);
    move_w(imm(0x0FFF), dn(7));
    do {
        at(0x00CA12);
        cmpa_l(an(0), 6);
        if (bcc(EQ))
            break;
        move_b(ind(6), dn(6));
        cmpi_b(0x7F, dn(6));
        if (!bcc(CC)) {
            andi_w(0x7F, dn(6));
            move_b(index(4, 0, xd_w(6)), dn(0));
            if (!bcc(EQ)) {
                moveq(0, 1);
                move_b(postinc(1), dn(1));
            }
        }
        at(0x00CA2C);
        addq_l(1, an(6));
    } while (dbf(7));
    at(0x00CA32);
    clr_w(dn(6));
    move_b(ind(6), dn(6));
    move_b(index(4, 0, xd_w(6)), dn(0));
    tst_b(dn(0));
    if (!bcc(EQ)) {
        moveq(0, 1);
        move_b(ind(1), dn(1));
        KIT_RTS();
    }
    at(0x00CA44);
    lea(w(SPARE_CONDITION), 1);
    move_w(imm(8), dn(0));
    moveq(50, 1);
    KIT_RTS();
}

// $00CA58: A0 := the 8-character name of weapon slot D0.w of the type in hand, A2 := its
// WeaponRecord.
void weapon_slot_name_ptr()
{
    movea_l(l(CURRENT_UNIT_TYPE), 0);
    add_w(dn(0), dn(0));
    move_w(index(0, unit_type::WEAPONS, xd_w(0)), dn(6));
    mulu(imm(weapon::SIZE), 6);
    lea(l(weapon::TABLE), 2);
    adda_w(dn(6), 2);
    moveq(0, 6);
    move_b(ind(2), dn(6));
    lsl_w(3, 6);
    lea(l(WEAPON_NAMES), 0);
    adda_w(dn(6), 0);
    KIT_RTS();
}

// $00CA90: takes the unit at $FFCD0C in hand: its type record, its hidden mark cleared, and
// copies of the unit and of the visibility bitmap as they are before the action.
void unit_context_load()
{
    movea_l(w(CURRENT_UNIT), 1);
    KIT_CALL(0x00CA94, bsr_w, 0x00C9B0); // unit_type_lookup
    move_l(an(0), w(CURRENT_UNIT_TYPE));
    movea_l(l(CURRENT_UNIT), 6);
    lea(l(UNIT_COPY), 5);
    cmpi_b(unit::ROW_FREE, ind(6));
    if (!bcc(CC))
        bclr(imm(7), ind(6));
    at(0x00CAB2);
    moveq(11, 6);
    do {
        at(0x00CAB4);
        move_w(postinc(6), postinc(5));
    } while (dbf(6));
    lea(l(VISIBILITY_BITMAP), 5);
    lea(l(VISIBILITY_COPY), 6);
    move_w(imm(127), dn(7));
    do {
        at(0x00CACA);
        move_l(postinc(5), postinc(6));
    } while (dbf(7));
    KIT_RTS();
}

// $00D060: the first weapon slot of the unit at A0 whose weapon is of kind D0.b: D0 = the slot
// (or $FF8 + slot when it has no ammunition), -1 when none; N set for no usable slot.
void unit_weapon_pick()
{
    movem_l_to(D(5, 7) | A(5, 6), predec(7));
    move_w(dn(0), dn(5));
    move_w(disp(0, unit::TYPE), dn(6));
    mulu(imm(unit_type::SIZE), 6);
    lea(l(unit_type::TABLE), 5);
    adda_w(dn(6), 5);
    lea(l(weapon::TABLE), 6);
    moveq(0, 0);
    moveq(3, 7);
    do {
        at(0x00D080);
        move_w(disp(5, unit_type::WEAPONS), dn(6));
        mulu(imm(weapon::SIZE), 6);
        cmp_b(index(6, weapon::KIND, xd_w(6)), 5);
        if (bcc(EQ)) {
            at(0x00D09A);
            tst_b(index(0, unit::AMMO, xd_w(0)));
            if (!bcc(NE))
                ori_w(0x0FF8, dn(0));
            goto done;
        }
        addq_w(1, dn(0));
        addq_l(2, an(5));
    } while (dbf(7));
    moveq(-1, 0);
    bra();
done:
    at(0x00D0A4);
    movem_l_from(postinc(7), D(5, 7) | A(5, 6));
    tst_b(dn(0));
    KIT_RTS();
}
