// Closing up on the unit farthest from home: units of types with +25 bit 6 go, through the
// executor, to the best cell within 5 class-7 points of the army's unit (of a type with +25 = 0)
// that lies farthest from home in class-11 points; cells score by terrain plus a draw 0-15.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/cpu_turn/removal_routines.h"

using namespace kit;
using namespace cpu_turn_ram;
using namespace removal_ram;

// $01E7E8: the closing-up pass, action 19. The forms end at $01E840, 6 bytes short of $01E846.
void army_pass_01e7e8()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    uint32_t head = here();
    do {
        at(head);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        KIT_CALL(0x01E7F4, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01E7FC, bsr_w, 0x01F730); // unit_type_record
        btst(imm(6), disp(6, ai_type::FLAGS));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01E808, bsr_w, 0x01FAD0); // set_current_unit
        moveq(19, 0);
        KIT_CALL(0x01E80E, bsr_w, 0x01EE6E); // begin_unit_action
        KIT_CALL(0x01E812, bsr_w, 0x01E846); // score_cells_near_farthest_unit
        KIT_CALL(0x01E816, bsr_w, 0x01EEC8); // prepare_unit_range
        KIT_CALL(0x01E81A, bsr_w, 0x01F36C); // pick_destination_cell
        cmpi_b(0xFF, ram(AI_DEST_ROW));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01E828, bsr_w, 0x01EF38); // execute_unit_action
    } while (removal_walk::next_slot(false, 0x01E82C));
    KIT_RTS();
}

// $01E846: $FF3000 = terrain value plus a draw 0-15 on the free cells within 5 class-7 points of
// the farthest unit, and $FF080A = 1. The first scan passes over marked cells on which the search
// finds no unit; with no farthest unit left (no marked cell of a unit whose type has +25 = 0) the
// map stays clear, so the acting unit does nothing more: no reach starts from whatever cell D5
// held. The forms end at $01E962, 2 bytes short of $01E964.
void score_cells_near_farthest_unit()
{
    KIT_CALL(0x01E846, bsr_w, 0x01F6B0); // clear_work_map_3000
    KIT_CALL(0x01E84A, bsr_w, 0x01E964); // mark_units_by_home_cost
    lea(absl(SCORE_MAP), 4);
    moveq(0, 6);
    moveq(0, 7);
    uint32_t head = here();
    do {
        at(head);
        tst_b(ind(4));
        if (bcc(EQ))
            continue;
        move_w(dn(7), dn(2));
        lsr_w(6, 2);
        move_w(dn(7), dn(1));
        andi_w(0x3F, dn(1));
        KIT_CALL(0x01E866, bsr_w, 0x01F78A); // jump_find_army_unit_at
        cmpi_b(0xFF, dn(2)); // no unit found: A1 is not a unit of this cell
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01E870, bsr_w, 0x01F74C); // unit_type_record_a1
        tst_b(disp(6, ai_type::FLAGS));
        if (bcc(NE))
            continue;
        cmp_b(ind(4), 6);
        if (bcc(CC))
            continue;
        move_b(ind(4), dn(6));
        move_w(dn(7), dn(5));
    } while (at(0x01E882), addq_l(1, an(4)), addq_w(1, dn(7)), cmpi_w(0x1000, dn(7)), bcc(CS));
    // No farthest unit (D6 still 0): the map is cleared of the marks and the reach is left
    // alone. Otherwise D5 is a cell the search has found a unit on, and finds it again.
    auto finish = [] {
        at(0x01E952);
        move_b(imm(1), ram(AI_IGNORE_UNITS));
        KIT_RTS();
    };
    tst_b(dn(6));
    if (bcc_w(EQ)) {
        at(0x01E95C);
        KIT_CALL(0x01E95C, bsr_w, 0x01F6B0); // clear_work_map_3000
        bra();
        return finish();
    }
    move_w(dn(5), dn(2));
    lsr_w(6, 2);
    move_w(dn(5), dn(1));
    andi_w(0x3F, dn(1));
    KIT_CALL(0x01E89C, bsr_w, 0x01F78A); // jump_find_army_unit_at
    move_w(ind(1), ram(REACH_START_ROW)); // bytes +0 and +1: row and column
    move_b(ram(AI_ARMY), dn(0));
    ori_b(0x10, dn(0));
    move_b(dn(0), ram(REACH_ARMY));
    move_w(imm(5), ram(REACH_POINTS));
    move_b(imm(7), ram(REACH_CLASS));
    KIT_CALL(0x01E8BE, bsr_w, 0x01FA46); // call_map_range_saving_regs
    KIT_CALL(0x01E8C2, bsr_w, 0x01F6B0); // clear_work_map_3000
    lea(absl(CELL_FLAGS), 1);
    lea(ram(MAP_CELLS), 2);
    lea(absl(SCORE_MAP), 4);
    lea(absl(CLASS_VALUES), 3);
    move_w(imm(0xFFF), dn(7));
    uint32_t scan_head = here();
    do {
        at(scan_head);
        btst(imm(0), postinc(1));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01E8E6, jsr(EA_ABSL), 0x005AF4); // random_next
        move_b(dn(0), dn(1));
        andi_b(0x0F, dn(1));
        moveq(0, 0);
        move_b(ind(2), dn(0));
        KIT_CALL(0x01E8F6, bsr_w, 0x020226); // terrain_entry_of_code
        add_b(index(3, 0, xd_w(0)), dn(1));
        move_b(dn(1), ind(4));
    } while (at(0x01E900), addq_l(1, an(2)), addq_l(1, an(4)), dbf(7));
    lea(ram(UNIT_RECORDS), 1);
    lea(absl(SCORE_MAP), 2);
    moveq(0, 4);
    uint32_t army_head = here();
    do {
        at(army_head);
        moveq(0, 3);
        uint32_t slot_head = here();
        do {
            at(slot_head);
            cmpi_b(0xFE, ind(1));
            if (bcc(CC))
                continue;
            cmp_b(ram(AI_ARMY), 4);
            if (!bcc(NE)) {
                cmp_b(ram(AI_UNIT_INDEX), 3);
                if (bcc(EQ))
                    continue;
            }
            at(0x01E92C);
            moveq(0, 0);
            move_b(ind(1), dn(0));
            lsl_w(6, 0);
            moveq(0, 1);
            move_b(disp(1, unit::COLUMN), dn(1));
            add_w(dn(1), dn(0));
            clr_b(index(2, 0, xd_w(0)));
        } while (at(0x01E93E), lea(disp(1, unit::SIZE), 1), addq_b(1, dn(3)), cmpi_b(64, dn(3)), bcc(CS));
    } while (addq_b(1, dn(4)), cmpi_b(4, dn(4)), bcc(CS));
    finish();
}

