// The strike of the unit in hand on one map cell: ammunition, the alliance with the cell's
// owner, the hit rolls, experience, the battle display, then the blast of an area weapon or the
// wrecking of a worn-down cell with its consequences for the army that held it.
#include "game/orders/attack_ram.h"
#include "game/orders/attack_kit.h"
#include "game/orders/orders_routines.h"

using namespace kit;
using namespace attack_ram;

namespace {
constexpr uint16_t AVAIL_AFTER_BLAST = 0x0109;
constexpr uint8_t NO_SITE_CONDITION = 50;
constexpr uint8_t HOME_CAPABLE = 0x20; // site kinds $2x and $Ax
} // namespace

// $00AEB8: entered by a jump with A0 = the struck cell's MapCells byte, $FFCD86 = the slot.
void strike_resolve()
{
    KORV_TAKE_STACK_DROP();
    move_w(ram(WEAPON_SLOT), dn(0));
    movea_l(ram(CURRENT_UNIT), 6);
    subq_b(1, index(6, unit::AMMO, xd_w(0)));
    move_b(imm(NO_SITE_CONDITION), ram(SPARE_CONDITION));
    add_w(dn(0), dn(0));
    movea_l(ram(CURRENT_UNIT_TYPE), 6);
    move_w(index(6, unit_type::WEAPONS, xd_w(0)), dn(6));
    mulu(imm(weapon::SIZE), 6);
    lea(absl(weapon::TABLE), 6);
    adda_w(dn(6), 6);
    move_l(an(6), ram(WEAPON_RECORD));
    KIT_CALL(0x00AEE4, bsr_w, CELL_TERRAIN_VALUE);
    // The owner; striking an ally's cell ends the alliance.
    andi_b(0x0F, dn(0));
    move_w(dn(0), predec(7));
    movea_l(ram(CURRENT_ARMY), 6);
    btst(dn(0), disp(6, army::ALLIANCE));
    if (!bcc(EQ))
        KIT_CALL(0x00AEF8, bsr_w, ALLIANCE_BREAK);
    at(0x00AEFC);
    // Hit chance: 10 x power + experience / 10.
    movea_l(ram(CURRENT_UNIT), 6);
    movea_l(ram(WEAPON_RECORD), 4);
    moveq(0, 2);
    move_b(disp(4, W_RANGE_POWER), dn(2));
    andi_b(0x0F, dn(2));
    mulu(imm(10), 2);
    move_b(dn(2), ram(SIDE0_POWER));
    moveq(0, 6);
    move_b(disp(6, unit::EXPERIENCE), dn(6));
    move_b(dn(6), ram(SIDE1_EXPERIENCE));
    divu(imm(10), 6, 0x00AF20);
    add_w(dn(6), dn(2));
    move_b(dn(2), ram(SIDE0_CHANCE));
    move_b(ind(0), dn(0));
    KIT_CALL(0x00AF2C, jsr(EA_ABSL), TERRAIN_ATTR_LOOKUP);
    move_b(dn(0), ram(SIDE1_TERRAIN));
    // The rolls, with the cell and its condition before them on the stack.
    move_w(postinc(7), dn(0));
    move_l(an(0), predec(7));
    move_b(ind(1), predec(7));
    KIT_CALL(0x00AF3C, bsr_w, STRIKE_ROLLS_SHOWN);
    // Experience: the condition lost over the strength.
    moveq(0, 6);
    move_b(postinc(7), dn(6));
    sub_b(ind(1), dn(6));
    movea_l(ram(CURRENT_UNIT), 2);
    move_b(disp(2, unit::EXPERIENCE), ram(SIDE0_EXPERIENCE));
    moveq(0, 5);
    move_b(disp(2, unit::STATUS), dn(5));
    andi_b(unit::STATUS_STRENGTH, dn(5));
    // Mend: a strength of 0 makes no roll, so nothing was lost and nothing is gained; the
    // division is not made.
    attack_kit::divu_zero_gives_zero(5, 6, 0x00AF5A);
    add_b(dn(6), disp(2, unit::EXPERIENCE));
    KIT_CALL(0x00AF60, bsr_w, UNIT_EXPERIENCE_CAP);
    tst_b(ram(DISPLAY_MODE));
    if (!bcc(NE)) {
        move_l(an(1), predec(7));
        KIT_CALL(0x00AF6C, jsr(EA_ABSL), BATTLE_START_STRIKE);
        movea_l(postinc(7), 1);
    }
    at(0x00AF74);
    movea_l(postinc(7), 0);
    movea_l(ram(WEAPON_RECORD), 6);
    cmpi_b(WEAPON_AREA, disp(6, weapon::KIND));
    if (bcc_w(EQ))
        goto blast;
    // Any other weapon: a one-shot unit is spent; a worn-down cell is wrecked.
    movea_l(ram(CURRENT_UNIT), 6);
    movea_l(ram(CURRENT_UNIT_TYPE), 5);
    cmpi_b(KIND_SPENT, disp(5, unit_type::KIND));
    if (!bcc(NE))
        move_b(imm(0xFF), ind(6));
    at(0x00AF98);
    tst_b(ind(1));
    if (bcc_w(NE)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(UNIT_ACTION_FINISH);
    }
    move_b(ind(0), dn(0));
    andi_w(0x7F, dn(0));
    moveq(0, 5);
    lea(absl(TERRAIN_SITE_TABLE), 6);
    move_b(index(6, 0, xd_w(0)), dn(5));
    move_b(pcindex(WRECKED_TERRAIN, xd_w(0)), dn(6));
    move_w(dn(5), dn(0));
    move_b(dn(6), ind(0));
    andi_w(0x70, dn(5));
    cmpi_w(HOME_CAPABLE, dn(5));
    // Mend: a site of nobody (owner 8) has no army to lose it; only the home cells are looked at.
    if (!bcc(NE) && (d_b(0) & 0x0F) != OWNER_NOBODY) {
        andi_b(0x0F, dn(0));
        move_b(dn(0), ram(CAPTURE_ARMY));
        moveq(0, 0);
        KIT_CALL(0x00AFCC, bsr_w, CAPTURE_UPDATE);
        if (bcc_w(EQ))
            goto lost_home;
    }
    at(0x00AFD4);
    // Whose home cell was it?
    move_w(an(0), dn(6));
    andi_w(0x0FFF, dn(6));
    lsl_w(2, 6);
    lsr_b(2, 6);
    lea(ram(ARMY_RECORDS), 4);
    moveq(0, 0);
    {
        uint32_t head = here();
        do {
            at(head);
            cmp_w(disp(4, army::HOME_ROW), 6);
            if (bcc(EQ))
                goto lost_home;
            lea(disp(4, army::SIZE), 4);
            addq_w(1, dn(0));
            cmpi_w(ARMY_COUNT, dn(0));
        } while (bcc(NE));
    }
    bra_w();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(UNIT_ACTION_FINISH);

lost_home:
    at(0x00B03E);
    andi_b(0x0F, dn(0));
    move_b(dn(0), ram(CAPTURE_ARMY));
    moveq(1, 0);
    KIT_CALL(0x00B048, bsr_w, CAPTURE_UPDATE);
    if (bcc_w(NE)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(UNIT_ACTION_FINISH);
    }
    // No site left for a home cell: the army is out, captured by nobody.
    move_b(ram(CURRENT_ARMY_NUMBER), predec(7));
    scc(T, ram(CURRENT_ARMY_NUMBER));
    KIT_CALL(0x00B058, bsr_w, CELL_CAPTURE);
    move_b(postinc(7), ram(CURRENT_ARMY_NUMBER));
    bra_w();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(UNIT_ACTION_FINISH);

blast:
    at(0x00B064);
    // An area weapon removes every unit within the strength in cells, then wrecks the ground.
    movea_l(ram(CURRENT_UNIT), 0);
    move_l(an(0), predec(7));
    move_l(ram(CURRENT_UNIT_TYPE), predec(7));
    moveq(0, 0);
    move_b(disp(0, unit::STATUS), dn(0));
    andi_b(unit::STATUS_STRENGTH, dn(0));
    lea(ram(UNIT_RECORDS), 1);
    move_w(imm(UNIT_COUNT - 1), dn(7));
    do {
        at(0x00B080);
        cmpi_b(unit::ROW_FREE, ind(1));
        if (bcc(CC))
            goto next_unit;
        btst(imm(4), disp(1, unit::STATUS));
        if (bcc(NE))
            goto next_unit;
        move_w(disp(1, unit::TYPE), dn(6));
        mulu(imm(unit_type::SIZE), 6);
        lea(absl(unit_type::TABLE), 5);
        adda_w(dn(6), 5);
        btst(imm(1), disp(5, unit_type::FLAG_BITS));
        if (bcc(NE))
            goto next_unit;
        btst(imm(4), disp(5, unit_type::FLAG_BITS));
        if (bcc(NE))
            goto next_unit;
        KIT_CALL(0x00B0AE, bsr_w, HEX_DISTANCE_OF_RECORDS);
        cmp_b(dn(0), 1);
        if (bcc(HI))
            goto next_unit;
        move_l(an(1), ram(CURRENT_UNIT));
        move_l(an(5), ram(CURRENT_UNIT_TYPE));
        movem_l_to(D(0, 0) | D(7, 7) | A(0, 1), predec(7));
        KIT_CALL(0x00B0C2, bsr_w, UNIT_REMOVE_AND_REFRESH);
        movem_l_from(postinc(7), D(0, 0) | D(7, 7) | A(0, 1));
    next_unit:
        at(0x00B0CA);
        lea(disp(1, unit::SIZE), 1);
    } while (dbf(7));
    move_l(postinc(7), ram(CURRENT_UNIT_TYPE));
    move_l(postinc(7), ram(CURRENT_UNIT));
    // The centre: the acting unit's cell in doubled columns, no offset.
    movea_l(ram(CURRENT_UNIT), 6);
    moveq(0, 0);
    move_b(disp(6, unit::STATUS), dn(0));
    andi_b(unit::STATUS_STRENGTH, dn(0));
    moveq(0, 1);
    move_b(disp(6, unit::COLUMN), dn(1));
    moveq(0, 2);
    move_b(disp(6, unit::ROW), dn(2));
    add_w(dn(1), dn(1));
    move_w(dn(2), dn(3));
    andi_w(1, dn(3));
    add_w(dn(3), dn(1));
    moveq(0, 3);
    moveq(0, 4);
    KIT_CALL(0x00B102, bsr_w, BLAST_CELL);
    // The rings from the radius down to 1. Mend: a radius of 0 has no ring (the loop would run
    // 65,536 times).
    if (d_w(0) != 0) {
        do {
            at(0x00B106);
            move_w(dn(0), predec(7));
            lea(absl(BLAST_CELL), 0);
            KIT_CALL(0x00B10E, bsr_w, WALK_CELL_RING);
            move_w(postinc(7), dn(0));
            subq_w(1, dn(0));
        } while (bcc(NE));
    }
    at(0x00B118);
    move_w(imm(AVAIL_AFTER_BLAST), dn(0));
    moveq(1, 1);
    KIT_CALL(0x00B11E, bsr_w, UNIT_TYPE_AVAIL_SET);
    bra_w();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(UNIT_ACTION_FINISH);
}
