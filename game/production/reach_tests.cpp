// Reach and terrain purchase tests: kind 10 (enemy base out of a long reach, class-2 terrain
// round it), kind 34 (a cell near the enemy base within the slot type's reach), kind 38 (funds
// and own class-2 terrain near home), kind 28 (the army's sites), and the site count.
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/production/production_routines.h"
#include "game/production/test_steps.h"

using namespace production_steps;

// The reach parameters: movement class `klass`, `points` from the cell word at `start`, the army
// byte with bit 4 set (zones of control off).
static void reach_setup(const Ea& klass, uint32_t start, uint16_t points)
{
    move_b(klass, ram(REACH_CLASS));
    move_w(imm(points), ram(REACH_POINTS));
    move_w(absl(start), ram(REACH_START_ROW));
    move_b(absl(AI_ARMY), ram(REACH_ARMY));
    bset(imm(4), ram(REACH_ARMY));
}

// $02180A: fewer than 2 of kind 10; the enemy base beyond 250 points of class 5 from home; then
// kind 10 below the cells of terrain value class 2 within 20 points of the enemy base. The steps
// end at $0218E6, 6 bytes short of the next entry.
void prod_test_kind10()
{
    if (slot_none_w(10))
        goto no;
    PROD_COUNT_B(0x021818, 10);
    cmpi_b(2, dn(1));
    if (bcc_w(CC))
        goto no;
    reach_setup(imm(5), AI_HOME, 250);
    KIT_CALL(0x021846, bsr_w, 0x01FA46); // call_map_range_saving_regs
    move_b(absl(AI_ENEMY_ROW), dn(2));
    move_b(absl(AI_ENEMY_COLUMN), dn(1));
    KIT_CALL(0x021856, bsr_w, 0x01F8EA); // map_cell_index
    lea(ram(SPENT_MAP), 1);
    cmpi_b(0xFF, index(1, 0, xd_w(1)));
    if (bcc_w(NE))
        goto no;
    reach_setup(imm(5), AI_ENEMY_ROW, 20);
    KIT_CALL(0x02188C, bsr_w, 0x01FA46); // call_map_range_saving_regs
    clr_b(absl(AI_SCRATCH));
    lea(ram(CELL_FLAGS), 1);
    lea(ram(MAP_CELLS), 2);
    move_w(imm(4095), dn(7));
    do {
        at(0x0218A4);
        tst_b(postinc(1));
        if (!bcc(EQ)) {
            moveq(0, 0);
            move_b(ind(2), dn(0));
            KIT_CALL(0x0218AC, bsr_w, 0x020226); // terrain_entry_of_code
            andi_b(0x0F, dn(0));
            cmpi_b(2, dn(0));
            if (!bcc(NE))
                addq_b(1, absl(AI_SCRATCH));
        }
        at(0x0218C0);
        addq_l(1, an(2));
    } while (dbf(7));
    tst_b(absl(AI_SCRATCH));
    if (bcc(EQ))
        goto no;
    PROD_COUNT_B(0x0218D2, 10);
    cmp_b(absl(AI_SCRATCH), 1);
    if (bcc(CC))
        goto no;
    PROD_YES();
no:
    at(0x0218E2);
    PROD_NO();
}

