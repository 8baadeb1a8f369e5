// Resupply by unit kind: every unit that may act is announced and handed to its kind's routine
// from the image's table; a kind routine tests the service point, chooses the loadout by its
// rules and re-arms the unit with it at the army's expense.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/cpu_turn/removal_routines.h"

using namespace kit;
using namespace cpu_turn_ram;
using namespace removal_ram;

namespace {
constexpr uint32_t UNIT_REPLENISH = 0x00E3C2;
constexpr uint32_t ARMY_COUNT_UNITS_OF_KIND = 0x0229BC;
constexpr uint32_t ATTACK_TARGETS_EVALUATE = 0x01AC78;

// The frame of the two kind routines that run the target rule and then `second`.
template <uint32_t entry, uint32_t second>
void targets_then()
{
    KIT_CALL(entry, bsr_w, 0x01DFC8); // resupply_point_test
    tst_b(dn(0));
    if (!bcc(EQ)) {
        KIT_CALL(entry + 8, bsr_w, 0x01E09E); // loadout_rule_targets
        KIT_CALL(entry + 12, bsr_w, second);
        KIT_CALL(entry + 16, bsr_w, 0x01E364); // rearm_with_loadout
    }
    at(entry + 20);
    KIT_RTS();
}

// D6.b = the units of the nearest enemy army whose type passes `counts` (A5 its ArmyRecord).
// `next` is the address of the walk's step to the next slot.
template <uint32_t entry, uint32_t next, class Test>
void enemy_count(Test counts)
{
    KIT_CALL(entry, bsr_w, 0x01E39A); // nearest_enemy_army_record
    movea_l(disp(5, army::FIRST_UNIT), 0);
    moveq(0, 3);
    moveq(0, 6);
    do {
        at(entry + 12);
        cmpi_b(0xFE, ind(0));
        if (bcc(CC))
            continue;
        KIT_CALL(entry + 0x12, bsr_w, 0x01F730); // unit_type_record
        if (!counts())
            continue;
        addq_b(1, dn(6));
    } while (at(next), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(3)), cmp_b(disp(5, army::SLOT_COUNT), 3), bcc(CS));
    KIT_RTS();
}
} // namespace

// $01DE92: the resupply pass, action 23: the kind routine of each unit that may act.
// The forms end at $01DEDE, 2 bytes short of $01DEE0.
void army_pass_resupply_by_kind()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    uint32_t head = here();
    do {
        at(head);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        KIT_CALL(0x01DE9E, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01DEA6, bsr_w, 0x01F730); // unit_type_record
        KIT_CALL(0x01DEAA, bsr_w, 0x01FAD0); // set_current_unit
        moveq(23, 0);
        KIT_CALL(0x01DEB0, bsr_w, 0x01EE6E); // begin_unit_action
        moveq(0, 0);
        move_b(disp(6, ai_type::KIND), dn(0));
        lsl_b(2, 0);
        lea(absl(RESUPPLY_KIND_ROUTINES), 1);
        movea_l(index(1, 0, xd_w(0)), 1);
        KIT_CALL_COMPUTED(0x01DEC6, jsr(EA_IND), m68k_regs.a[1]);
    } while (removal_walk::next_slot(true, 0x01DEC8));
    KIT_RTS();
}

// $01DEE0: loadout 0 with a target in reach, else 1; raised by the enemy's flag-1 gap.
void resupply_kind_targets_then_flag1() { targets_then<0x01DEE0, 0x01E0D2>(); }

// $01DEF6: loadout 0 with a target in reach, else 1; 3 against unanswered flag-pair units.
void resupply_kind_targets_then_flagpair() { targets_then<0x01DEF6, 0x01E164>(); }

// $01DF0C: loadout 3 while the enemy fields no flag-pair unit, else by the target rule.
void resupply_kind_flagpair_then_targets()
{
    KIT_CALL(0x01DF0C, bsr_w, 0x01DFC8); // resupply_point_test
    tst_b(dn(0));
    if (!bcc(EQ)) {
        KIT_CALL(0x01DF14, bsr_w, 0x01E148); // loadout_rule_flagpair_absent
        cmpi_b(3, ram(AI_LOADOUT));
        if (!bcc(EQ))
            KIT_CALL(0x01DF22, bsr_w, 0x01E09E); // loadout_rule_targets
        at(0x01DF26);
        KIT_CALL(0x01DF26, bsr_w, 0x01E364); // rearm_with_loadout
    }
    at(0x01DF2A);
    KIT_RTS();
}

