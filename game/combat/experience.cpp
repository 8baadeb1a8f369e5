// After the firing steps: the experience a side gains, its cap at 250, and the strength that a
// carrier's cargo loses with it.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace combat_ram;

namespace {

// MOVEQ #0,Dn; MOVE.B status(An),Dn; ANDI.B #$0F,Dn: a unit's strength.
void strength_of(int unit_reg, int n)
{
    moveq(0, n);
    move_b(disp(unit_reg, unit::STATUS), dn(n));
    andi_b(0x0F, dn(n));
}

} // namespace

// $00DF82: raises the experience of side A0's unit from both hit chances, the other unit's
// experience and strength and the hits scored (A1 the other side).
void combat_experience_gain()
{
    movea_l(disp(0, combatant::UNIT), 2);
    movea_l(disp(1, combatant::UNIT), 3);
    tst_b(disp(0, combatant::STRENGTH_LEFT));
    if (!bcc(NE))
        KIT_RTS();
    at(0x00DF92);
    moveq(0, 4);
    moveq(0, 5);
    move_b(disp(0, combatant::HIT_CHANCE), dn(5));
    if (!bcc(EQ)) {
        move_b(disp(1, combatant::HIT_CHANCE), dn(4));
        divu(dn(5), 4, 0x00DFA0);
        moveq(0, 6);
        move_b(disp(3, unit::EXPERIENCE), dn(6));
        lsr_b(1, 6);
        add_b(dn(6), dn(4));
        addi_b(10, dn(4));
        strength_of(3, 6);
        sub_b(disp(1, combatant::STRENGTH_LEFT), dn(6));
        mulu(dn(6), 4);
        strength_of(2, 6);
        divu(dn(6), 4, 0x00DFCA);
    }
    at(0x00DFCC);
    strength_of(3, 5);
    moveq(0, 6);
    move_b(disp(1, combatant::HIT_CHANCE), dn(6));
    mulu(dn(6), 5);
    strength_of(2, 6);
    divu(dn(6), 5, 0x00DFE8);
    lsr_w(1, 5);
    add_b(dn(5), dn(4));
    add_b(dn(4), disp(2, unit::EXPERIENCE));
    KIT_CALL(0x00DFF2, jsr(EA_PCDISP), EXPERIENCE_CAP);
    KIT_RTS();
}

// $00DFF8: keeps the experience of A2 at 250 or below; C = the carry of the caller's addition.
void unit_experience_cap()
{
    if (!bcc(CC)) {
        move_b(imm(250), disp(2, unit::EXPERIENCE));
        KIT_RTS();
    }
    at(0x00E002);
    cmpi_b(250, disp(2, unit::EXPERIENCE));
    if (!bcc(CS))
        move_b(imm(250), disp(2, unit::EXPERIENCE));
    at(0x00E010);
    KIT_RTS();
}

// $00E012: the units that A0 carries keep no more strength than it holds now (D0.b, doubled for
// a double-capacity or small carrier); a carrier of 0 destroys them, through every level.
void unit_cargo_strength_cut()
{
    btst(imm(5), disp(0, unit::STATUS));
    if (!bcc(NE))
        KIT_RTS();
    at(0x00E01C);
    moveq(0, 7);
    move_w(disp(0, unit::TYPE), dn(7));
    mulu(imm(34), 7);
    lea(absl(UNIT_TYPES), 6);
    adda_w(dn(7), 6);
    btst(imm(4), disp(6, type::FLAGS25));
    bool twice = bcc(NE);
    if (!twice) {
        move_b(disp(6, type::FULL_STRENGTH), dn(7));
        andi_l(0x0F, dn(7));
        cmpi_b(10, dn(7));
        twice = !bcc(CC);
    }
    if (twice) {
        at(0x00E046);
        add_b(dn(0), dn(0));
    }
    at(0x00E048);
    moveq(0, 7);
    move_b(disp(0, unit::ARMY), dn(7));
    mulu(imm(32), 7);
    lea(absl(ARMIES), 5);
    movea_l(index(5, army::FIRST_UNIT, xd_w(7)), 5);
    moveq(0, 4);
    uint32_t head = here();
    do {
        at(head);
        move_b(index(0, unit::CARGO0, xd_w(4)), dn(5));
        btst(imm(7), dn(5));
        if (bcc(NE))
            goto next;
        andi_l(0xFF, dn(5));
        mulu(imm(24), 5);
        movea_l(an(5), 6);
        adda_w(dn(5), 6);
        move_b(disp(6, unit::STATUS), dn(7));
        andi_b(0x0F, dn(7));
        cmp_b(dn(0), 7);
        if (bcc(LS))
            goto next;
        tst_b(dn(0));
        if (!bcc(NE))
            move_b(imm(0xFF), disp(6, unit::ROW));
        at(0x00E08C);
        move_b(disp(6, unit::STATUS), dn(7));
        andi_b(0xF0, dn(7));
        or_b(dn(0), dn(7));
        move_b(dn(7), disp(6, unit::STATUS));
        movem_l_to(D(4, 4) | A(0, 0), predec(7));
        movea_l(an(6), 0);
        KIT_CALL(0x00E0A0, jsr(EA_PCDISP), CARGO_STRENGTH_CUT);
        movem_l_from(postinc(7), D(4, 4) | A(0, 0));
    next:
        at(0x00E0A8);
        addq_w(1, dn(4));
        cmpi_w(4, dn(4));
    } while (bcc(CS));
    KIT_RTS();
}
