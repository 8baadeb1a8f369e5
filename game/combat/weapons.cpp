// The combat value of the attacker's weapons against a target, the engage test of the weather
// and the two unit types, and the hit chance of one shot.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace combat_ram;

namespace {

constexpr uint32_t CAN_ENGAGE = 0x00DE4A;

// MOVEQ #0,D6; MOVE.W type(An),D6; MULU #34,D6; LEA types,Am; ADDA.W D6,Am: the UnitTypeRecord
// of the UnitRecord at A`unit` into A`dest`.
void type_of(int unit_reg, int dest)
{
    moveq(0, 6);
    move_w(disp(unit_reg, unit::TYPE), dn(6));
    mulu(imm(34), 6);
    lea(absl(UNIT_TYPES), dest);
    adda_w(dn(6), dest);
}

// CMPI.B #3,weather; BEQ.S refuse; CMPI.B #5,weather; BEQ.S refuse: true for bad weather.
bool bad_weather()
{
    cmpi_b(3, ram(WEATHER));
    if (bcc(EQ))
        return true;
    cmpi_b(5, ram(WEATHER));
    return bcc(EQ);
}

} // namespace

// $00DD7E: the best weapon over all four slots.
void combat_best_weapon_mode4()
{
    moveq(4, 3);
    bra();
    KIT_TAIL(0x00DD84);
}

// $00DD82: the best weapon over slots 0 to 2.
void combat_best_weapon_mode3()
{
    moveq(3, 3);
    KIT_TAIL(0x00DD84);
}

// $00DD84: the weapon of the attacker (A5) with the greatest combat value against the target
// (A6) over the first D3 slots: A2 the WeaponRecord, D0.w its slot, D1 its value.
void combat_best_weapon_scan()
{
    type_of(5, 3);
    type_of(6, 4);
    KIT_CALL(0x00DDA8, bsr_w, CAN_ENGAGE);
    if (!bcc(NE)) {
        moveq(0, 0);
        moveq(0, 1);
        KIT_RTS();
    }
    at(0x00DDB4);
    move_l(an(3), predec(7));
    moveq(0, 1);
    moveq(0, 7);
    moveq(0, 2);
    move_b(disp(4, type::CLASS), dn(2));
    andi_b(0x0F, dn(2));
    lea(disp(3, type::WEAPON0), 3);
    movea_l(an(3), 2);
    uint32_t head = here();
    do {
        at(head);
        moveq(0, 6);
        move_w(ind(3), dn(6));
        mulu(imm(14), 6);
        lea(absl(WEAPONS), 4);
        adda_w(dn(6), 4);
        move_b(disp(4, weapon::RANGE_INITIATIVE), dn(6));
        andi_b(0xF0, dn(6));
        cmpi_b(0x20, dn(6));
        if (bcc(CC))
            goto next;
        tst_b(index(5, unit::AMMO0, xd_w(7)));
        if (bcc(EQ))
            goto next;
        move_b(disp(4, weapon::KIND), dn(6));
        cmpi_b(26, dn(6));
        if (!bcc(CS)) {
            cmpi_b(29, dn(6));
            if (!bcc(CC)) {
                cmpi_b(5, absl(GROUND));
                if (bcc(EQ))
                    goto next;
            }
        }
        at(0x00DE08);
        move_b(disp(4, weapon::SHOTS), dn(6));
        tst_b(dn(2));
        if (!bcc(NE))
            lsr_b(4, 6);
        at(0x00DE12);
        andi_l(0x0F, dn(6));
        moveq(0, 5);
        move_b(index(4, weapon::EFFECT, xd_w(2)), dn(5));
        mulu(dn(5), 6);
        cmp_b(dn(1), 6);
        if (!bcc(LS)) {
            movea_l(an(4), 2);
            move_b(dn(6), dn(1));
            move_w(dn(7), dn(0));
        }
    next:
        at(0x00DE2A);
        addq_w(2, an(3));
        addq_w(1, dn(7));
        cmp_b(dn(3), 7);
    } while (bcc(NE));
    movea_l(postinc(7), 3);
    type_of(6, 4);
    tst_b(dn(1));
    KIT_RTS();
}

