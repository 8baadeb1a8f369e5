// Placement marking: the occupancy map, and the cells near the home base on which a new unit may
// stand, by terrain class and owner, distance, reach from home and reach from the cell.
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/production/production_ram.h"
#include "game/production/production_routines.h"

using namespace kit;
using namespace production_ram;

// $0226D4: $FF1000 = 1 on the cell of every occupied UnitRecord.
// Its steps end 10 bytes before $022714.
void mark_occupied_cells()
{
    move_l(an(0), predec(7));
    KIT_CALL(0x0226D6, bsr_w, 0x01F6CE); // clear_work_map_1000
    lea(ram(UNIT_RECORDS), 0);
    lea(ram(OCCUPIED_MAP), 1);
    move_w(imm(UNIT_COUNT - 1), dn(3));
    do {
        at(0x0226E8);
        cmpi_b(unit::ROW_FREE, ind(0));
        if (bcc(CC))
            continue;
        move_b(disp(0, unit::COLUMN), dn(1));
        move_b(ind(0), dn(2));
        KIT_CALL(0x0226F4, bsr_w, 0x01F8EA); // map_cell_index
        move_b(imm(1), index(1, 0, xd_w(1)));
    } while (at(0x0226FE), lea(disp(0, unit::SIZE), 0), dbf(3));
    movea_l(postinc(7), 0);
    KIT_RTS();
}

// The class routines' walk: A1 occupancy, A2 marks, A3 MapCells, A4 the owner/class table, D2 row
// and D1 column, D3/D4 the home column/row.
static void walk_setup()
{
    lea(ram(OCCUPIED_MAP), 1);
    lea(ram(PLACEMENT_MAP), 2);
    lea(ram(MAP_CELLS), 3);
    lea(absl(TERRAIN_OWNER_CLASS), 4);
    move_b(absl(AI_HOME_COLUMN), dn(3));
    move_b(absl(AI_HOME_ROW), dn(4));
    moveq(0, 2);
}
// The loop ends: BCS.W where the loop body is too long for BCS.S; `label` is where the column
// step stands.
static bool next_column(uint32_t label, bool wide = false)
{
    at(label);
    addq_l(1, an(1));
    addq_l(1, an(2));
    addq_l(1, an(3));
    addq_b(1, dn(1));
    cmpi_b(MAP_SIDE, dn(1));
    return wide ? bcc_w(CS) : bcc(CS);
}
static bool next_row(bool wide = false)
{
    addq_b(1, dn(2));
    cmpi_b(MAP_SIDE, dn(2));
    return wide ? bcc_w(CS) : bcc(CS);
}

// D0 = the owner/class byte of terrain value D0 (A4), D7 = its owner nibble; true when the owner
// is the current army.
static bool own_terrain()
{
    move_b(index(4, 0, xd_w(0)), dn(0));
    move_b(dn(0), dn(7));
    lsr_b(4, 7);
    cmp_b(absl(AI_ARMY), 7);
    if (bcc(NE))
        return false;
    andi_b(0x0F, dn(0));
    return true;
}

// The terrain value of the cell at A3 in D0.
#define TERRAIN_OF_A3(site)                                                                     \
    do {                                                                                        \
        moveq(0, 0);                                                                            \
        move_b(ind(3), dn(0));                                                                  \
        KIT_CALL((site), bsr_w, 0x020226); /* terrain_entry_of_code */                          \
    } while (0)

