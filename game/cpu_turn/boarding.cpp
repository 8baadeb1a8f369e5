// Boarding a carrier: the units that should travel aboard go to the nearest own unit that can
// take them, and the transports with room drive to the units waiting for them.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/transport_kit.h"
#include "game/cpu_turn/transport_routines.h"
#include "game/map_view/map_view_kit.h"

using namespace kit;
using namespace cpu_turn_ram;

namespace {

constexpr uint8_t BOARD_MARK = 5;
constexpr uint8_t CARGO_CLASS_5 = 0xA0;
constexpr uint32_t PERMISSION_TABLES = 0x01BC06; // 16 longs by the type's +23 high nibble

// Steps 4-7 of the boarding frame: `board` set when the unit at A0 (type A6) is to board; true
// on a return request. The tests' branches to the next slot and to the boarding action take the
// word form where the distance needs it, and one more (the home distance test's); byte +0 is
// read as 0(A0) and D3 pushed by MOVEM, as the calls' return addresses place them.
bool wants_to_board(bool& board)
{
    board = false;
    cmpi_b(BOARD_MARK, disp(0, ai_unit::MISSION));
    if (bcc_w(EQ)) {
        board = true;
        return false;
    }
    btst(imm(0), disp(6, ai_type::FLAGS));
    if (bcc_w(NE)) {
        // The capture flag: far from the transport origin and no site to take within three moves.
        at(0x01B200);
        MV_HELPER_CALL(0x01B200, bsr_w, 0x01B2CC); // unit_far_from_transport_origin
        tst_b(dn(0));
        if (bcc(EQ))
            return false;
        MV_HELPER_CALL(0x01B208, bsr_w, 0x01B242); // ai_site_within_three_moves
        tst_b(dn(0));
        board = !bcc(NE);
        return false;
    }
    MV_HELPER_CALL(0x01B164, bsr_w, 0x01B2CC); // unit_far_from_transport_origin
    tst_b(dn(0));
    if (bcc_w(EQ))
        return false;
    btst(imm(1), disp(6, ai_type::FLAGS));
    if (bcc_w(NE))
        return false;
    cmpi_b(29, disp(6, ai_type::KIND));
    if (bcc_w(EQ))
        return false;
    move_b(disp(6, T_CARGO), dn(0));
    andi_b(0xE0, dn(0));
    cmpi_b(CARGO_CLASS_5, dn(0));
    if (!bcc(NE)) {
        // Cargo class 5: not on terrain $40/$41, and on no cell the nearest enemy army reaches.
        MV_HELPER_CALL(0x01B190, bsr_w, 0x01E4E8); // unit_cell_terrain
        tst_b(dn(0));
        if (bcc_w(NE))
            return false;
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        MV_HELPER_CALL(0x01B19E, bsr_w, 0x01F6B0); // clear_work_map_3000
        MV_HELPER_CALL(0x01B1A2, bsr_w, 0x01DC70); // near_army_unit_scan
        movem_l_from(postinc(7), D(3, 3) | A(0, 0));
        move_b(disp(0, 0), dn(2));
        move_b(disp(0, unit::COLUMN), dn(1));
        MV_HELPER_CALL(0x01B1B2, bsr_w, 0x01F8EA); // map_cell_index
        lea(ram(SCORE_MAP), 1);
        tst_b(index(1, 0, xd_w(1)));
        if (bcc(EQ)) {
            board = true;
            return false;
        }
        bra();
        return false;
    }
    at(0x01B1C4);
    move_b(ram(AI_HOME_ROW), dn(2));
    move_b(ram(AI_HOME_COLUMN), dn(1));
    movem_l_to(D(3, 3), predec(7));
    move_b(disp(0, unit::COLUMN), dn(3));
    move_b(disp(0, 0), dn(4));
    MV_HELPER_CALL(0x01B1DC, bsr_w, 0x01FAA6); // map_cell_distance
    movem_l_from(postinc(7), D(3, 3));
    cmpi_b(10, dn(0));
    if (bcc_w(CC))
        return false;
    move_w(disp(6, unit_type::CAPACITY), dn(0));
    andi_w(0x71FF, dn(0));
    if (bcc(EQ)) {
        board = true;
        return false;
    }
    btst(imm(5), disp(0, unit::STATUS));
    if (bcc(EQ))
        return false;
    bra();
    board = true;
    return false;
}

} // namespace

