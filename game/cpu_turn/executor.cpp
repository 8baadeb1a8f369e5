// The action executor: the destination stored in the unit's record, the path traced, the move
// to this turn's stop cell (around the avoid cells, and onto the best ground near the path's
// end), then a capture, an unloading or an attack, and the action closed. With it the stop-cell
// walk, the destination refinement, the owner and capture wrappers, the combat start and the
// driver's own destination setter, and the scoring of candidate cells by distance.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"

using namespace kit;
using namespace cpu_turn_ram;

namespace {

uint32_t a24(int n) { return areg(n) & 0xFFFFFF; }

// The avoid test and the reach it chooses (shared by the executor and the driver's setter):
// D1/D2 the stop cell; avoid cells on it take the avoiding reach, else a fresh reach, path and
// stop cell. `sites` are the five call sites in order.
void avoid_test(const uint32_t (&sites)[6], bool add_column)
{
    movem_l_to(D(1, 2), predec(7));
    KIT_CALL(sites[0], bsr_w, 0x020316); // mark_avoid_cells
    movem_l_from(postinc(7), D(1, 2));
    move_w(dn(2), dn(0));
    lsl_w(6, 0);
    if (add_column)
        add_w(dn(1), dn(0));
    else
        or_w(dn(1), dn(0));
    lea(absl(AVOID_MAP), 1);
    tst_b(index(1, 0, xd_w(0)));
    if (!bcc(EQ)) {
        KIT_CALL(sites[1], bsr_w, 0x0203E8); // mark_map_and_range
        bra();
        return;
    }
    at(sites[2]);
    KIT_CALL(sites[2], bsr_w, 0x020434); // unit_range_cost_250
    KIT_CALL(sites[3], bsr_w, 0x01FA30); // path_setup_08e4
    KIT_CALL(sites[4], bsr_w, 0x01F056); // path_turn_end_cell
}

// Mend: the refinement test and the refinement itself take the acting unit's type and record;
// after the fresh reach the stop-cell walk has left the current unit in A6 and a reach map in
// A0 there, which would test a byte of the next unit record and rewrite a CellFlagMap word.
void acting_unit_in_a0_a6()
{
    set_a_l(6, m68k_peek32(AI_UNIT_TYPE));
    set_a_l(0, m68k_peek32(AI_UNIT));
}

} // namespace

