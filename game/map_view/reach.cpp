// The reach computation: cost map, zone of control, flood fill, target marking and the
// carrier tests, driven by map_reach_compute.
#include "game/map_view/map_view_kit.h"
#include "game/map_view/map_view_ram.h"
#include "game/map_view/map_view_routines.h"

using namespace kit;
using namespace map_view_ram;
using namespace map_view_kit;

// $0193E2: the six phases for the reach parameters $FFCD4A-$FFCD52; registers saved and
// restored as words (they come back sign-extended).
void map_reach_compute()
{
    movem_w_to(D(0, 7) | A(0, 6), predec(7));
    bclr(imm(7), ram(REACH_START_ROW));
    KIT_CALL(0x0193EC, bsr_w, 0x0198E4);
    KIT_CALL(0x0193F0, bsr_w, 0x0196E8);
    KIT_CALL(0x0193F4, bsr_w, 0x019962);
    KIT_CALL(0x0193F8, bsr_w, 0x0197DE);
    KIT_CALL(0x0193FC, bsr_w, 0x019420);
    KIT_CALL(0x019400, bsr_w, 0x01940A);
    movem_w_from(postinc(7), D(0, 7) | A(0, 6));
    KIT_RTS();
}

// $01940A: clears bit 3 of the start cell's CellFlagMap byte.
void reach_start_cell_clear()
{
    move_w(ram(REACH_START_ROW), dn(6));
    lsl_b(2, 6);
    lsr_w(2, 6);
    lea(absl(CELL_FLAGS), 6);
    bclr(imm(3), index(6, 0, xd_w(6)));
    KIT_RTS();
}

// $0198E4: spent map := $FF, CellFlagMap := 0, cost map := the entry cost of every cell for
// the movement class under the ground condition.
void reach_cost_map_build()
{
    lea(absl(SPENT_MAP), 6);
    move_w(imm(0x07FF), dn(7));
    moveq(-1, 0);
    uint32_t spent = kit::here();
    do {
        kit::at(spent);
        move_w(dn(0), postinc(6));
    } while (dbf(7));
    lea(absl(CELL_FLAGS), 6);
    move_w(imm(0x07FF), dn(7));
    moveq(0, 0);
    uint32_t flags = kit::here();
    do {
        kit::at(flags);
        move_w(dn(0), postinc(6));
    } while (dbf(7));
    moveq(0, 0);
    move_b(ram(REACH_CLASS), dn(0));
    mulu(imm(60), 0);
    lea(absl(MOVE_COSTS), 5);
    adda_l(dn(0), 5);
    lea(absl(MAP_CELLS), 1);
    lea(absl(COST_MAP), 2);
    lea(absl(TERRAIN_PAIRS), 6);
    moveq(0, 6);
    move_b(ram(GROUND_CONDITION), dn(6));
    add_w(dn(6), dn(6));
    move_w(imm(4095), dn(7));
    uint32_t cells = kit::here();
    do {
        kit::at(cells);
        moveq(0, 5);
        move_b(postinc(1), dn(5));
        if (bcc_w(MI)) {
            kit::at(0x019958);
            move_b(imm(0xFF), postinc(2));
            continue;
        }
        andi_w(0x7F, dn(5));
        mulu(imm(12), 5);
        add_w(dn(6), dn(5));
        moveq(0, 0);
        move_b(index(6, 0, xd_w(5)), dn(0));
        move_b(index(5, 0, xd_w(0)), postinc(2));
        bra_w();
    } while ((kit::at(0x01995C), dbf(7)));
    KIT_RTS();
}

