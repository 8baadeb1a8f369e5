// Topping up the unit in hand: its supply counter, ammunition and strength at the army's cost or
// from a neighbouring supplier's stock, and the player's resupply order on the map.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace combat_ram;

namespace {

constexpr uint32_t UNIT_SUPPLY_LEVEL = 0x00E686;
constexpr uint32_t UNIT_REPLENISH = 0x00E3C2;
constexpr uint32_t UNIT_AMMO_REPLENISH = 0x00E550;
constexpr uint32_t UNIT_SLOT_AMMO_BUY = 0x00E618;
constexpr uint32_t UNIT_SUPPLIER_SEARCH = 0x00E720;
constexpr uint32_t UNIT_CONTEXT_LOAD = 0x00CA90;
constexpr uint32_t CURSOR_STATE_DISPATCH = 0x00A638;
constexpr uint32_t MSG_SERVICED_ALREADY = 0x00F5D4;
constexpr uint32_t MSG_NO_SUPPLY = 0x00F5C6;
constexpr uint32_t SERVICE_BUDGET = 0xFFCDAC;
constexpr uint32_t SERVICE_BUDGET_LOW = 0xFFCDAF;
constexpr uint32_t SERVICE_COMPLETE = 0xFFCDB8;
constexpr int16_t TYPE_SUPPLY_PRICE = 19; // bits 0-4 price factor, 5-7 reinforcement limit

// MOVEQ #0,Dd; MOVE.B 4(An),Dd; ANDI.B #$0F,Dd: the strength of the unit at An.
void strength_of(int a, int d)
{
    moveq(0, d);
    move_b(disp(a, unit::STATUS), dn(d));
    andi_b(0x0F, dn(d));
}

// Unless the type's flat-price flag is set, the price in Dp times the strength of A6 (D2).
void priced_by_strength(int p, uint32_t flat)
{
    btst(imm(4), disp(5, type::FLAGS25));
    if (!bcc(NE)) {
        strength_of(6, 2);
        mulu(dn(2), p);
    }
    at(flat);
}

// ADDI.L #divisor - 1,Dd; DIVU #divisor,Dd; EXT.L Dd; BEQ.S; SUB.L Dd,budget: a total owed in
// fractions charged rounded up.
void charge_rounded_up(int d, uint16_t divisor, uint32_t divu_pc, uint32_t after)
{
    addi_l(divisor - 1u, dn(d));
    divu(imm(divisor), d, divu_pc);
    ext_l(d);
    if (!bcc(EQ))
        sub_l(dn(d), ram(SERVICE_BUDGET));
    at(after);
}

} // namespace

// $00E38C: the resupply order: serves the unit in hand where it stands and marks it serviced
// when nothing was refused for lack of money.
void unit_resupply_order()
{
    movea_l(ram(map_ram::CURRENT_UNIT), 6);
    btst(imm(6), disp(6, unit::STATUS));
    if (bcc_w(NE))
        KIT_TAIL(MSG_SERVICED_ALREADY);
    at(0x00E39A);
    KIT_CALL(0x00E39A, jsr(EA_PCDISP), UNIT_SUPPLY_LEVEL);
    if (bcc_w(EQ))
        KIT_TAIL(MSG_NO_SUPPLY);
    at(0x00E3A2);
    KIT_CALL(0x00E3A2, jsr(EA_PCDISP), UNIT_REPLENISH);
    tst_b(ram(SERVICE_COMPLETE));
    if (!bcc(EQ)) {
        movea_l(ram(map_ram::CURRENT_UNIT), 6);
        bset(imm(6), disp(6, unit::STATUS));
    }
    at(0x00E3B6);
    movea_l(ram(map_ram::CURRENT_UNIT), 6);
    KIT_CALL(0x00E3BA, jsr(EA_PCDISP), UNIT_CONTEXT_LOAD);
    jmp(pcdisp(CURSOR_STATE_DISPATCH));
    KIT_TAIL(CURSOR_STATE_DISPATCH);
}

