// The ways into a fight and its sequence up to the combat resolution: the bookkeeping and the hit
// roll of an attack, the missed ranged shot, the attacker's side, the target's answer (chosen by
// a player or automatically) or its silence, the answer after a move and the computer's pair show.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace combat_ram;

namespace {

constexpr uint32_t COMBAT_FLOW_ENTRY = 0x00D688;
constexpr uint32_t ATTACKER_SIDE_SETUP = 0x00D73C;
constexpr uint32_t TARGET_ANSWER = 0x00D770;
constexpr uint32_t TARGET_SILENT = 0x00D872;
constexpr uint32_t COMBAT_RESOLVE = 0x00D88A;
constexpr uint32_t MISSED_SHOT = 0x00DB0A;
constexpr uint32_t TARGET_CELL_FLASH = 0x00DA5C;
constexpr uint32_t FILL_FIRING = 0x00DBAE;
constexpr uint32_t FILL_SILENT = 0x00DC22;
constexpr uint32_t BEST_WEAPON_MODE4 = 0x00DD7E;
constexpr uint32_t WEAPON_MENU = 0x00D212;
constexpr uint32_t COMBAT_PAUSE = 0x00DF76;
constexpr uint32_t ALLIANCE_BREAK = 0x00B540;
constexpr uint32_t HEX_DISTANCE_OF_RECORDS = 0x00F52A;
constexpr uint32_t VIEW_SHOW_UNIT = 0x009090;
constexpr uint32_t STATUS_PANEL_FRAME_DRAW = 0x00A0EE;
constexpr uint32_t STATUS_PANEL_DRAW = 0x009A52;
constexpr uint32_t WAIT_BUTTON = 0x0084B8;
constexpr uint32_t MENU_CLEAR_LIST_POINTER = 0x007D5E;
constexpr uint32_t UNIT_ACTION_FINISH = 0x00C6B0;
constexpr uint32_t FRAME_TICK = 0x01405A;

using map_ram::CPU_TURN_DISPLAY;
using map_ram::CURRENT_ARMY;
using map_ram::CURRENT_UNIT;
using map_ram::CURRENT_UNIT_TYPE;
using map_ram::UNIT_RECORDS;
constexpr uint32_t TARGET = SECOND_UNIT;               // l: the UnitRecord fired at
constexpr uint32_t TARGET_TYPE = battle_ram::TYPE_SIDE1; // l: its UnitTypeRecord
constexpr uint32_t CHOSEN_WEAPON = battle_ram::WEAPON; // l: the attacker's WeaponRecord
constexpr uint32_t CHOSEN_SLOT = 0xFFCD86;             // w: its slot
constexpr uint32_t ANSWER_WEAPON = 0xFFCD8E;           // l: the target's answering WeaponRecord
constexpr uint32_t BATTLE_KIND = battle_ram::BATTLE_KIND; // b: 1 a ranged shot
constexpr uint32_t ANSWER_SETTING = 0xFFCC1E;          // b: not 0 lets a player pick the answer
constexpr uint32_t COPY_SUPPLY = 0xFFD005;             // b: +5 of the unit-in-hand copy
constexpr uint32_t SIDE0 = battle_ram::COMBATANT_SIDE0;
constexpr uint32_t SIDE1 = battle_ram::COMBATANT_SIDE1;

// MOVE.W +2(An),D0; MULU #34,D0; LEA types,Am; ADDA.W D0,Am: the UnitTypeRecord of the unit at
// A`unit` into A`dest`.
void type_into(int unit_reg, int dest)
{
    move_w(disp(unit_reg, unit::TYPE), dn(0));
    mulu(imm(34), 0);
    lea(absl(UNIT_TYPES), dest);
    adda_w(dn(0), dest);
}

// The four registers of a side set-up: the side's unit A5 and type A3, the other unit A6 and
// type A4, each loaded from its variable.
void side_registers(uint32_t own, uint32_t own_type, uint32_t other, uint32_t other_type)
{
    movea_l(ram(other), 6);
    movea_l(ram(own), 5);
    movea_l(ram(other_type), 4);
    movea_l(ram(own_type), 3);
}

} // namespace