// Marks the free cells below distance 6 of home whose terrain, not 0, is the army's own of the
// class given.
template <uint32_t Entry, uint8_t Class>
static void mark_own_class()
{
    KIT_CALL(Entry, bsr_w, 0x0226D4);        // mark_occupied_cells
    KIT_CALL(Entry + 4, bsr_w, 0x01F6B0);    // clear_work_map_3000
    clr_b(absl(AI_PLACED));
    walk_setup();
    do {
        at(Entry + 0x32);
        moveq(0, 1);
        do {
            at(Entry + 0x34);
            tst_b(ind(1));
            if (bcc(NE))
                continue;
            KIT_CALL(Entry + 0x38, bsr_w, 0x01FAA6); // map_cell_distance
            cmpi_b(NEAR_HOME, dn(0));
            if (bcc(CC))
                continue;
            TERRAIN_OF_A3(Entry + 0x46);
            tst_b(dn(0));
            if (bcc(EQ))
                continue;
            if (!own_terrain())
                continue;
            cmpi_b(Class, dn(0));
            if (bcc(NE))
                continue;
            move_b(imm(MARK_PLACE), ind(2));
            move_b(imm(1), absl(AI_PLACED));
        } while (next_column(Entry + 0x74));
    } while (next_row());
    KIT_RTS();
}

// $022358: class 2 of the army's own terrain. Its steps end 8 bytes before $0223EC.
void placement_mark_class2() { mark_own_class<0x022358, 2>(); }

// $0224A8: class 1 of the army's own terrain. Its steps end 8 bytes before $02253C.
void placement_mark_class1() { mark_own_class<0x0224A8, 1>(); }

// $02253C: at distance 2-5 the army's own class 3 on free cells; at 0-1 every free cell the
// table $022C28 allows, with the value 4 for class 4.
void placement_mark_class34()
{
    KIT_CALL(0x02253C, bsr_w, 0x0226D4); // mark_occupied_cells
    KIT_CALL(0x022540, bsr_w, 0x01F6B0); // clear_work_map_3000
    clr_b(absl(AI_PLACED));
    walk_setup();
    do {
        at(0x02256E);
        moveq(0, 1);
        do {
            at(0x022570);
            KIT_CALL(0x022570, bsr_w, 0x01FAA6); // map_cell_distance
            cmpi_b(NEAR_HOME, dn(0));
            if (bcc(CC))
                continue;
            cmpi_b(2, dn(0));
            if (!bcc(CS)) {
                TERRAIN_OF_A3(0x022584);
                if (!own_terrain())
                    continue;
                cmpi_b(3, dn(0));
                if (bcc(NE))
                    continue;
                tst_b(ind(1));
                if (bcc(NE))
                    continue;
                move_b(imm(MARK_PLACE), ind(2));
                move_b(imm(1), absl(AI_PLACED));
                bra();
                continue;
            }
            at(0x0225B4);
            TERRAIN_OF_A3(0x0225B8);
            tst_b(dn(0));
            if (bcc(EQ))
                continue;
            lea(absl(NEXT_TO_HOME), 5);
            tst_b(index(5, 0, xd_w(0)));
            if (bcc(EQ))
                continue;
            tst_b(ind(1));
            if (bcc(NE))
                continue;
            move_b(imm(MARK_PLACE), ind(2));
            move_b(imm(1), absl(AI_PLACED));
            move_b(index(4, 0, xd_w(0)), dn(7));
            andi_b(0x0F, dn(7));
            cmpi_b(4, dn(7));
            if (bcc(NE))
                continue;
            move_b(imm(MARK_PREFERRED), ind(2));
        } while (next_column(0x0225EE, true));
    } while (next_row(true));
    KIT_RTS();
}

