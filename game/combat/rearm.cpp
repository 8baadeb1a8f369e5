// Re-equipping an experienced unit as the newer type of its kind: the test, the payment, the
// player's confirmed order and the computer army's service of all its units.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace combat_ram;

namespace {

constexpr uint32_t UNIT_SUPPLY_LEVEL = 0x00E686;
constexpr uint32_t REARM_TEST = 0x00EF30;
constexpr uint32_t REARM_PAY = 0x00EFF8;
constexpr uint32_t UNIT_CONTEXT_LOAD = 0x00CA90;
constexpr uint32_t VIEW_SHOW_UNIT = 0x009090;
constexpr uint32_t STATUS_PANEL_FRAME_DRAW_ALT = 0x00C7B4;
constexpr uint32_t PAUSE_FRAMES_1D = 0x011644;
constexpr uint32_t STATUS_PANEL_FRAME_DRAW = 0x00A0EE;
constexpr uint32_t UNIT_ACTION_FINISH = 0x00C6B0;
constexpr uint32_t TYPE_ROWS = 0x0280EC; // 12 bytes a unit type
constexpr uint32_t UNIT_COPY = 0xFFD000;

// MOVEQ #0,D6; MOVE.W src,D6; MULU #34,D6; LEA types,A5; ADDA.W D6,A5: a type record into A5.
void type_record(Ea index)
{
    moveq(0, 6);
    move_w(index, dn(6));
    mulu(imm(34), 6);
    lea(absl(UNIT_TYPES), 5);
    adda_w(dn(6), 5);
}

} // namespace

// $00EE48: re-equips every unit of the current army that passes the rearm test, showing each one
// before and after in the status panel.
void army_units_service()
{
    movea_l(ram(map_ram::CURRENT_ARMY), 5);
    movea_l(disp(5, army::FIRST_UNIT), 0);
    moveq(0, 7);
    move_b(disp(5, army::SLOT_COUNT), dn(7));
    subq_w(1, dn(7));
    // Mend: an army of 0 unit slots walks no record (the count would run 65,536 slots).
    if (d_w(7) != 0xFFFF) {
        uint32_t head = here();
        do {
            at(head);
            move_w(dn(7), predec(7));
            move_l(an(0), ram(map_ram::CURRENT_UNIT));
            cmpi_b(0xFE, ind(0));
            if (bcc(CC))
                goto next;
            btst(imm(7), disp(0, unit::STATUS));
            if (bcc(NE))
                goto next;
            KIT_CALL(0x00EE6C, jsr(EA_PCDISP), UNIT_CONTEXT_LOAD);
            KIT_CALL(0x00EE70, jsr(EA_PCDISP), REARM_TEST);
            if (bcc(NE))
                goto next;
            KIT_CALL(0x00EE76, jsr(EA_PCDISP), REARM_PAY);
            lea(absl(UNIT_COPY), 0);
            KIT_CALL(0x00EE80, jsr(EA_PCDISP), VIEW_SHOW_UNIT);
            move_l(ram(map_ram::CURRENT_UNIT), predec(7));
            move_l(imm(UNIT_COPY), ram(map_ram::CURRENT_UNIT));
            KIT_CALL(0x00EE90, jsr(EA_PCDISP), STATUS_PANEL_FRAME_DRAW_ALT);
            KIT_CALL(0x00EE94, jsr(EA_PCDISP), PAUSE_FRAMES_1D);
            move_l(postinc(7), ram(map_ram::CURRENT_UNIT));
            KIT_CALL(0x00EE9C, jsr(EA_PCDISP), STATUS_PANEL_FRAME_DRAW_ALT);
            KIT_CALL(0x00EEA0, jsr(EA_PCDISP), PAUSE_FRAMES_1D);
            KIT_CALL(0x00EEA4, jsr(EA_PCDISP), STATUS_PANEL_FRAME_DRAW);
        next:
            at(0x00EEA8);
            movea_l(ram(map_ram::CURRENT_UNIT), 0);
            lea(disp(0, UNIT_RECORD_SIZE), 0);
            move_w(postinc(7), dn(7));
        } while (dbf(7));
    }
    at(0x00EEB6);
    KIT_RTS();
}

// $00EF2A: the confirmed rearm order: pays D1 for the new type D2.
void unit_rearm_confirmed()
{
    KIT_CALL(0x00EF2A, jsr(EA_PCDISP), REARM_PAY);
    KIT_RTS();
}

