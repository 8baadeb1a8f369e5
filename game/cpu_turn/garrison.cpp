// The garrison of own sites: units of the flagged kinds stay on an own class-4 site, or move to
// the best free one (or next to one) they reach and may attack from there; and the hold pass,
// which ends in place the actions of flagged kinds on the terrain values $40 and $41.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/cpu_turn/removal_routines.h"

using namespace kit;
using namespace cpu_turn_ram;
using namespace removal_ram;

namespace {
// Z set when the byte of `table` at the kind of the type at A6 is 0; D0 = the kind, `an` the table.
void kind_test(uint32_t table, int reg)
{
    moveq(0, 0);
    move_b(disp(6, ai_type::KIND), dn(0));
    lea(absl(table), reg);
    tst_b(index(reg, 0, xd_w(0)));
    KIT_RTS();
}
} // namespace

// $01EC1C: the garrison pass, action 24.
void army_pass_01ec1c()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    uint32_t head = here();
    do {
        at(head);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        KIT_CALL(0x01EC28, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01EC30, bsr_w, 0x01F730); // unit_type_record
        KIT_CALL(0x01EC34, bsr_w, 0x01EDAC); // garrison_kind_test
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01EC3A, bsr_w, 0x01EDBE); // unit_on_own_site_test
        tst_b(dn(0));
        if (!bcc(EQ)) {
            KIT_CALL(0x01EC42, bsr_w, 0x01FAD0); // set_current_unit
            moveq(24, 0);
            KIT_CALL(0x01EC48, bsr_w, 0x01EE6E); // begin_unit_action
            KIT_CALL(0x01EC4C, bsr_w, 0x0204D0); // update_screen_after_action
            bra();
            continue;
        }
        at(0x01EC52);
        KIT_CALL(0x01EC52, bsr_w, 0x01FAD0); // set_current_unit
        move_l(imm(24), dn(0)); // a MOVE.L here (the MOVEQ is the other branch's)
        KIT_CALL(0x01EC5C, bsr_w, 0x01EE6E); // begin_unit_action
        KIT_CALL(0x01EC60, bsr_w, 0x01EC84); // own_site_target_map_build
        KIT_CALL(0x01EC64, bsr_w, 0x01EEC8); // prepare_unit_range
        KIT_CALL(0x01EC68, bsr_w, 0x01F36C); // pick_destination_cell
        KIT_CALL(0x01EC6C, bsr_w, 0x01EDF2); // garrison_move_and_attack
    } while (removal_walk::next_slot(false, 0x01EC70));
    KIT_RTS();
}

// $01EC84: $FF1000 = 10 on the free own sites; $FF3000 = 10 on them and 1 on their neighbours.
// The forms end at $01ED1E, 6 bytes short of $01ED24.
void own_site_target_map_build()
{
    KIT_CALL(0x01EC84, bsr_w, 0x01F6CE); // clear_work_map_1000
    lea(ram(MAP_CELLS), 1);
    lea(absl(AVOID_MAP), 2);
    moveq(0, 7);
    uint32_t head = here();
    do {
        at(head);
        moveq(0, 0);
        move_b(postinc(1), dn(0));
        KIT_CALL(0x01EC98, bsr_w, 0x01ED24); // map_code_own_site_test
        tst_b(dn(0));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01ECA0, bsr_w, 0x01ED6E); // garrison_unit_at_cell_test
        tst_b(dn(0));
        if (bcc(NE))
            continue;
        move_b(imm(10), ind(2));
    } while (at(0x01ECAC), addq_l(1, an(2)), addq_w(1, dn(7)), cmpi_w(0x1000, dn(7)), bcc(CS));
    KIT_CALL(0x01ECB6, bsr_w, 0x01F6B0); // clear_work_map_3000
    lea(absl(AVOID_MAP), 1);
    moveq(0, 7);
    uint32_t stamp_head = here();
    do {
        at(stamp_head);
        cmpi_b(10, postinc(1));
        if (bcc(NE))
            continue;
        move_w(dn(7), dn(1));
        andi_w(0x3F, dn(1));
        move_w(dn(7), dn(2));
        lsr_w(6, 2);
        move_b(dn(1), ram(AI_STAMP_COLUMN));
        move_b(dn(2), ram(AI_STAMP_ROW));
        move_b(imm(1), ram(AI_STAMP_VALUE));
        move_l(imm(SCORE_MAP), ram(AI_STAMP_MAP));
        KIT_CALL(0x01ECF0, bsr_w, 0x01F8FE); // hex_neighbours_from_0860
    } while (at(0x01ECF4), addq_w(1, dn(7)), cmpi_w(0x1000, dn(7)), bcc(CS));
    lea(absl(AVOID_MAP), 1);
    lea(absl(SCORE_MAP), 2);
    move_w(imm(0xFFF), dn(7));
    uint32_t copy_head = here();
    do {
        at(copy_head);
        cmpi_b(10, ind(1));
        if (!bcc(NE))
            move_b(ind(1), ind(2));
    } while (at(0x01ED14), addq_l(1, an(1)), addq_l(1, an(2)), dbf(7));
    KIT_RTS();
}

