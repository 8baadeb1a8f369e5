// Construction: the pass over the army's building units, its own site scoring, the search for
// cells beside corridor cells between home and the enemy base, the walk there and the building
// on the unit's own cell.
#include "game/cpu_turn/construction_routines.h"
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/cpu_turn/pass_walk.h"

using namespace kit;
using namespace cpu_turn_ram;
using namespace construction_ram;

namespace {

constexpr uint32_t CELL_TERRAIN_VALUE = 0x00CA00;
constexpr uint32_t CONSTRUCTION_EXECUTE = 0x00BF24;

// The 4,096 MapCells bytes copied from `from` to `to` a long at a time.
void copy_map(uint32_t from, uint32_t to)
{
    lea(absl(from), 1);
    lea(absl(to), 2);
    move_w(imm(0x03FF), dn(7));
    do
        move_l(postinc(1), postinc(2));
    while (dbf(7));
}

// The reach from `start` for class 5 and 250 points, units ignored.
void corridor_reach(uint32_t start, uint32_t site)
{
    move_w(ram(start), ram(REACH_START_ROW));
    move_b(ram(AI_ARMY), ram(REACH_ARMY));
    bset(imm(4), ram(REACH_ARMY));
    move_b(imm(5), ram(REACH_CLASS));
    move_w(imm(250), ram(REACH_POINTS));
    KIT_CALL(site, bsr_w, 0x01FA46); // call_map_range_saving_regs
}

} // namespace