// $019962: spent map byte of the start cell := 0 and the queue holds it alone; the queue
// pointers and map bases are left for the flood fill.
void reach_flood_seed()
{
    moveq(0, 6);
    move_b(ram(REACH_START_ROW), dn(6));
    andi_w(63, dn(6));
    lsl_w(6, 6);
    moveq(0, 5);
    move_b(ram(REACH_START_COLUMN), dn(5));
    andi_w(63, dn(5));
    add_w(dn(5), dn(6));
    lea(absl(SPENT_MAP), 5);
    clr_b(index(5, 0, xd_w(6)));
    lea(disp(5, static_cast<int16_t>(REACH_QUEUE - SPENT_MAP)), 1);
    move_w(dn(6), ind(1));
    lea(disp(1, 2), 2);
    lea(absw(static_cast<int16_t>(MAP_CELLS & 0xFFFF)), 3);
    lea(disp(5, static_cast<int16_t>(COST_MAP - SPENT_MAP)), 4);
    lea(disp(5, static_cast<int16_t>(CELL_FLAGS - SPENT_MAP)), 6);
    KIT_RTS();
}

namespace {
// D6 := the cell in D0 plus `offset` (MOVEQ, ADD.W: N shows an index above the grid).
void flood_neighbour(int offset)
{
    moveq(offset, 6);
    add_w(dn(0), dn(6));
}
// Z set when the column of the cell's low byte in D<from> is 0 (C = bit 6, the row's parity).
void flood_column_zero(int from)
{
    move_b(dn(from), dn(3));
    lsl_b(2, 3);
}
constexpr uint32_t kVisit = 0x019894;
} // namespace

// $0197DE: spreads first in, first out from the queued cells over their six neighbours.
// Even rows never lie on row 63 and odd rows never on row 0, so each side tests only the
// edges its row can touch; a neighbour in D6 whose column comes out 0 has left column 63.
void reach_flood_fill()
{
    constexpr uint32_t next = 0x0197DE, odd = 0x019842, tail = 0x01988C, back = 0x019890;
    for (;;) {
        kit::at(next);
        cmpa_l(an(1), 2);
        if (!bcc(NE))
            KIT_RTS();
        kit::at(0x0197E4);
        move_w(postinc(1), dn(0));
        cmpa_l(imm(REACH_QUEUE_END), 1);
        if (!bcc(NE))
            lea(disp(1, static_cast<int16_t>(REACH_QUEUE - REACH_QUEUE_END)), 1);
        kit::at(0x0197F2);
        moveq(0, 2);
        move_b(index(5, 0, xd_w(0)), dn(2));
        move_w(dn(2), ram(REACH_CELL_SPENT));
        flood_column_zero(0);
        bool to_tail = true;
        if (!bcc(CS)) {
            // Even row: -65, +63, +1, +64, -1, -64.
            if (!bcc(EQ)) {
                flood_neighbour(-65);
                if (!bcc(MI))
                    KIT_CALL(0x01980A, bsr_w, kVisit);
                kit::at(0x01980E);
                flood_neighbour(63);
                KIT_CALL(0x019812, bsr_w, kVisit);
            }
            kit::at(0x019816);
            flood_neighbour(1);
            flood_column_zero(6);
            if (!bcc(EQ))
                KIT_CALL(0x019820, bsr_w, kVisit);
            kit::at(0x019824);
            flood_neighbour(64);
            KIT_CALL(0x019828, bsr_w, kVisit);
            flood_column_zero(0);
            if (!bcc(EQ)) {
                flood_neighbour(-1);
                KIT_CALL(0x019836, bsr_w, kVisit);
            }
            kit::at(0x01983A);
            flood_neighbour(-64);
            if (!bcc(PL)) {
                bra();
                continue;
            }
        } else {
            // Odd row: +65, -63, -1, -64, +64, +1.
            kit::at(odd);
            flood_neighbour(65);
            flood_column_zero(6);
            if (!bcc(EQ)) {
                cmpi_w(0x1000, dn(6));
                if (!bcc(CC))
                    KIT_CALL(0x019852, bsr_w, kVisit);
                kit::at(0x019856);
                flood_neighbour(-63);
                KIT_CALL(0x01985A, bsr_w, kVisit);
            }
            kit::at(0x01985E);
            flood_column_zero(0);
            if (!bcc(EQ)) {
                flood_neighbour(-1);
                KIT_CALL(0x019868, bsr_w, kVisit);
            }
            kit::at(0x01986C);
            flood_neighbour(-64);
            KIT_CALL(0x019870, bsr_w, kVisit);
            flood_neighbour(64);
            cmpi_w(0x1000, dn(6));
            if (!bcc(CC))
                KIT_CALL(0x01987E, bsr_w, kVisit);
            kit::at(0x019882);
            flood_neighbour(1);
            flood_column_zero(6);
            to_tail = !bcc(EQ);
        }
        if (to_tail) {
            kit::at(tail);
            KIT_CALL(tail, bsr_w, kVisit);
        }
        kit::at(back);
        bra_w();
    }
}

