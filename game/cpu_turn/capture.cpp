// The two capture passes and their cell evaluation (sites the army or its allies do not hold,
// scored by distance, with the sites other capturers already cover left out), the carrier
// tests of the second pass, the alliance test, and the move-and-capture step with the
// unloading it continues in.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/driver_routines.h"

using namespace kit;
using namespace cpu_turn_ram;

namespace {

constexpr uint32_t AI_UNIT_ROW = 0xFF08F0;      // b: the acting unit's row
constexpr uint32_t AI_UNIT_COLUMN = 0xFF08F1;   // b
constexpr uint32_t AI_UNIT_CARRIES = 0xFF08F2;  // b: its status AND $20
constexpr uint32_t PERMISSION_TABLES = 0x01BC06; // 16 longs by terrain group, each a byte table
constexpr uint32_t PLACED_UNIT = 0xFFCD78;      // l: the carried unit to set down
constexpr uint8_t CAPTURE_REACH_CLASS = 17;

} // namespace

// $019FC8: carriers that have a capture-capable unit aboard go for the sites.
void army_pass_capture_by_transport()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    do {
        at(0x019FD0);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        do {
            KIT_CALL(0x019FD4, bsr_w, 0x01F70A); // unit_can_act
            tst_b(dn(0));
            if (bcc_w(EQ))
                break;
            KIT_CALL(0x019FDE, bsr_w, 0x01F730); // unit_type_record
            btst(imm(5), disp(0, unit::STATUS));
            if (bcc_w(EQ))
                break;
            move_w(disp(6, unit_type::CAPACITY), dn(0));
            andi_w(0x0FF8, dn(0));
            if (bcc(NE))
                break;
            KIT_CALL(0x019FF6, bsr_w, 0x01AB60); // unit_carries_capture_unit
            tst_b(dn(0));
            if (bcc_w(EQ))
                break;
            KIT_CALL(0x01A000, bsr_w, 0x01FAD0); // set_current_unit
            moveq(1, 0);
            KIT_CALL(0x01A006, bsr_w, 0x01EE6E); // begin_unit_action
            KIT_CALL(0x01A00A, bsr_w, 0x01A080); // capture_cells_evaluate
            KIT_CALL(0x01A00E, bsr_w, 0x01EEC8); // prepare_unit_range
            KIT_CALL(0x01A012, bsr_w, 0x01F36C); // pick_destination_cell
            KIT_CALL(0x01A016, bsr_w, 0x01A37E); // ai_move_and_capture
        } while (false);
        at(0x01A01A);
        movem_l_from(postinc(7), D(3, 3) | A(0, 0));
        lea(disp(0, unit::SIZE), 0);
        addq_b(1, dn(3));
        cmp_b(ram(AI_SLOT_COUNT), 3);
    } while (bcc(CS));
    KIT_RTS();
}

// $01A02E: the army's capture-capable units go for the sites.
void army_pass_capture()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    do {
        at(0x01A036);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        do {
            KIT_CALL(0x01A03A, bsr_w, 0x01F70A); // unit_can_act
            tst_b(dn(0));
            if (bcc_w(EQ))
                break;
            KIT_CALL(0x01A044, bsr_w, 0x01F730); // unit_type_record
            btst(imm(0), disp(6, ai_type::FLAGS));
            if (bcc_w(EQ))
                break;
            KIT_CALL(0x01A052, bsr_w, 0x01FAD0); // set_current_unit
            moveq(1, 0);
            KIT_CALL(0x01A058, bsr_w, 0x01EE6E); // begin_unit_action
            KIT_CALL(0x01A05C, bsr_w, 0x01A080); // capture_cells_evaluate
            KIT_CALL(0x01A060, bsr_w, 0x01EEC8); // prepare_unit_range
            KIT_CALL(0x01A064, bsr_w, 0x01F36C); // pick_destination_cell
            KIT_CALL(0x01A068, bsr_w, 0x01A37E); // ai_move_and_capture
        } while (false);
        at(0x01A06C);
        movem_l_from(postinc(7), D(3, 3) | A(0, 0));
        lea(disp(0, unit::SIZE), 0);
        addq_b(1, dn(3));
        cmp_b(ram(AI_SLOT_COUNT), 3);
    } while (bcc(CS));
    KIT_RTS();
}