// $01B136: the board-carrier pass (action code 5). The forms end the pass at $01B240, 2 bytes
// short of $01B242.
void army_pass_board_carrier()
{
    if (transport_kit::unit_walk(0x01B13E, 0x01B22A, true, [] {
        MV_HELPER_CALL(0x01B142, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc_w(EQ))
            return false;
        MV_HELPER_CALL(0x01B14C, bsr_w, 0x01F730); // unit_type_record
        bool board = false;
        if (wants_to_board(board))
            return true;
        if (!board)
            return false;
        at(0x01B210);
        MV_HELPER_CALL(0x01B210, bsr_w, 0x01FAD0); // set_current_unit
        moveq(5, 0);
        MV_HELPER_CALL(0x01B216, bsr_w, 0x01EE6E); // begin_unit_action
        MV_HELPER_CALL(0x01B21A, bsr_w, 0x01B2FA); // carrier_cells_score
        MV_HELPER_CALL(0x01B21E, bsr_w, 0x01EEC8); // prepare_unit_range
        MV_HELPER_CALL(0x01B222, bsr_w, 0x01F36C); // pick_destination_cell
        MV_HELPER_CALL(0x01B226, bsr_w, 0x01B37A); // board_carrier_move
        return false;
    }))
        return;
    KIT_RTS();
}

// $01B242: D0 = 1 when a site held by neither the army nor an ally lies within three moves of
// the unit at A0 (type A6).
void ai_site_within_three_moves()
{
    movem_l_to(A(0, 0), predec(7));
    move_w(ind(0), absl(REACH_START_ROW)); // abs.L, as the calls' return addresses place them
    moveq(0, 0);
    move_b(disp(6, ai_type::ALLOWANCE), dn(0));
    mulu(imm(3), 0);
    move_w(dn(0), ram(REACH_POINTS));
    move_b(disp(6, ai_type::MOVE_CLASS), ram(REACH_CLASS));
    move_b(ram(AI_ARMY), ram(REACH_ARMY));
    KIT_CALL(0x01B268, bsr_w, 0x01FA46); // call_map_range_saving_regs
    KIT_CALL(0x01B26C, bsr_w, 0x01B286); // reach_foreign_site_test
    tst_b(dn(0));
    if (bcc_w(EQ)) {
        at(0x01B27E);
        moveq(0, 0);
        movem_l_from(postinc(7), A(0, 0));
        KIT_RTS();
        return;
    }
    moveq(1, 0);
    movem_l_from(postinc(7), A(0, 0));
    KIT_RTS();
}

// $01B286: D0 = 1 at the first reached cell that is a site of an army neither the acting army
// nor its ally (or of no army in play), else 0.
void reach_foreign_site_test()
{
    lea(ram(MAP_CELLS), 2);
    lea(ram(SPENT_MAP), 3);
    move_w(imm(0x0FFF), dn(7));
    do {
        at(0x01B294);
        cmpi_b(0xFF, ind(3));
        if (bcc(EQ))
            continue;
        moveq(0, 0);
        move_b(ind(2), dn(0));
        KIT_CALL(0x01B29E, bsr_w, 0x020226); // terrain_entry_of_code
        lea(absl(TERRAIN_CLASSES), 5);
        move_b(index(5, 0, xd_w(0)), dn(0));
        cmpi_b(0xFF, dn(0));
        if (bcc_w(EQ))
            continue;
        lsr_b(4, 0);
        KIT_CALL(0x01B2B6, bsr_w, 0x01ABB4); // army_alliance_test
        if (bcc(NE))
            continue;
        moveq(1, 0);
        KIT_RTS();
        return;
    } while (at(0x01B2C0), addq_l(1, an(3)), addq_l(1, an(2)), dbf(7));
    moveq(0, 0);
    KIT_RTS();
}