// $00D688: the target's type, a broken alliance, one round of ammunition; a ranged weapon rolls
// whether the shot hits. On to the attacker's side, or to the missed shot.
void combat_flow_entry()
{
    movea_l(ram(TARGET), 5);
    type_into(5, 3);
    move_l(an(3), ram(TARGET_TYPE));
    move_b(disp(5, unit::ARMY), dn(0));
    movea_l(ram(CURRENT_ARMY), 0);
    btst(dn(0), disp(0, map_ram::army::ALLIANCE));
    if (!bcc(EQ))
        KIT_CALL(0x00D6AE, jsr(EA_PCDISP), ALLIANCE_BREAK);
    at(0x00D6B2);
    movea_l(ram(CURRENT_UNIT), 0);
    move_w(ram(CHOSEN_SLOT), dn(0));
    subq_b(1, index(0, unit::AMMO0, xd_w(0)));
    clr_b(absl(BATTLE_KIND));
    movea_l(ram(CHOSEN_WEAPON), 0);
    moveq(0, 0);
    move_b(disp(0, weapon::RANGE_INITIATIVE), dn(0));
    lsr_b(4, 0);
    cmpi_b(2, dn(0));
    if (bcc_w(CS))
        KIT_TAIL(ATTACKER_SIDE_SETUP); // a close weapon always reaches
    move_b(imm(1), absl(BATTLE_KIND));
    movea_l(ram(CURRENT_UNIT), 0);
    movea_l(ram(TARGET), 1);
    KIT_CALL(0x00D6E8, jsr(EA_PCDISP), HEX_DISTANCE_OF_RECORDS);

    // The hit figure, in bytes: 10 x initiative - 5 x (distance - 2) + experience / 10.
    moveq(0, 2);
    move_b(disp(0, unit::EXPERIENCE), dn(2));
    divu(imm(10), 2, 0x00D6F2);
    movea_l(ram(CHOSEN_WEAPON), 0);
    moveq(0, 0);
    move_b(disp(0, weapon::RANGE_INITIATIVE), dn(0));
    andi_b(0x0F, dn(0));
    mulu(imm(10), 0);
    subq_b(2, dn(1));
    ext_w(1);
    mulu(imm(5), 1);
    sub_b(dn(1), dn(0));
    add_b(dn(2), dn(0));
    cmpi_b(3, ram(WEATHER));
    bool bad_weather = bcc(EQ);
    if (!bad_weather) {
        cmpi_b(5, ram(WEATHER));
        bad_weather = !bcc(NE);
    }
    if (bad_weather) {
        at(0x00D724);
        subi_b(20, dn(0));
    }
    at(0x00D728);
    moveq(0, 2);
    move_w(absl(RANDOM_WORD), dn(2));
    divu(imm(100), 2, 0x00D730);
    swap(2);
    cmp_b(dn(0), 2);
    if (bcc_w(CC))
        KIT_TAIL(MISSED_SHOT);
    KIT_TAIL(ATTACKER_SIDE_SETUP);
}

// $00D73C: side 0 fires the chosen weapon at the target; a ranged shot is never answered.
void combat_attacker_side_setup()
{
    side_registers(CURRENT_UNIT, CURRENT_UNIT_TYPE, TARGET, TARGET_TYPE);
    movea_l(ram(CHOSEN_WEAPON), 2);
    lea(ram(SIDE0), 1);
    KIT_CALL(0x00D754, jsr(EA_PCDISP), FILL_FIRING);
    movea_l(absl(CHOSEN_WEAPON), 0);
    moveq(0, 0);
    move_b(disp(0, weapon::RANGE_INITIATIVE), dn(0));
    andi_b(0xF0, dn(0));
    cmpi_b(0x20, dn(0));
    if (bcc_w(CC))
        KIT_TAIL(TARGET_SILENT);
    KIT_TAIL(TARGET_ANSWER);
}