// $01A080: the score of every site the army or its allies do not hold, by the acting unit's
// distance to it and its distance from home; sites other capturers cover are left out.
void capture_cells_evaluate()
{
    KIT_CALL(0x01A080, bsr_w, 0x01F6B0); // clear_work_map_3000
    KIT_CALL(0x01A084, bsr_w, 0x01F6CE); // clear_work_map_1000
    movea_l(ram(AI_UNIT), 0);
    move_b(ind(0), ram(AI_UNIT_ROW));
    move_b(disp(0, unit::COLUMN), ram(AI_UNIT_COLUMN));
    move_b(disp(0, unit::STATUS), dn(0));
    andi_b(0x20, dn(0));
    move_b(dn(0), ram(AI_UNIT_CARRIES));
    KIT_CALL(0x01A0AA, bsr_w, 0x01F730); // unit_type_record
    moveq(0, 1);
    lea(ram(MAP_CELLS), 1);
    lea(ram(SCORE_MAP), 2);
    uint32_t head = here();
    do {
        at(head);
        movem_l_to(A(1, 2), predec(7));
        do {
            moveq(0, 0);
            move_b(ind(1), dn(0));
            KIT_CALL(0x01A0C2, bsr_w, 0x020226); // terrain_entry_of_code
            lea(absl(TERRAIN_CLASSES), 3);
            move_b(index(3, 0, xd_w(0)), dn(7));
            cmpi_b(0xFF, dn(7));
            if (bcc_w(EQ))
                break;
            move_b(dn(7), dn(0));
            lsr_b(4, 0);
            cmp_b(ram(AI_ARMY), 0);
            if (bcc_w(EQ))
                break;
            KIT_CALL(0x01A0E6, bsr_w, 0x01ABB4); // army_alliance_test
            if (bcc_w(NE))
                break;
            // Class 0 scores with bonus 3 at once; the others with 1, unless covered.
            move_w(dn(1), dn(6));
            moveq(3, 5);
            move_b(dn(7), dn(0));
            andi_b(0x0F, dn(0));
            if (!bcc(EQ)) {
                bool covered_test = true;
                tst_b(ram(AI_UNIT_CARRIES));
                if (!bcc(NE)) {
                    move_w(dn(1), dn(2));
                    lsr_w(6, 2);
                    andi_w(0x3F, dn(1));
                    move_b(ram(AI_UNIT_ROW), dn(4));
                    move_b(ram(AI_UNIT_COLUMN), dn(3));
                    KIT_CALL(0x01A116, bsr_w, 0x01FAA6); // map_cell_distance
                    move_w(dn(6), dn(1));
                    cmp_b(ram(AI_ALLOWANCE), 0);
                    covered_test = !bcc(CS);
                }
                if (covered_test) {
                    at(0x01A124);
                    KIT_CALL(0x01A124, bsr_w, 0x01A23A); // capture_site_covered_test
                    tst_b(dn(0));
                    if (bcc(NE))
                        break;
                }
                at(0x01A12C);
                moveq(1, 5);
            }
            // The score: 200 - (d1 + d2 / 4) + bonus, d1 the unit's distance rounded down to a
            // multiple of 4, d2 the distance from home (95 - d2 for an odd slot).
            at(0x01A12E);
            move_w(dn(6), dn(2));
            lsr_w(6, 2);
            move_w(dn(6), dn(1));
            andi_w(0x3F, dn(1));
            move_b(ram(AI_UNIT_ROW), dn(4));
            move_b(ram(AI_UNIT_COLUMN), dn(3));
            KIT_CALL(0x01A144, bsr_w, 0x01FAA6); // map_cell_distance
            andi_b(0xFC, dn(0));
            move_b(dn(0), dn(7));
            move_b(ram(AI_HOME_ROW), dn(4));
            move_b(ram(AI_HOME_COLUMN), dn(3));
            KIT_CALL(0x01A15A, bsr_w, 0x01FAA6); // map_cell_distance
            btst(imm(0), ram(AI_UNIT_INDEX));
            if (!bcc(EQ)) {
                move_b(imm(95), dn(2));
                sub_b(dn(0), dn(2));
                move_b(dn(2), dn(0));
            }
            at(0x01A170);
            lsr_b(2, 0);
            add_b(dn(0), dn(7));
            move_b(imm(200), dn(0));
            sub_b(dn(7), dn(0));
            add_b(dn(5), dn(0));
            move_b(dn(0), ind(2));
            move_w(dn(6), dn(1));
        } while (false);
        at(0x01A180);
        movem_l_from(postinc(7), A(1, 2));
        addq_l(1, an(1));
        addq_l(1, an(2));
        addq_w(1, dn(1));
        cmpi_w(0x1000, dn(1));
    } while (bcc_w(CS));
    movea_l(ram(AI_UNIT), 0);
    KIT_CALL(0x01A198, bsr_w, 0x01F730); // unit_type_record
    btst(imm(0), disp(6, ai_type::FLAGS));
    if (!bcc(EQ)) {
        moveq(0, 1);
        moveq(0, 2);
        move_b(ind(0), dn(2));
        move_b(disp(0, unit::COLUMN), dn(1));
        KIT_CALL(0x01A1AE, bsr_w, 0x01F8EA); // map_cell_index
        lea(ram(SCORE_MAP), 1);
        tst_b(index(1, 0, xd_w(1)));
        if (!bcc(EQ)) {
            move_b(imm(0xFF), index(1, 0, xd_w(1)));
            bra();
        }
    } else {
        at(0x01A1C6);
        btst(imm(5), disp(0, unit::STATUS));
        if (!bcc(EQ)) {
            KIT_CALL(0x01A1CE, bsr_w, 0x01A30A); // capture_scores_to_neighbours
            moveq(0, 0);
            move_b(disp(6, ai_type::TARGET_CLASS), dn(0));
            andi_b(0xF0, dn(0));
            lsr_b(2, 0);
            lea(absl(PERMISSION_TABLES), 3);
            movea_l(index(3, 0, xd_w(0)), 3);
            lea(ram(MAP_CELLS), 1);
            lea(ram(SCORE_MAP), 2);
            move_w(imm(0x0FFF), dn(1));
            uint32_t mask_head = here();
            do {
                at(mask_head);
                moveq(0, 0);
                move_b(postinc(1), dn(0));
                KIT_CALL(0x01A1FA, bsr_w, 0x020226); // terrain_entry_of_code
                tst_b(index(3, 0, xd_w(0)));
                if (!bcc(NE))
                    clr_b(ind(2));
                at(0x01A206);
                addq_l(1, an(2));
            } while (dbf(1));
        }
    }
    at(0x01A20C);
    KIT_CALL(0x01A20C, jsr(EA_ABSL), 0x02026A); // clear_cells_of_visible_units
    // The steps' forms end here, 38 bytes short of $01A23A: no inner address pins more.
    KIT_RTS();
}