// $019894: the neighbour in D6 takes the total spent + its cost when that is within the
// points and below its recorded total; queued unless already queued or in a zone of control.
void reach_visit_neighbour()
{
    move_w(dn(6), dn(2));
    moveq(0, 3);
    move_b(index(4, 0, xd_w(6)), dn(3));
    constexpr uint32_t done = 0x0198E2;
    cmpi_b(0xFF, dn(3));
    if (bcc_w(EQ)) {
        kit::at(done);
        KIT_RTS();
    }
    move_w(absl(REACH_CELL_SPENT), dn(4));
    add_w(dn(3), dn(4));
    cmp_w(absl(REACH_POINTS), 4);
    if (bcc_w(HI)) {
        kit::at(done);
        KIT_RTS();
    }
    cmp_b(index(5, 0, xd_w(6)), 4);
    if (bcc_w(CC)) {
        kit::at(done);
        KIT_RTS();
    }
    move_b(dn(4), index(5, 0, xd_w(6)));
    move_b(index(6, 0, xd_w(6)), dn(5));
    andi_b(0x0F, dn(5));
    if (bcc(NE)) {
        kit::at(done);
        KIT_RTS();
    }
    bset(imm(0), index(6, 0, xd_w(6)));
    move_w(dn(6), postinc(2));
    cmpa_l(imm(REACH_QUEUE_END), 2);
    if (bcc(NE)) {
        kit::at(done);
        KIT_RTS();
    }
    lea(absl(REACH_QUEUE), 2);
    KIT_RTS();
}

// $0196E8: unless reach_army has a high bit, marks the zone of control of every UnitRecord.
void reach_zone_of_control()
{
    move_b(ram(REACH_ARMY), dn(0));
    andi_b(0xF0, dn(0));
    if (!bcc(EQ))
        KIT_RTS();
    kit::at(0x0196F4);
    lea(absl(UNIT_RECORDS), 6);
    move_w(imm(255), dn(7));
    do {
        kit::at(0x0196FE);
        move_w(dn(7), predec(7));
        KIT_CALL(0x019700, bsr_w, 0x019710);
        move_w(postinc(7), dn(7));
        lea(disp(6, 24), 6);
    } while (dbf(7));
    KIT_RTS();
}

namespace {
// bset D3 in the CellFlagMap byte of the index word at `word` unless it is $FFFF; with
// `reached_only`, only in a byte whose bit 0 is set.
// `word_at`: the index word read as abs.L (else abs.W). Each mark ends at its label `next`.
void mark_neighbour(uint32_t word, int map_reg, bool reached_only, bool word_at, uint32_t next)
{
    move_w(word_at ? absl(word) : ram(word), dn(6));
    cmpi_w(0xFFFF, dn(6));
    if (bcc(EQ)) {
        kit::at(next);
        return;
    }
    if (reached_only) {
        btst(imm(0), index(map_reg, 0, xd_w(6)));
        if (bcc(EQ)) {
            kit::at(next);
            return;
        }
    }
    bset(dn(3), index(map_reg, 0, xd_w(6)));
    kit::at(next);
}
constexpr uint32_t kNeighbourOrder[6] = {NB_N1 + 2, NB_N3 + 2, NB_N5 + 2, NB_N2 + 2, NB_N4 + 2, NB_N6 + 2};
} // namespace