// $01BF56: the construction pass over the army's units that can build.
void army_pass_construct()
{
    pass_walk::start();
    uint32_t head = here();
    do {
        at(head);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        KIT_CALL(0x01BF62, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (!bcc_w(EQ)) {
            KIT_CALL(0x01BF6C, bsr_w, 0x01F730); // unit_type_record
            btst(imm(3), disp(6, ai_type::FLAGS));
            if (!bcc(EQ)) {
                tst_b(disp(0, unit::AMMO));
                if (!bcc(EQ)) {
                    KIT_CALL(0x01BF7E, bsr_w, 0x01FAD0); // set_current_unit
                    moveq(ACTION_CONSTRUCT, 0);
                    KIT_CALL(0x01BF84, bsr_w, 0x01EE6E); // begin_unit_action
                    cmpi_b(ARRIVED, disp(0, ai_unit::MISSION));
                    if (!bcc(NE)) {
                        KIT_CALL(0x01BF90, bsr_w, 0x01C28E); // construct_at_unit_cell
                        bra();
                    } else {
                        KIT_CALL(0x01BF96, bsr_w, 0x01BFE2); // construct_site_scores
                        KIT_CALL(0x01BF9A, bsr_w, 0x01EEC8); // prepare_unit_range
                        KIT_CALL(0x01BF9E, bsr_w, 0x01F36C); // pick_destination_cell
                        cmpi_b(0xFF, ram(AI_DEST_ROW));
                        if (!bcc(EQ)) {
                            KIT_CALL(0x01BFAC, bsr_w, 0x01C1F8); // construct_after_move
                            bra();
                        } else {
                            KIT_CALL(0x01BFB2, bsr_w, 0x01C0CA); // construct_site_search
                            KIT_CALL(0x01BFB6, bsr_w, 0x01EEC8); // prepare_unit_range
                            KIT_CALL(0x01BFBA, bsr_w, 0x01F36C); // pick_destination_cell
                            cmpi_b(0xFF, ram(AI_DEST_ROW));
                            if (!bcc(EQ))
                                KIT_CALL(0x01BFC8, bsr_w, 0x01C256); // construct_move_only
                        }
                    }
                }
            }
        }
        at(0x01BFCC);
        movem_l_from(postinc(7), D(3, 3) | A(0, 0));
    } while (pass_walk::next(true));
    KIT_RTS();
}

// $01BFE2: the pass's own site scores in $FF3000: sites by the item and site tables, own
// sites below 250 (a score 2 within 5 cells of home taken back), the unit's own cell at 10.
void construct_site_scores()
{
    KIT_CALL(0x01BFE2, bsr_w, 0x01F6B0); // clear_work_map_3000
    lea(ram(MAP_CELLS), 0);
    lea(absl(SCORE_MAP), 2);
    moveq(0, 2);
    uint32_t row_head = here();
    do {
        at(row_head);
        moveq(0, 1);
        uint32_t column_head = here();
        do {
            at(column_head);
            moveq(0, 0);
            move_b(ind(0), dn(0));
            KIT_CALL(0x01BFF8, bsr_w, 0x020226); // terrain_entry_of_code
            lea(absl(ITEM_TABLE), 3);
            move_b(index(3, 0, xd_w(0)), dn(3));
            cmpi_b(0xFF, dn(3));
            if (bcc(EQ))
                goto next;
            cmpi_b(7, dn(3));
            if (!bcc(NE)) {
                lea(absl(SITE_TABLE), 3);
                move_b(index(3, 0, xd_w(0)), ind(2));
                bra();
                goto next;
            }
            tst_b(dn(3));
            if (bcc(NE))
                goto next;
            lea(absl(TERRAIN_CLASSES), 3);
            move_b(index(3, 0, xd_w(0)), dn(3));
            lsr_b(4, 3);
            cmp_b(ram(AI_ARMY), 3);
            if (bcc(NE))
                goto next;
            move_w(dn(0), dn(5));
            movem_l_to(D(1, 2), predec(7));
            KIT_CALL(0x01C03C, jsr(EA_ABSL), CELL_TERRAIN_VALUE);
            move_b(dn(1), dn(3));
            movem_l_from(postinc(7), D(1, 2));
            cmpi_b(250, dn(3));
            if (bcc(CC))
                goto next;
            lea(absl(SITE_TABLE), 3);
            move_b(index(3, 0, xd_w(5)), dn(3));
            cmpi_b(2, dn(3));
            if (!bcc(NE)) {
                move_b(ram(AI_HOME_COLUMN), dn(3));
                move_b(ram(AI_HOME_ROW), dn(4));
                KIT_CALL(0x01C06A, bsr_w, 0x01FAA6); // map_cell_distance
                moveq(2, 3);
                cmpi_b(6, dn(0));
                if (!bcc(CC))
                    moveq(0, 3);
            }
            move_b(dn(3), ind(2));
        next:
            at(0x01C07A);
            addq_l(1, an(0));
            addq_l(1, an(2));
            addq_b(1, dn(1));
            cmpi_b(MAP_SIDE, dn(1));
        } while (bcc_w(CS));
        addq_b(1, dn(2));
        cmpi_b(MAP_SIDE, dn(2));
    } while (bcc_w(CS));
    moveq(0, 1);
    moveq(0, 2);
    move_b(ram(AI_START_COLUMN), dn(1));
    move_b(ram(AI_START_ROW), dn(2));
    KIT_CALL(0x01C0A2, bsr_w, 0x01F8EA); // map_cell_index
    lea(absl(SCORE_MAP), 2);
    tst_b(index(2, 0, xd_w(1)));
    if (!bcc(EQ))
        move_b(imm(10), index(2, 0, xd_w(1)));
    KIT_RTS();
}

// $01C0CA: the cells beside corridor cells (code 49) scored by how short the route from home
// to the enemy base through them is; MapCells is restored at the end.
void construct_site_search()
{
    KIT_CALL(0x01C0CA, bsr_w, 0x01F6B0); // clear_work_map_3000
    KIT_CALL(0x01C0CE, bsr_w, 0x01F6CE); // clear_work_map_1000
    copy_map(MAP_CELLS, MAP_COPY);
    // The codes 44 and 49 exchanged.
    lea(ram(MAP_CELLS), 1);
    move_w(imm(0x0FFF), dn(7));
    do {
        cmpi_b(TERRAIN_CORRIDOR, ind(1));
        if (!bcc(NE)) {
            move_b(imm(TERRAIN_CORRIDOR_SWAP), ind(1));
            bra();
        } else {
            cmpi_b(TERRAIN_CORRIDOR_SWAP, ind(1));
            if (!bcc(NE))
                move_b(imm(TERRAIN_CORRIDOR), ind(1));
        }
        addq_l(1, an(1));
    } while (dbf(7));
    corridor_reach(AI_ENEMY_ROW, 0x01C12E);
    // The points from the enemy base on the corridor cells.
    lea(ram(MAP_CELLS), 1);
    lea(absl(SPENT_MAP), 2);
    lea(absl(AVOID_MAP), 3);
    move_w(imm(0x0FFF), dn(7));
    do {
        cmpi_b(TERRAIN_CORRIDOR_SWAP, postinc(1));
        if (!bcc(NE))
            move_b(ind(2), ind(3));
        addq_l(1, an(2));
        addq_l(1, an(3));
    } while (dbf(7));
    move_w(ram(AI_HOME_ROW), ram(REACH_START_ROW));
    KIT_CALL(0x01C15E, bsr_w, 0x01FA46); // call_map_range_saving_regs
    // Corridor value: 255 less the two sums of points (250 when they overflow).
    lea(ram(MAP_CELLS), 1);
    lea(absl(SPENT_MAP), 2);
    lea(absl(AVOID_MAP), 3);
    move_w(imm(0x0FFF), dn(7));
    do {
        cmpi_b(TERRAIN_CORRIDOR_SWAP, postinc(1));
        if (!bcc(NE)) {
            move_b(ind(2), dn(0));
            add_b(ind(3), dn(0));
            if (!bcc(CC))
                move_b(imm(250), dn(0));
            addq_b(1, dn(0));
            neg_b(dn(0));
            move_b(dn(0), ind(3));
        }
        addq_l(1, an(2));
        addq_l(1, an(3));
    } while (dbf(7));
    // The neighbours of every corridor cell marked, in map order.
    lea(absl(AVOID_MAP), 1);
    moveq(0, 7);
    do {
        move_b(postinc(1), dn(0));
        move_b(dn(0), ram(AI_MARK_BASE));
        if (!bcc(EQ)) {
            move_w(dn(7), dn(0));
            lsr_w(6, 0);
            move_b(dn(0), ram(AI_MARK_ROW));
            move_w(dn(7), dn(0));
            andi_w(0x3F, dn(0));
            move_b(dn(0), ram(AI_MARK_COLUMN));
            KIT_CALL(0x01C1BC, bsr_w, 0x020138); // process_candidates_0832
        }
        addq_w(1, dn(7));
        cmpi_w(WORK_MAP_SIZE, dn(7));
    } while (bcc(CS));
    copy_map(MAP_COPY, MAP_CELLS);
    KIT_RTS();
}

// $01C1F8: on the chosen cell the unit builds the cell's item; elsewhere it walks there. The
// planning variant hands the unit to the executor.
void construct_after_move()
{
    bool ended;
    pass_walk::chosen_cell_or_executor(ended);
    if (ended)
        return;
    move_w(ram(AI_START_ROW), dn(0));
    cmp_w(ram(AI_DEST), 0);
    if (!bcc(EQ)) {
        KIT_CALL(0x01C21A, bsr_w, 0x01FA56); // move_unit_to_destination
        KIT_CALL(0x01C21E, bsr_w, 0x0204D0); // update_screen_after_action
        KIT_RTS();
        return;
    }
    KIT_CALL(0x01C224, bsr_w, 0x01FAEC); // ai_cursor_to_unit
    moveq(0, 1);
    moveq(0, 2);
    move_b(ram(AI_DEST_ROW), dn(2));
    move_b(ram(AI_DEST_COLUMN), dn(1));
    KIT_CALL(0x01C238, bsr_w, 0x020214); // terrain_at_cell
    lea(absl(ITEM_TABLE), 1);
    moveq(0, 1);
    move_b(index(1, 0, xd_w(0)), dn(1));
    cmpi_b(0xFF, dn(1));
    if (!bcc(EQ)) {
        move_l(dn(1), dn(0));
        KIT_CALL(0x01C250, jsr(EA_ABSL), CONSTRUCTION_EXECUTE);
    }
    KIT_RTS();
}

// $01C256: the unit walks to the chosen cell and is marked as arrived when it stands on it. The
// planning variant hands the unit to the executor.
void construct_move_only()
{
    bool ended;
    pass_walk::chosen_cell_or_executor(ended);
    if (ended)
        return;
    KIT_CALL(0x01C26C, bsr_w, 0x01FA56); // move_unit_to_destination
    KIT_CALL(0x01C270, bsr_w, 0x0204D0); // update_screen_after_action
    movea_l(ram(AI_UNIT), 0);
    move_w(ind(0), dn(0));
    cmp_w(ram(AI_DEST), 0);
    if (!bcc(NE))
        move_b(imm(ARRIVED), disp(0, ai_unit::MISSION));
    KIT_RTS();
}

// $01C28E: an arrived unit builds item 5 on its own cell when one of its six neighbours has the
// site entry 5.
void construct_at_unit_cell()
{
    KIT_CALL(0x01C28E, bsr_w, 0x01FAEC); // ai_cursor_to_unit
    move_w(ind(0), ram(HC_CELL));
    KIT_CALL(0x01C298, bsr_w, 0x01F446); // fill_candidate_list
    // terrain_at_cell keeps A1, so the site table is set up once. The first three tests reach the
    // building with word branches, the last three with short ones; the last falls into it.
    lea(absl(SITE_TABLE), 1);
    constexpr uint32_t BLOCKS[6] = {0x01C2A2, 0x01C2BC, 0x01C2D6, 0x01C2F0, 0x01C308, 0x01C320};
    bool found = false;
    for (uint32_t k = 0; k < 6 && !found; ++k) {
        at(BLOCKS[k]);
        // Mend: an off-map neighbour ($FFFF) is passed over; the lookup would mask it to the
        // cell at row 63, column 63. The layout goes on at the next test.
        if (m68k_peek8(HC_NEIGHBOURS + 2 * k) == 0xFF) {
            note_returned(k < 5 ? BLOCKS[k + 1] : 0x01C344);
            continue;
        }
        move_b(ram(HC_NEIGHBOURS + 2 * k), dn(2));
        move_b(ram(HC_NEIGHBOURS + 2 * k + 1), dn(1));
        KIT_CALL(BLOCKS[k] + 12, bsr_w, 0x020214); // terrain_at_cell
        cmpi_b(ITEM_AT_SITE, index(1, 0, xd_w(0)));
        if (k < 3)
            found = bcc_w(EQ);
        else if (k < 5)
            found = bcc(EQ);
        else
            found = !bcc(NE);
    }
    if (found) {
        at(0x01C338);
        clr_b(disp(0, ai_unit::MISSION));
        moveq(ITEM_AT_SITE, 0);
        KIT_CALL(0x01C33E, jsr(EA_ABSL), CONSTRUCTION_EXECUTE);
    }
    at(0x01C344);
    KIT_RTS();
}
