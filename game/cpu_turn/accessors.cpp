// Unit, army and map accessors of the computer turn: work-map clears, the may-act test and the
// carrier search, type and army records, units by cell, the cell probe, cell indices, the hex
// distance, the current unit, the view, the random draw that keeps D1, the reach that keeps
// every register and the plain move to the chosen cell.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"

using namespace kit;
using namespace cpu_turn_ram;

namespace {

// The body of the two map clears from `entry`: 1,024 longs of 0 from `map`.
void clear_work_map(uint32_t entry, uint32_t map)
{
    movem_l_to(A(0, 0), predec(7));
    lea(absl(map), 0);
    move_w(imm(0x3FF), dn(7));
    do {
        at(entry + 0x0E);
        move_l(imm(0), postinc(0));
    } while (dbf(7));
    movem_l_from(postinc(7), A(0, 0));
    KIT_RTS();
}

// The body of the two type look-ups: A6 = the UnitTypeRecord of the record at A`record`.
void type_record_of(int record)
{
    move_l(dn(0), predec(7));
    move_w(disp(record, unit::TYPE), dn(0));
    andi_l(0xFFFF, dn(0));
    mulu(imm(unit_type::SIZE), 0);
    lea(absl(unit_type::TABLE), 6);
    adda_l(dn(0), 6);
    move_l(postinc(7), dn(0));
    KIT_RTS();
}

} // namespace

// $01F6B0: the score map cleared.
void clear_work_map_3000() { clear_work_map(0x01F6B0, SCORE_MAP); }

// $01F6CE: the avoid map cleared. Its steps end 30 bytes before $01F70A.
void clear_work_map_1000() { clear_work_map(0x01F6CE, AVOID_MAP); }

// $01F70A: D0 = 1 (Z clear) when the unit at A0 may act this turn: in use, not acted, and on the
// map or aboard a carrier it may act from.
void unit_can_act()
{
    cmpi_b(0xFE, ind(0));
    if (!bcc(CC)) {
        btst(imm(7), disp(0, unit::STATUS));
        if (!bcc(NE)) {
            btst(imm(4), disp(0, unit::STATUS));
            if (!bcc(NE)) {
                moveq(1, 0);
                KIT_RTS();
                return;
            }
            KIT_CALL(0x01F724, jsr(EA_ABSL), 0x0204F2); // find_unit_carrier
            KIT_RTS();
            return;
        }
    }
    at(0x01F72C);
    moveq(0, 0);
    KIT_RTS();
}

// $01F730: A6 = the UnitTypeRecord of the unit at A0.
void unit_type_record() { type_record_of(0); }

// $01F74C: A6 = the UnitTypeRecord of the unit at A1.
void unit_type_record_a1() { type_record_of(1); }

// $01F768: D1 = the UnitRecord of unit D1.b of army D2.b, D2 = the army's first UnitRecord,
// A4 = its ArmyRecord.
void army_unit_record()
{
    andi_l(0xFF, dn(2));
    andi_l(0xFF, dn(1));
    lsl_w(5, 2);
    lea(absl(ARMY_RECORDS), 4);
    adda_w(dn(2), 4);
    move_l(disp(4, army::FIRST_UNIT), dn(2));
    mulu(imm(unit::SIZE), 1);
    add_l(dn(2), dn(1));
    KIT_RTS();
}

// $01F78A: find_army_unit_at with the cell column-first (D1 column, D2 row).
void jump_find_army_unit_at()
{
    exg(m68k_regs.d[1], m68k_regs.d[2]);
    KIT_TAIL(0x01F78C); // find_army_unit_at
}

// $01FA2A: the computer turn's jump into hex_cell_neighbours.
void jump_hex_cell_neighbours()
{
    jmp(absl(0x01999C));
    KIT_TAIL(0x01999C); // hex_cell_neighbours
}

// $01F78C: the unit not aboard a carrier on the cell D1 row / D2 column, armies 0-7 in play and
// their slots in order: D1 = its index, D2 = its army, A1 = its record; none: D1 = D2 = $FF.
// Its steps end 20 bytes before $01F810: no consistent choice of forms fills the rest.
void find_army_unit_at()
{
    andi_l(0x3F, dn(2));
    andi_l(0x3F, dn(1));
    movem_l_to(D(0, 0) | D(3, 4) | A(0, 0), predec(7));
    moveq(0, 3);
    do {
        KIT_CALL(0x01F79E, bsr_w, 0x02025C); // army_record_address
        movea_l(an(0), 2);
        tst_b(disp(0, army::CONTROL));
        if (!bcc(EQ)) {
            movea_l(disp(0, army::FIRST_UNIT), 0);
            moveq(0, 4);
            do {
                at(0x01F7B0);
                move_b(ind(0), dn(0));
                cmpi_b(0xFE, dn(0));
                if (!bcc(CC)) {
                    andi_b(0x3F, dn(0));
                    cmp_b(dn(1), 0);
                    if (!bcc(NE)) {
                        btst(imm(4), disp(0, unit::STATUS));
                        if (!bcc(NE)) {
                            cmp_b(disp(0, unit::COLUMN), 2);
                            if (bcc(EQ)) {
                                at(0x01F7EC);
                                moveq(0, 1);
                                move_b(dn(4), dn(1));
                                moveq(0, 2);
                                move_b(dn(3), dn(2));
                                movea_l(an(0), 1);
                                movem_l_from(postinc(7), D(0, 0) | D(3, 4) | A(0, 0));
                                KIT_RTS();
                                return;
                            }
                        }
                    }
                }
                at(0x01F7CE);
                lea(disp(0, unit::SIZE), 0);
                addq_b(1, dn(4));
                cmp_b(disp(2, army::SLOT_COUNT), 4);
            } while (bcc(CS));
        }
        at(0x01F7DA);
        addq_w(1, dn(3));
        cmpi_w(ARMY_COUNT, dn(3));
    } while (bcc(CS));
    move_b(imm(0xFF), dn(1));
    move_b(imm(0xFF), dn(2));
    bra();
    at(0x01F7F6);
    movem_l_from(postinc(7), D(0, 0) | D(3, 4) | A(0, 0));
    KIT_RTS();
}