// $019710: a hostile unit at A6 that stands on the map and can engage the unit in hand marks
// its cell and neighbours with bit 3 (bit 7 when hidden by the fog).
void reach_zone_mark_unit()
{
    constexpr uint32_t done = 0x0197DC;
    cmpi_b(0xFE, ind(6));
    if (bcc_w(CC)) {
        kit::at(done);
        KIT_RTS();
    }
    moveq(0, 3);
    move_b(ram(REACH_ARMY), dn(3));
    andi_w(15, dn(3));
    lsl_w(5, 3);
    lea(absw(static_cast<int16_t>(ARMY_RECORDS & 0xFFFF)), 5);
    adda_w(dn(3), 5);
    move_b(disp(6, unit::ARMY), dn(4));
    btst(dn(4), disp(5, army::ALLIANCE));
    if (bcc_w(NE)) {
        kit::at(done);
        KIT_RTS();
    }
    btst(imm(4), disp(6, unit::STATUS));
    if (bcc_w(NE)) {
        kit::at(done);
        KIT_RTS();
    }
    move_l(an(6), predec(7));
    movea_l(an(6), 5);
    movea_l(ram(CURRENT_UNIT), 6);
    KIT_CALL(0x019748, jsr(EA_ABSL), 0x00DD7E);
    movea_l(postinc(7), 6);
    tst_b(dn(1));
    if (bcc_w(EQ)) {
        kit::at(done);
        KIT_RTS();
    }
    moveq(3, 3);
    tst_b(disp(6, unit::FLAGS));
    if (!bcc(PL))
        moveq(7, 3);
    kit::at(0x019760);
    move_b(ind(6), ram(NB_ROW));
    move_b(disp(6, unit::COLUMN), ram(NB_COLUMN));
    KIT_CALL(0x01976A, bsr_w, 0x01999C);
    lea(absl(CELL_FLAGS), 4);
    move_w(ram(NB_CENTRE), dn(6));
    bset(dn(3), index(4, 0, xd_w(6)));
    for (int i = 0; i < 6; ++i)
        mark_neighbour(kNeighbourOrder[i], 4, false, true, 0x01978C + 16 * static_cast<uint32_t>(i));
    KIT_RTS();
}

// $019630: the enemy unit at A6: its cell keeps bits 3, 7 (and 6 when hidden); when visible,
// its reached neighbours get bit D3.
void reach_mark_enemy_adjacent()
{
    move_b(ind(6), absl(NB_ROW));
    move_b(disp(6, unit::COLUMN), absl(NB_COLUMN));
    KIT_CALL(0x01963E, bsr_w, 0x01999C);
    lea(absl(CELL_FLAGS), 0);
    move_w(absl(NB_CENTRE), dn(6));
    tst_b(disp(6, unit::FLAGS));
    if (!bcc(PL)) {
        andi_b(0xC8, index(0, 0, xd_w(6)));
        KIT_RTS();
    }
    kit::at(0x01965C);
    andi_b(0x88, index(0, 0, xd_w(6)));
    for (int i = 0; i < 6; ++i)
        mark_neighbour(kNeighbourOrder[i], 0, true, false, 0x019678 + 22 * static_cast<uint32_t>(i));
    KIT_RTS();
}

namespace {
// A0 := the CellFlagMap byte of the unit at A6.
void cell_flag_of_unit()
{
    moveq(0, 0);
    move_b(ind(6), dn(0));
    lsl_w(6, 0);
    add_b(disp(6, unit::COLUMN), dn(0));
    lea(absl(CELL_FLAGS), 0);
    adda_w(dn(0), 0);
}

} // namespace