// $00E3C2: tops up the unit in hand at the level in D0.b (bit 7: from the stock of the supplier
// at A0); a full service that ran short of money goes on from a neighbouring supplier.
void unit_replenish()
{
    move_b(imm(1), ram(SERVICE_COMPLETE));
    move_l(dn(0), predec(7));
    move_l(an(0), predec(7));
    movea_l(ram(map_ram::CURRENT_ARMY), 4);
    move_l(ind(4), ram(SERVICE_BUDGET));
    movea_l(ram(map_ram::CURRENT_UNIT), 6);
    movea_l(ram(map_ram::CURRENT_UNIT_TYPE), 5);
    bclr(imm(7), dn(0));
    if (!bcc_w(EQ)) {
        // The supplier's stock replaces the army's funds; serving earns it experience.
        strength_of(0, 1);
        moveq(0, 2);
        move_b(disp(0, unit::AMMO0), dn(2));
        mulu(dn(2), 1);
        move_l(dn(1), ram(SERVICE_BUDGET));
        btst(imm(6), disp(6, unit::STATUS));
        if (!bcc(NE)) {
            movea_l(an(0), 2);
            addq_b(2, disp(2, unit::EXPERIENCE));
            KIT_CALL(0x00E408, jsr(EA_PCDISP), EXPERIENCE_CAP);
        }
    }
    // Supply counter: one point at a time, the total counted in twentieths.
    at(0x00E40C);
    moveq(0, 1);
    move_b(disp(5, TYPE_SUPPLY_PRICE), dn(1));
    andi_b(0x1F, dn(1));
    priced_by_strength(1, 0x00E42A);
    moveq(0, 2);
    move_l(ram(SERVICE_BUDGET), dn(4));
    for (;;) {
        at(0x00E430);
        move_b(disp(6, unit::SUPPLY), dn(3));
        cmp_b(disp(5, type::FULL_SUPPLY), 3);
        if (bcc(EQ))
            break;
        addq_b(1, disp(6, unit::SUPPLY));
        add_l(dn(1), dn(2));
        move_l(dn(2), dn(3));
        addi_l(19, dn(3));
        divu(imm(20), 3, 0x00E448);
        ext_l(3);
        cmp_l(dn(4), 3);
        if (bcc(LS))
            continue;
        subq_b(1, disp(6, unit::SUPPLY));
        sub_l(dn(1), dn(2));
        clr_b(ram(SERVICE_COMPLETE));
        break;
    }
    at(0x00E45C);
    charge_rounded_up(2, 20, 0x00E462, 0x00E46E);
    cmpi_b(1, dn(0));
    if (bcc_w(EQ))
        goto finish;
    move_w(dn(0), predec(7));
    KIT_CALL(0x00E478, jsr(EA_PCDISP), UNIT_AMMO_REPLENISH);
    move_w(postinc(7), dn(0));
    cmpi_b(2, dn(0));
    if (bcc_w(EQ))
        goto finish;
    KIT_CALL(0x00E486, jsr(EA_ABSW), RANDOM_NEXT);
    // Strength: up to (R mod k) + 1 of the missing points, each at the type's price.
    movea_l(ram(map_ram::CURRENT_UNIT), 6);
    movea_l(ram(map_ram::CURRENT_UNIT_TYPE), 5);
    movea_l(ram(map_ram::CURRENT_ARMY), 4);
    btst(imm(6), disp(6, unit::STATUS));
    if (bcc(NE))
        goto finish;
    moveq(0, 1);
    move_b(disp(5, type::FULL_STRENGTH), dn(1));
    andi_b(0x0F, dn(1));
    strength_of(6, 2);
    sub_b(dn(2), dn(1));
    andi_w(0x00FF, dn(1));
    if (bcc(EQ))
        goto finish;
    moveq(0, 3);
    move_b(disp(5, TYPE_SUPPLY_PRICE), dn(3));
    lsr_b(5, 3);
    if (bcc(EQ))
        goto finish;
    moveq(0, 4);
    move_w(absl(map_ram::RANDOM_HIGH), dn(4));
    divu(dn(3), 4, 0x00E4CC);
    swap(4);
    andi_l(0xFFFF, dn(4));
    addq_w(1, dn(4));
    cmp_w(dn(1), 4);
    if (!bcc(CS))
        move_w(dn(1), dn(4));
    at(0x00E4DE);
    moveq(0, 5);
    move_w(disp(5, type::PRICE), dn(5));
    move_l(ram(SERVICE_BUDGET), dn(6));
    subq_w(1, dn(4));
    do {
        at(0x00E4EA);
        cmp_l(dn(6), 5);
        if (bcc(HI))
            break;
        sub_l(dn(5), dn(6));
        addq_b(1, dn(2));
        bset(imm(6), disp(6, unit::STATUS));
    } while (dbf(4));
    at(0x00E4FC);
    move_l(dn(6), ram(SERVICE_BUDGET));
    andi_b(0x0F, dn(2));
    andi_b(0xF0, disp(6, unit::STATUS));
    or_b(dn(2), disp(6, unit::STATUS));
finish:
    at(0x00E50E);
    movea_l(postinc(7), 0);
    move_l(postinc(7), dn(0));
    btst(imm(7), dn(0));
    if (!bcc(EQ)) {
        // What is left of the stock goes back as a load per strength point.
        strength_of(0, 1);
        moveq(0, 2);
        move_b(ram(SERVICE_BUDGET_LOW), dn(2));
        // Mend: a supplier of strength 0 keeps its load; the division would trap.
        if (d_w(1) != 0) {
            divu(dn(1), 2, 0x00E528);
            move_b(dn(2), disp(0, unit::AMMO0));
        }
        KIT_RTS();
        return;
    }
    at(0x00E530);
    movea_l(ram(map_ram::CURRENT_ARMY), 4);
    move_l(ram(SERVICE_BUDGET), ind(4));
    cmpi_b(3, dn(0));
    if (bcc(NE))
        goto done;
    tst_b(ram(SERVICE_COMPLETE));
    if (bcc(NE))
        goto done;
    KIT_CALL(0x00E544, jsr(EA_PCDISP), UNIT_SUPPLIER_SEARCH);
    if (!bcc(EQ))
        KIT_CALL(0x00E54A, jsr(EA_PCDISP), UNIT_REPLENISH);
done:
    at(0x00E54E);
    KIT_RTS();
}