// $00DE4A: whether the attacker's type (A3) may engage the target's type (A4) in the weather:
// D0 = -1 (N) when it may, 0 (Z) when not.
void combat_can_engage()
{
    bool refuse = false;
    btst(imm(1), disp(3, type::FLAGS25));
    if (!bcc(EQ))
        refuse = bad_weather();
    if (!refuse) {
        at(0x00DE62);
        tst_b(ram(WEATHER));
        if (!bcc(EQ)) {
            move_b(disp(3, type::FLAGS25), dn(5));
            move_b(disp(4, type::FLAGS25), dn(6));
            eor_b(dn(5), dn(6));
            btst(imm(1), dn(6));
            refuse = bcc(NE);
        }
    }
    if (!refuse) {
        at(0x00DE78);
        cmpi_b(37, disp(3, type::KIND));
        if (!bcc(CS)) {
            cmpi_b(42, disp(3, type::KIND));
            if (!bcc(CC))
                refuse = bad_weather();
        }
    }
    if (!refuse) {
        at(0x00DE98);
        moveq(-1, 0);
        KIT_RTS();
    }
    at(0x00DE9C);
    moveq(0, 0);
    KIT_RTS();
}

// $00DEA0: the hit chance of weapon A2 fired by A5 (type A3) at A6 (type A4), as the packed
// hit result in D2.
void combat_hit_chance()
{
    KIT_CALL(0x00DEA0, bsr_s, CAN_ENGAGE);
    moveq(0, 2);
    tst_l(dn(0));
    if (!bcc(EQ)) {
        moveq(0, 4);
        move_b(disp(4, type::CLASS), dn(4));
        andi_b(0x0F, dn(4));
        moveq(0, 6);
        move_b(index(2, weapon::EFFECT, xd_w(4)), dn(6));
        move_b(dn(6), dn(2));
    }
    KIT_TAIL(HIT_CHANCE_CALC);
}

// $00DEBA: the hit chance from the base effectiveness in D2.b: both experiences, the target's
// defence and (D4.b not 0) the cover of its cell; D2 = base, defence, cover, chance.
void combat_hit_chance_calc()
{
    move_b(dn(2), dn(6));
    lsl_l(8, 2);
    move_b(disp(5, unit::EXPERIENCE), dn(5));
    andi_l(0xFF, dn(5));
    divu(imm(10), 5, 0x00DEC8);
    add_b(dn(5), dn(6));
    move_b(disp(6, unit::EXPERIENCE), dn(5));
    andi_l(0xFF, dn(5));
    divu(imm(20), 5, 0x00DED8);
    sub_b(dn(5), dn(6));
    if (!bcc(CC))
        moveq(0, 6);
    at(0x00DEE2);
    moveq(0x0F, 1);
    and_b(disp(3, type::CLASS), dn(1));
    if (!bcc(EQ)) {
        move_b(disp(4, type::DEFENCE_OTHER), dn(2));
        bra();
    } else {
        at(0x00DEF0);
        move_b(disp(4, type::DEFENCE_CLASS0), dn(2));
    }
    at(0x00DEF4);
    moveq(100, 1);
    sub_b(dn(2), dn(1));
    mulu(dn(6), 1);
    lsl_l(8, 2);
    moveq(100, 6);
    tst_b(dn(4));
    if (!bcc(EQ)) {
        cmpi_b(30, disp(2, weapon::KIND));
        if (!bcc(EQ)) {
            move_l(an(6), predec(7));
            movem_l_to(D(1, 2), predec(7));
            move_b(ind(6), dn(2));
            move_b(disp(6, unit::COLUMN), dn(1));
            KIT_CALL(0x00DF16, jsr(EA_ABSL), MAP_TERRAIN_AT);
            movem_l_from(postinc(7), D(1, 2));
            lea(absl(TERRAIN_COVER), 6);
            move_b(index(6, 0, xd_w(0)), dn(2));
            movea_l(postinc(7), 6);
            sub_b(dn(2), dn(6));
        }
    }
    at(0x00DF2E);
    lsl_l(8, 2);
    mulu(dn(6), 1);
    divu(imm(10000), 1, 0x00DF32);
    andi_l(0xFFFF, dn(1));
    cmpi_b(100, dn(1));
    if (!bcc(CS))
        moveq(100, 1);
    at(0x00DF44);
    move_b(dn(1), dn(2));
    tst_b(dn(2));
    KIT_RTS();
}