// $01A23A: D0 = 1 when another capturer of the army not aboard stands within a 6-point reach of
// the site D1.w; 0 near the enemy base, or for a unit that carries nothing in the first variant.
void capture_site_covered_test()
{
    movem_l_to(D(1, 6) | A(0, 0) | A(6, 6), predec(7));
    move_w(dn(1), dn(2));
    lsr_w(6, 2);
    andi_b(0x3F, dn(1));
    move_b(ram(AI_ENEMY_ROW), dn(4));
    move_b(ram(AI_ENEMY_COLUMN), dn(3));
    KIT_CALL(0x01A252, bsr_w, 0x01FAA6); // map_cell_distance
    bool covered = false;
    do {
        cmpi_b(6, dn(0));
        if (bcc_w(CS))
            break;
        tst_b(ram(AI_UNIT_CARRIES));
        if (!bcc(NE)) {
            tst_b(ram(AI_PASS_VARIANT));
            if (bcc(EQ))
                break;
        }
        at(0x01A26E);
        move_b(dn(2), ram(REACH_START_ROW));
        move_b(dn(1), ram(REACH_START_COLUMN));
        move_b(imm(CAPTURE_REACH_CLASS), ram(REACH_CLASS));
        move_w(imm(6), ram(REACH_POINTS));
        move_b(ram(AI_ARMY), dn(0));
        ori_b(0x10, dn(0));
        move_b(dn(0), ram(REACH_ARMY));
        KIT_CALL(0x01A290, bsr_w, 0x01FA46); // call_map_range_saving_regs
        movea_l(ram(AI_FIRST_UNIT), 0);
        moveq(0, 3);
        uint32_t head = here();
        do {
            at(head);
            do {
                cmpi_b(unit::ROW_FREE, ind(0));
                if (bcc(CC))
                    break;
                cmp_b(ram(AI_UNIT_INDEX), 3);
                if (bcc(EQ))
                    break;
                btst(imm(4), disp(0, unit::STATUS));
                if (bcc(NE))
                    break;
                KIT_CALL(0x01A2B2, bsr_w, 0x01F730); // unit_type_record
                btst(imm(0), disp(6, ai_type::FLAGS));
                if (bcc(EQ))
                    break;
                moveq(0, 1);
                moveq(0, 2);
                move_b(ind(0), dn(2));
                move_b(disp(0, unit::COLUMN), dn(1));
                KIT_CALL(0x01A2C8, bsr_w, 0x01F8EA); // map_cell_index
                lea(ram(SPENT_MAP), 1);
                cmpi_b(0xFF, index(1, 0, xd_w(1)));
                covered = bcc(NE);
            } while (false);
            if (covered)
                break;
            at(0x01A2DA);
            lea(disp(0, unit::SIZE), 0);
            addq_b(1, dn(3));
            cmp_b(ram(AI_SLOT_COUNT), 3);
        } while (bcc(CS));
    } while (false);
    if (covered) {
        at(0x01A2EC);
        moveq(1, 0);
    } else {
        at(0x01A2E8);
        moveq(0, 0);
        bra();
    }
    at(0x01A2EE);
    movem_l_from(postinc(7), D(1, 6) | A(0, 0) | A(6, 6));
    // The steps' forms end here, 22 bytes short of $01A30A: no inner address pins more.
    KIT_RTS();
}

