// The pass into the enemy army's reach and the enemy reach count map: armed units and loaded
// carriers move to the reachable cell that the most units of the nearest enemy army reach, and a
// carrier sets one cargo-class-5 unit down when enemies are close.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/transport_kit.h"
#include "game/cpu_turn/transport_routines.h"

using namespace kit;
using namespace cpu_turn_ram;

namespace {

constexpr uint32_t AI_THREAT_LEVEL = 0xFF085A; // b: base threat level 0-2 of the production
constexpr uint32_t CARRIED_UNIT = 0xFFCD78;    // l: the UnitRecord being set down
constexpr uint8_t CARGO_CLASS_5 = 0xA0;

} // namespace

// $01DA42: the pass into the enemy army's reach (action code 18). The forms end the pass at
// $01DACC, 142 bytes short of the count map's entry at $01DB5A.
void army_pass_01da42()
{
    KIT_CALL(0x01DA42, bsr_w, 0x01DB5A); // enemy_reach_map_build
    if (transport_kit::unit_walk(0x01DA4E, 0x01DAB8, false, [] {
        MV_HELPER_CALL(0x01DA52, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc(EQ))
            return false;
        MV_HELPER_CALL(0x01DA5A, bsr_w, 0x01F730); // unit_type_record
        tst_b(disp(6, ai_type::FLAGS));
        if (bcc(NE))
            return false;
        move_w(disp(6, unit_type::CAPACITY), dn(0));
        if (!bcc(EQ)) {
            // A carrier: none of classes 2-4, and something aboard.
            andi_w(0x0FF8, dn(0));
            if (bcc(NE))
                return false;
            btst(imm(5), disp(0, unit::STATUS));
            if (bcc(EQ))
                return false;
            bra();
        } else {
            at(0x01DA7A);
            MV_HELPER_CALL(0x01DA7A, bsr_w, 0x01DD6A); // contact_weapon_test
            tst_b(dn(0));
            if (bcc(EQ))
                return false;
            cmpi_b(18, disp(6, ai_type::KIND));
            if (bcc(EQ))
                return false;
            cmpi_b(29, disp(6, ai_type::KIND));
            if (bcc(EQ))
                return false;
        }
        at(0x01DA92);
        MV_HELPER_CALL(0x01DA92, bsr_w, 0x01FAD0); // set_current_unit
        moveq(18, 0);
        MV_HELPER_CALL(0x01DA98, bsr_w, 0x01EE6E); // begin_unit_action
        MV_HELPER_CALL(0x01DA9C, bsr_w, 0x01DD18); // unit_reach_threat_max
        tst_b(dn(0));
        if (bcc(EQ))
            return false;
        move_b(imm(1), ram(AI_IGNORE_UNITS));
        MV_HELPER_CALL(0x01DAAC, bsr_w, 0x01EEC8); // prepare_unit_range
        MV_HELPER_CALL(0x01DAB0, bsr_w, 0x01F36C); // pick_destination_cell
        MV_HELPER_CALL(0x01DAB4, bsr_w, 0x01DBC6); // contact_move_and_unload
        return false;
    }))
        return;
    KIT_RTS();
}

// $01DB5A: the enemy reach count map built afresh.
void enemy_reach_map_build()
{
    KIT_CALL(0x01DB5A, bsr_w, 0x01F6B0); // clear_work_map_3000
    KIT_CALL(0x01DB5E, bsr_w, 0x01DC70); // near_army_unit_scan
    KIT_RTS();
}