// $021992: the enemy base beyond 20 points of home (class from image byte $000005); the cells
// within 10 points of it (class from $00000B) marked; a yes when the slot type's 250-point reach
// from home gets to one of them and the army has fewer than 2 of kind 34.
void prod_test_kind34()
{
    if (slot_none_w(34))
        goto no;
    reach_setup(absw(static_cast<int16_t>(REACH_CLASS_TO_HOME)), AI_HOME, 20);
    KIT_CALL(0x0219BE, bsr_w, 0x01FA46); // call_map_range_saving_regs
    move_b(absl(AI_ENEMY_ROW), dn(2));
    move_b(absl(AI_ENEMY_COLUMN), dn(1));
    KIT_CALL(0x0219CE, bsr_w, 0x01F8EA); // map_cell_index
    lea(ram(SPENT_MAP), 1);
    cmpi_b(0xFF, index(1, 0, xd_w(1)));
    if (bcc_w(NE))
        goto no;
    KIT_CALL(0x0219E2, bsr_w, 0x01F6B0); // clear_work_map_3000
    reach_setup(absw(static_cast<int16_t>(REACH_CLASS_FROM_BASE)), AI_ENEMY_ROW, 10);
    KIT_CALL(0x021A08, bsr_w, 0x01FA46); // call_map_range_saving_regs
    lea(ram(SPENT_MAP), 1);
    lea(ram(PLACEMENT_MAP), 2);
    move_w(imm(4095), dn(7));
    do {
        at(0x021A1C);
        cmpi_b(0xFF, postinc(1));
        if (!bcc(EQ))
            move_b(imm(1), ind(2));
        at(0x021A26);
        addq_l(1, an(2));
    } while (dbf(7));
    moveq(0, 0);
    move_w(ram(slot_word(34)), dn(0));
    mulu(imm(unit_type::SIZE), 0);
    lea(absl(unit_type::TABLE), 6);
    adda_l(dn(0), 6);
    reach_setup(disp(6, ptype::MOVE_CLASS), AI_HOME, 250);
    KIT_CALL(0x021A60, bsr_w, 0x01FA46); // call_map_range_saving_regs
    lea(ram(SPENT_MAP), 1);
    lea(ram(PLACEMENT_MAP), 2);
    move_w(imm(4095), dn(7));
    do {
        at(0x021A74);
        cmpi_b(0xFF, postinc(1));
        if (!bcc(EQ)) {
            tst_b(ind(2));
            if (bcc(NE))
                goto found;
        }
        at(0x021A7E);
        addq_l(1, an(2));
    } while (dbf(7));
    bra();
    goto no;
found:
    at(0x021A86);
    PROD_COUNT_B(0x021A8A, 34);
    cmpi_b(2, dn(1));
    if (bcc(CC))
        goto no;
    PROD_YES();
no:
    at(0x021A98);
    PROD_NO();
}

// $0218EC: fewer than 2 of kind 38, funds of 20000 or more, and one or two cells of the army's
// own class-2 terrain below distance 6 of home. The steps end at $02197E, 20 bytes short of the
// next entry.
void prod_test_kind38()
{
    if (slot_none_w(38))
        goto no;
    PROD_COUNT_B(0x0218FA, 38);
    cmpi_b(2, dn(1));
    if (bcc(CC))
        goto no;
    movea_l(ram(CURRENT_ARMY), 5);
    cmpi_l(20000, ind(5));
    if (bcc(CS))
        goto no;
    lea(ram(MAP_CELLS), 1);
    lea(absl(TERRAIN_OWNER_CLASS), 2);
    move_b(absl(AI_HOME_ROW), dn(4));
    move_b(absl(AI_HOME_COLUMN), dn(3));
    moveq(0, 2);
    moveq(0, 6);
    do {
        at(0x02192A);
        moveq(0, 1);
        do {
            at(0x02192C);
            KIT_CALL(0x02192C, bsr_w, 0x01FAA6); // map_cell_distance
            cmpi_b(NEAR_HOME, dn(0));
            if (bcc(CC))
                continue;
            moveq(0, 0);
            move_b(ind(1), dn(0));
            KIT_CALL(0x02193A, bsr_w, 0x020226); // terrain_entry_of_code
            move_b(index(2, 0, xd_w(0)), dn(0));
            move_b(dn(0), dn(7));
            andi_b(0x0F, dn(7));
            cmpi_b(2, dn(7));
            if (bcc(NE))
                continue;
            lsr_b(4, 0);
            cmp_b(absl(AI_ARMY), 0);
            if (bcc(NE))
                continue;
            addq_b(1, dn(6));
        } while (at(0x02195A), addq_l(1, an(1)), addq_b(1, dn(1)), cmpi_b(MAP_SIDE, dn(1)), bcc(CS));
    } while (addq_b(1, dn(2)), cmpi_b(MAP_SIDE, dn(2)), bcc(CS));
    tst_b(dn(6));
    if (bcc(EQ))
        goto no;
    cmpi_b(3, dn(6));
    if (bcc(CC))
        goto no;
    PROD_YES();
no:
    at(0x02197A);
    PROD_NO();
}

