// The unit merge: understrength units walk next to another unit of their type of the army and
// the merge scene moves strength from one into the other.
#include "game/cpu_turn/construction_routines.h"
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/cpu_turn/pass_walk.h"

using namespace kit;
using namespace cpu_turn_ram;
using namespace construction_ram;

namespace {
constexpr uint32_t UNIT_MERGE_SCENE_MODE = 0x00EDD4;
constexpr uint32_t FULL_STRENGTH = 18; // UnitTypeRecord b: bits 0-3
constexpr uint8_t NEVER_MERGES = 4;    // bit of UnitTypeRecord +25
} // namespace

// $01C40E: the merge pass over the army's understrength units.
void army_pass_merge_units()
{
    pass_walk::start();
    uint32_t head = here();
    do {
        at(head);
        KIT_CALL(0x01C416, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc_w(EQ))
            goto next;
        move_b(disp(0, unit::STATUS), dn(0));
        andi_b(unit::STATUS_ABOARD | unit::STATUS_CARRIES, dn(0));
        if (bcc_w(NE))
            goto next;
        KIT_CALL(0x01C42C, bsr_w, 0x01F730); // unit_type_record
        btst(imm(NEVER_MERGES), disp(6, ai_type::FLAGS));
        if (bcc_w(NE))
            goto next;
        move_b(disp(6, FULL_STRENGTH), dn(0));
        andi_b(0x0F, dn(0));
        move_b(disp(0, unit::STATUS), dn(1));
        andi_b(0x0F, dn(1));
        cmp_b(dn(0), 1);
        if (bcc(EQ))
            goto next;
        move_w(disp(0, unit::TYPE), ram(AI_MERGE_TYPE));
        move_b(dn(3), ram(AI_MERGE_INDEX));
        move_b(dn(1), ram(AI_MERGE_STRENGTH));
        KIT_CALL(0x01C462, bsr_w, 0x01FAD0); // set_current_unit
        moveq(ACTION_MERGE, 0);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        KIT_CALL(0x01C46C, bsr_w, 0x01EE6E); // begin_unit_action
        KIT_CALL(0x01C470, bsr_w, 0x01C4A2); // merge_partner_marks
        KIT_CALL(0x01C474, bsr_w, 0x01EEC8); // prepare_unit_range
        KIT_CALL(0x01C478, bsr_w, 0x01F36C); // pick_destination_cell
        cmpi_b(0xFF, ram(AI_DEST_ROW));
        if (!bcc(EQ))
            KIT_CALL(0x01C486, bsr_w, 0x01C5EC); // merge_move_and_join
        movem_l_from(postinc(7), D(3, 3) | A(0, 0));
    next:
        at(0x01C48E);
    } while (pass_walk::next(true));
    KIT_RTS();
}

// $01C4A2: the six neighbours of every possible partner of the acting unit (type at A6) marked
// with 1 + their class value.
void merge_partner_marks()
{
    KIT_CALL(0x01C4A2, bsr_w, 0x01F6B0); // clear_work_map_3000
    pass_walk::start();
    uint32_t head = here();
    do {
        at(head);
        cmpi_b(0xFF, ind(0));
        if (bcc(EQ))
            goto next;
        move_b(disp(0, unit::STATUS), dn(0));
        andi_b(unit::STATUS_ABOARD | unit::STATUS_CARRIES, dn(0));
        if (bcc(NE))
            goto next;
        cmp_b(ram(AI_MERGE_INDEX), 3);
        if (bcc(EQ))
            goto next;
        move_w(disp(0, unit::TYPE), dn(0));
        cmp_w(ram(AI_MERGE_TYPE), 0);
        if (bcc(NE))
            goto next;
        move_b(disp(0, unit::STATUS), dn(0));
        andi_b(0x0F, dn(0));
        add_b(ram(AI_MERGE_STRENGTH), dn(0));
        move_b(disp(6, FULL_STRENGTH), dn(1));
        andi_b(0x0F, dn(1));
        cmp_b(dn(1), 0);
        if (bcc(HI))
            goto next;
        move_b(ind(0), ram(AI_MARK_ROW));
        move_b(disp(0, unit::COLUMN), ram(AI_MARK_COLUMN));
        move_b(imm(1), ram(AI_MARK_BASE));
        KIT_CALL(0x01C502, bsr_w, 0x020138); // process_candidates_0832
    next:
        at(0x01C506);
    } while (pass_walk::next(false));
    KIT_RTS();
}

