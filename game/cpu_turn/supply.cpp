// The supply pass: service units travel, through the executor, towards the cells next to the
// army's units that are short of ammunition or supply, and claim the area around their goal so
// that the service units after them spread out.
#include "game/cpu_turn/construction_routines.h"
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/cpu_turn/pass_walk.h"

using namespace kit;
using namespace cpu_turn_ram;
using namespace construction_ram;

namespace {
constexpr uint32_t SERVED_CLASS = 24;      // UnitTypeRecord b: bits 2-3 served class, bit 4 never short
constexpr uint32_t SERVICE_SELECTOR = 23;  // UnitTypeRecord b: high nibble
constexpr uint32_t MODE_BYTE = 16;         // b: bits 5-6 the mode value
constexpr uint32_t FULL_LOAD = 10;         // WeaponRecord: 4 b by mode value
constexpr uint32_t CLAIM_POINTS = 16;
constexpr uint8_t CLAIM_AMMO = 8;          // slot 1 holds at least this much to claim

// held += the slot's full load in mode D2 of the weapon of type word `word`.
void add_full_load(uint32_t word, uint32_t site)
{
    move_w(disp(6, static_cast<int16_t>(word)), dn(0));
    KIT_CALL(site, bsr_w, 0x020124); // weapon_record
    add_b(index(2, FULL_LOAD, xd_w(2)), dn(7));
}
} // namespace

// $01C62A: the supply pass, run in the planning variant whatever the driver's.
void army_pass_01c62a()
{
    move_b(ram(AI_PASS_VARIANT), ram(AI_SAVED_VARIANT));
    move_b(imm(1), ram(AI_PASS_VARIANT));
    KIT_CALL(0x01C63C, bsr_w, 0x01F6CE); // clear_work_map_1000
    pass_walk::start();
    uint32_t head = here();
    do {
        at(head);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        KIT_CALL(0x01C64C, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc(EQ))
            goto next;
        KIT_CALL(0x01C654, bsr_w, 0x01F730); // unit_type_record
        move_b(disp(6, ai_type::FLAGS), dn(0));
        andi_b(0xC0, dn(0));
        if (bcc(EQ))
            goto next;
        cmpi_b(20, disp(0, unit::SUPPLY));
        if (bcc(CS))
            goto next;
        btst(imm(7), dn(0));
        if (!bcc(NE)) {
            tst_b(disp(0, unit::AMMO));
            if (bcc(EQ))
                goto next;
        }
        move_b(dn(0), ram(AI_SERVICE_FLAGS));
        KIT_CALL(0x01C67C, bsr_w, 0x01FAD0); // set_current_unit
        moveq(ACTION_SUPPLY, 0);
        KIT_CALL(0x01C682, bsr_w, 0x01EE6E); // begin_unit_action
        KIT_CALL(0x01C686, bsr_w, 0x01C6C2); // score_supply_need_cells
        KIT_CALL(0x01C68A, bsr_w, 0x01EEC8); // prepare_unit_range
        KIT_CALL(0x01C68E, bsr_w, 0x01F36C); // pick_destination_cell
        KIT_CALL(0x01C692, bsr_w, 0x01C8D8); // supply_move_and_claim
    next:
        at(0x01C696);
        movem_l_from(postinc(7), D(3, 3) | A(0, 0));
    } while (pass_walk::next(false));
    clr_b(ram(AI_SERVICE_FLAGS));
    move_b(ram(AI_SAVED_VARIANT), ram(AI_PASS_VARIANT));
    KIT_RTS();
}