// $00E550: gives back the value of the unit's ammunition and buys its four slots full again
// for its load-out; D0 = 4.
void unit_ammo_replenish()
{
    movea_l(ram(map_ram::CURRENT_UNIT), 6);
    movea_l(ram(map_ram::CURRENT_UNIT_TYPE), 5);
    lea(absl(WEAPONS), 3);
    for (int16_t s = 0; s < 4; ++s) {
        moveq(0, 4);
        move_w(disp(5, static_cast<int16_t>(type::WEAPON0 + 2 * s)), dn(4));
        mulu(imm(14), 4);
        moveq(0, 5);
        move_b(index(3, 8, xd_w(4)), dn(5));
        moveq(0, 3);
        move_b(disp(6, static_cast<int16_t>(unit::AMMO0 + s)), dn(3));
        mulu(dn(3), 5);
        if (s == 0)
            move_l(dn(5), dn(6));
        else
            add_w(dn(5), dn(6));
    }
    priced_by_strength(6, 0x00E5DA);
    addi_w(9, dn(6));
    divu(imm(10), 6, 0x00E5DE);
    andi_l(0xFFFF, dn(6));
    add_l(dn(6), ram(SERVICE_BUDGET));
    clr_l(disp(6, unit::AMMO0));
    moveq(0, 1);
    moveq(0, 0);
    KIT_CALL(0x00E5F4, jsr(EA_PCDISP), UNIT_SLOT_AMMO_BUY);
    KIT_CALL(0x00E5F8, jsr(EA_PCDISP), UNIT_SLOT_AMMO_BUY);
    KIT_CALL(0x00E5FC, jsr(EA_PCDISP), UNIT_SLOT_AMMO_BUY);
    KIT_CALL(0x00E600, jsr(EA_PCDISP), UNIT_SLOT_AMMO_BUY);
    charge_rounded_up(1, 10, 0x00E60A, 0x00E616);
    KIT_RTS();
}

// $00E618: fills the ammunition of slot D0 as far as the budget covers, the money owed in
// tenths running on in D1; D0 + 1.
void unit_slot_ammo_buy()
{
    move_w(dn(0), dn(3));
    add_w(dn(3), dn(3));
    moveq(0, 4);
    move_w(index(5, type::WEAPON0, xd_w(3)), dn(4));
    mulu(imm(14), 4);
    lea(absl(WEAPONS), 3);
    adda_w(dn(4), 3);
    moveq(0, 5);
    move_b(disp(6, unit::LOADOUT), dn(5));
    lsr_b(5, 5);
    andi_b(3, dn(5));
    move_b(index(3, weapon::FULL_AMMO, xd_w(5)), dn(6));
    moveq(0, 4);
    move_b(disp(3, 8), dn(4));
    btst(imm(4), disp(5, type::FLAGS25));
    if (!bcc(NE)) {
        moveq(0, 3);
        move_b(disp(6, unit::STATUS), dn(3));
        andi_b(0x0F, dn(3));
        mulu(dn(3), 4);
    }
    for (;;) {
        at(0x00E658);
        cmp_b(index(6, unit::AMMO0, xd_w(0)), 6);
        if (bcc(EQ))
            break;
        addq_b(1, index(6, unit::AMMO0, xd_w(0)));
        add_l(dn(4), dn(1));
        move_l(dn(1), dn(5));
        addi_l(9, dn(5));
        divu(imm(10), 5, 0x00E668);
        ext_l(5);
        cmp_l(ram(SERVICE_BUDGET), 5);
        if (bcc(LS))
            continue;
        subq_b(1, index(6, unit::AMMO0, xd_w(0)));
        sub_l(dn(4), dn(1));
        clr_b(ram(SERVICE_COMPLETE));
        break;
    }
    at(0x00E682);
    addq_l(1, dn(0));
    KIT_RTS();
}