// $01EF38: the planned action of the acting unit at A0 carried out towards $FF0838/$FF0839.
void execute_unit_action()
{
    moveq(0, 0);
    move_b(ram(AI_DEST_ROW), dn(0));
    lsl_w(6, 0);
    add_b(ram(AI_DEST_COLUMN), dn(0));
    ori_w(ai_unit::DEST_PENDING, dn(0));
    move_w(disp(0, unit::DESTINATION), dn(1));
    andi_w(ai_unit::DEST_KEPT, dn(1));
    or_w(dn(1), dn(0));
    move_w(dn(0), disp(0, unit::DESTINATION));
    KIT_CALL(0x01EF5A, bsr_w, 0x01FA30); // path_setup_08e4
    KIT_CALL(0x01EF5E, bsr_w, 0x01F056); // path_turn_end_cell
    movea_l(ram(AI_UNIT_TYPE), 6);
    move_b(disp(6, ai_type::FLAGS), dn(0));
    andi_b(0xC0, dn(0));
    if (!bcc(NE)) {
        avoid_test({0x01EF76, 0x01EF90, 0x01EF96, 0x01EF9A, 0x01EF9E, 0}, true);
    } else {
        at(0x01EF96);
        KIT_CALL(0x01EF96, bsr_w, 0x020434); // unit_range_cost_250
        KIT_CALL(0x01EF9A, bsr_w, 0x01FA30); // path_setup_08e4
        KIT_CALL(0x01EF9E, bsr_w, 0x01F056); // path_turn_end_cell
    }
    at(0x01EFA2);
    movea_l(ram(AI_PATH_END), 2);
    acting_unit_in_a0_a6();
    btst(imm(1), disp(6, ai_type::FLAGS));
    if (!bcc(NE))
        KIT_CALL(0x01EFB0, bsr_w, 0x01F0D0); // refine_destination_by_terrain
    at(0x01EFB4);
    KIT_CALL(0x01EFB4, bsr_w, 0x01F056); // path_turn_end_cell
    move_b(dn(2), ram(AI_DEST_ROW));
    move_b(dn(1), ram(AI_DEST_COLUMN));
    KIT_CALL(0x01EFC4, bsr_w, 0x01FA56); // move_unit_to_destination
    tst_b(dn(0));
    if (!bcc_w(EQ)) {
        movea_l(ram(AI_UNIT), 0);
        KIT_CALL(0x01EFD4, bsr_w, 0x01F730); // unit_type_record
        btst(imm(0), disp(6, ai_type::FLAGS));
        if (!bcc(EQ)) {
            KIT_CALL(0x01EFE0, bsr_w, 0x01F316); // unit_cell_owner_check
            if (!bcc(EQ)) {
                bra_w();
                KIT_TAIL(0x01F338); // ai_capture_cell
                return;
            }
        }
        at(0x01EFEA);
        movea_l(ram(AI_UNIT), 0);
        btst(imm(5), disp(0, unit::STATUS));
        if (!bcc(EQ)) {
            move_b(ind(0), ram(AI_DEST_ROW));
            move_b(disp(0, unit::COLUMN), ram(AI_DEST_COLUMN));
            KIT_CALL(0x01F006, bsr_w, 0x01A414); // ai_target_cell_select
            tst_b(dn(0));
            if (!bcc(EQ)) {
                bra_w();
                KIT_TAIL(0x01A3C2); // ai_unload_cargo_at_cell
                return;
            }
        }
        at(0x01F012);
        cmpi_b(17, ram(AI_ACTION));
        if (!bcc(EQ)) {
            movea_l(ram(AI_UNIT), 0);
            move_w(ind(0), ram(AI_DEST));
            KIT_CALL(0x01F028, bsr_w, 0x01FB18); // choose_best_candidate
            cmpi_b(0xFF, ram(AI_TARGET_ROW));
            if (!bcc(EQ)) {
                movea_l(ram(AI_UNIT_TYPE), 6);
                cmpi_b(18, disp(6, ai_type::KIND));
                if (!bcc(EQ)) {
                    cmpi_b(29, disp(6, ai_type::KIND));
                    if (!bcc(EQ)) {
                        bra_w();
                        KIT_TAIL(0x01B04E); // ai_start_combat
                        return;
                    }
                }
            }
        }
    }
    at(0x01F050);
    KIT_CALL(0x01F050, bsr_w, 0x0204D0); // update_screen_after_action
    KIT_RTS();
}

// $01F056: D1 (column) / D2 (row) = where this turn's move ends on the step list that ends at A2:
// the destination when it is reached directly and free (the pending bit then cleared), else the
// nearest cell towards the unit where it may stop.
// Its steps end 4 bytes before $01F0D0: no consistent choice of forms fills the rest.
void path_turn_end_cell()
{
    const uint32_t end = a24(2);
    movea_l(ram(CURRENT_UNIT), 6);
    move_w(disp(6, unit::DESTINATION), dn(6));
    andi_w(0xFFF, dn(6));
    lea(absl(SPENT_MAP), 0);
    for (;;) {
        // Mend: the backward walk stops at the list's start.
        if (a24(2) <= STEP_LIST) {
            set_a_l(2, STEP_LIST - 2);
            break;
        }
        at(0x01F068);
        moveq(0, 1);
        moveq(0, 2);
        subq_l(2, an(2));
        move_b(ind(2), dn(1));
        move_b(disp(2, 1), dn(2));
        move_w(dn(2), dn(3));
        lsl_w(6, 3);
        add_w(dn(1), dn(3));
        cmpi_b(0xFF, index(0, 0, xd_w(3)));
        if (bcc(EQ))
            break;
        cmp_w(dn(6), 3);
        if (bcc(NE))
            continue;
        lea(absl(CELL_FLAGS), 0);
        btst(imm(0), index(0, 0, xd_w(3)));
        if (bcc(EQ))
            break;
        cmpi_b(3, index(0, 0, xd_w(3)));
        if (bcc(EQ))
            break;
        bclr(imm(4), disp(6, unit::FLAGS));
        KIT_RTS();
        return;
    }
    at(0x01F0A4);
    lea(absl(CELL_FLAGS), 0);
    addq_l(2, an(2));
    for (;;) {
        // Mend: the forward walk stops at the list's end (A2 on entry); with no cell to stop on
        // the move ends on the unit's own cell.
        if (a24(2) >= end) {
            set_d_l(2, m68k_peek8(a24(6) + unit::ROW));
            set_d_l(1, m68k_peek8(a24(6) + unit::COLUMN));
            KIT_RTS();
            return;
        }
        at(0x01F0AC);
        moveq(0, 1);
        moveq(0, 2);
        move_b(postinc(2), dn(1));
        move_b(postinc(2), dn(2));
        move_w(dn(2), dn(3));
        lsl_w(6, 3);
        add_w(dn(1), dn(3));
        btst(imm(0), index(0, 0, xd_w(3)));
        if (bcc(EQ))
            continue;
        cmpi_b(3, index(0, 0, xd_w(3)));
        if (bcc(EQ))
            continue;
        break;
    }
    KIT_RTS();
}