// $019420: CellFlagMap from the spent map (reached: bits 0 and 6), then, for a reach of an
// army, the marks of the other units: boardable carriers, cells next to visible enemies.
void reach_mark_targets()
{
    constexpr uint32_t fail = 0x019520, pop = 0x019524, next_unit = 0x019526;
    lea(absl(SPENT_MAP), 5);
    lea(absl(CELL_FLAGS), 6);
    move_w(imm(4095), dn(7));
    do {
        kit::at(0x019430);
        cmpi_b(0xFF, postinc(5));
        if (bcc(EQ)) {
            kit::at(0x01943C);
            clr_b(postinc(6));
            continue;
        }
        ori_b(0x41, postinc(6));
        bra();
    } while ((kit::at(0x01943E), dbf(7)));
    move_b(ram(REACH_ARMY), dn(0));
    andi_b(0xF0, dn(0));
    if (bcc_w(NE)) {
        kit::at(0x019532);
        KIT_RTS();
    }
    lea(absw(static_cast<int16_t>(UNIT_RECORDS & 0xFFFF)), 6);
    do {
        kit::at(0x019452);
        cmpa_l(ram(CURRENT_UNIT), 6);
        if (bcc_w(EQ))
            continue;
        cmpi_b(0xFE, ind(6));
        if (bcc_w(CC))
            continue;
        btst(imm(4), disp(6, unit::STATUS));
        if (bcc_w(NE))
            continue;
        move_l(an(6), predec(7));
        cell_flag_of_unit();
        const uint32_t cell = m68k_regs.a[0];
        move_b(disp(6, unit::ARMY), dn(1));
        cmp_b(ram(CURRENT_ARMY_NUMBER), 1);
        bool failed = true;
        if (!bcc(EQ)) {
            movea_l(ram(CURRENT_ARMY), 1);
            btst(dn(1), disp(1, army::ALLIANCE));
            if (!bcc_w(NE)) {
                moveq(2, 3);
                KIT_CALL(0x019498, bsr_w, 0x019630);
                bra_w();
                failed = false;
            }
        } else {
            kit::at(0x0194A0);
            do { // the boarding test; the first failing condition ends it
                movea_l(ram(CURRENT_UNIT_TYPE), 1);
                moveq(0, 1);
                move_b(disp(1, T_CARGO), dn(1));
                lsr_b(5, 1);
                if (bcc(EQ))
                    break;
                subq_w(1, dn(1));
                type_record_of(6, 0, 3);
                KIT_CALL(0x0194C2, bsr_w, 0x019564);
                if (bcc(LS))
                    break;
                btst(imm(4), disp(3, unit_type::FLAG_BITS));
                if (!bcc(NE)) {
                    KIT_CALL(0x0194D0, bsr_w, 0x019534);
                    if (bcc(CS))
                        break;
                }
                kit::at(0x0194D6);
                cell_flag_of_unit();
                tst_b(ind(0));
                if (bcc(EQ))
                    break;
                move_b(ind(6), dn(2));
                move_b(disp(6, unit::COLUMN), dn(1));
                KIT_CALL(0x0194F2, jsr(EA_ABSL), 0x019B26);
                mulu(imm(6), 0);
                moveq(0, 1);
                move_b(disp(3, unit_type::ACTION_COLUMN), dn(1));
                lsr_b(4, 1);
                add_w(dn(1), dn(0));
                lea(absl(BOARDING_ROWS), 1);
                tst_b(index(1, 0, xd_w(0)));
                if (bcc(EQ))
                    break;
                bclr(imm(2), ind(0));
                bclr(imm(0), ind(0));
                bset(imm(1), ind(0));
                bra();
                failed = false;
            } while (false);
        }
        if (failed) {
            kit::at(fail);
            // The carrier tests leave A0 at the carrier's record: the mark goes to its cell's
            // byte, worked out before them.
            m68k_regs.a[0] = cell;
            andi_b(0xB8, ind(0));
        }
        kit::at(pop);
        movea_l(postinc(7), 6);
    } while ((kit::at(next_unit), lea(disp(6, 24), 6), cmpa_w(imm(UNITS_END & 0xFFFF), 6), bcc_w(CS)));
    KIT_RTS();
}

// $019534: flags of the carrier's strength (doubled below full strength 10) against the
// unit in hand's strength; carry when lower.
void carrier_strength_compare()
{
    movea_l(absl(CURRENT_UNIT), 4);
    moveq(0, 2);
    move_b(disp(6, unit::STATUS), dn(2));
    andi_b(0x0F, dn(2));
    moveq(0, 1);
    move_b(disp(4, unit::STATUS), dn(1));
    andi_b(0x0F, dn(1));
    moveq(0, 6);
    move_b(disp(3, unit_type::STRENGTH_SIGHT), dn(6));
    andi_b(0x0F, dn(6));
    cmpi_b(10, dn(6));
    if (!bcc(CC))
        add_b(dn(2), dn(2));
    kit::at(0x019560);
    cmp_b(dn(1), 2);
    KIT_RTS();
}