// $01DF2C: loadout 1, only on the home-threat draw and with loadout-1 weapons.
void resupply_kind_home_threat()
{
    constexpr uint32_t RETURN = 0x01DF52;
    KIT_CALL(0x01DF2C, bsr_w, 0x01DFC8); // resupply_point_test
    tst_b(dn(0));
    if (bcc(EQ)) {
        at(RETURN);
        KIT_RTS();
    }
    KIT_CALL(0x01DF34, bsr_w, 0x01E2BE); // home_threat_draw
    tst_b(dn(0));
    if (bcc(EQ)) {
        at(RETURN);
        KIT_RTS();
    }
    moveq(1, 1);
    KIT_CALL(0x01DF3E, bsr_w, 0x01E242); // unit_has_loadout_weapon
    tst_b(dn(0));
    if (bcc(EQ)) {
        at(RETURN);
        KIT_RTS();
    }
    move_b(imm(1), ram(AI_LOADOUT));
    KIT_CALL(0x01DF4E, bsr_w, 0x01E364); // rearm_with_loadout
    KIT_RTS();
}

// $01DF54: loadout 1 when five or more kind-15 units of the nearest enemy stand nearer than 10,
// else 0. The forms end at $01DFC4, 4 bytes short of $01DFC8.
void resupply_kind_crowd_of_kind15()
{
    KIT_CALL(0x01DF54, bsr_w, 0x01DFC8); // resupply_point_test
    tst_b(dn(0));
    if (bcc_w(EQ)) {
        at(0x01DFC2);
        KIT_RTS();
    }
    clr_b(ram(AI_LOADOUT));
    movea_l(ram(AI_UNIT), 0);
    moveq(0, 4);
    move_b(ind(0), dn(4));
    moveq(0, 3);
    move_b(disp(0, unit::COLUMN), dn(3));
    KIT_CALL(0x01DF74, bsr_w, 0x01E39A); // nearest_enemy_army_record
    movea_l(disp(5, army::FIRST_UNIT), 0);
    moveq(0, 6);
    moveq(0, 7);
    do {
        at(0x01DF80);
        cmpi_b(0xFE, ind(0));
        if (bcc(CC))
            continue;
        KIT_CALL(0x01DF86, bsr_w, 0x01F730); // unit_type_record
        cmpi_b(15, disp(6, ai_type::KIND));
        if (bcc(NE))
            continue;
        move_b(ind(0), dn(2));
        move_b(disp(0, unit::COLUMN), dn(1));
        KIT_CALL(0x01DF98, bsr_w, 0x01FAA6); // map_cell_distance
        cmpi_b(10, dn(0));
        if (bcc(CC))
            continue;
        addq_b(1, dn(6));
    } while (at(0x01DFA4), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(7)), cmp_b(disp(5, army::SLOT_COUNT), 7),
             bcc(CS));
    cmpi_b(5, dn(6));
    if (!bcc(CS))
        move_b(imm(1), ram(AI_LOADOUT));
    at(0x01DFBE);
    KIT_CALL(0x01DFBE, bsr_w, 0x01E364); // rearm_with_loadout
    KIT_RTS();
}

