// Army scans and cell marking: the turn's enemy, marks around target cells by terrain, occupied
// cells out of the score map, the avoid map and the reach around it, the end of an action with
// service of the army, the end-of-turn clearing of mission bytes, and the terrain accessors.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"

using namespace kit;
using namespace cpu_turn_ram;

// $020138: the six neighbours of $FF0832/$FF0833 raised to at least $FF0834 plus their class
// value.
void process_candidates_0832()
{
    movem_l_to(D(0, 2), predec(7));
    move_b(ram(AI_MARK_ROW), ram(HC_ORIGIN_ROW));
    move_b(ram(AI_MARK_COLUMN), ram(HC_ORIGIN_COLUMN));
    KIT_CALL(0x020150, bsr_w, 0x01F446); // fill_candidate_list
    for (uint32_t k = 0; k < 6; ++k) {
        move_b(ram(HC_NEIGHBOURS + 2 * k), dn(2));
        move_b(ram(HC_NEIGHBOURS + 2 * k + 1), dn(1));
        KIT_CALL(0x020160 + 16 * k, bsr_w, 0x0201BA); // raise_cell_score
    }
    movem_l_from(postinc(7), D(0, 2));
    KIT_RTS();
}

// $0201BA: the score of the cell D2 row / D1 column raised to $FF0834 + its class value (held at
// 255); nothing for a row of $FF.
void raise_cell_score()
{
    movem_l_to(D(0, 3) | A(4, 4), predec(7));
    cmpi_b(0xFF, dn(2));
    if (!bcc(EQ)) {
        KIT_CALL(0x0201C4, bsr_w, 0x0201F8); // cell_class_value
        moveq(0, 0);
        move_b(ram(AI_MARK_BASE), dn(0));
        andi_w(0xFF, dn(3));
        add_w(dn(3), dn(0));
        cmpi_w(0xFF, dn(0));
        if (!bcc(LS))
            scc(T, dn(0));
        at(0x0201DE);
        KIT_CALL(0x0201DE, bsr_w, 0x01F8EA); // map_cell_index
        lea(absl(SCORE_MAP), 4);
        cmp_b(index(4, 0, xd_w(1)), 0);
        if (!bcc(CS))
            move_b(dn(0), index(4, 0, xd_w(1)));
    }
    at(0x0201F2);
    movem_l_from(postinc(7), D(0, 3) | A(4, 4));
    KIT_RTS();
}

// $0201F8: D3.b = the class value of the cell D2 row / D1 column, D0 = its feature code.
void cell_class_value()
{
    movem_l_to(D(1, 2), predec(7));
    moveq(0, 0);
    KIT_CALL(0x0201FE, jsr(EA_ABSL), 0x019B26); // map_terrain_at
    lea(absl(CLASS_VALUES), 4);
    move_b(index(4, 0, xd_w(0)), dn(3));
    movem_l_from(postinc(7), D(1, 2));
    KIT_RTS();
}

// $020214: D0 = the feature code of the cell D2 row / D1 column.
void terrain_at_cell()
{
    movem_l_to(D(1, 1), predec(7));
    moveq(0, 0);
    KIT_CALL(0x02021A, jsr(EA_ABSL), 0x019B26); // map_terrain_at
    movem_l_from(postinc(7), D(1, 1));
    KIT_RTS();
}

// $020226: D0 = the feature code of the terrain code D0.b (0 from 69 on).
void terrain_entry_of_code()
{
    movem_l_to(D(1, 1), predec(7));
    KIT_CALL(0x02022A, jsr(EA_ABSL), 0x019B40); // terrain_attr_lookup
    movem_l_from(postinc(7), D(1, 1));
    KIT_RTS();
}

// $020236: the unit range of army D3 in $FF0822-$FF0828.
void load_army_unit_range()
{
    KIT_CALL(0x020236, bsr_w, 0x02025C); // army_record_address
    move_l(disp(0, army::FIRST_UNIT), ram(AI_OTHER_FIRST));
    move_b(disp(0, army::SLOT_COUNT), ram(AI_OTHER_SLOTS));
    move_b(disp(0, army::CONTROL), ram(AI_OTHER_CONTROL));
    move_b(disp(0, army::ALLIANCE), ram(AI_OTHER_ALLIANCE));
    KIT_RTS();
}

// $02025C: A0 = the ArmyRecord of army D3.w.
void army_record_address()
{
    move_l(dn(3), dn(0));
    mulu(imm(army::SIZE), 0);
    lea(ram(ARMY_RECORDS), 0);
    adda_l(dn(0), 0);
    KIT_RTS();
}