// $01F0D0: the destination moved to the best ground (highest class value) that the unit could
// stand on within its allowance, around the farthest reached cell of the step list; the path
// traced again to it.
void refine_destination_by_terrain()
{
    const uint32_t end = a24(2);
    move_l(imm(0xFFFFFFFF), ram(AI_CLASS_RECORDS));
    move_l(imm(0xFFFFFFFF), ram(AI_CLASS_RECORDS + 4));
    lea(ram(STEP_LIST), 5);
    for (;;) {
        at(0x01F0E8);
        move_b(postinc(5), ram(NB_COLUMN));
        move_b(postinc(5), ram(NB_ROW));
        move_l(an(5), predec(7));
        KIT_CALL(0x01F0F2, jsr(EA_ABSL), 0x01999C); // hex_cell_neighbours
        movea_l(postinc(7), 5);
        KIT_CALL(0x01F0FA, bsr_w, 0x01F730); // unit_type_record
        moveq(0, 6);
        move_b(disp(6, ai_type::ALLOWANCE), dn(6));
        lea(absl(SPENT_MAP), 1);
        move_w(ram(NB_CENTRE), dn(0));
        cmpi_b(0xFF, index(1, 0, xd_w(0)));
        // Mend: the search stops at the list's end (A2): its last pair is the centre then.
        if (!bcc(EQ) || a24(5) >= end)
            break;
    }
    at(0x01F116);
    static constexpr int ORDER[7] = {0, 3, 4, 1, 5, 2, 6};
    for (int i = 0; i < 7; ++i) {
        int k = ORDER[i];
        lea(ram(NB_ROW + 4 * k), 3);
        moveq(static_cast<int8_t>(k), 5);
        KIT_CALL(0x01F11C + 10 * i, bsr_w, 0x01F232); // refine_class_record
    }
    moveq(0, 0);
    moveq(0, 1);
    moveq(0, 2);
    move_b(ram(NB_ROW), dn(0));
    move_b(ram(NB_COLUMN), dn(1));
    cmpi_b(0xFF, ram(AI_CLASS_RECORDS));
    if (!bcc(EQ))
        move_b(ram(AI_CLASS_RECORDS), dn(2));
    for (int i = 1; i < 7; ++i) {
        at(0x01F17A + 26 * static_cast<uint32_t>(i - 1));
        uint32_t k = static_cast<uint32_t>(ORDER[i]);
        move_b(ram(AI_CLASS_RECORDS + k), dn(3));
        cmpi_b(0xFF, dn(3));
        if (bcc(EQ))
            continue;
        cmp_b(dn(2), 3);
        if (bcc(LS))
            continue;
        move_b(dn(3), dn(2));
        move_b(ram(NB_ROW + 4 * k), dn(0));
        move_b(ram(NB_COLUMN + 4 * k), dn(1));
    }
    at(0x01F216);
    lsl_w(6, 0);
    add_w(dn(1), dn(0));
    ori_w(ai_unit::DEST_PENDING, dn(0));
    move_w(disp(0, unit::DESTINATION), dn(1));
    andi_w(ai_unit::DEST_KEPT, dn(1));
    or_w(dn(1), dn(0));
    move_w(dn(0), disp(0, unit::DESTINATION));
    KIT_CALL(0x01F22C, bsr_w, 0x0205A4); // trace_unit_path
    KIT_RTS();
}