// $01ED24: own_site_value_test for the MapCells byte D0 of cell D7 (D1 column, D2 row).
void map_code_own_site_test()
{
    KIT_CALL(0x01ED24, bsr_w, 0x020226); // terrain_entry_of_code
    move_w(dn(7), dn(1));
    andi_w(0x3F, dn(1));
    move_w(dn(7), dn(2));
    lsr_w(6, 2);
    KIT_TAIL(0x01ED32); // own_site_value_test
}

// $01ED32: D0 = 1 when feature code D0.w is an own class-4 site and D2/D1 is not the home cell.
void own_site_value_test()
{
    lea(absl(TERRAIN_CLASSES), 3);
    move_b(index(3, 0, xd_w(0)), dn(0));
    move_b(dn(0), dn(6));
    andi_b(0x0F, dn(0));
    cmpi_b(4, dn(0));
    if (!bcc(NE)) {
        andi_b(0xF0, dn(6));
        lsr_b(4, 6);
        cmp_b(ram(AI_ARMY), 6);
        if (!bcc(NE)) {
            cmp_b(ram(AI_HOME_ROW), 2);
            bool other = bcc(NE);
            if (!other) {
                cmp_b(ram(AI_HOME_COLUMN), 1);
                other = !bcc(EQ);
            }
            if (other) {
                at(0x01ED66);
                moveq(1, 0);
                KIT_RTS();
            }
        }
    }
    at(0x01ED6A);
    moveq(0, 0);
    KIT_RTS();
}

// $01ED6E: D0 = 1 when a unit of a flagged kind of the army stands on the cell D2 row / D1 column.
// The forms end at $01EDA4, 8 bytes short of $01EDAC.
void garrison_unit_at_cell_test()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    uint32_t head = here();
    do {
        at(head);
        cmpi_b(0xFE, ind(0));
        if (bcc(CC))
            continue;
        cmp_b(ind(0), 2);
        if (bcc(NE))
            continue;
        cmp_b(disp(0, unit::COLUMN), 1);
        if (bcc(NE))
            continue;
        KIT_CALL(0x01ED86, bsr_w, 0x01F730); // unit_type_record
        KIT_CALL(0x01ED8A, bsr_s, 0x01EDAC); // garrison_kind_test
        if (bcc(NE)) {
            at(0x01EDA0);
            moveq(1, 0);
            KIT_RTS();
        }
    } while (at(0x01ED8E), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(3)), cmp_b(ram(AI_SLOT_COUNT), 3), bcc(CS));
    moveq(0, 0);
    KIT_RTS();
}