// $00D770: the target's answering weapon, picked by its player in the weapon menu (with the
// answer-choice setting on) or automatically; side 1 fires it, or the target stays silent.
void combat_target_answer()
{
    bool choose = false;
    tst_b(ram(ANSWER_SETTING));
    if (!bcc_w(EQ)) {
        movea_l(ram(TARGET), 0);
        moveq(0, 0);
        move_b(disp(0, unit::ARMY), dn(0));
        mulu(imm(32), 0);
        lea(ram(ARMIES), 0);
        cmpi_b(1, index(0, army::CONTROL, xd_w(0)));
        choose = !bcc_w(NE);
    }
    if (choose) {
        // The player's choice: until a close weapon that can engage the attacker, or a cancel.
        for (;;) {
            at(0x00D794);
            movea_l(ram(CURRENT_UNIT), 0);
            KIT_CALL(0x00D798, jsr(EA_PCDISP), VIEW_SHOW_UNIT);
            // The panel in full even while a computer army plays undrawn.
            move_b(ram(CPU_TURN_DISPLAY), predec(7));
            move_b(imm(2), ram(CPU_TURN_DISPLAY));
            KIT_CALL(0x00D7A6, jsr(EA_PCDISP), STATUS_PANEL_FRAME_DRAW);
            KIT_CALL(0x00D7AA, jsr(EA_PCDISP), STATUS_PANEL_DRAW);
            move_b(postinc(7), ram(CPU_TURN_DISPLAY));
            KIT_CALL(0x00D7B2, jsr(EA_PCDISP), WAIT_BUTTON);
            // The target is the unit in hand while its player picks.
            move_l(ram(CURRENT_UNIT), predec(7));
            move_l(ram(CURRENT_UNIT_TYPE), predec(7));
            movea_l(ram(TARGET), 0);
            move_l(an(0), ram(CURRENT_UNIT));
            move_l(ram(TARGET_TYPE), ram(CURRENT_UNIT_TYPE));
            move_b(ram(COPY_SUPPLY), predec(7));
            move_b(disp(0, unit::SUPPLY), ram(COPY_SUPPLY));
            KIT_CALL(0x00D7D6, jsr(EA_ABSW), MENU_CLEAR_LIST_POINTER);
            move_w(imm(0xE05D), ram(MENU_TILE_WORD));
            KIT_CALL(0x00D7E0, jsr(EA_PCDISP), WEAPON_MENU);
            move_b(postinc(7), ram(COPY_SUPPLY));
            move_l(postinc(7), ram(CURRENT_UNIT_TYPE));
            move_l(postinc(7), ram(CURRENT_UNIT));
            tst_b(dn(0));
            if (bcc_w(EQ))
                KIT_TAIL(TARGET_SILENT); // backed out
            movea_l(ind(1), 2);
            move_l(an(2), ram(ANSWER_WEAPON));
            move_b(disp(2, weapon::RANGE_INITIATIVE), dn(0));
            lsr_b(4, 0);
            cmpi_b(2, dn(0));
            if (bcc_w(CC))
                continue; // a ranged weapon does not answer
            move_w(disp(1, 4), predec(7));
            side_registers(TARGET, TARGET_TYPE, CURRENT_UNIT, CURRENT_UNIT_TYPE);
            movea_l(ram(ANSWER_WEAPON), 2);
            KIT_CALL(0x00D822, jsr(EA_PCDISP), HIT_CHANCE);
            move_w(postinc(7), dn(0));
            rol_l(8, 2);
            tst_b(dn(2));
            if (bcc_w(EQ))
                continue; // no effect on the attacker
            ror_l(8, 2);
            bra_w();
            break;
        }
    } else {
        at(0x00D836);
        movea_l(ram(TARGET), 5);
        movea_l(ram(CURRENT_UNIT), 6);
        KIT_CALL(0x00D83E, jsr(EA_PCDISP), BEST_WEAPON_MODE4);
        move_l(an(2), ram(ANSWER_WEAPON));
        tst_w(dn(1));
        if (bcc_w(EQ))
            KIT_TAIL(TARGET_SILENT); // nothing can answer
    }
    at(0x00D84C);
    movea_l(ram(TARGET), 0);
    subq_b(1, index(0, unit::AMMO0, xd_w(0)));
    movea_l(ram(CURRENT_UNIT), 6);
    movea_l(an(0), 5);
    movea_l(ram(CURRENT_UNIT_TYPE), 4);
    movea_l(ram(TARGET_TYPE), 3);
    movea_l(ram(ANSWER_WEAPON), 2);
    lea(ram(SIDE1), 1);
    KIT_CALL(0x00D86A, jsr(EA_PCDISP), FILL_FIRING);
    bra_w();
    KIT_TAIL(COMBAT_RESOLVE);
}

