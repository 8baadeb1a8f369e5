// The settling of a fight: records bound to their units and objects, the display mode, the two
// firing steps in initiative order, experience, the battle display, the new strengths and the
// elimination of the target's army.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace combat_ram;

namespace {

constexpr uint32_t MODE_PICK = 0x00E0E0;
constexpr uint32_t COMPUTER_ONLY = 0x00E0B2;
constexpr uint32_t FIRE_STEP = 0x00DC6C;
constexpr uint32_t EXPERIENCE_GAIN = 0x00DF82;
constexpr uint32_t BATTLE_EXCHANGE = 0x014E5C;
constexpr uint32_t COUNT_FREE_UNIT_SLOTS = 0x0125F6;
constexpr uint32_t CELL_CAPTURE = 0x00B616;
constexpr uint32_t UNIT_ACTION_FINISH = 0x00C6B0;

constexpr uint32_t SIDE0 = battle_ram::COMBATANT_SIDE0;
constexpr uint32_t SIDE1 = battle_ram::COMBATANT_SIDE1;

// LEA firing,A0; LEA other,A1; MOVEQ #mode,D0: the arguments of a firing step.
void fire_arguments(uint32_t firing, uint32_t other, int8_t mode)
{
    lea(ram(firing), 0);
    lea(ram(other), 1);
    moveq(mode, 0);
}

// The strength left (+6 of `record`) into the unit at `unit_var`: 255 in +0 when it is 0, the low
// nibble of +4 replaced; D0 = the strength, A0 = the unit, for the cargo cut.
void strength_result(uint32_t unit_var, uint32_t record, uint32_t keep)
{
    movea_l(ram(unit_var), 0);
    moveq(0, 0);
    move_b(ram(record + combatant::STRENGTH_LEFT), dn(0));
    if (!bcc(NE))
        move_b(imm(0xFF), disp(0, unit::ROW));
    at(keep);
    andi_b(0xF0, disp(0, unit::STATUS));
    or_b(dn(0), disp(0, unit::STATUS));
}

} // namespace