// $00EF30: whether the unit in hand may be re-equipped: D0 = 0 (Z) with D2 the new type and D1 the
// price, or the refusal code 1-6.
void unit_rearm_test()
{
    KIT_CALL(0x00EF30, jsr(EA_PCDISP), UNIT_SUPPLY_LEVEL);
    cmpi_b(3, dn(0));
    if (!bcc(EQ))
        { moveq(4, 0); KIT_RTS(); }
    at(0x00EF3E);
    movea_l(ram(map_ram::CURRENT_UNIT), 6);
    moveq(0, 6);
    move_w(disp(6, unit::TYPE), dn(6));
    mulu(imm(12), 6);
    lea(absl(TYPE_ROWS), 5);
    adda_w(dn(6), 5);
    moveq(0, 5);
    move_b(disp(5, 1), dn(5));
    if (!bcc(PL))
        { moveq(1, 0); KIT_RTS(); }
    at(0x00EF60);
    movea_l(ram(map_ram::CURRENT_UNIT_TYPE), 4);
    moveq(0, 6);
    move_b(disp(4, type::KIND), dn(6));
    lsl_w(3, 6);
    lea(ram(map_ram::PRODUCTION_SLOTS), 3);
    adda_w(dn(6), 3);
    move_w(ind(3), dn(4));
    if (!bcc(PL))
        { moveq(2, 0); KIT_RTS(); }
    at(0x00EF7A);
    mulu(imm(12), 4);
    lea(absl(TYPE_ROWS), 2);
    adda_w(dn(4), 2);
    move_b(dn(5), dn(6));
    sub_b(ind(2), dn(6));
    if (!bcc(PL))
        moveq(0, 6);
    at(0x00EF8E);
    andi_l(0xFF, dn(6));
    cmpi_b(4, dn(6));
    if (!bcc(CS))
        { moveq(2, 0); KIT_RTS(); }
    at(0x00EF9E);
    cmpi_b(250, disp(6, unit::EXPERIENCE));
    if (!bcc(EQ))
        { moveq(3, 0); KIT_RTS(); }
    at(0x00EFAA);
    btst(imm(5), disp(6, unit::STATUS));
    if (!bcc(EQ))
        { moveq(5, 0); KIT_RTS(); }
    at(0x00EFB6);
    add_w(dn(6), dn(6));
    move_w(index(3, 0, xd_w(6)), dn(2));
    if (!bcc(PL))
        { moveq(2, 0); KIT_RTS(); }
    at(0x00EFC2);
    moveq(0, 6);
    move_w(dn(2), dn(6));
    mulu(imm(34), 6);
    lea(absl(UNIT_TYPES), 2);
    adda_w(dn(6), 2);
    move_w(disp(2, type::PRICE), dn(1));
    move_w(disp(4, type::PRICE), dn(6));
    lsr_w(1, 6);
    sub_w(dn(6), dn(1));
    moveq(0x0F, 6);
    and_b(disp(6, unit::STATUS), dn(6));
    mulu(dn(6), 1);
    movea_l(ram(map_ram::CURRENT_ARMY), 5);
    move_l(ind(5), dn(6));
    cmp_l(dn(1), 6);
    if (!bcc(CS))
        { moveq(0, 0); KIT_RTS(); }
    at(0x00EFF4);
    { moveq(6, 0); KIT_RTS(); }
}

// $00EFF8: re-equips the unit in hand as type D2 for D1 from its army's funds: load-out 0, full
// rounds and counter, experience 0; the counter stays full through the action's end.
void unit_rearm_pay()
{
    movea_l(absl(map_ram::CURRENT_UNIT), 6);
    move_w(dn(2), disp(6, unit::TYPE));
    type_record(dn(2));
    movea_l(absl(map_ram::CURRENT_ARMY), 4);
    sub_l(dn(1), ind(4));
    andi_b(0x9F, disp(6, unit::LOADOUT));
    lea(absl(WEAPONS), 2);
    for (int16_t slot = 0; slot < 4; ++slot) {
        move_w(disp(5, static_cast<int16_t>(type::WEAPON0 + 2 * slot)), dn(6));
        mulu(imm(14), 6);
        move_b(index(2, weapon::FULL_AMMO, xd_w(6)), disp(6, static_cast<int16_t>(unit::AMMO0 + slot)));
    }
    move_b(disp(5, type::FULL_SUPPLY), disp(6, unit::SUPPLY));
    clr_b(disp(6, unit::EXPERIENCE));
    move_b(disp(6, unit::SUPPLY), predec(7));
    type_record(disp(6, unit::TYPE));
    move_l(an(5), ram(map_ram::CURRENT_UNIT_TYPE));
    KIT_CALL(0x00F082, jsr(EA_PCDISP), UNIT_ACTION_FINISH);
    movea_l(absl(map_ram::CURRENT_UNIT), 6);
    move_b(postinc(7), disp(6, unit::SUPPLY));
    KIT_RTS();
}