// $01C526: the partner next to the chosen cell ($FF086D: 0 none, 1 the acting unit takes the
// partner in, 2 the partner on the better cell takes the acting unit in; A1 the partner).
void merge_partner_pick()
{
    clr_b(ram(AI_MERGE_CHOICE));
    KIT_CALL(0x01C52C, bsr_w, 0x01F730); // unit_type_record
    move_b(ram(AI_DEST_ROW), ram(HC_ORIGIN_ROW));
    move_b(ram(AI_DEST_COLUMN), ram(HC_ORIGIN_COLUMN));
    KIT_CALL(0x01C544, bsr_w, 0x01F446); // fill_candidate_list
    lea(ram(HC_OCCUPANT + 2), 4);
    moveq(5, 7);
    bool found = false;
    uint32_t head = here();
    do {
        at(head);
        move_b(disp(4, 1), dn(0));
        cmp_b(ram(AI_ARMY), 0);
        if (!bcc(NE)) {
            moveq(0, 0);
            move_b(ind(4), dn(0));
            cmp_b(ram(AI_MERGE_INDEX), 0);
            if (!bcc(EQ)) {
                mulu(imm(unit::SIZE), 0);
                movea_l(ram(AI_FIRST_UNIT), 1);
                adda_l(dn(0), 1);
                move_w(disp(1, unit::TYPE), dn(1));
                cmp_w(ram(AI_MERGE_TYPE), 1);
                if (!bcc(NE)) {
                    move_b(disp(1, unit::STATUS), dn(1));
                    andi_b(0x0F, dn(1));
                    add_b(ram(AI_MERGE_STRENGTH), dn(1));
                    move_b(disp(6, FULL_STRENGTH), dn(2));
                    andi_b(0x0F, dn(2));
                    cmp_b(dn(2), 1);
                    if (bcc(LS)) {
                        found = true;
                        break;
                    }
                }
            }
        }
        at(0x01C59A);
        addq_l(2, an(4));
    } while (dbf(7));
    if (!found) {
        clr_b(ram(AI_MERGE_CHOICE));
        KIT_RTS();
        return;
    }
    at(0x01C5A8);
    move_b(ind(1), dn(2));
    move_b(disp(1, unit::COLUMN), dn(1));
    KIT_CALL(0x01C5AE, bsr_w, 0x01C5DC); // cell_class_at
    move_b(dn(0), dn(4));
    move_b(ram(AI_DEST_ROW), dn(2));
    move_b(ram(AI_DEST_COLUMN), dn(1));
    KIT_CALL(0x01C5C0, bsr_w, 0x01C5DC); // cell_class_at
    cmp_b(dn(4), 0);
    if (!bcc(CC)) {
        move_b(imm(2), ram(AI_MERGE_CHOICE));
        KIT_RTS();
        return;
    }
    move_b(imm(1), ram(AI_MERGE_CHOICE));
    KIT_RTS();
}

// $01C5DC: D0 = the class value of the cell D2 row / D1 column.
void cell_class_at()
{
    KIT_CALL(0x01C5DC, bsr_w, 0x020214); // terrain_at_cell
    lea(absl(CLASS_VALUES), 4);
    move_b(index(4, 0, xd_w(0)), dn(0));
    KIT_RTS();
}

// $01C5EC: with a partner beside the chosen cell the unit walks there and the merge scene runs.
void merge_move_and_join()
{
    KIT_CALL(0x01C5EC, bsr_w, 0x01C526); // merge_partner_pick
    tst_b(ram(AI_MERGE_CHOICE));
    if (bcc(EQ)) {
        KIT_RTS();
        return;
    }
    KIT_CALL(0x01C5F8, bsr_w, 0x01FA56); // move_unit_to_destination
    tst_b(dn(0));
    if (!bcc(NE)) {
        KIT_CALL(0x01C600, bsr_w, 0x0204D0); // update_screen_after_action
        KIT_RTS();
        return;
    }
    move_l(an(1), ram(DEFENDER));
    moveq(0, 0);
    move_b(ram(AI_MERGE_CHOICE), dn(0));
    subq_b(1, dn(0));
    KIT_CALL(0x01C614, jsr(EA_ABSL), UNIT_MERGE_SCENE_MODE);
    KIT_RTS();
}
