// Path tracing on the work maps: the path from the acting unit's destination back to it over the
// last reach, this turn's reach, and the stop cell where this turn's move ends.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"

using namespace kit;
using namespace cpu_turn_ram;

namespace {

uint32_t a24(int n) { return areg(n) & 0xFFFFFF; }

// The cell of the unit at `record` as D1 (column) / D2 (row), read without a guest access.
void own_cell_to_d1_d2(uint32_t record)
{
    set_d_l(2, m68k_peek8(record + unit::ROW));
    set_d_l(1, m68k_peek8(record + unit::COLUMN));
}

} // namespace

// $0205A4: the path to the current unit's destination traced, its reach for this turn computed
// and the stop cell found: D1/D2 the stop cell, A2 the end of the step list, A5 its pair. JSRs
// and a word branch fill the span to $020602.
void trace_unit_path()
{
    movea_l(ram(CURRENT_UNIT), 6);
    move_w(disp(6, unit::DESTINATION), dn(1));
    andi_l(0xFFF, dn(1));
    move_l(dn(1), dn(2));
    lsr_l(6, 2);
    andi_l(0x3F, dn(1));
    KIT_CALL(0x0205BC, jsr(EA_ABSL), 0x020602); // trace_path_back
    move_l(an(2), predec(7));
    movea_l(ram(CURRENT_UNIT), 6);
    movea_l(ram(CURRENT_UNIT_TYPE), 5);
    moveq(0, 6);
    move_b(disp(5, ai_type::ALLOWANCE), dn(6));
    cmp_b(disp(6, unit::SUPPLY), 6);
    if (!bcc_w(CS))
        move_b(disp(6, unit::SUPPLY), dn(6));
    at(0x0205DE);
    move_w(dn(6), ram(REACH_POINTS));
    move_b(ram(CURRENT_ARMY_NUMBER), ram(REACH_ARMY));
    move_b(ind(6), ram(REACH_START_ROW));
    move_b(disp(6, unit::COLUMN), ram(REACH_START_COLUMN));
    KIT_CALL(0x0205F2, jsr(EA_ABSL), 0x0193E2); // map_reach_compute
    movea_l(postinc(7), 2);
    KIT_CALL(0x0205FA, jsr(EA_ABSL), 0x0206B0); // find_path_stop_cell
    KIT_RTS();
}

// $020602: the step list from the cell D2 row / D1 column back to the start cell of the last
// reach: each step to the first neighbour outside a zone of control whose points are the cell's
// less its entry cost. A2 = the end of the list. Its forward branches are word branches, which
// fill the span to the offset sets at $020680.
void trace_path_back()
{
    lea(ram(STEP_LIST), 2);
    lea(absl(CELL_FLAGS), 1);
    lea(absl(SPENT_MAP), 3);
    lea(absl(COST_MAP), 4);
    int pairs = 0;
    for (;;) {
        at(0x020618);
        move_b(dn(1), postinc(2));
        move_b(dn(2), postinc(2));
        pairs += 1;
        moveq(0, 0);
        move_b(dn(2), dn(0));
        lsl_w(6, 0);
        add_b(dn(1), dn(0));
        move_b(index(4, 0, xd_w(0)), dn(3));
        move_b(index(3, 0, xd_w(0)), dn(4));
        if (bcc_w(EQ))
            break;
        // Mend: a cost of 0, or one above the points left, would not lead nearer the start and
        // could lead back and forth for ever; a full list (the most a 250-point reach makes)
        // ends the trace too.
        if (d_b(3) == 0 || d_b(3) > d_b(4) || pairs >= STEP_LIST_MOST_PAIRS)
            break;
        sub_b(dn(3), dn(4));
        moveq(0, 5);
        btst(imm(0), dn(1));
        if (!bcc_w(NE))
            addi_w(12, dn(5));
        at(0x020640);
        btst(imm(0), dn(2));
        if (!bcc_w(NE))
            addi_w(24, dn(5));
        at(0x02064C);
        lea(absl(PATH_OFFSETS), 6);
        adda_w(dn(5), 6);
        moveq(5, 7);
        bool found = false;
        do {
            at(0x020656);
            move_w(dn(0), dn(5));
            add_w(postinc(6), dn(5));
            // Mend: an offset that leaves the 64 x 64 grid (an index outside 0-4095, or a cell
            // across the map's side edge) gives no neighbour, and no map is read for it.
            int column_step = static_cast<int>(d_w(5) & 0x3F) - static_cast<int>(d_w(0) & 0x3F);
            if (d_w(5) >= MAP_SIDE * MAP_SIDE || column_step > 1 || column_step < -1)
                continue;
            btst(imm(3), index(1, 0, xd_w(5)));
            if (bcc_w(NE))
                continue;
            cmp_b(index(3, 0, xd_w(5)), 4);
            if (bcc_w(EQ)) {
                found = true;
                break;
            }
        } while (at(0x02066C), dbf(7));
        if (!found)
            break;
        at(0x020672);
        move_w(dn(5), dn(0));
        move_w(dn(5), dn(1));
        andi_w(0x3F, dn(1));
        move_w(dn(5), dn(2));
        lsr_w(6, 2);
        bra();
    }
    at(0x020670);
    KIT_RTS();
}

