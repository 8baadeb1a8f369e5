// The advance toward the enemy base (units of kinds 13 and 14, and of kinds 0 and 1 in numbers,
// to the cells farthest from the base within half their distance to it), and stepping off sites
// that a capturing unit of the army close by may take.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/cpu_turn/removal_routines.h"

using namespace kit;
using namespace cpu_turn_ram;
using namespace removal_ram;

namespace {
constexpr uint32_t ARMY_PASS_ATTACK_BEST = 0x01ABE6;
constexpr uint32_t ARMY_ALLIANCE_TEST = 0x01ABB4;
constexpr uint32_t ARMY_COUNT_UNITS_OF_KIND = 0x0229BC;
} // namespace

// $01D908: with the campaign setting $FFCC27 not 0, the attack pass, then the advance, action 20,
// with $FF0808 = 1. The forms end at $01D97A, 16 bytes short of $01D98A.
void army_pass_01d908()
{
    tst_b(ram(CPU_TURN_SETTING));
    if (!bcc(NE)) {
        KIT_RTS();
    }
    at(0x01D910);
    clr_b(ram(AI_SCORING_MODE));
    KIT_CALL(0x01D916, bsr_w, ARMY_PASS_ATTACK_BEST);
    move_b(imm(1), ram(AI_PASS_VARIANT));
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    uint32_t head = here();
    do {
        at(head);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        KIT_CALL(0x01D92E, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01D936, bsr_w, 0x01F730); // unit_type_record
        KIT_CALL(0x01D93A, bsr_w, 0x01D9F4); // unit_advance_test
        tst_b(dn(0));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01D942, bsr_w, 0x01FAD0); // set_current_unit
        moveq(20, 0);
        KIT_CALL(0x01D948, bsr_w, 0x01EE6E); // begin_unit_action
        KIT_CALL(0x01D94C, bsr_w, 0x01D98A); // ai_cells_score_near_enemy_base
        KIT_CALL(0x01D950, bsr_w, 0x01EEC8); // prepare_unit_range
        KIT_CALL(0x01D954, bsr_w, 0x01F36C); // pick_destination_cell
        cmpi_b(0xFF, ram(AI_DEST_ROW));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01D962, bsr_w, 0x01DA3C); // advance_execute
    } while (removal_walk::next_slot(false, 0x01D966));
    KIT_RTS();
}

// $01D98A: $FF3000 = the points spent from the enemy base on the cells within half the unit's
// distance to it, with the unit's movement class and units ignored.
// The forms end at $01D9EE, 6 bytes short of $01D9F4.
void ai_cells_score_near_enemy_base()
{
    KIT_CALL(0x01D98A, bsr_w, 0x01F6B0); // clear_work_map_3000
    move_b(ind(0), dn(2));
    move_b(disp(0, unit::COLUMN), dn(1));
    move_b(ram(AI_ENEMY_ROW), dn(4));
    move_b(ram(AI_ENEMY_COLUMN), dn(3));
    moveq(0, 0);
    KIT_CALL(0x01D9A2, bsr_w, 0x01FAA6); // map_cell_distance
    lsr_b(1, 0);
    move_w(dn(0), ram(REACH_POINTS));
    move_w(ram(AI_ENEMY_ROW), ram(REACH_START_ROW));
    move_b(ram(AI_ARMY), dn(0));
    ori_b(0x10, dn(0));
    move_b(dn(0), ram(REACH_ARMY));
    move_b(disp(6, ai_type::MOVE_CLASS), ram(REACH_CLASS));
    KIT_CALL(0x01D9C8, bsr_w, 0x01FA46); // call_map_range_saving_regs
    lea(absl(SPENT_MAP), 1);
    lea(absl(SCORE_MAP), 2);
    move_w(imm(0xFFF), dn(7));
    uint32_t head = here();
    do {
        at(head);
        move_b(postinc(1), dn(0));
        cmpi_b(0xFF, dn(0));
        if (!bcc(EQ))
            move_b(dn(0), ind(2));
    } while (at(0x01D9E6), addq_l(1, an(2)), dbf(7));
    KIT_RTS();
}