// $01B2CC: D0 = 0 when the unit at A0 is nearer than 6 to the transport reach origin, else 1.
void unit_far_from_transport_origin()
{
    movem_l_to(D(3, 3), predec(7));
    move_b(ram(AI_TRANSPORT_ROW), dn(2));
    move_b(ram(AI_TRANSPORT_COLUMN), dn(1));
    move_b(disp(0, 0), dn(4));
    move_b(disp(0, unit::COLUMN), dn(3));
    KIT_CALL(0x01B2E4, bsr_w, 0x01FAA6); // map_cell_distance
    movem_l_from(postinc(7), D(3, 3));
    cmpi_b(6, dn(0));
    if (bcc(CS)) {
        at(0x01B2F6);
        moveq(0, 0);
        KIT_RTS();
        return;
    }
    moveq(1, 0);
    KIT_RTS();
}

// $01B2FA: the cells of the own units that can take the unit aboard, scored 250 minus the points
// of the unit's three-move reach; a carrier without more than three moves of its own left scores 0.
// The forms end at $01B378, 2 bytes short of $01B37A.
void carrier_cells_score()
{
    KIT_CALL(0x01B2FA, bsr_w, 0x01F6B0); // clear_work_map_3000
    move_w(ind(0), absl(REACH_START_ROW)); // abs.L, as the calls' return addresses place them
    moveq(0, 0);
    move_b(disp(6, ai_type::ALLOWANCE), dn(0));
    mulu(imm(3), 0);
    move_w(dn(0), ram(REACH_POINTS));
    move_b(disp(6, ai_type::MOVE_CLASS), ram(REACH_CLASS));
    move_b(ram(AI_ARMY), ram(REACH_ARMY));
    KIT_CALL(0x01B320, bsr_w, 0x01FA46); // call_map_range_saving_regs
    lea(ram(SPENT_MAP), 3);
    lea(ram(CELL_FLAGS), 4);
    lea(ram(SCORE_MAP), 5);
    moveq(0, 7);
    do {
        at(0x01B338);
        btst(imm(1), ind(4));
        if (!bcc(EQ)) {
            move_w(dn(7), dn(1));
            andi_w(0x3F, dn(1));
            move_w(dn(7), dn(2));
            lsr_w(6, 2);
            KIT_CALL(0x01B348, bsr_w, 0x01F78A); // jump_find_army_unit_at
            KIT_CALL(0x01B34C, bsr_w, 0x01F74C); // unit_type_record_a1
            moveq(0, 0);
            move_b(disp(6, ai_type::ALLOWANCE), dn(0));
            mulu(imm(3), 0);
            cmp_b(disp(1, unit::SUPPLY), 0);
            if (!bcc(CC)) {
                move_b(ind(3), dn(0));
                addq_b(6, dn(0));
                neg_b(dn(0));
                move_b(dn(0), ind(5));
            }
        }
        at(0x01B368);
        addq_l(1, an(3));
        addq_l(1, an(4));
        addq_l(1, an(5));
        addq_w(1, dn(7));
        cmpi_w(0x1000, dn(7));
    } while (bcc(CS));
    KIT_RTS();
}