// $01C6C2: the need values of the units the acting service unit can serve stamped on their
// neighbours, claimed cells taken out, then every marked cell scored by its distance.
void score_supply_need_cells()
{
    KIT_CALL(0x01C6C2, bsr_w, 0x01F6B0); // clear_work_map_3000
    pass_walk::start();
    uint32_t head = here();
    do {
        at(head);
        cmpi_b(0xFE, ind(0));
        if (bcc_w(EQ))
            goto next;
        KIT_CALL(0x01C6D6, bsr_w, 0x01F730); // unit_type_record
        btst(imm(6), disp(0, unit::STATUS));
        if (bcc_w(NE))
            goto next;
        btst(imm(4), disp(0, unit::STATUS));
        if (bcc_w(NE))
            goto next;
        moveq(0, 4);
        move_b(disp(6, SERVICE_SELECTOR), dn(4));
        lsr_b(4, 4);
        lsl_w(2, 4);
        moveq(0, 1);
        moveq(0, 2);
        move_b(ind(0), dn(2));
        move_b(disp(0, unit::COLUMN), dn(1));
        KIT_CALL(0x01C702, bsr_w, 0x020214); // terrain_at_cell
        lea(absl(TERRAIN_CLASSES), 1);
        move_b(index(1, 0, xd_w(0)), dn(1));
        lsr_b(4, 1);
        cmp_b(ram(AI_ARMY), 1);
        if (!bcc(NE)) {
            lea(absl(OWN_SITE_ROWS), 1);
            movea_l(index(1, 0, xd_w(4)), 1);
            tst_b(index(1, 0, xd_w(0)));
            if (bcc_w(NE))
                goto next;
        }
        move_b(disp(6, SERVED_CLASS), dn(1));
        andi_b(0x0C, dn(1));
        lsl_b(4, 1);
        cmp_b(ram(AI_SERVICE_FLAGS), 1);
        if (bcc_w(NE))
            goto next;
        lea(absl(SERVICE_ROWS), 1);
        movea_l(index(1, 0, xd_w(4)), 1);
        tst_b(index(1, 0, xd_w(0)));
        if (bcc_w(EQ))
            goto next;
        clr_b(ram(AI_PRIORITY));
        btst(imm(4), disp(6, SERVED_CLASS));
        if (!bcc(NE)) {
            // Short of ammunition: the rounds held below a third of the full loads (rounded up).
            move_b(disp(0, unit::AMMO), dn(1));
            add_b(disp(0, unit::AMMO + 1), dn(1));
            add_b(disp(0, unit::AMMO + 2), dn(1));
            moveq(0, 2);
            move_b(disp(0, MODE_BYTE), dn(2));
            andi_b(0x60, dn(2));
            lsr_b(5, 2);
            moveq(0, 7);
            add_full_load(ai_type::WEAPONS, 0x01C77E);
            add_full_load(ai_type::WEAPONS + 2, 0x01C78A);
            add_full_load(ai_type::WEAPONS + 4, 0x01C796);
            divu(imm(3), 7, 0x01C79E);
            move_l(dn(7), dn(0));
            swap(0);
            tst_w(dn(0));
            if (!bcc(EQ))
                addq_w(1, dn(7));
            cmp_b(dn(7), 1);
            if (!bcc(CC))
                addq_b(1, ram(AI_PRIORITY));
        }
        // Short of supply: the counter not above twice the allowance.
        move_b(disp(6, ai_type::ALLOWANCE), dn(1));
        add_b(dn(1), dn(1));
        cmp_b(disp(0, unit::SUPPLY), 1);
        if (!bcc(CS)) {
            move_b(imm(20), ram(AI_PRIORITY));
            btst(imm(1), disp(6, ai_type::FLAGS));
            if (!bcc(EQ)) {
                addq_b(2, ram(AI_PRIORITY));
                bra();
            } else {
                btst(imm(6), disp(6, ai_type::FLAGS));
                if (!bcc(EQ))
                    addq_b(1, ram(AI_PRIORITY));
            }
        }
        tst_b(ram(AI_PRIORITY));
        if (!bcc(EQ)) {
            move_b(ind(0), ram(AI_STAMP_ROW));
            move_b(disp(0, unit::COLUMN), ram(AI_STAMP_COLUMN));
            move_b(ram(AI_PRIORITY), ram(AI_STAMP_VALUE));
            move_l(imm(SCORE_MAP), ram(AI_STAMP_MAP));
            KIT_CALL(0x01C812, bsr_w, 0x01F994); // hex_neighbours_walk_0860
        }
    next:
        at(0x01C816);
    } while (pass_walk::next(true));
    KIT_CALL(0x01C826, bsr_w, 0x01C8B8); // clear_claimed_cells
    KIT_CALL(0x01C82A, jsr(EA_ABSL), 0x01BB5E); // ai_cells_score_by_distance
    KIT_RTS();
}

// $01C85C: with 8 or more in slot 1 the service unit claims every cell within 16 points of its
// chosen cell (its movement class, units ignored).
void claim_supply_area()
{
    movea_l(ram(AI_UNIT), 0);
    cmpi_b(CLAIM_AMMO, disp(0, unit::AMMO));
    if (bcc(CS)) {
        KIT_RTS();
        return;
    }
    movea_l(ram(AI_UNIT_TYPE), 6);
    move_w(ram(AI_DEST), ram(REACH_START_ROW));
    move_b(ram(AI_ARMY), ram(REACH_ARMY));
    ori_b(0x10, ram(REACH_ARMY));
    move_b(disp(6, ai_type::MOVE_CLASS), ram(REACH_CLASS));
    move_w(imm(CLAIM_POINTS), ram(REACH_POINTS));
    KIT_CALL(0x01C892, bsr_w, 0x01FA46); // call_map_range_saving_regs
    lea(absl(SPENT_MAP), 1);
    lea(absl(AVOID_MAP), 2);
    move_w(imm(0x0FFF), dn(7));
    do {
        cmpi_b(0xFF, postinc(1));
        if (!bcc(EQ))
            move_b(imm(1), ind(2));
        addq_l(1, an(2));
    } while (dbf(7));
    KIT_RTS();
}

// $01C8B8: the score of every claimed cell set to 0.
void clear_claimed_cells()
{
    lea(absl(AVOID_MAP), 1);
    lea(absl(SCORE_MAP), 2);
    move_w(imm(0x0FFF), dn(7));
    do {
        tst_b(postinc(1));
        if (!bcc(EQ))
            clr_b(ind(2));
        addq_l(1, an(2));
    } while (dbf(7));
    KIT_RTS();
}

// $01C8D8: the executor's move towards the chosen cell, the cell kept for the claim.
void supply_move_and_claim()
{
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    if (bcc(EQ)) {
        KIT_RTS();
        return;
    }
    move_b(ram(AI_DEST_ROW), dn(2));
    move_b(ram(AI_DEST_COLUMN), dn(1));
    movem_l_to(D(1, 2), predec(7));
    KIT_CALL(0x01C8F2, bsr_w, 0x01EF38); // execute_unit_action
    movem_l_from(postinc(7), D(1, 2));
    move_b(dn(2), ram(AI_DEST_ROW));
    move_b(dn(1), ram(AI_DEST_COLUMN));
    KIT_CALL(0x01C906, bsr_w, 0x01C85C); // claim_supply_area
    KIT_RTS();
}