// $01E964: the army's units not aboard, of types without +25 bits 1 and 4, marked in $FF3000
// with the class-11 points spent to their cells from home.
// The forms end at $01E9FA, 8 bytes short of $01EA02.
void mark_units_by_home_cost()
{
    move_w(ram(AI_HOME_ROW), ram(REACH_START_ROW));
    move_b(ram(AI_ARMY), dn(0));
    ori_b(0x10, dn(0));
    move_b(dn(0), ram(REACH_ARMY));
    move_w(imm(250), ram(REACH_POINTS));
    move_b(imm(11), ram(REACH_CLASS));
    KIT_CALL(0x01E986, bsr_w, 0x01FA46); // call_map_range_saving_regs
    lea(absl(CELL_FLAGS), 1);
    lea(absl(SPENT_MAP), 2);
    lea(absl(SCORE_MAP), 3);
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 7);
    uint32_t head = here();
    do {
        at(head);
        cmpi_b(0xFF, ind(0));
        if (bcc(EQ))
            continue;
        btst(imm(4), disp(0, unit::STATUS));
        if (bcc(NE))
            continue;
        KIT_CALL(0x01E9B2, bsr_w, 0x01F730); // unit_type_record
        btst(imm(1), disp(6, ai_type::FLAGS));
        if (bcc(NE))
            continue;
        btst(imm(4), disp(6, ai_type::FLAGS));
        if (bcc(NE))
            continue;
        moveq(0, 2);
        move_b(ind(0), dn(2));
        moveq(0, 1);
        move_b(disp(0, unit::COLUMN), dn(1));
        KIT_CALL(0x01E9D0, bsr_w, 0x01F8EA); // map_cell_index
        btst(imm(0), index(1, 0, xd_w(1)));
        if (bcc(EQ))
            continue;
        move_b(index(2, 0, xd_w(1)), dn(0));
        cmpi_b(0xFF, dn(0));
        if (bcc(EQ))
            continue;
        move_b(dn(0), index(3, 0, xd_w(1)));
    } while (at(0x01E9EA), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(7)), cmp_b(ram(AI_SLOT_COUNT), 7), bcc(CS));
    KIT_RTS();
}