// $01B37A: the board mark set; with a cell chosen, the unit moves onto it and boards (variant 0)
// or sets out for it through the executor (otherwise, a BRA.W skipped by a BEQ.S in variant 0).
// After the boarding call the mark is cleared, as the steps give it: a unit that a full carrier
// refused loses it too, and the later runs test it afresh.
void board_carrier_move()
{
    move_b(imm(BOARD_MARK), disp(0, ai_unit::MISSION));
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    if (bcc(EQ)) {
        at(0x01B3B6);
        KIT_RTS();
        return;
    }
    tst_b(ram(AI_PASS_VARIANT));
    if (!bcc(EQ)) {
        bra_w();
        KIT_TAIL(0x01EF38); // execute_unit_action
        return;
    }
    KIT_CALL(0x01B396, bsr_w, 0x01FA56); // move_unit_to_destination
    tst_b(dn(0));
    if (bcc(EQ)) {
        KIT_CALL(0x01B3B2, bsr_w, 0x0204D0); // update_screen_after_action
        KIT_RTS();
        return;
    }
    KIT_CALL(0x01B39E, jsr(EA_ABSL), 0x00BFC6); // unit_board_carrier
    movea_l(ram(AI_UNIT), 0);
    move_b(imm(0), disp(0, ai_unit::MISSION));
    KIT_RTS();
}

// $01B3B8: the transport pick-up pass (action code 4): transports with room for classes 1 and 5
// drive to the units waiting to board, and the board-carrier pass runs after each move. The
// can-act test and the destination test branch in the word form, as the calls' return addresses
// place them; the forms end the pass at $01B434, 4 bytes short of $01B438.
void army_pass_transport_pickup()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    do {
        at(0x01B3C0);
        KIT_CALL(0x01B3C0, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc_w(EQ))
            continue;
        KIT_CALL(0x01B3CA, bsr_w, 0x01F730); // unit_type_record
        move_w(disp(6, unit_type::CAPACITY), dn(0));
        andi_w(0x7007, dn(0));
        if (bcc(EQ))
            continue;
        move_w(disp(6, unit_type::CAPACITY), dn(0));
        andi_w(0x0FF8, dn(0));
        if (bcc(NE))
            continue;
        KIT_CALL(0x01B3E2, bsr_w, 0x01CBEE); // unit_cargo_kinds_scan
        tst_b(dn(0));
        if (bcc(NE))
            continue;
        KIT_CALL(0x01B3EA, bsr_w, 0x01CB58); // unit_cargo_state
        tst_b(dn(0));
        if (bcc(NE))
            continue;
        KIT_CALL(0x01B3F2, bsr_w, 0x01FAD0); // set_current_unit
        moveq(4, 0);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        KIT_CALL(0x01B3FC, bsr_w, 0x01EE6E); // begin_unit_action
        KIT_CALL(0x01B400, bsr_w, 0x01B438); // pickup_cells_score
        KIT_CALL(0x01B404, bsr_w, 0x01EEC8); // prepare_unit_range
        KIT_CALL(0x01B408, bsr_w, 0x01F36C); // pick_destination_cell
        cmpi_b(0xFF, ram(AI_DEST_ROW));
        if (!bcc_w(EQ)) {
            KIT_CALL(0x01B418, bsr_w, 0x01B59C); // transport_pickup_move
            KIT_CALL(0x01B41C, bsr_w, 0x01B136); // army_pass_board_carrier
        }
        at(0x01B420);
        movem_l_from(postinc(7), D(3, 3) | A(0, 0));
    } while (at(0x01B424), adda_w(imm(unit::SIZE), 0), addq_b(1, dn(3)), cmp_b(ram(AI_SLOT_COUNT), 3), bcc(CS));
    KIT_RTS();
}