// $0220AC: outside threat level 2, kind 28 below the army's sites and below 1 + slot count / 12
// (at most 4).
void prod_test_kind28()
{
    cmpi_b(2, absl(AI_THREAT));
    if (bcc(EQ))
        goto no;
    if (slot_none(28))
        goto no;
    KIT_CALL(0x0220BE, bsr_w, 0x0220F2); // prod_site_test_kind28
    tst_b(dn(6));
    if (bcc(EQ))
        goto no;
    PROD_COUNT(0x0220C8, 28);
    cmp_b(dn(6), 1);
    if (bcc(CC))
        goto no;
    slots_over(12, 0x0220D8);
    addq_b(1, dn(0));
    cmpi_b(4, dn(0));
    if (!bcc(CS))
        moveq(4, 0);
    at(0x0220E6);
    cmp_b(dn(0), 1);
    if (bcc(CC))
        goto no;
    PROD_YES();
no:
    at(0x0220EE);
    PROD_NO();
}

// $0220F2: D6.b = the cells of the map that serve the army as sites: site code 7; or site code 0
// on the army's own terrain of class 3 or 4, or of class 2 from distance 6 of home, whose cell
// value is below 250. The steps end at $022192, 14 bytes short of the next entry.
void prod_site_test_kind28()
{
    lea(ram(MAP_CELLS), 1);
    lea(absl(TERRAIN_OWNER_CLASS), 2);
    lea(absl(SITE_CODES), 3);
    moveq(0, 6);
    moveq(0, 7);
    do {
        at(0x022106);
        moveq(0, 0);
        move_b(ind(1), dn(0));
        KIT_CALL(0x02210A, bsr_w, 0x020226); // terrain_entry_of_code
        move_b(index(3, 0, xd_w(0)), dn(1));
        cmpi_b(0xFF, dn(1));
        if (bcc(EQ))
            continue;
        tst_b(dn(1));
        if (!bcc(EQ)) {
            cmpi_b(7, dn(1));
            if (bcc(NE))
                continue;
            addq_b(1, dn(6));
            bra();
            continue;
        }
        at(0x022126);
        move_b(index(2, 0, xd_w(0)), dn(0));
        move_b(dn(0), dn(1));
        lsr_b(4, 1);
        cmp_b(absl(AI_ARMY), 1);
        if (bcc(NE))
            continue;
        andi_b(0x0F, dn(0));
        cmpi_b(3, dn(0));
        if (!bcc(EQ)) {
            cmpi_b(4, dn(0));
            if (!bcc(EQ)) {
                cmpi_b(2, dn(0));
                if (bcc(NE))
                    continue;
                move_w(dn(7), dn(2));
                lsr_w(6, 2);
                move_w(dn(7), dn(1));
                andi_w(MAP_SIDE - 1, dn(1));
                move_b(absl(AI_HOME_ROW), dn(4));
                move_b(absl(AI_HOME_COLUMN), dn(3));
                KIT_CALL(0x022162, bsr_w, 0x01FAA6); // map_cell_distance
                cmpi_b(NEAR_HOME, dn(0));
                if (bcc(CS))
                    continue;
            }
        }
        at(0x02216C);
        movea_l(an(1), 0);
        movem_l_to(0x16C0, predec(7)); // D6/D7/A1/A2/A4
        KIT_CALL(0x022172, jsr(EA_ABSL), 0x00CA00); // cell_terrain_value
        movem_l_from(postinc(7), 0x16C0);
        cmpi_b(250, dn(1));
        if (bcc(CC))
            continue;
        addq_b(1, dn(6));
    } while (at(0x022184), addq_l(1, an(1)), addq_w(1, dn(7)), cmpi_w(4096, dn(7)), bcc_w(CS));
    KIT_RTS();
}