// $01F810: the cell probe of $FF08D0 (row) / $FF08D1 (column): index, reach byte and occupant,
// or $FFFF in its four words off the 64 x 64 grid.
// Its steps end 28 bytes before $01F8B6: no consistent choice of forms fills the rest.
void candidate_cell_probe()
{
    movem_l_to(D(0, 2) | A(4, 4), predec(7));
    moveq(0, 1);
    moveq(0, 2);
    move_b(ram(PROBE_ROW), dn(1));
    move_b(ram(PROBE_COLUMN), dn(2));
    KIT_CALL(0x01F824, bsr_w, 0x01F8B6); // clip_cell_coords
    cmpi_b(0xFF, dn(2));
    if (!bcc(NE)) {
        move_w(imm(0xFFFF), ram(PROBE_ROW));
        move_w(imm(0xFFFF), ram(PROBE_INDEX));
        move_w(imm(0xFFFF), ram(PROBE_REACH));
        move_w(imm(0xFFFF), ram(PROBE_UNIT));
        bra();
    } else {
        at(0x01F850);
        move_b(dn(1), ram(PROBE_ROW));
        move_b(dn(2), ram(PROBE_COLUMN));
        KIT_CALL(0x01F85C, bsr_w, 0x01F8D6); // map_cell_index_row_first
        move_w(dn(1), ram(PROBE_INDEX));
        lea(absl(SPENT_MAP), 4);
        move_b(index(4, 0, xd_w(1)), ram(PROBE_REACH));
        moveq(0, 1);
        moveq(0, 2);
        move_b(ram(PROBE_ROW), dn(1));
        move_b(ram(PROBE_COLUMN), dn(2));
        KIT_CALL(0x01F884, bsr_w, 0x01F78C); // find_army_unit_at
        move_b(dn(1), ram(PROBE_UNIT));
        move_b(dn(2), ram(PROBE_UNIT + 1));
    }
    at(0x01F894);
    movem_l_from(postinc(7), D(0, 2) | A(4, 4));
    KIT_RTS();
}

// $01F8B6: D1 = D2 = -1 when the row D1.b or the column D2.b is above 63. Word branches and
// long immediates fill the span to $01F8D6.
void clip_cell_coords()
{
    cmpi_b(63, dn(2));
    if (!bcc_w(HI)) {
        cmpi_b(63, dn(1));
        if (!bcc_w(HI)) {
            KIT_RTS();
            return;
        }
    }
    at(0x01F8C8);
    move_l(imm(0xFFFFFFFF), dn(1));
    move_l(imm(0xFFFFFFFF), dn(2));
    KIT_RTS();
}

// $01F8D6: D1 = the index of the cell D1 row / D2 column (both cut to 6 bits).
// Its steps end 2 bytes before $01F8EA.
void map_cell_index_row_first()
{
    andi_l(0x3F, dn(1));
    andi_l(0x3F, dn(2));
    lsl_w(6, 1);
    add_w(dn(2), dn(1));
    KIT_RTS();
}

// $01F8EA: D1 = the index of the cell D1 column / D2 row (both cut to 6 bits).
// Its steps end 2 bytes before $01F8FE.
void map_cell_index()
{
    andi_l(0x3F, dn(1));
    andi_l(0x3F, dn(2));
    lsl_w(6, 2);
    add_l(dn(2), dn(1));
    KIT_RTS();
}

// $01FA46: the reach computation with every register kept whole.
void call_map_range_saving_regs()
{
    movem_l_to(D(0, 7) | A(0, 6), predec(7));
    KIT_CALL(0x01FA4A, jsr(EA_ABSL), 0x0193E2); // map_reach_compute
    movem_l_from(postinc(7), D(0, 7) | A(0, 6));
    KIT_RTS();
}