// $01B438: each cell scored with the most points a waiting unit (board mark, not aboard, a
// capturer or of cargo class 5, not stronger than the transport) spends on it in one move, but
// for cells the transport's permission table closes.
void pickup_cells_score()
{
    KIT_CALL(0x01B438, bsr_w, 0x01F6B0); // clear_work_map_3000
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    do {
        at(0x01B444);
        cmpi_b(unit::ROW_FREE, ind(0));
        if (bcc_w(CC))
            continue;
        btst(imm(4), disp(0, unit::STATUS));
        if (bcc_w(NE))
            continue;
        KIT_CALL(0x01B456, jsr(EA_ABSL), 0x01F730); // unit_type_record
        btst(imm(0), disp(6, ai_type::FLAGS));
        if (!bcc(NE)) {
            move_b(disp(6, T_CARGO), dn(0));
            andi_b(0xE0, dn(0));
            cmpi_b(CARGO_CLASS_5, dn(0));
            if (bcc_w(NE))
                continue;
        }
        at(0x01B474);
        cmpi_b(BOARD_MARK, disp(0, ai_unit::MISSION));
        if (bcc_w(NE))
            continue;
        movea_l(ram(AI_UNIT), 1);
        move_b(disp(1, unit::STATUS), dn(1));
        andi_b(0x0F, dn(1));
        move_b(disp(0, unit::STATUS), dn(0));
        andi_b(0x0F, dn(0));
        cmp_b(dn(0), 1);
        if (bcc_w(CS))
            continue;
        move_w(ind(0), absl(REACH_START_ROW)); // abs.L here and below, as the return addresses place them
        moveq(0, 0);
        move_b(disp(6, ai_type::ALLOWANCE), dn(0));
        move_b(disp(6, ai_type::MOVE_CLASS), ram(REACH_CLASS));
        moveq(0, 1);
        move_b(disp(0, unit::SUPPLY), dn(1));
        cmp_b(dn(0), 1);
        if (!bcc(CC))
            move_l(dn(1), dn(0));
        at(0x01B4B8);
        move_w(dn(0), ram(REACH_POINTS));
        move_b(ram(AI_ARMY), absl(REACH_ARMY));
        KIT_CALL(0x01B4C6, bsr_w, 0x01FA46); // call_map_range_saving_regs
        lea(ram(CELL_FLAGS), 2);
        lea(ram(SPENT_MAP), 4);
        lea(ram(SCORE_MAP), 1);
        move_w(imm(0x0FFF), dn(7));
        do {
            at(0x01B4E0);
            btst(imm(0), ind(2));
            if (bcc(EQ))
                continue;
            cmpi_b(0xFF, ind(4));
            if (bcc(EQ))
                continue;
            move_b(ind(4), dn(0));
            cmp_b(ind(1), 0);
            if (bcc(LS))
                continue;
            move_b(dn(0), ind(1));
        } while (at(0x01B4F4), addq_l(1, an(2)), addq_l(1, an(4)), addq_l(1, an(1)), dbf(7));
        nop();
        nop();
    } while (at(0x01B502), adda_w(imm(unit::SIZE), 0), addq_b(1, dn(3)), cmp_b(ram(AI_SLOT_COUNT), 3), bcc_w(CS));
    movea_l(ram(AI_UNIT), 0);
    KIT_CALL(0x01B518, jsr(EA_ABSL), 0x01F730); // unit_type_record
    lea(ram(MAP_CELLS), 1);
    lea(ram(SCORE_MAP), 2);
    moveq(0, 0);
    move_b(disp(6, ai_type::TARGET_CLASS), dn(0));
    andi_b(0xF0, dn(0));
    lsr_b(2, 0);
    lea(absl(PERMISSION_TABLES), 3);
    movea_l(index(3, 0, xd_w(0)), 3);
    move_w(imm(0x0FFF), dn(3));
    do {
        at(0x01B542);
        moveq(0, 0);
        move_b(ind(1), dn(0));
        tst_b(index(3, 0, xd_w(0)));
        if (!bcc(NE))
            clr_b(ind(2));
    } while (at(0x01B54E), addq_l(1, an(1)), addq_l(1, an(2)), dbf(3));
    KIT_RTS();
}

// $01B59C: the transport moves to the chosen cell (variant 0) or sets out through the executor.
void transport_pickup_move()
{
    transport_kit::move_or_execute_over(0x01B5B2);
}