// $00D872: side 1 does not fire; falls into the combat resolution.
void combat_target_silent()
{
    side_registers(TARGET, TARGET_TYPE, CURRENT_UNIT, CURRENT_UNIT_TYPE);
    lea(ram(SIDE1), 1);
    KIT_CALL(0x00D886, jsr(EA_PCDISP), FILL_SILENT);
    KIT_TAIL(COMBAT_RESOLVE);
}

// $00DA28: after a move, the moved unit (side 0) does not fire; the unit next to it answers.
void combat_start_after_move()
{
    clr_b(ram(BATTLE_KIND));
    movea_l(ram(TARGET), 6);
    type_into(6, 4);
    move_l(an(4), ram(TARGET_TYPE));
    movea_l(ram(CURRENT_UNIT), 5);
    movea_l(ram(CURRENT_UNIT_TYPE), 3);
    movea_l(ram(CHOSEN_WEAPON), 2);
    lea(ram(SIDE0), 1);
    KIT_CALL(0x00DA54, jsr(EA_PCDISP), FILL_SILENT);
    bra_w();
    KIT_TAIL(TARGET_ANSWER);
}

// $00DB0A: a missed ranged shot lands on a neighbouring cell; the first uncarried unit there
// that the weapon can harm is the new target, else the action ends without a fight.
void combat_missed_shot()
{
    moveq(0, 1);
    moveq(0, 2);
    movea_l(absl(TARGET), 0);
    move_b(ind(0), dn(2));
    move_b(disp(0, unit::COLUMN), dn(1));
    KIT_CALL(0x00DB1A, jsr(EA_PCDISP), TARGET_CELL_FLASH);
    lea(ram(UNIT_RECORDS), 5); // as absolute short: the unit's address is $FFFFBxxx from here on
    move_w(imm(255), dn(7));
    bool found = false;
    do {
        at(0x00DB26);
        cmp_b(ind(5), 2);
        if (!bcc_w(NE)) {
            cmp_b(disp(5, unit::COLUMN), 1);
            if (!bcc_w(NE)) {
                btst(imm(4), disp(5, unit::STATUS));
                if (bcc_w(EQ)) {
                    found = true;
                    break;
                }
            }
        }
        at(0x00DB3E);
        lea(disp(5, UNIT_RECORD_SIZE), 5);
    } while (dbf(7));
    if (found) {
        at(0x00DB4C);
        moveq(0, 0);
        type_into(5, 6);
        movea_l(ram(CHOSEN_WEAPON), 0);
        moveq(0, 0);
        move_b(disp(6, type::CLASS), dn(0));
        andi_b(0x0F, dn(0));
        tst_b(index(0, weapon::EFFECT, xd_w(0)));
        if (!bcc(EQ)) {
            move_l(an(5), ram(TARGET));
            move_l(an(6), ram(TARGET_TYPE));
            bra_w();
            KIT_TAIL(ATTACKER_SIDE_SETUP);
        }
    }
    at(0x00DB46);
    KIT_CALL(0x00DB46, jsr(EA_PCDISP), UNIT_ACTION_FINISH);
    KIT_RTS();
}

// $00DF4A: the computer's attack shows the attacker and then the target, each with a pause,
// unless a computer army plays undrawn; on into the combat flow.
void combat_pair_show()
{
    tst_b(ram(CPU_TURN_DISPLAY));
    if (bcc_w(NE))
        KIT_TAIL(COMBAT_FLOW_ENTRY);
    constexpr uint32_t unit_var[2] = {CURRENT_UNIT, TARGET};
    constexpr uint32_t site[2] = {0x00DF56, 0x00DF66};
    for (int k = 0; k < 2; ++k) {
        movea_l(ram(unit_var[k]), 0);
        KIT_CALL(site[k], jsr(EA_PCDISP), VIEW_SHOW_UNIT);
        KIT_CALL(site[k] + 4, jsr(EA_PCDISP), STATUS_PANEL_DRAW);
        KIT_CALL(site[k] + 8, jsr(EA_PCDISP), COMBAT_PAUSE);
    }
    bra_w();
    KIT_TAIL(COMBAT_FLOW_ENTRY);
}

// $00DF76: 21 frame steps.
void combat_pause()
{
    moveq(20, 7);
    do {
        at(0x00DF78);
        KIT_CALL(0x00DF78, jsr(EA_PCDISP), FRAME_TICK);
    } while (dbf(7));
    KIT_RTS();
}