// $01DFC8: D0 = 1 when the unit at A0 (type A6) stands on an own site of its service list, or
// on a cell of its supply list next to (or on) a supplying unit with stock.
// The forms end at $01E09A, 4 bytes short of $01E09E.
void resupply_point_test()
{
    move_b(ind(0), dn(2));
    move_b(disp(0, unit::COLUMN), dn(1));
    KIT_CALL(0x01DFCE, bsr_w, 0x020214); // terrain_at_cell
    moveq(0, 1);
    lea(absl(TERRAIN_CLASSES), 1);
    move_b(index(1, 0, xd_w(0)), dn(1));
    andi_b(0xF0, dn(1));
    lsr_b(4, 1);
    cmp_b(ram(AI_ARMY), 1);
    if (!bcc(NE)) {
        removal_walk::site_class_row(SERVICE_SITE_LISTS, 1, 1);
        tst_b(index(1, 0, xd_w(0)));
        if (!bcc(EQ)) {
            moveq(1, 0);
            KIT_RTS();
        }
    }
    at(0x01E00C);
    removal_walk::site_class_row(SUPPLY_SITE_LISTS, 1, 1);
    tst_b(index(1, 0, xd_w(0)));
    if (!bcc(NE)) {
        moveq(0, 0);
        KIT_RTS();
    }
    at(0x01E02C);
    move_w(ind(0), ram(REACH_START_ROW));
    move_b(ram(AI_ARMY), dn(1));
    ori_b(0x10, dn(1));
    move_b(dn(1), ram(REACH_ARMY));
    clr_b(ram(REACH_CLASS));
    move_w(imm(1), ram(REACH_POINTS));
    KIT_CALL(0x01E048, bsr_w, 0x01FA46); // call_map_range_saving_regs
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    uint32_t head = here();
    do {
        at(head);
        cmpi_b(0xFE, ind(0));
        if (bcc(CC))
            continue;
        KIT_CALL(0x01E05A, bsr_w, 0x01F730); // unit_type_record
        btst(imm(6), disp(6, ai_type::FLAGS));
        if (bcc(EQ))
            continue;
        tst_b(disp(0, unit::AMMO));
        if (bcc(EQ))
            continue;
        move_b(ind(0), dn(2));
        move_b(disp(0, unit::COLUMN), dn(1));
        KIT_CALL(0x01E072, bsr_w, 0x01F8EA); // map_cell_index
        lea(absl(CELL_FLAGS), 1);
        btst(imm(0), index(1, 0, xd_w(1)));
        if (bcc(NE)) {
            at(0x01E096);
            moveq(1, 0);
            KIT_RTS();
        }
    } while (at(0x01E084), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(3)), cmp_b(ram(AI_SLOT_COUNT), 3), bcc(CS));
    moveq(0, 0);
    KIT_RTS();
}

// $01E09E: loadout 0 with an attack position in reach this turn, else 1 with loadout-1 weapons,
// else 0.
void loadout_rule_targets()
{
    movea_l(ram(AI_UNIT), 0);
    KIT_CALL(0x01E0A4, jsr(EA_ABSL), ATTACK_TARGETS_EVALUATE);
    KIT_CALL(0x01E0AA, bsr_w, 0x01EEC8); // prepare_unit_range
    KIT_CALL(0x01E0AE, bsr_w, 0x01F36C); // pick_destination_cell
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    if (!bcc(NE)) {
        moveq(1, 1);
        KIT_CALL(0x01E0BE, bsr_w, 0x01E242); // unit_has_loadout_weapon
        move_b(dn(0), ram(AI_LOADOUT)); // its answer, 1 or 0, is the loadout
        KIT_RTS();
    }
    at(0x01E0CA);
    clr_b(ram(AI_LOADOUT));
    KIT_RTS();
}

// $01E0D2: with fewer flag-1 units in the nearest enemy army than half the own slots: loadout 1
// becomes 3 for a pure loadout-3 fourth weapon; loadout 0 becomes 2, 3, or 2 or 3 by a draw,
// as the unit's weapons allow.
void loadout_rule_flag1_gap()
{
    constexpr uint32_t RETURN = 0x01E106; // the RTS after the loadout-3 write
    KIT_CALL(0x01E0D2, bsr_w, 0x01E28C); // enemy_flag1_count
    move_b(ram(AI_SLOT_COUNT), dn(0));
    lsr_b(1, 0);
    cmp_b(dn(0), 6);
    if (bcc(CC)) {
        at(RETURN);
        KIT_RTS();
    }
    cmpi_b(1, ram(AI_LOADOUT));
    if (!bcc(NE)) {
        KIT_CALL(0x01E0EC, bsr_w, 0x01E3AE); // weapon4_loadout3_only
        tst_b(dn(0));
        if (bcc(EQ)) {
            at(RETURN);
            KIT_RTS();
        }
        moveq(3, 1);
        KIT_CALL(0x01E0F6, bsr_w, 0x01E242); // unit_has_loadout_weapon
        tst_b(dn(0));
        if (!bcc(EQ))
            move_b(imm(3), ram(AI_LOADOUT));
        at(RETURN);
        KIT_RTS();
    }
    at(0x01E108);
    moveq(2, 1);
    KIT_CALL(0x01E10A, bsr_w, 0x01E242); // unit_has_loadout_weapon
    tst_b(dn(0));
    if (!bcc(EQ))
        move_b(imm(2), ram(AI_LOADOUT));
    at(0x01E11A);
    moveq(3, 1);
    KIT_CALL(0x01E11C, bsr_w, 0x01E242); // unit_has_loadout_weapon
    tst_b(dn(0));
    if (bcc(EQ)) {
        at(RETURN);
        KIT_RTS();
    }
    cmpi_b(2, ram(AI_LOADOUT));
    if (!bcc(NE)) {
        KIT_CALL(0x01E12E, bsr_w, 0x01FB08); // random_keep_d1
        andi_b(1, dn(0));
        or_b(dn(0), ram(AI_LOADOUT));
        KIT_RTS();
    }
    at(0x01E13E);
    move_b(imm(3), ram(AI_LOADOUT));
    KIT_RTS();
}