// $0206B0: the stop cell: the first pair of the step list, from the destination on, that this
// turn's reach reaches and where the unit may stop, or the first free neighbour of a reached
// pair where it may not; the unit's own cell ends the walk.
void find_path_stop_cell()
{
    movea_l(ram(AI_UNIT), 0);
    lea(absl(SPENT_MAP), 3);
    lea(absl(CELL_FLAGS), 4);
    lea(ram(STEP_LIST), 5);
    const uint32_t end = a24(2);
    for (;;) {
        // Mend: a list that ends short of the unit's own cell and gives no stop cell ends at its
        // end with the unit's own cell: the unit does not move.
        if (a24(5) >= end || a24(5) < STEP_LIST) {
            own_cell_to_d1_d2(a24(0));
            KIT_RTS();
            return;
        }
        at(0x0206C6);
        moveq(0, 1);
        moveq(0, 2);
        move_b(ind(5), dn(1));
        move_b(disp(5, 1), dn(2));
        cmp_b(ind(0), 2);
        if (!bcc(NE)) {
            cmp_b(disp(0, unit::COLUMN), 1);
            if (bcc(EQ))
                break;
        }
        at(0x0206DA);
        move_w(dn(2), dn(0));
        lsl_w(6, 0);
        add_w(dn(1), dn(0));
        cmpi_b(0xFF, index(3, 0, xd_w(0)));
        if (!bcc(EQ)) {
            btst(imm(0), index(4, 0, xd_w(0)));
            if (!bcc(EQ))
                break;
            at(0x0206F6);
            move_b(dn(2), ram(HC_ORIGIN_ROW));
            move_b(dn(1), ram(HC_ORIGIN_COLUMN));
            KIT_CALL(0x020702, bsr_w, 0x01F446); // fill_candidate_list
            bool taken = false;
            // The six tests 16 bytes apart; the last one falls into the taken cell.
            for (uint32_t k = 0; k < 6; ++k) {
                if (k)
                    at(0x020706 + 0x10 * k);
                move_w(ram(HC_INDEX + 2 + 2 * k), dn(0));
                if (bcc(MI))
                    continue;
                btst(imm(0), index(4, 0, xd_w(0)));
                if (k < 5) {
                    if (bcc(NE)) {
                        taken = true;
                        break;
                    }
                } else {
                    taken = !bcc(EQ);
                }
            }
            if (taken) {
                at(0x020766);
                moveq(0x3F, 1);
                and_w(dn(0), dn(1));
                move_w(dn(0), dn(2));
                lsr_w(6, 2);
                move_b(dn(1), ind(5));
                move_b(dn(2), disp(5, 1));
                KIT_RTS();
                return;
            }
        }
        at(0x0206F2);
        addq_l(2, an(5));
        bra();
    }
    at(0x0206F0);
    KIT_RTS();
}

// $01FA30: the path traced with A6 kept; $FF08E4 = the end of the step list. A6 is pushed with
// MOVEM, as random_keep_d1 and the map clears push their one register, and the trace is a JSR:
// that fills the span to $01FA46.
void path_setup_08e4()
{
    movem_l_to(A(6, 6), predec(7));
    KIT_CALL(0x01FA34, jsr(EA_ABSL), 0x0205A4); // trace_unit_path
    move_l(an(2), ram(AI_PATH_END));
    movem_l_from(postinc(7), A(6, 6));
    KIT_RTS();
}
