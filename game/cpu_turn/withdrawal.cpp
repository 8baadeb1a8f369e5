// Withdrawal of damaged units: units below full strength, taken on a chance, are marked 17 and
// sent to the nearest own site of their class, first within their move, then with the executor.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/cpu_turn/removal_routines.h"

using namespace kit;
using namespace cpu_turn_ram;
using namespace removal_ram;

// $01E53E: the unit loop in mode 0, then in mode 1; the driver's $FF0808 kept in $FF0809.
void army_pass_01e53e()
{
    move_b(ram(AI_PASS_VARIANT), ram(AI_SAVED_VARIANT));
    move_b(imm(0), ram(AI_PASS_VARIANT));
    KIT_CALL(0x01E550, bsr_w, 0x01E580); // army_units_withdraw
    move_b(ram(AI_SAVED_VARIANT), ram(AI_PASS_VARIANT));
    move_b(ram(AI_PASS_VARIANT), ram(AI_SAVED_VARIANT));
    move_b(imm(1), ram(AI_PASS_VARIANT));
    KIT_CALL(0x01E570, bsr_w, 0x01E580); // army_units_withdraw
    move_b(ram(AI_SAVED_VARIANT), ram(AI_PASS_VARIANT));
    KIT_RTS();
}

// $01E580: the unit loop, action 17: marked units, and units below full strength on the
// strength table's chance (0-3) or one in four in the driver's second call (4 and up).
// The forms end at $01E646, 10 bytes short of $01E650.
void army_units_withdraw()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    uint32_t head = here();
    do {
        at(head);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        KIT_CALL(0x01E58C, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc_w(EQ))
            continue;
        cmpi_b(MARK_WITHDRAWING, disp(0, ai_unit::MISSION));
        bool take = bcc(EQ);
        if (!take) {
            btst(imm(5), disp(0, unit::STATUS));
            if (bcc_w(NE))
                continue;
            KIT_CALL(0x01E5A8, bsr_w, 0x01F730); // unit_type_record
            move_b(disp(6, unit_type::STRENGTH_SIGHT), dn(1));
            andi_b(0x0F, dn(1));
            moveq(0, 0);
            move_b(disp(0, unit::STATUS), dn(0));
            andi_b(0x0F, dn(0));
            cmp_b(dn(1), 0);
            if (bcc_w(CC))
                continue;
            cmpi_b(4, dn(0));
            if (!bcc(CC)) {
                moveq(0, 1);
                move_b(disp(0, unit::EXPERIENCE), dn(1));
                divu(imm(50), 1, 0x01E5D0);
                add_w(dn(1), dn(1));
                mulu(imm(10), 0);
                add_w(dn(1), dn(0));
                lea(absl(WITHDRAW_THRESHOLDS), 1);
                move_w(index(1, 0, xd_w(0)), dn(2));
                KIT_CALL(0x01E5E6, bsr_w, 0x01FB08); // random_keep_d1
                andi_w(0xFF, dn(0));
                cmp_w(dn(0), 2);
                take = bcc(CC);
                if (!take) {
                    bra();
                    continue;
                }
            } else {
                at(0x01E5F2);
                tst_b(ram(AI_SAVED_VARIANT));
                if (bcc_w(EQ))
                    continue;
                KIT_CALL(0x01E5FC, bsr_w, 0x01FB08); // random_keep_d1
                cmpi_b(64, dn(0));
                if (bcc(CC))
                    continue;
            }
        }
        at(0x01E606);
        KIT_CALL(0x01E606, bsr_w, 0x01FAD0); // set_current_unit
        move_b(imm(MARK_WITHDRAWING), disp(0, ai_unit::MISSION));
        moveq(MARK_WITHDRAWING, 0);
        KIT_CALL(0x01E612, bsr_w, 0x01EE6E); // begin_unit_action
        KIT_CALL(0x01E616, bsr_w, 0x01E650); // withdraw_sites_score
        KIT_CALL(0x01E61A, bsr_w, 0x01EEC8); // prepare_unit_range
        KIT_CALL(0x01E61E, bsr_w, 0x01F36C); // pick_destination_cell
        cmpi_b(0xFF, ram(AI_DEST_ROW));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01E62C, bsr_w, 0x01E6E6); // withdraw_move_or_execute
    } while (removal_walk::next_slot(true, 0x01E630));
    KIT_RTS();
}

// $01E650: $FF3000 = 250 - the distance on the free own sites of the unit's class within 250
// points of its class. The forms end at $01E6DC, 10 bytes short of $01E6E6.
void withdraw_sites_score()
{
    KIT_CALL(0x01E650, bsr_w, 0x01F6B0); // clear_work_map_3000
    removal_walk::site_class_row(SERVICE_SITE_LISTS, 0, 4);
    move_w(ind(0), ram(REACH_START_ROW));
    move_w(imm(250), ram(REACH_POINTS));
    move_b(disp(6, ai_type::MOVE_CLASS), ram(REACH_CLASS));
    move_b(ram(AI_ARMY), ram(REACH_ARMY));
    KIT_CALL(0x01E682, bsr_w, 0x01FA46); // call_map_range_saving_regs
    lea(ram(MAP_CELLS), 1);
    lea(absl(SPENT_MAP), 2);
    lea(absl(SCORE_MAP), 3);
    lea(absl(TERRAIN_CLASSES), 5);
    move_w(imm(0xFFF), dn(7));
    uint32_t head = here();
    do {
        at(head);
        moveq(0, 0);
        move_b(postinc(1), dn(0));
        KIT_CALL(0x01E6A4, bsr_w, 0x020226); // terrain_entry_of_code
        move_b(index(5, 0, xd_w(0)), dn(1));
        lsr_b(4, 1);
        cmp_b(ram(AI_ARMY), 1);
        if (bcc(NE))
            continue;
        tst_b(index(4, 0, xd_w(0)));
        if (bcc(EQ))
            continue;
        move_b(ind(2), dn(1));
        cmpi_b(0xFF, dn(1));
        if (bcc(EQ))
            continue;
        addq_b(6, dn(1));
        neg_b(dn(1));
        move_b(dn(1), ind(3));
    } while (at(0x01E6CA), addq_l(1, an(2)), addq_l(1, an(3)), dbf(7));
    KIT_CALL(0x01E6D2, bsr_w, 0x02026A); // clear_cells_of_matching_units
    KIT_CALL(0x01E6D6, bsr_w, 0x01BB5E); // ai_cells_score_by_distance
    KIT_RTS();
}

// $01E6E6: mode 0 moves the unit and ends its action; mode 1 hands it to the executor.
void withdraw_move_or_execute()
{
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    if (bcc(EQ)) {
        at(0x01E704);
        KIT_RTS();
    }
    tst_b(ram(AI_PASS_VARIANT));
    if (!bcc(EQ)) {
        bra_w();
        KIT_TAIL(0x01EF38); // execute_unit_action
    }
    at(0x01E6FC);
    KIT_CALL(0x01E6FC, bsr_w, 0x01FA56); // move_unit_to_destination
    KIT_CALL(0x01E700, bsr_w, 0x0204D0); // update_screen_after_action
    KIT_RTS();
}