// $01E148: loadout 3 when the nearest enemy army fields no flag-pair unit, else 0.
void loadout_rule_flagpair_absent()
{
    KIT_CALL(0x01E148, bsr_w, 0x01E32A); // enemy_flagpair_count
    tst_b(dn(6));
    if (!bcc(NE)) {
        move_b(imm(3), ram(AI_LOADOUT));
        KIT_RTS();
    }
    at(0x01E15A);
    move_b(imm(0), ram(AI_LOADOUT));
    KIT_RTS();
}

// $01E164: loadout 3 when the nearest enemy army fields flag-pair units and the own army no unit
// of kind 7 or 8. The forms end at $01E18C; no routine the descriptions name fills the 182 bytes
// to $01E242.
void loadout_rule_flagpair_unanswered()
{
    KIT_CALL(0x01E164, bsr_w, 0x01E32A); // enemy_flagpair_count
    tst_b(dn(6));
    if (bcc(EQ)) {
        at(0x01E18A);
        KIT_RTS();
    }
    moveq(7, 0);
    KIT_CALL(0x01E16E, jsr(EA_ABSL), ARMY_COUNT_UNITS_OF_KIND);
    move_b(dn(1), dn(6));
    moveq(8, 0);
    KIT_CALL(0x01E178, jsr(EA_ABSL), ARMY_COUNT_UNITS_OF_KIND);
    add_b(dn(6), dn(1));
    if (!bcc(NE))
        move_b(imm(3), ram(AI_LOADOUT));
    at(0x01E18A);
    KIT_RTS();
}

// $01E242: D0 = 1 when a weapon of the acting unit loads rounds under loadout D1.w.
void unit_has_loadout_weapon()
{
    movea_l(ram(AI_UNIT), 0);
    KIT_CALL(0x01E248, bsr_w, 0x01F730); // unit_type_record
    for (uint32_t k = 0; k < 4; ++k) {
        move_w(disp(6, static_cast<int16_t>(ai_type::WEAPONS + 2 * k)), dn(0));
        KIT_CALL(0x01E250 + 14 * k, bsr_w, 0x020124); // weapon_record
        tst_b(index(2, 10, xd_w(1)));
        if (bcc(NE)) {
            at(0x01E288);
            moveq(1, 0);
            KIT_RTS();
        }
    }
    moveq(0, 0);
    KIT_RTS();
}

// $01E28C: D6.b = the flag-1 units (type +25 bit 1) of the nearest enemy army. The forms end at
// $01E2BA, 4 bytes short of $01E2BE.
void enemy_flag1_count()
{
    enemy_count<0x01E28C, 0x01E2AC>([] {
        btst(imm(1), disp(6, ai_type::FLAGS));
        return !bcc(EQ);
    });
}