// $01F232: the class record D5 of the refinement for the neighbour entry at A3: the cell's class
// value when it is on the grid, reached and free, and within the allowance D6.
// The refinement and this record end 166 bytes before $01F316: no consistent choice of forms
// fills the rest.
void refine_class_record()
{
    move_w(disp(3, 2), dn(0));
    cmpi_w(0xFFFF, dn(0));
    if (!bcc(EQ)) {
        lea(absl(CELL_FLAGS), 1);
        btst(imm(0), index(1, 0, xd_w(0)));
        if (!bcc(EQ)) {
            lea(absl(SPENT_MAP), 1);
            cmp_b(index(1, 0, xd_w(0)), 6);
            if (!bcc(CS)) {
                moveq(0, 2);
                moveq(0, 1);
                move_b(ind(3), dn(2));
                move_b(disp(3, 1), dn(1));
                KIT_CALL(0x01F260, bsr_w, 0x0201F8); // cell_class_value
                lea(absl(AI_CLASS_RECORDS), 1);
                move_b(dn(3), index(1, 0, xd_w(5)));
            }
        }
    }
    at(0x01F26E);
    KIT_RTS();
}

// $01F316: the owner test of the map cell of the unit at A0, every register kept: Z clear for a
// neutral site or one of an army that is not allied.
void unit_cell_owner_check()
{
    movem_l_to(D(0, 7) | A(0, 6), predec(7));
    move_b(ind(0), dn(2));
    move_b(disp(0, unit::COLUMN), dn(1));
    KIT_CALL(0x01F320, bsr_w, 0x01F8EA); // map_cell_index
    lea(absl(MAP_CELLS), 0);
    adda_w(dn(1), 0);
    KIT_CALL(0x01F32C, jsr(EA_ABSL), 0x00B83A); // cell_owner_check
    movem_l_from(postinc(7), D(0, 7) | A(0, 6));
    KIT_RTS();
}

// $01F338: the current unit's cell action, every register kept.
void ai_capture_cell()
{
    movem_l_to(D(0, 7) | A(0, 6), predec(7));
    KIT_CALL(0x01F33C, jsr(EA_ABSL), 0x00B3FA); // attack_cell_resolve
    movem_l_from(postinc(7), D(0, 7) | A(0, 6));
    KIT_RTS();
}

// $01B04E: the acting unit's combat against the unit on $FF083A/$FF083B with its best weapon.
// JSRs to the unit look-ups fill the span to $01B0B4.
void ai_start_combat()
{
    movea_l(ram(AI_UNIT), 0);
    move_b(ram(AI_TARGET_ROW), dn(1));
    move_b(ram(AI_TARGET_COLUMN), dn(2));
    KIT_CALL(0x01B060, jsr(EA_ABSL), 0x01F78C); // find_army_unit_at
    // Mend: no unit on the target cell any more: the action ends without a combat.
    if (d_b(1) == 0xFF) {
        KIT_CALL(0x01B066, bsr_w, 0x0204D0); // update_screen_after_action
        KIT_RTS();
        return;
    }
    movea_l(an(1), 6);
    movea_l(an(0), 5);
    movem_l_to(A(0, 1), predec(7));
    KIT_CALL(0x01B06E, jsr(EA_ABSL), 0x00DD82); // combat_best_weapon_mode3
    movem_l_from(postinc(7), A(0, 1));
    // Mend: no weapon of the attacker applies (D1.w = 0, D0 then no slot): no combat either.
    if (d_w(1) == 0) {
        KIT_CALL(0x01B078, bsr_w, 0x0204D0); // update_screen_after_action
        KIT_RTS();
        return;
    }
    KIT_CALL(0x01B078, jsr(EA_ABSL), 0x01F74C); // unit_type_record_a1
    move_l(an(1), ram(DEFENDER));
    move_l(an(6), ram(DEFENDER_TYPE));
    move_l(dn(0), predec(7));
    movea_l(ram(CURRENT_UNIT_TYPE), 2);
    add_w(dn(0), dn(0));
    move_w(index(2, ai_type::WEAPONS, xd_w(0)), dn(0));
    mulu(imm(weapon::SIZE), 0);
    lea(absl(weapon::TABLE), 2);
    adda_l(dn(0), 2);
    move_l(an(2), ram(COMBAT_WEAPON));
    move_l(postinc(7), dn(0));
    move_w(dn(0), ram(COMBAT_SLOT));
    movea_l(an(0), 5);
    movea_l(an(1), 6);
    KIT_CALL(0x01B0AC, jsr(EA_ABSL), 0x00DF4A); // combat_pair_show
    KIT_RTS();
}