// $01EDAC: Z set when the kind of the type at A6 is not a garrison kind.
void garrison_kind_test() { kind_test(GARRISON_KINDS, 4); }

// $01EDBE: own_site_value_test for the cell of the unit at A0.
// The forms end at $01EDCE, 36 bytes short of $01EDF2.
void unit_on_own_site_test()
{
    move_b(ind(0), dn(2));
    move_b(disp(0, unit::COLUMN), dn(1));
    KIT_CALL(0x01EDC4, bsr_w, 0x020214); // terrain_at_cell
    KIT_CALL(0x01EDC8, bsr_w, 0x01ED32); // own_site_value_test
    KIT_RTS();
}

// $01EDF2: the move to the chosen cell, then a fight with a neighbour when one is acceptable
// (never for kinds 18 and 29); nothing without a cell.
void garrison_move_and_attack()
{
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    if (!bcc(NE)) {
        KIT_RTS(); // its own RTS: the routines end at $01EE3E, where the table begins
    }
    at(0x01EDFE);
    KIT_CALL(0x01EDFE, bsr_w, 0x01FA56); // move_unit_to_destination
    movea_l(ram(AI_UNIT), 0);
    move_w(ind(0), ram(AI_DEST));
    KIT_CALL(0x01EE0E, bsr_w, 0x01FB18); // choose_best_candidate
    cmpi_b(0xFF, ram(AI_TARGET_ROW));
    if (!bcc(EQ)) {
        movea_l(ram(AI_UNIT_TYPE), 6);
        cmpi_b(18, disp(6, ai_type::KIND));
        if (!bcc(EQ)) {
            cmpi_b(29, disp(6, ai_type::KIND));
            if (!bcc(EQ)) {
                jmp(absl(0x01B04E));
                KIT_TAIL(0x01B04E); // ai_start_combat
            }
        }
    }
    at(0x01EE38);
    KIT_CALL(0x01EE38, bsr_w, 0x0204D0); // update_screen_after_action
    KIT_RTS();
}

// $01E48C: the hold pass, action 21.
void army_pass_01e48c()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    uint32_t head = here();
    do {
        at(head);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        KIT_CALL(0x01E498, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01E4A0, bsr_w, 0x01F730); // unit_type_record
        KIT_CALL(0x01E4A4, bsr_w, 0x01E4D6); // hold_kind_test
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01E4AA, bsr_w, 0x01E4E8); // unit_cell_terrain
        tst_b(dn(0));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01E4B2, bsr_w, 0x01FAD0); // set_current_unit
        moveq(21, 0);
        KIT_CALL(0x01E4B8, bsr_w, 0x01EE6E); // begin_unit_action
        KIT_CALL(0x01E4BC, bsr_w, 0x01E508); // hold_pass_finish
    } while (removal_walk::next_slot(true, 0x01E4C0));
    KIT_RTS();
}

// $01E4D6: Z set when the kind of the type at A6 is not a holding kind.
void hold_kind_test() { kind_test(HOLD_KINDS, 1); }

// $01E4E8: D0 = 1 when the feature code of the cell of the unit at A0 is $40 or $41.
void unit_cell_terrain()
{
    move_b(ind(0), dn(2));
    move_b(disp(0, unit::COLUMN), dn(1));
    KIT_CALL(0x01E4EE, jsr(EA_ABSL), 0x020214); // terrain_at_cell
    cmpi_b(0x40, dn(0));
    bool held = bcc(EQ);
    if (!held) {
        cmpi_b(0x41, dn(0));
        held = bcc(EQ);
    }
    if (!held) {
        moveq(0, 0);
        KIT_RTS();
    }
    at(0x01E504);
    moveq(1, 0);
    KIT_RTS();
}

// $01E508: the held unit's action ended.
void hold_pass_finish()
{
    KIT_CALL(0x01E508, bsr_w, 0x0204D0); // update_screen_after_action
    KIT_RTS();
}