// $01FA56: the acting unit moved to $FF0838/$FF0839, taken out of its carrier first when it
// acts from aboard; D0 as the move returns it. A word branch and long operands fill the span to
// $01FAA6.
void move_unit_to_destination()
{
    move_b(ram(AI_UNIT_INDEX), dn(3));
    movea_l(ram(AI_UNIT), 0);
    KIT_CALL(0x01FA62, bsr_w, 0x0204F2); // find_unit_carrier
    tst_b(dn(0));
    if (!bcc_w(EQ)) {
        move_l(ram(AI_CARRIER), absl(CURRENT_UNIT));
        move_l(ram(AI_CARRIER_SLOT), absl(CARRIER_SLOT_POINTER));
        KIT_CALL(0x01FA80, jsr(EA_ABSL), 0x00C3D8); // unit_switch_from_list
    }
    at(0x01FA86);
    movem_l_to(A(0, 1) | A(6, 6), predec(7));
    moveq(0, 1);
    moveq(0, 2);
    move_b(ram(AI_DEST_ROW), dn(2));
    move_b(ram(AI_DEST_COLUMN), dn(1));
    KIT_CALL(0x01FA9A, jsr(EA_ABSL), 0x00AB34); // unit_move_execute
    movem_l_from(postinc(7), A(0, 1) | A(6, 6));
    KIT_RTS();
}

// $01FAA6: D0.b = the hex distance between D1 column / D2 row and D3 column / D4 row.
void map_cell_distance()
{
    movem_l_to(D(1, 7), predec(7));
    andi_l(0x3F, dn(1));
    andi_l(0x3F, dn(2));
    andi_l(0x3F, dn(3));
    andi_l(0x3F, dn(4));
    KIT_CALL(0x01FAC2, jsr(EA_ABSL), 0x00F53A); // hex_distance
    move_b(dn(1), dn(0));
    movem_l_from(postinc(7), D(1, 7));
    KIT_RTS();
}

// $01FAD0: the unit at A0 made current, its record copied to $FFD000.
void set_current_unit()
{
    KIT_CALL(0x01FAD0, bsr_w, 0x01F730); // unit_type_record
    move_l(an(0), ram(CURRENT_UNIT));
    move_l(an(6), ram(CURRENT_UNIT_TYPE));
    movea_l(an(0), 2);
    lea(ram(UNIT_COPY), 3);
    moveq(23, 7);
    do {
        at(0x01FAE4);
        move_b(postinc(2), postinc(3));
    } while (dbf(7));
    KIT_RTS();
}

// $01FAEC: the map view and cursor centred on the unit at A0.
// Its steps end 6 bytes before $01FB08: no consistent choice of forms fills the rest.
void ai_cursor_to_unit()
{
    moveq(0, 1);
    moveq(0, 2);
    move_b(ind(0), dn(2));
    move_b(disp(0, unit::COLUMN), dn(1));
    move_l(an(0), predec(7));
    KIT_CALL(0x01FAF8, jsr(EA_ABSL), 0x008FEA); // view_centre_on_cell
    movea_l(postinc(7), 0);
    KIT_RTS();
}

// $01FB08: a random draw that keeps D1.
void random_keep_d1()
{
    movem_l_to(D(1, 1), predec(7));
    KIT_CALL(0x01FB0C, jsr(EA_ABSL), 0x005AF4); // random_next
    movem_l_from(postinc(7), D(1, 1));
    KIT_RTS();
}

// $0204F2: D0 = 1 (Z clear) when the unit at A0 (index D3.b) is aboard a carrier of the army that
// has not acted and its type may act from aboard: $FF0940 = the carrier, $FF0944 = the cargo
// slot byte that holds it.
// Its steps end 6 bytes before $020558: no consistent choice of forms fills the rest.
void find_unit_carrier()
{
    KIT_CALL(0x0204F2, bsr_w, 0x01F730); // unit_type_record
    btst(imm(1), disp(6, ai_type::FLAGS));
    if (!bcc(EQ)) {
        btst(imm(4), disp(0, unit::STATUS));
        if (!bcc(EQ)) {
            movea_l(ram(AI_FIRST_UNIT), 1);
            moveq(0, 7);
            do {
                at(0x02050E);
                lea(disp(1, unit::CARGO), 2);
                bool found = false;
                for (int slot = 0; slot < 4 && !found; ++slot) {
                    if (slot > 0)
                        addq_l(1, an(2));
                    cmp_b(ind(2), 3);
                    found = bcc(EQ);
                }
                if (found) {
                    at(0x02053A);
                    btst(imm(7), disp(1, unit::STATUS));
                    if (bcc(NE))
                        break;
                    move_l(an(1), ram(AI_CARRIER));
                    move_l(an(2), ram(AI_CARRIER_SLOT));
                    moveq(1, 0);
                    KIT_RTS();
                    return;
                }
                lea(disp(1, unit::SIZE), 1);
                addq_b(1, dn(7));
                cmp_b(ram(AI_SLOT_COUNT), 7);
            } while (bcc(CS));
        }
    }
    at(0x020536);
    moveq(0, 0);
    KIT_RTS();
}