// $01D9F4: D0 = 1 for kinds 13 and 14; for kinds 0 and 1 without cargo, on a draw in two when
// the army holds three or more of the kind; else 0. The forms end at $01DA36, 6 bytes short of $01DA3C.
void unit_advance_test()
{
    move_b(disp(6, ai_type::KIND), dn(0));
    cmpi_b(13, dn(0));
    bool always = bcc(EQ);
    if (!always) {
        cmpi_b(14, dn(0));
        always = bcc(EQ);
    }
    if (always) {
        at(0x01DA2E);
        moveq(1, 0);
        KIT_RTS();
    }
    tst_w(disp(6, unit_type::CAPACITY));
    if (!bcc(NE)) {
        cmpi_b(1, dn(0));
        if (!bcc(HI)) {
            andi_l(0xFF, dn(0));
            KIT_CALL(0x01DA16, jsr(EA_ABSL), ARMY_COUNT_UNITS_OF_KIND);
            cmpi_b(3, dn(1));
            if (!bcc(CS)) {
                KIT_CALL(0x01DA22, bsr_w, 0x01FB08); // random_keep_d1
                andi_l(1, dn(0));
                KIT_RTS();
            }
        }
    }
    at(0x01DA32);
    moveq(0, 0);
    KIT_RTS();
}

// $01DA3C: the executor for the advancing unit.
void advance_execute()
{
    KIT_CALL(0x01DA3C, bsr_w, 0x01EF38); // execute_unit_action
    KIT_RTS();
}

// $01D746: units whose cargo word has bits in $7007 and none in $0FF8, not carrying, on a site
// no own or allied army holds with an own capturing unit within 3: a step to a random
// reachable neighbour, action 12. The forms end at $01D7BA, 8 bytes short of $01D7C2.
void army_pass_01d746()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    uint32_t head = here();
    do {
        at(head);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        KIT_CALL(0x01D752, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01D75A, bsr_w, 0x01F730); // unit_type_record
        move_w(disp(6, unit_type::CAPACITY), dn(0));
        if (bcc(EQ))
            continue;
        move_w(dn(0), dn(1));
        andi_w(0x0FF8, dn(1));
        if (bcc(NE))
            continue;
        andi_w(0x7007, dn(0));
        if (bcc(EQ))
            continue;
        btst(imm(5), disp(0, unit::STATUS));
        if (bcc(NE))
            continue;
        KIT_CALL(0x01D77A, bsr_w, 0x01D7C2); // vacate_site_test
        tst_b(dn(0));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01D782, bsr_w, 0x01FAD0); // set_current_unit
        moveq(12, 0);
        KIT_CALL(0x01D788, bsr_w, 0x01EE6E); // begin_unit_action
        KIT_CALL(0x01D78C, bsr_w, 0x01D85E); // score_neighbours_at_random
        KIT_CALL(0x01D790, bsr_w, 0x01EEC8); // prepare_unit_range
        KIT_CALL(0x01D794, bsr_w, 0x01F36C); // pick_destination_cell
        cmpi_b(0xFF, ram(AI_DEST_ROW));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01D7A2, bsr_w, 0x01D8EA); // vacate_move_or_execute
    } while (removal_walk::next_slot(false, 0x01D7A6));
    KIT_RTS();
}