// $01E2BE: D0 = 1 on one draw in four when more of the nearest enemy's units other than flag-1
// ones stand nearer than 20 to home than a quarter of the own slots; else 0. The forms end at
// $01E328, 2 bytes short of $01E32A.
void home_threat_draw()
{
    KIT_CALL(0x01E2BE, bsr_w, 0x01E39A); // nearest_enemy_army_record
    movea_l(disp(5, army::FIRST_UNIT), 0);
    moveq(0, 4);
    move_b(ram(AI_HOME_ROW), dn(4));
    moveq(0, 3);
    move_b(ram(AI_HOME_COLUMN), dn(3));
    moveq(0, 6);
    moveq(0, 7);
    do {
        at(0x01E2DA);
        cmpi_b(0xFE, ind(0));
        if (bcc(CC))
            continue;
        KIT_CALL(0x01E2E0, bsr_w, 0x01F730); // unit_type_record
        btst(imm(1), disp(6, ai_type::FLAGS));
        if (bcc(NE))
            continue;
        move_b(ind(0), dn(2));
        move_b(disp(0, unit::COLUMN), dn(1));
        KIT_CALL(0x01E2F2, bsr_w, 0x01FAA6); // map_cell_distance
        cmpi_b(20, dn(0));
        if (bcc(CC))
            continue;
        addq_b(1, dn(6));
    } while (at(0x01E2FE), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(7)), cmp_b(disp(5, army::SLOT_COUNT), 7),
             bcc(CS));
    move_b(ram(AI_SLOT_COUNT), dn(0));
    lsr_b(2, 0);
    cmp_b(dn(6), 0);
    if (!bcc(CC)) {
        KIT_CALL(0x01E316, bsr_w, 0x01FB08); // random_keep_d1
        andi_b(3, dn(0));
        if (!bcc(NE)) {
            moveq(1, 0);
            KIT_RTS();
        }
    }
    at(0x01E324);
    moveq(0, 0);
    KIT_RTS();
}

// $01E32A: D6.b = the flag-pair units (type +24 bit 3 and +25 bit 4) of the nearest enemy army.
// The forms end at $01E360, 4 bytes short of $01E364.
void enemy_flagpair_count()
{
    enemy_count<0x01E32A, 0x01E352>([] {
        btst(imm(3), disp(6, TYPE_CARGO_CLASS));
        if (bcc(EQ))
            return false;
        btst(imm(4), disp(6, ai_type::FLAGS));
        return !bcc(EQ);
    });
}

// $01E364: the loadout $FF086C written into the acting unit and the unit serviced at level 2,
// when one of its weapons loads rounds under it. The forms end at $01E396, 4 bytes short of
// $01E39A.
void rearm_with_loadout()
{
    moveq(0, 1);
    move_b(ram(AI_LOADOUT), dn(1));
    KIT_CALL(0x01E36C, bsr_w, 0x01E242); // unit_has_loadout_weapon
    tst_b(dn(0));
    if (!bcc(EQ)) {
        movea_l(ram(AI_UNIT), 0);
        move_b(ram(AI_LOADOUT), dn(1));
        lsl_b(5, 1);
        andi_b(0x9F, disp(0, unit::FLAGS));
        or_b(dn(1), disp(0, unit::FLAGS));
        moveq(2, 0);
        KIT_CALL(0x01E38E, jsr(EA_ABSL), UNIT_REPLENISH);
    }
    at(0x01E394);
    KIT_RTS();
}

// $01E39A: A5 = the ArmyRecord of the nearest enemy army $FF0868, D0 = 32 x its number.
void nearest_enemy_army_record()
{
    moveq(0, 0);
    move_b(ram(AI_ENEMY), dn(0));
    lsl_w(5, 0);
    lea(absl(ARMY_RECORDS), 5);
    adda_l(dn(0), 5);
    KIT_RTS();
}

// $01E3AE: D0 = 1 when the acting unit's fourth weapon does not attack and loads rounds under
// loadout 3; A2 = its WeaponRecord, and no other register changed. The type is the one the action
// start left at $FF082C, and the attack bytes +2 to +6 are walked with A2 put back after them, so
// that the routine ends at the table at $01E3DC.
void weapon4_loadout3_only()
{
    movea_l(ram(AI_UNIT_TYPE), 2);
    move_w(disp(2, static_cast<int16_t>(ai_type::WEAPONS + 6)), dn(0));
    KIT_CALL(0x01E3B8, bsr_w, 0x020124); // weapon_record
    moveq(0, 0);
    addq_l(2, an(2));
    move_b(postinc(2), dn(0));
    for (int k = 0; k < 4; ++k)
        add_b(postinc(2), dn(0));
    subq_l(7, an(2)); // the flags stay the sum's
    if (!bcc(NE)) {
        tst_b(disp(2, 13));
        if (!bcc(EQ)) {
            moveq(1, 0);
            KIT_RTS();
        }
    }
    at(0x01E3D8);
    moveq(0, 0);
    KIT_RTS();
}