// $019564: whether the carrier at A6 (type A3) has a place for cargo class D1 + 1: higher =
// a place, lower or same = none.
void carrier_capacity_check()
{
    lea(absl(CARGO_COUNTS), 2);
    clr_l(ind(2));
    clr_l(disp(2, 4));
    static constexpr uint32_t kSites[4] = {0x019574, 0x01957C, 0x019584, 0x01958C};
    for (int slot = 0; slot < 4; ++slot) {
        move_b(disp(6, static_cast<int16_t>(unit::CARGO + slot)), dn(2));
        KIT_CALL(kSites[slot], bsr_w, 0x0195F0);
    }
    KIT_CALL(0x019590, bsr_w, 0x0195AC);
    cmp_b(disp(2, 7), 0);
    if (bcc(LS)) {
        kit::at(0x0195AA);
        KIT_RTS();
    }
    move_w(dn(1), dn(5));
    add_w(dn(5), dn(5));
    add_w(dn(1), dn(5));
    shift_r<W, alu::lsr>(5, 3);
    andi_w(7, dn(3));
    cmp_b(index(2, 0, xd_w(1)), 3);
    KIT_RTS();
}

// $0195F0: counts the unit named by the cargo slot byte D2 (bit 7 = empty) in its class
// counter and the total.
void cargo_class_count_slot()
{
    andi_w(0xFF, dn(2));
    btst(imm(7), dn(2));
    if (bcc(NE)) {
        kit::at(0x01962E);
        KIT_RTS();
    }
    movea_l(absl(CURRENT_ARMY), 1);
    movea_l(disp(1, army::FIRST_UNIT), 1);
    mulu(imm(24), 2);
    adda_l(dn(2), 1);
    type_record_of(1, 3, 1);
    move_b(disp(1, T_CARGO), dn(3));
    lsr_b(5, 3);
    andi_w(7, dn(3));
    // A carried unit of class 0 has no class counter: it counts in the total only.
    if ((m68k_regs.d[3] & 0xFF) != 0)
        addq_b(1, index(2, -1, xd_w(3)));
    addq_b(1, disp(2, 7));
    KIT_RTS();
}

// $0195AC: D3 := the carrier type's capacity word raised by $1041 per unit of ammunition of
// its kind-132 weapon; D0 := the largest of its five 3-bit fields.
void carrier_capacity_word()
{
    move_l(dn(7), predec(7));
    movea_l(an(6), 0);
    move_w(imm(132), dn(0));
    KIT_CALL(0x0195B4, jsr(EA_ABSL), 0x00D060); // $00D060 lies beyond abs.W and BSR.W
    move_w(disp(3, unit_type::CAPACITY), dn(3));
    tst_b(dn(0));
    if (!bcc(MI)) {
        andi_w(3, dn(0));
        moveq(0, 5);
        move_b(index(6, unit::AMMO, xd_w(0)), dn(5));
        // No ammunition means no raise (the slot is reported only with ammunition left).
        if ((m68k_regs.d[5] & 0xFF) != 0) {
            subq_w(1, dn(5));
            uint32_t head = kit::here();
            do {
                kit::at(head);
                addi_w(0x1041, dn(3));
            } while (dbf(5));
        }
    }
    kit::at(0x0195D6);
    move_w(dn(3), dn(6));
    moveq(0, 0);
    moveq(4, 5);
    uint32_t fields = kit::here();
    do {
        kit::at(fields);
        moveq(7, 7);
        and_w(dn(6), dn(7));
        cmp_b(dn(0), 7);
        if (!bcc(CS))
            move_b(dn(7), dn(0));
        kit::at(0x0195E6);
        lsr_w(3, 6);
    } while (dbf(5));
    move_l(postinc(7), dn(7));
    KIT_RTS();
}