// $01DBC6: the unit sent toward its chosen cell; a loaded carrier then sets its first cargo-
// class-5 unit down beside itself when an armed one has a non-allied unit of a +25 bit 1 type
// within 9, or an unarmed one stands on a counted cell. Every early return goes to the RTS after
// the walk at $01DC2E; the forms end at $01DC5E, 18 bytes short of $01DC70.
void contact_move_and_unload()
{
    constexpr uint32_t RETURN = 0x01DC2E;
    KIT_CALL(0x01DBC6, bsr_w, 0x01B0B4); // ai_set_unit_destination
    movea_l(ram(AI_UNIT), 0);
    btst(imm(5), disp(0, unit::STATUS));
    if (bcc(EQ)) {
        at(RETURN);
        KIT_RTS();
        return;
    }
    KIT_CALL(0x01DBD8, bsr_w, 0x01DDCE); // cargo_slot_find_class5
    cmpi_b(0xFF, dn(0));
    if (bcc(EQ)) {
        at(RETURN);
        KIT_RTS();
        return;
    }
    KIT_CALL(0x01DBE2, bsr_w, 0x01DE5C); // type_weapon_byte2_any
    bool unload = false;
    if (!bcc(EQ)) {
        move_b(ind(0), dn(2));
        move_b(disp(0, unit::COLUMN), dn(1));
        lea(ram(UNIT_RECORDS), 0);
        moveq(0, 7);
        do {
            at(0x01DBF4);
            cmpi_b(unit::ROW_FREE, ind(0));
            if (bcc(CC))
                continue;
            move_b(disp(0, unit::ARMY), dn(0));
            KIT_CALL(0x01DBFE, bsr_w, 0x01ABB4); // army_alliance_test
            tst_b(dn(0));
            if (bcc(NE))
                continue;
            KIT_CALL(0x01DC06, bsr_w, 0x01F730); // unit_type_record
            btst(imm(1), disp(6, ai_type::FLAGS));
            if (bcc(EQ))
                continue;
            move_b(ind(0), dn(4));
            move_b(disp(0, unit::COLUMN), dn(3));
            KIT_CALL(0x01DC18, bsr_w, 0x01FAA6); // map_cell_distance
            cmpi_b(10, dn(0));
            if (bcc(CS)) {
                unload = true;
                break;
            }
        } while (at(0x01DC22), adda_w(imm(unit::SIZE), 0), addq_w(1, dn(7)), cmpi_w(UNIT_COUNT, dn(7)), bcc(CS));
        if (!unload) {
            KIT_RTS();
            return;
        }
    } else {
        at(0x01DC30);
        move_b(ind(0), dn(2));
        move_b(disp(0, unit::COLUMN), dn(1));
        KIT_CALL(0x01DC36, bsr_w, 0x01F8EA); // map_cell_index
        lea(ram(SCORE_MAP), 1);
        tst_b(index(1, 0, xd_w(1)));
        if (bcc(EQ)) {
            at(RETURN);
            KIT_RTS();
            return;
        }
    }
    at(0x01DC46);
    movea_l(ram(AI_UNIT), 0);
    KIT_CALL(0x01DC4C, jsr(EA_ABSL), 0x01D056); // unload_cell_pick
    cmpi_b(0xFF, dn(2));
    if (bcc(EQ)) {
        at(RETURN);
        KIT_RTS();
        return;
    }
    KIT_CALL(0x01DC58, bsr_w, 0x01DE34); // cargo_unload_class5
    KIT_RTS();
}