// $02026A: the cells of visible units cleared in the score map, but the acting unit's own.
// Its steps end 104 bytes before $020316: no consistent choice of forms fills the rest.
void clear_cells_of_visible_units()
{
    movea_l(ram(AI_UNIT), 0);
    move_w(ind(0), dn(4));
    lea(ram(UNIT_RECORDS), 2);
    lea(absl(SCORE_MAP), 0);
    move_w(imm(UNIT_COUNT - 1), dn(3));
    do {
        at(0x020280);
        cmpi_b(0xFE, ind(2));
        if (bcc(CC))
            continue;
        cmp_w(ind(2), 4);
        if (bcc(EQ))
            continue;
        btst(imm(7), disp(2, unit::FLAGS));
        if (bcc(NE))
            continue;
        moveq(0, 2);
        moveq(0, 1);
        move_b(ind(2), dn(2));
        move_b(disp(2, unit::COLUMN), dn(1));
        KIT_CALL(0x02029C, bsr_w, 0x01F8EA); // map_cell_index
        clr_b(index(0, 0, xd_w(1)));
    } while (at(0x0202A4), lea(disp(2, unit::SIZE), 2), dbf(3));
    KIT_RTS();
}

// $020316: the avoid map: the cells of the acting army's visible units and the 3-point ranges
// of the units with a weapon usable against the acting unit at two cells. JSRs and a long
// operand for the unit records fill the span to $02039C.
void mark_avoid_cells()
{
    KIT_CALL(0x020316, jsr(EA_ABSL), 0x01F6CE); // clear_work_map_1000
    lea(absl(UNIT_RECORDS), 3);
    move_w(imm(UNIT_COUNT - 1), dn(5));
    do {
        at(0x020326);
        cmpi_b(0xFE, ind(3));
        if (bcc(CC))
            continue;
        btst(imm(4), disp(3, unit::STATUS));
        if (bcc(NE))
            continue;
        move_b(disp(3, unit::ARMY), dn(0));
        cmp_b(ram(AI_ARMY), 0);
        if (!bcc(NE)) {
            btst(imm(7), disp(3, unit::FLAGS));
            if (!bcc(NE)) {
                moveq(0, 2);
                moveq(0, 1);
                move_b(ind(3), dn(2));
                move_b(disp(3, unit::COLUMN), dn(1));
                KIT_CALL(0x020352, jsr(EA_ABSL), 0x01F8EA); // map_cell_index
                lea(absl(AVOID_MAP), 1);
                move_b(imm(1), index(1, 0, xd_w(1)));
                bra();
                continue;
            }
        }
        at(0x020366);
        movea_l(an(3), 1);
        movea_l(ram(AI_UNIT), 0);
        KIT_CALL(0x02036E, jsr(EA_ABSL), 0x01F730); // unit_type_record
        moveq(0, 4);
        move_b(disp(6, ai_type::TARGET_CLASS), dn(4));
        andi_b(7, dn(4));
        moveq(2, 3);
        KIT_CALL(0x020380, jsr(EA_ABSL), 0x01B7A4); // ai_unit_weapon_value
        movea_l(an(1), 0);
        tst_b(dn(0));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x02038C, jsr(EA_ABSL), 0x02039C); // mark_unit_threat_range
    } while (at(0x020392), lea(disp(3, unit::SIZE), 3), dbf(5));
    KIT_RTS();
}

// $02039C: avoid map = 1 on the 3-point class-0 range of the unit at A0, units ignored.
// Its steps end 6 bytes before $0203E8: no consistent choice of forms fills the rest.
void mark_unit_threat_range()
{
    move_b(ind(0), ram(REACH_START_ROW));
    move_b(disp(0, unit::COLUMN), ram(REACH_START_COLUMN));
    move_b(disp(0, unit::ARMY), ram(REACH_ARMY));
    bset(imm(4), ram(REACH_ARMY));
    clr_b(ram(REACH_CLASS));
    move_w(imm(3), ram(REACH_POINTS));
    KIT_CALL(0x0203BC, bsr_w, 0x01FA46); // call_map_range_saving_regs
    lea(absl(CELL_FLAGS), 1);
    lea(absl(AVOID_MAP), 2);
    move_w(imm(0xFFF), dn(7));
    do {
        at(0x0203D0);
        btst(imm(0), postinc(1));
        if (!bcc(EQ))
            move_b(imm(1), ind(2));
        at(0x0203DA);
        addq_l(1, an(2));
    } while (dbf(7));
    KIT_RTS();
}