// $00D88A: settles the fight of the unit in hand (side 0) and its target (side 1); D0 = 1.
void combat_resolve()
{
    move_l(ram(map_ram::CURRENT_UNIT), ram(SIDE0 + combatant::UNIT));
    move_l(ram(SECOND_UNIT), ram(SIDE1 + combatant::UNIT));
    move_l(imm(0xFFFFD100), ram(SIDE0 + combatant::OWN_FIGURES));
    move_l(imm(0xFFFFD380), ram(SIDE1 + combatant::OWN_FIGURES));
    move_l(imm(0xFFFFD380), ram(SIDE0 + combatant::OTHER_FIGURES));
    move_l(imm(0xFFFFD100), ram(SIDE1 + combatant::OTHER_FIGURES));
    move_l(imm(0xFFFFD600), ram(SIDE0 + combatant::OWN_EFFECTS));
    move_l(imm(0xFFFFDB00), ram(SIDE1 + combatant::OWN_EFFECTS));
    movea_l(ram(SECOND_UNIT), 6);
    move_b(disp(6, unit::EXPERIENCE), ram(TARGET_EXPERIENCE_COPY));
    KIT_CALL(0x00D8D0, jsr(EA_PCDISP), MODE_PICK);
    tst_b(ram(BATTLE_DISPLAY_MODE));
    if (!bcc(NE)) {
        lea(ram(OBJECT_TABLE), 0);
        move_w(imm(958), dn(7));
        uint32_t head = here();
        do {
            at(head);
            clr_l(postinc(0));
        } while (dbf(7));
    }

    // Firing order by initiative.
    at(0x00D8E8);
    moveq(0, 0);
    moveq(0, 1);
    move_b(ram(SIDE0 + combatant::INITIATIVE), dn(0));
    move_b(ram(SIDE1 + combatant::INITIATIVE), dn(1));
    cmp_b(dn(1), 0);
    if (bcc_w(EQ)) {
        at(0x00D94A);
        fire_arguments(SIDE0, SIDE1, 1);
        KIT_CALL(0x00D954, jsr(EA_PCDISP), FIRE_STEP);
        fire_arguments(SIDE1, SIDE0, 1);
        KIT_CALL(0x00D962, jsr(EA_PCDISP), FIRE_STEP);
    } else if (bcc_w(CS)) {
        at(0x00D924);
        fire_arguments(SIDE1, SIDE0, 2);
        KIT_CALL(0x00D92E, jsr(EA_PCDISP), FIRE_STEP);
        move_b(disp(1, combatant::STRENGTH_LEFT), disp(1, combatant::STRENGTH_START));
        fire_arguments(SIDE0, SIDE1, 0);
        KIT_CALL(0x00D942, jsr(EA_PCDISP), FIRE_STEP);
        bra_w();
    } else {
        fire_arguments(SIDE0, SIDE1, 2);
        KIT_CALL(0x00D908, jsr(EA_PCDISP), FIRE_STEP);
        move_b(disp(1, combatant::STRENGTH_LEFT), disp(1, combatant::STRENGTH_START));
        fire_arguments(SIDE1, SIDE0, 0);
        KIT_CALL(0x00D91C, jsr(EA_PCDISP), FIRE_STEP);
        bra_w();
    }

    // Experience, the battle display, the results.
    at(0x00D966);
    movea_l(ram(map_ram::CURRENT_UNIT), 6);
    move_b(disp(6, unit::EXPERIENCE), ram(SIDE0 + combatant::EXPERIENCE));
    lea(ram(SIDE0), 0);
    lea(ram(SIDE1), 1);
    KIT_CALL(0x00D978, jsr(EA_PCDISP), EXPERIENCE_GAIN);
    movea_l(ram(SECOND_UNIT), 6);
    move_b(disp(6, unit::EXPERIENCE), ram(SIDE1 + combatant::EXPERIENCE));
    lea(ram(SIDE1), 0);
    lea(ram(SIDE0), 1);
    KIT_CALL(0x00D98E, jsr(EA_PCDISP), EXPERIENCE_GAIN);
    KIT_CALL(0x00D992, jsr(EA_PCDISP), BATTLE_EXCHANGE);
    strength_result(map_ram::CURRENT_UNIT, SIDE0, 0x00D9A8);
    KIT_CALL(0x00D9B2, jsr(EA_PCDISP), CARGO_STRENGTH_CUT);
    strength_result(SECOND_UNIT, SIDE1, 0x00D9C8);
    KIT_CALL(0x00D9D2, jsr(EA_PCDISP), CARGO_STRENGTH_CUT);

    // The target's army is out when the target was its last unit.
    tst_b(ram(SIDE1 + combatant::STRENGTH_LEFT));
    if (!bcc(NE)) {
        movea_l(ram(SECOND_UNIT), 6);
        moveq(0, 0);
        move_b(disp(6, unit::ARMY), dn(0));
        mulu(imm(32), 0);
        lea(absl(ARMIES), 5);
        adda_w(dn(0), 5);
        movea_l(disp(5, army::FIRST_UNIT), 6);
        move_l(an(5), predec(7));
        KIT_CALL(0x00D9F8, jsr(EA_PCDISP), COUNT_FREE_UNIT_SLOTS);
        movea_l(postinc(7), 5);
        cmp_b(disp(5, army::SLOT_COUNT), 0);
        if (!bcc(NE)) {
            move_b(ram(map_ram::CURRENT_ARMY_NUMBER), predec(7));
            move_b(imm(0xFF), ram(map_ram::CURRENT_ARMY_NUMBER));
            movea_l(ram(SECOND_UNIT), 6);
            move_b(disp(6, unit::ARMY), ram(LOSING_ARMY));
            KIT_CALL(0x00DA18, jsr(EA_PCDISP), CELL_CAPTURE);
            move_b(postinc(7), ram(map_ram::CURRENT_ARMY_NUMBER));
        }
    }
    at(0x00DA20);
    KIT_CALL(0x00DA20, jsr(EA_PCDISP), UNIT_ACTION_FINISH);
    moveq(1, 0);
    KIT_RTS();
}

// $00E0B2: D0 = 1 (Z clear) when neither the current army nor the target's army is the player's.
void combat_is_computer_only()
{
    movea_l(ram(map_ram::CURRENT_ARMY), 6);
    cmpi_b(1, disp(6, army::CONTROL));
    if (!bcc(EQ)) {
        movea_l(ram(SECOND_UNIT), 6);
        moveq(0, 6);
        move_b(disp(6, unit::ARMY), dn(6));
        mulu(imm(32), 6);
        lea(ram(ARMIES), 6);
        cmpi_b(1, index(6, army::CONTROL, xd_w(6)));
        if (!bcc(EQ)) {
            moveq(1, 0);
            KIT_RTS();
        }
    }
    at(0x00E0DC);
    moveq(0, 0);
    KIT_RTS();
}

// $00E0E0: the battle display mode from the setting, the armies taking part and the computer-turn
// display flag.
void battle_display_mode_pick()
{
    moveq(0, 0);
    move_b(ram(BATTLE_SETTING), dn(0));
    if (!bcc(EQ)) {
        cmpi_b(2, dn(0));
        if (!bcc(EQ)) {
            KIT_CALL(0x00E0EE, jsr(EA_PCDISP), COMPUTER_ONLY);
            bra();
        } else {
            at(0x00E0F4);
            moveq(1, 0);
        }
    }
    at(0x00E0F6);
    move_b(dn(0), absl(BATTLE_DISPLAY_MODE));
    KIT_CALL(0x00E0FC, jsr(EA_PCDISP), COMPUTER_ONLY);
    if (!bcc(EQ)) {
        tst_b(ram(map_ram::CPU_TURN_DISPLAY));
        if (!bcc(EQ))
            move_b(imm(2), ram(BATTLE_DISPLAY_MODE));
    }
    at(0x00E10E);
    KIT_RTS();
}