// $01DC70: the units of the nearest enemy army, but hidden ones and types with a +25 bit of 1-5,
// each add 1 to every cell of their class-5 reach, whose points come from the distance between
// the two bases (6 from 12 on, else a third of it). The walk covers the 256 records.
void near_army_unit_scan()
{
    move_b(ram(AI_ENEMY_ROW), dn(2));
    move_b(ram(AI_ENEMY_COLUMN), dn(1));
    move_b(ram(AI_HOME_ROW), dn(4));
    move_b(ram(AI_HOME_COLUMN), dn(3));
    KIT_CALL(0x01DC88, bsr_w, 0x01FAA6); // map_cell_distance
    moveq(6, 6);
    cmpi_b(12, dn(0));
    if (!bcc(CC)) {
        andi_l(0xFF, dn(0));
        divu(imm(3), 0, 0x01DC9A);
        moveq(0, 6);
        move_w(dn(0), dn(6));
    }
    at(0x01DCA2);
    lea(ram(UNIT_RECORDS), 0);
    move_w(imm(UNIT_COUNT - 1), dn(3));
    do {
        at(0x01DCAA);
        cmpi_b(unit::ROW_FREE, ind(0));
        if (bcc(CC))
            continue;
        move_b(disp(0, unit::ARMY), dn(0));
        cmp_b(ram(AI_ENEMY), 0);
        if (bcc(NE))
            continue;
        btst(imm(7), disp(0, unit::FLAGS));
        if (bcc(NE))
            continue;
        KIT_CALL(0x01DCC4, bsr_w, 0x01F730); // unit_type_record
        move_b(disp(6, ai_type::FLAGS), dn(0));
        andi_b(0x3E, dn(0));
        if (bcc(NE))
            continue;
        move_w(ind(0), ram(REACH_START_ROW));
        move_b(disp(0, unit::ARMY), ram(REACH_ARMY));
        ori_b(0x10, ram(REACH_ARMY));
        move_w(dn(6), ram(REACH_POINTS));
        move_b(imm(5), ram(REACH_CLASS));
        KIT_CALL(0x01DCEC, bsr_w, 0x01FA46); // call_map_range_saving_regs
        lea(ram(CELL_FLAGS), 1);
        lea(ram(SCORE_MAP), 2);
        move_w(imm(0x0FFF), dn(7));
        do {
            at(0x01DD00);
            btst(imm(0), postinc(1));
            if (!bcc(EQ))
                addq_b(1, ind(2));
            at(0x01DD08);
            addq_l(1, an(2));
        } while (dbf(7));
    } while (at(0x01DD0E), adda_w(imm(unit::SIZE), 0), dbf(3));
    KIT_RTS();
}

// $01DD18: D0 = the highest count over the cells of the unit's own 250-point reach. The forms
// end at $01DD44, 38 bytes short of $01DD6A.
void unit_reach_threat_max()
{
    KIT_CALL(0x01DD18, bsr_w, 0x01DDA4); // unit_own_reach_250
    moveq(0, 0);
    lea(ram(CELL_FLAGS), 1);
    lea(ram(SCORE_MAP), 2);
    move_w(imm(0x0FFF), dn(7));
    do {
        at(0x01DD2E);
        btst(imm(0), ind(1));
        if (!bcc(EQ)) {
            cmp_b(ind(2), 0);
            if (!bcc(CC))
                move_b(ind(2), dn(0));
        }
        at(0x01DD3A);
        addq_l(1, an(1));
        addq_l(1, an(2));
    } while (dbf(7));
    KIT_RTS();
}

// $01DD6A: D0 = 1 for any unit while the threat level is 0, else for one with ammunition in slot
// 0, a first weapon of long range 2 or more, and type bytes +3 and +4 both set.
void contact_weapon_test()
{
    bool qualifies = true;
    tst_b(ram(AI_THREAT_LEVEL));
    if (!bcc(EQ)) {
        tst_b(disp(0, unit::AMMO));
        qualifies = !bcc(EQ);
        if (qualifies) {
            move_w(disp(6, ai_type::WEAPONS), dn(0));
            KIT_CALL(0x01DD7C, bsr_w, 0x020124); // weapon_record
            move_b(disp(2, 9), dn(1));
            andi_b(0xF0, dn(1));
            lsr_b(4, 1);
            cmpi_b(2, dn(1));
            qualifies = !bcc(CS);
        }
        if (qualifies) {
            tst_b(disp(6, 3));
            qualifies = !bcc(EQ);
        }
        if (qualifies) {
            tst_b(disp(6, 4));
            qualifies = !bcc(EQ);
        }
    }
    if (qualifies) {
        at(0x01DD9C);
        moveq(1, 0);
        KIT_RTS();
        return;
    }
    at(0x01DDA0);
    moveq(0, 0);
    KIT_RTS();
}

// $01DDA4: the 250-point reach of the unit in action from its cell, for its own army. The forms
// end at $01DDCC, 2 bytes short of $01DDCE.
void unit_own_reach_250()
{
    movea_l(ram(AI_UNIT), 0);
    movea_l(ram(AI_UNIT_TYPE), 6);
    move_w(ind(0), ram(REACH_START_ROW));
    move_b(disp(0, unit::ARMY), ram(REACH_ARMY));
    move_b(disp(6, ai_type::MOVE_CLASS), ram(REACH_CLASS));
    move_w(imm(250), ram(REACH_POINTS));
    KIT_CALL(0x01DDC6, bsr_w, 0x01FA46); // call_map_range_saving_regs
    KIT_RTS();
}