// $01A30A: the score of every scored site the army or its allies do not hold copied into its six
// neighbours, in MapCells order (a later site reads what an earlier one wrote).
void capture_scores_to_neighbours()
{
    lea(ram(MAP_CELLS), 3);
    lea(ram(SCORE_MAP), 2);
    moveq(0, 2);
    uint32_t row_head = here();
    do {
        at(row_head);
        moveq(0, 1);
        uint32_t column_head = here();
        do {
            at(column_head);
            do {
                tst_b(ind(2));
                if (bcc(EQ))
                    break;
                moveq(0, 0);
                move_b(ind(3), dn(0));
                KIT_CALL(0x01A320, bsr_w, 0x020226); // terrain_entry_of_code
                lea(absl(TERRAIN_CLASSES), 4);
                move_b(index(4, 0, xd_w(0)), dn(0));
                cmpi_b(0xFF, dn(0));
                if (bcc(EQ))
                    break;
                lsr_b(4, 0);
                cmp_b(ram(AI_ARMY), 0);
                if (bcc(EQ))
                    break;
                KIT_CALL(0x01A33E, bsr_w, 0x01ABB4); // army_alliance_test
                if (bcc(NE))
                    break;
                move_b(ind(2), ram(AI_STAMP_VALUE));
                move_b(dn(2), ram(AI_STAMP_ROW));
                move_b(dn(1), ram(AI_STAMP_COLUMN));
                move_l(imm(SCORE_MAP), ram(AI_STAMP_MAP));
                KIT_CALL(0x01A360, bsr_w, 0x01F8FE); // hex_neighbours_from_0860
            } while (false);
            at(0x01A364);
            addq_l(1, an(2));
            addq_l(1, an(3));
            addq_b(1, dn(1));
            cmpi_b(64, dn(1));
        } while (bcc(NE));
        addq_b(1, dn(2));
        cmpi_b(64, dn(2));
    } while (bcc(NE));
    // The steps' forms end here, 4 bytes short of $01A37E: no inner address pins more.
    KIT_RTS();
}

// $01A37E: the acting unit moved to the chosen cell; then a carried capturer set down beside it,
// or the site it stands on taken, or the action closed.
void ai_move_and_capture()
{
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    if (bcc(EQ)) {
        at(0x01A3BA);
        KIT_RTS();
    }
    tst_b(ram(AI_PASS_VARIANT));
    if (!bcc(EQ)) {
        bra_w();
        KIT_TAIL(0x01EF38); // execute_unit_action
    }
    at(0x01A394);
    KIT_CALL(0x01A394, bsr_w, 0x01FA56); // move_unit_to_destination
    tst_b(dn(0));
    if (!bcc(EQ)) {
        KIT_CALL(0x01A39C, bsr_w, 0x01A414); // ai_target_cell_select
        tst_b(dn(0));
        if (bcc(NE))
            KIT_TAIL(0x01A3C2); // ai_unload_cargo_at_cell
        KIT_CALL(0x01A3A4, bsr_w, 0x01F730); // unit_type_record
        btst(imm(0), disp(6, ai_type::FLAGS));
        if (!bcc(EQ)) {
            KIT_CALL(0x01A3B0, bsr_w, 0x01F316); // unit_cell_owner_check
            if (!bcc(EQ)) {
                KIT_CALL(0x01A3B6, bsr_w, 0x01F338); // ai_capture_cell
                KIT_RTS();
            }
        }
    }
    at(0x01A3BC);
    KIT_CALL(0x01A3BC, bsr_w, 0x0204D0); // update_screen_after_action
    KIT_RTS();
}