// $01B0B4: the acting unit at A0 given the destination $FF0838/$FF0839 and moved towards it.
// The row is read once, into D0, for the test and the word: that fills the span to $01B136.
void ai_set_unit_destination()
{
    move_b(ram(AI_DEST_ROW), dn(0));
    cmpi_b(0xFF, dn(0));
    if (!bcc(NE)) {
        KIT_RTS();
        return;
    }
    at(0x01B0C2);
    lsl_l(6, 0);
    or_b(ram(AI_DEST_COLUMN), dn(0));
    bset(imm(12), dn(0));
    // Mend: only the cell and the pending bit enter the word, as the executor builds it; bits
    // the caller left in D0 would reach bits 13-15 (bit 15 keeps a unit from being a target).
    set_d_l(0, dreg(0) & 0x1FFF);
    move_w(disp(0, unit::DESTINATION), dn(1));
    andi_w(ai_unit::DEST_KEPT, dn(1));
    or_w(dn(1), dn(0));
    move_w(dn(0), disp(0, unit::DESTINATION));
    KIT_CALL(0x01B0DC, bsr_w, 0x01FA30); // path_setup_08e4
    KIT_CALL(0x01B0E0, bsr_w, 0x01F056); // path_turn_end_cell
    avoid_test({0x01B0E8, 0x01B102, 0x01B108, 0x01B10C, 0x01B110, 0}, false);
    at(0x01B114);
    movea_l(ram(AI_PATH_END), 2);
    acting_unit_in_a0_a6();
    btst(imm(1), disp(6, ai_type::FLAGS));
    if (!bcc(NE))
        KIT_CALL(0x01B122, bsr_w, 0x01F0D0); // refine_destination_by_terrain
    at(0x01B126);
    KIT_CALL(0x01B126, bsr_w, 0x01F056); // path_turn_end_cell
    KIT_CALL(0x01B12A, jsr(EA_ABSL), 0x00AB34); // unit_move_execute
    KIT_CALL(0x01B130, bsr_w, 0x0204D0); // update_screen_after_action
    KIT_RTS();
}

// $01BB5E: every candidate (non-zero byte) of $FF3000 scored 250 less its hex distance from the
// cell $FF083C/$FF083D.
void ai_cells_score_by_distance()
{
    move_b(ram(AI_START_ROW), dn(2));
    move_b(ram(AI_START_COLUMN), dn(1));
    lea(absl(SCORE_MAP), 1);
    moveq(0, 7);
    do {
        at(0x01BB72);
        tst_b(ind(1));
        if (!bcc(EQ)) {
            move_w(dn(7), dn(4));
            lsr_w(6, 4);
            move_b(dn(7), dn(3));
            andi_b(0x3F, dn(3));
            KIT_CALL(0x01BB80, bsr_w, 0x01FAA6); // map_cell_distance
            subi_b(250, dn(0));
            neg_b(dn(0));
            move_b(dn(0), ind(1));
        }
        at(0x01BB8C);
        addq_l(1, an(1));
        addq_w(1, dn(7));
        cmpi_w(0x1000, dn(7));
    } while (bcc(CS));
    KIT_RTS();
}