// $01DDCE: D0 = the first cargo slot 0-3 of the carrier at A0 holding a cargo-class-5 unit (A1
// its record, A6 its type), or D0.b = $FF. The forms end at $01DE00, 4 bytes short of $01DE04.
void cargo_slot_find_class5()
{
    for (int n = 0; n < 4; ++n) {
        moveq(static_cast<int8_t>(n), 1);
        move_b(index(0, static_cast<int8_t>(unit::CARGO), xd_w(1)), dn(0));
        KIT_CALL(0x01DDD4 + 10 * static_cast<uint32_t>(n), bsr_s, 0x01DE04); // cargo_slot_is_class5
        if (bcc(EQ)) {
            at(0x01DDFC);
            move_l(dn(1), dn(0));
            KIT_RTS();
            return;
        }
    }
    move_b(imm(0xFF), dn(0));
    KIT_RTS();
}

// $01DE04: Z set when the cargo slot byte D0.b names a unit of cargo class 5 (A1 its record, A6
// its type); an empty slot ($80 or more) gives D0.b = $FF.
void cargo_slot_is_class5()
{
    andi_l(0xFF, dn(0));
    cmpi_b(0x80, dn(0));
    if (!bcc(CS)) {
        move_b(imm(0xFF), dn(0));
        KIT_RTS();
        return;
    }
    at(0x01DE16);
    mulu(imm(unit::SIZE), 0);
    movea_l(ram(AI_FIRST_UNIT), 1);
    adda_l(dn(0), 1);
    KIT_CALL(0x01DE22, bsr_w, 0x01F74C); // unit_type_record_a1
    move_b(disp(6, T_CARGO), dn(0));
    andi_b(0xE0, dn(0));
    cmpi_b(CARGO_CLASS_5, dn(0));
    KIT_RTS();
}

// $01DE34: the first cargo-class-5 unit of the carrier at A0 set down on the cell D2/D1. The two
// cells of the unit in hand are written by absolute long address, which ends the routine at
// $01DE5C.
void cargo_unload_class5()
{
    movem_l_to(D(1, 2), predec(7));
    KIT_CALL(0x01DE38, bsr_s, 0x01DDCE); // cargo_slot_find_class5
    movem_l_from(postinc(7), D(1, 2));
    move_l(an(1), absl(CARRIED_UNIT));
    lea(index(0, static_cast<int8_t>(unit::CARGO), xd_w(0)), 0);
    move_l(an(0), absl(CARRIER_SLOT_POINTER));
    KIT_CALL(0x01DE4E, jsr(EA_ABSL), 0x00C246); // unit_place_from_list
    KIT_CALL(0x01DE54, jsr(EA_ABSL), 0x0204D0); // update_screen_after_action
    KIT_RTS();
}

// $01DE5C: Z clear when one of the type's first three weapons (A6) has a non-zero byte +2.
void type_weapon_byte2_any()
{
    for (int16_t w = 0; w < 3; ++w) {
        move_w(disp(6, static_cast<int16_t>(ai_type::WEAPONS + 2 * w)), dn(0));
        KIT_CALL(0x01DE60 + 8 * static_cast<uint32_t>(w), bsr_s, 0x01DE7A); // weapon_byte2_test
        if (w < 2 && bcc(NE)) {
            at(0x01DE72);
            KIT_RTS();
            return;
        }
    }
    KIT_RTS();
}

// $01DE7A: A5 = the WeaponRecord of index D0.w, Z set when its byte +2 is 0.
void weapon_byte2_test()
{
    andi_l(0xFFFF, dn(0));
    mulu(imm(weapon::SIZE), 0);
    lea(absl(weapon::TABLE), 5);
    adda_l(dn(0), 5);
    tst_b(disp(5, 2));
    KIT_RTS();
}