// $01A3C2: the carried unit $FF0830 (cargo slot $FF0831 of the carrier at A0) set down on
// $FF083A/$FF083B; A0 kept.
void ai_unload_cargo_at_cell()
{
    moveq(0, 0);
    move_b(ram(AI_PRIORITY), dn(0));
    mulu(imm(unit::SIZE), 0);
    movea_l(ram(AI_FIRST_UNIT), 1);
    adda_l(dn(0), 1);
    move_l(an(1), ram(PLACED_UNIT));
    moveq(0, 0);
    move_b(ram(AI_CARGO_SLOT), dn(0));
    lea(index(0, unit::CARGO, xd_w(0)), 1);
    move_l(an(1), ram(CARRIER_SLOT_POINTER));
    moveq(0, 1);
    moveq(0, 2);
    move_b(ram(AI_TARGET_COLUMN), dn(1));
    move_b(ram(AI_TARGET_ROW), dn(2));
    move_l(an(0), predec(7));
    KIT_CALL(0x01A3FC, jsr(EA_ABSL), 0x00C246); // unit_place_from_list
    KIT_CALL(0x01A402, bsr_w, 0x0204D0);        // update_screen_after_action
    movea_l(postinc(7), 0);
    // The steps' forms end here, 10 bytes short of $01A414: no inner address pins more.
    KIT_RTS();
}

// $01AB60: D0 = 1 when one of the unit's cargo slots +10..+13 holds a unit whose type can take
// sites.
void unit_carries_capture_unit()
{
    move_b(disp(0, unit::CARGO + 0), dn(0));
    KIT_CALL(0x01AB64, bsr_w, 0x01AB90); // cargo_slot_capture_test
    if (!bcc(NE)) {
        move_b(disp(0, unit::CARGO + 1), dn(0));
        KIT_CALL(0x01AB6E, bsr_w, 0x01AB90);
        if (!bcc(NE)) {
            move_b(disp(0, unit::CARGO + 2), dn(0));
            KIT_CALL(0x01AB78, bsr_w, 0x01AB90);
            if (!bcc(NE)) {
                move_b(disp(0, unit::CARGO + 3), dn(0));
                KIT_CALL(0x01AB82, bsr_w, 0x01AB90);
                if (!bcc(NE)) {
                    moveq(0, 0);
                    KIT_RTS();
                }
            }
        }
    }
    at(0x01AB8C);
    moveq(1, 0);
    KIT_RTS();
}

// $01AB90: Z clear when the unit of the army's slot D0.b has a type that can take sites; $FF is
// an empty slot (Z set).
void cargo_slot_capture_test()
{
    cmpi_b(0xFF, dn(0));
    if (bcc(EQ)) {
        at(0x01ABB2);
        KIT_RTS();
    }
    andi_l(0xFF, dn(0));
    mulu(imm(unit::SIZE), 0);
    movea_l(ram(AI_FIRST_UNIT), 1);
    adda_l(dn(0), 1);
    KIT_CALL(0x01ABA8, bsr_w, 0x01F74C); // unit_type_record_a1
    btst(imm(0), disp(6, ai_type::FLAGS));
    KIT_RTS();
}

// $01ABB4: D0 = the acting army's alliance mask AND that of army D0.b (0 for 8 and above); Z set
// when they share no bit. Only D0 changes.
void army_alliance_test()
{
    move_l(an(0), predec(7));
    cmpi_b(8, dn(0));
    if (!bcc(CS)) {
        moveq(0, 0);
        bra();
    } else {
        at(0x01ABC0);
        andi_l(7, dn(0));
        lsl_l(5, 0);
        lea(ram(ARMY_RECORDS), 0);
        adda_w(dn(0), 0);
        move_b(ram(AI_ALLIANCE), dn(0));
        and_b(disp(0, army::ALLIANCE), dn(0));
    }
    at(0x01ABD8);
    movea_l(postinc(7), 0);
    // The steps' forms end here, 10 bytes short of $01ABE6: no inner address pins more.
    KIT_RTS();
}