// $01D7C2: D0 = 1 when the unit at A0 stands on a site of no army or of a non-allied one and a
// capturing unit of the army that may act stands within 3 of it.
// The forms end at $01D856, 8 bytes short of $01D85E.
void vacate_site_test()
{
    move_b(ind(0), dn(2));
    move_b(disp(0, unit::COLUMN), dn(1));
    KIT_CALL(0x01D7C8, bsr_w, 0x020214); // terrain_at_cell
    lea(absl(TERRAIN_CLASSES), 4);
    move_b(index(4, 0, xd_w(0)), dn(7));
    cmpi_b(0xFF, dn(7));
    if (!bcc(EQ)) {
        moveq(0, 0);
        move_b(dn(7), dn(0));
        lsr_b(4, 0);
        cmp_b(ram(AI_ARMY), 0);
        if (!bcc(EQ)) {
            KIT_CALL(0x01D7EA, jsr(EA_ABSL), ARMY_ALLIANCE_TEST);
            if (!bcc(NE)) {
                movem_l_to(D(3, 3) | A(0, 0), predec(7));
                moveq(0, 4);
                move_b(ind(0), dn(4));
                moveq(0, 3);
                move_b(disp(0, unit::COLUMN), dn(3));
                movea_l(ram(AI_FIRST_UNIT), 0);
                moveq(0, 7);
                uint32_t head = here();
                do {
                    at(head);
                    KIT_CALL(0x01D808, bsr_w, 0x01F70A); // unit_can_act
                    tst_b(dn(0));
                    if (bcc(EQ))
                        continue;
                    btst(imm(7), disp(0, unit::STATUS));
                    if (bcc(NE))
                        continue;
                    KIT_CALL(0x01D818, bsr_w, 0x01F730); // unit_type_record
                    btst(imm(0), disp(6, ai_type::FLAGS));
                    if (bcc(EQ))
                        continue;
                    move_b(ind(0), dn(2));
                    move_b(disp(0, unit::COLUMN), dn(1));
                    KIT_CALL(0x01D82A, bsr_w, 0x01FAA6); // map_cell_distance
                    cmpi_b(4, dn(0));
                    if (bcc(CS)) {
                        at(0x01D84A);
                        moveq(1, 0);
                        movem_l_from(postinc(7), D(3, 3) | A(0, 0));
                        KIT_RTS();
                    }
                } while (at(0x01D834), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(7)), cmp_b(ram(AI_SLOT_COUNT), 7),
                         bcc(CS));
                moveq(0, 0);
                movem_l_from(postinc(7), D(3, 3) | A(0, 0));
                KIT_RTS();
            }
        }
    }
    at(0x01D852);
    moveq(0, 0);
    KIT_RTS();
}

// $01D85E: the six neighbours of the unit at A0 scored 0-15 at random in a cleared $FF3000;
// neighbours off the grid draw and get nothing. D2 and A2 are kept.
// The forms end at $01D8A4, 70 bytes short of $01D8EA.
void score_neighbours_at_random()
{
    KIT_CALL(0x01D85E, bsr_w, 0x01F6B0); // clear_work_map_3000
    move_b(ind(0), ram(HC_ORIGIN_ROW));
    move_b(disp(0, unit::COLUMN), ram(HC_ORIGIN_COLUMN));
    KIT_CALL(0x01D870, bsr_w, 0x01F446); // fill_candidate_list
    lea(absl(SCORE_MAP), 1);
    movem_l_to(D(2, 2) | A(2, 2), predec(7));
    lea(absl(HC_INDEX + 2), 2);
    moveq(5, 2);
    uint32_t head = here();
    do {
        at(head);
        KIT_CALL(0x01D886, bsr_w, 0x01FB08); // random_keep_d1
        andi_b(0x0F, dn(0));
        move_w(postinc(2), dn(1));
        cmpi_w(0xFFFF, dn(1));
        if (!bcc(EQ))
            move_b(dn(0), index(1, 0, xd_w(1)));
    } while (at(0x01D89A), dbf(2));
    movem_l_from(postinc(7), D(2, 2) | A(2, 2));
    KIT_RTS();
}

// $01D8EA: the move to the chosen cell and the end of the action, or the executor when
// $FF0808 is not 0.
void vacate_move_or_execute()
{
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    if (bcc(EQ)) {
        at(0x01D906);
        KIT_RTS();
    }
    tst_b(ram(AI_PASS_VARIANT));
    if (bcc_w(NE)) {
        KIT_TAIL(0x01EF38); // execute_unit_action
    }
    KIT_CALL(0x01D8FE, bsr_w, 0x01FA56); // move_unit_to_destination
    KIT_CALL(0x01D902, bsr_w, 0x0204D0); // update_screen_after_action
    KIT_RTS();
}