// $0223EC: the army's own class 1 on free cells below distance 6 that a class-11 reach of 16
// points from home gets to with less than 14 spent. $FF08E2 is only ever set here.
void placement_mark_reach_class1()
{
    KIT_CALL(0x0223EC, bsr_w, 0x0226D4); // mark_occupied_cells
    KIT_CALL(0x0223F0, bsr_w, 0x01F6B0); // clear_work_map_3000
    move_w(absl(AI_HOME), ram(REACH_START_ROW));
    move_b(absl(AI_ARMY), dn(0));
    ori_b(0x10, dn(0));
    move_b(dn(0), ram(REACH_ARMY));
    move_w(imm(16), ram(REACH_POINTS));
    move_b(imm(11), ram(REACH_CLASS));
    KIT_CALL(0x022416, bsr_w, 0x01FA46); // call_map_range_saving_regs
    lea(ram(OCCUPIED_MAP), 1);
    lea(ram(PLACEMENT_MAP), 2);
    lea(ram(MAP_CELLS), 3);
    lea(absl(TERRAIN_OWNER_CLASS), 4);
    lea(ram(SPENT_MAP), 5);
    move_b(absl(AI_HOME_COLUMN), dn(3));
    move_b(absl(AI_HOME_ROW), dn(4));
    moveq(0, 7);
    do {
        at(0x022444);
        move_w(dn(7), dn(2));
        lsr_w(6, 2);
        move_w(dn(7), dn(1));
        andi_w(MAP_SIDE - 1, dn(1));
        KIT_CALL(0x02244E, bsr_w, 0x01FAA6); // map_cell_distance
        cmpi_b(NEAR_HOME, dn(0));
        if (bcc(CC))
            continue;
        cmpi_b(14, index(5, 0, xd_w(7)));
        if (bcc(CC))
            continue;
        tst_b(index(1, 0, xd_w(7)));
        if (bcc(NE))
            continue;
        moveq(0, 0);
        move_b(index(3, 0, xd_w(7)), dn(0));
        KIT_CALL(0x02246C, bsr_w, 0x020226); // terrain_entry_of_code
        move_b(index(4, 0, xd_w(0)), dn(0));
        move_b(dn(0), dn(1));
        lsr_b(4, 1);
        cmp_b(absl(AI_ARMY), 1);
        if (bcc(NE))
            continue;
        andi_b(0x0F, dn(0));
        cmpi_b(1, dn(0));
        if (bcc(NE))
            continue;
        move_b(imm(MARK_PLACE), index(2, 0, xd_w(7)));
        move_b(imm(1), absl(AI_PLACED));
    } while (at(0x022498), addq_w(1, dn(7)), cmpi_w(4096, dn(7)), bcc(CS));
    KIT_RTS();
}

// $02260A: the marks of placement_mark_class34 kept only where a 10-point reach of the kind-34
// type from the cell shows a cell with exactly 10 points spent. $FF08E2 stays as that left it.
void placement_mark_class34_reach()
{
    KIT_CALL(0x02260A, bsr_w, 0x02253C); // placement_mark_class34
    moveq(0, 0);
    move_w(ram(slot_word(34)), dn(0));
    mulu(imm(unit_type::SIZE), 0);
    lea(absl(unit_type::TABLE), 6);
    adda_l(dn(0), 6);
    lea(ram(PLACEMENT_MAP), 2);
    moveq(0, 3);
    do {
        at(0x022628);
        tst_b(index(2, 0, xd_w(3)));
        if (bcc(EQ))
            continue;
        move_w(dn(3), dn(2));
        lsr_w(6, 2);
        move_b(dn(2), ram(REACH_START_ROW));
        move_w(dn(3), dn(1));
        andi_b(MAP_SIDE - 1, dn(1));
        move_b(dn(1), ram(REACH_START_COLUMN));
        move_b(absl(AI_ARMY), dn(0));
        ori_b(0x10, dn(0));
        move_b(dn(0), ram(REACH_ARMY));
        move_w(imm(10), ram(REACH_POINTS));
        move_b(disp(6, ptype::MOVE_CLASS), ram(REACH_CLASS));
        KIT_CALL(0x02265A, bsr_w, 0x01FA46); // call_map_range_saving_regs
        lea(ram(SPENT_MAP), 1);
        move_w(imm(4095), dn(7));
        do {
            at(0x022668);
            cmpi_b(10, postinc(1));
        } while (dbcc(EQ, 7));
        if (bcc(EQ))
            continue;
        clr_b(index(2, 0, xd_w(3)));
    } while (at(0x022676), addq_w(1, dn(3)), cmpi_w(4096, dn(3)), bcc(CS));
    KIT_RTS();
}