// $0203E8: the acting unit's 250-point reach with every avoid cell impassable; MapCells saved
// in $FF2000 and written back. The forward branch is a word branch, which fills the span to
// $020434.
void mark_map_and_range()
{
    lea(ram(MAP_CELLS), 2);
    lea(absl(MAP_COPY), 1);
    move_w(imm(0x3FF), dn(7));
    do {
        at(0x0203F6);
        move_l(postinc(2), postinc(1));
    } while (dbf(7));
    lea(absl(AVOID_MAP), 1);
    lea(ram(MAP_CELLS), 2);
    move_w(imm(0xFFF), dn(7));
    do {
        at(0x02040A);
        tst_b(postinc(1));
        if (!bcc_w(EQ))
            bset(imm(7), ind(2));
        at(0x020414);
        addq_l(1, an(2));
    } while (dbf(7));
    KIT_CALL(0x02041A, bsr_w, 0x020434); // unit_range_cost_250
    lea(absl(MAP_COPY), 1);
    lea(ram(MAP_CELLS), 2);
    move_w(imm(0x3FF), dn(7));
    do {
        at(0x02042C);
        move_l(postinc(1), postinc(2));
    } while (dbf(7));
    KIT_RTS();
}

// $020434: the acting unit's 250-point reach, units counted.
void unit_range_cost_250()
{
    movea_l(ram(AI_UNIT), 0);
    KIT_CALL(0x02043A, bsr_w, 0x01F730); // unit_type_record
    move_b(ind(0), ram(REACH_START_ROW));
    move_b(disp(0, unit::COLUMN), ram(REACH_START_COLUMN));
    move_b(disp(0, unit::ARMY), ram(REACH_ARMY));
    move_b(disp(6, ai_type::MOVE_CLASS), ram(REACH_CLASS));
    move_w(imm(250), ram(REACH_POINTS));
    KIT_CALL(0x02045A, jsr(EA_ABSL), 0x01FA46); // call_map_range_saving_regs
    KIT_RTS();
}

// $020462: the turn's enemy: the nearest army in play and not allied (the later of equals). A JSR
// to the distance fills the span to $0204D0.
void find_nearest_enemy_army()
{
    move_w(imm(0xFF), dn(5));
    moveq(0, 6);
    moveq(0, 7);
    lea(ram(ARMY_RECORDS), 6);
    do {
        at(0x02046E);
        tst_b(disp(6, army::CONTROL));
        if (bcc(EQ))
            continue;
        move_b(disp(6, army::ALLIANCE), dn(0));
        and_b(ram(AI_ALLIANCE), dn(0));
        if (bcc(NE))
            continue;
        move_b(ram(AI_HOME_ROW), dn(2));
        move_b(ram(AI_HOME_COLUMN), dn(1));
        move_b(disp(6, army::HOME_ROW), dn(4));
        move_b(disp(6, army::HOME_COLUMN), dn(3));
        KIT_CALL(0x020494, jsr(EA_ABSL), 0x01FAA6); // map_cell_distance
        cmp_b(dn(5), 0);
        if (bcc(HI))
            continue;
        move_b(dn(0), dn(5));
        move_b(dn(6), dn(7));
    } while (at(0x0204A2), lea(disp(6, army::SIZE), 6), addq_w(1, dn(6)), cmpi_w(ARMY_COUNT, dn(6)), bcc(CS));
    move_b(dn(7), ram(AI_ENEMY));
    move_w(dn(7), dn(0));
    lsl_w(5, 0);
    lea(ram(ARMY_RECORDS), 0);
    adda_w(dn(0), 0);
    move_b(disp(0, army::HOME_ROW), ram(AI_ENEMY_ROW));
    move_b(disp(0, army::HOME_COLUMN), ram(AI_ENEMY_COLUMN));
    KIT_RTS();
}

// $0204D0: the acting unit's action finished; the army's units served when its type asks.
void update_screen_after_action()
{
    KIT_CALL(0x0204D0, jsr(EA_ABSL), 0x00C6B0); // unit_action_finish
    movea_l(ram(AI_UNIT), 0);
    KIT_CALL(0x0204DC, bsr_w, 0x01F730); // unit_type_record
    move_b(disp(6, ai_type::FLAGS), dn(0));
    andi_b(0xC0, dn(0));
    if (!bcc(EQ))
        KIT_CALL(0x0204EA, jsr(EA_ABSL), 0x01159C); // army_units_replenish
    at(0x0204F0);
    KIT_RTS();
}

// $020558: the mission bytes of the army's units cleared, 13 and 17 kept.
// Its steps end 26 bytes before $0205A4: no consistent choice of forms fills the rest.
void clear_unit_byte_22()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    do {
        at(0x020560);
        cmpi_b(0xFE, ind(0));
        if (bcc(CC))
            continue;
        cmpi_b(17, disp(0, ai_unit::MISSION));
        if (bcc(EQ))
            continue;
        cmpi_b(13, disp(0, ai_unit::MISSION));
        if (bcc(EQ))
            continue;
        clr_b(disp(0, ai_unit::MISSION));
    } while (at(0x02057A), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(3)), cmp_b(ram(AI_SLOT_COUNT), 3), bcc(CS));
    KIT_RTS();
}
