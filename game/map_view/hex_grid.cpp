// The hex grid: distances in cells, terrain attributes of a cell, the unit on a cell or under
// the cursor, and the six neighbours of a cell.
#include "game/map_view/map_view_kit.h"
#include "game/map_view/map_view_ram.h"
#include "game/map_view/map_view_routines.h"

using namespace kit;
using namespace map_view_ram;
using namespace map_view_kit;

// $00F52A: D2/D1 := row/column of the record at A0, D4/D3 := those of A1; on into hex_distance.
void hex_distance_of_records()
{
    move_b(disp(0, unit::ROW), dn(2));
    move_b(disp(0, unit::COLUMN), dn(1));
    move_b(disp(1, unit::ROW), dn(4));
    move_b(disp(1, unit::COLUMN), dn(3));
    KIT_TAIL(0x00F53A);
}

// $00F53A: D1.b := cells between (D2 row, D1 column) and (D4 row, D3 column), in doubled
// columns; Z set when 0.
void hex_distance()
{
    add_b(dn(1), dn(1));
    btst(imm(0), dn(2));
    if (!bcc(EQ))
        addq_b(1, dn(1));
    kit::at(0x00F544);
    add_b(dn(3), dn(3));
    btst(imm(0), dn(4));
    if (!bcc(EQ))
        addq_b(1, dn(3));
    kit::at(0x00F54E);
    sub_b(dn(4), dn(2));
    if (!bcc(CC))
        neg_b(dn(2));
    kit::at(0x00F554);
    sub_b(dn(3), dn(1));
    if (!bcc(CC))
        neg_b(dn(1));
    kit::at(0x00F55A);
    cmp_b(dn(2), 1);
    if (!bcc(LS)) {
        add_b(dn(2), dn(1));
        lsr_b(1, 1);
        KIT_RTS();
    }
    kit::at(0x00F564);
    move_b(dn(2), dn(1));
    KIT_RTS();
}

// $019B26: D0 := MapCells[(D2 & 63) x 64 + (D1 & 63)] (D1, D2 left masked); on into
// terrain_attr_lookup.
void map_terrain_at()
{
    andi_w(0x3F, dn(1));
    andi_w(0x3F, dn(2));
    move_l(an(6), predec(7));
    lea(absw(static_cast<int16_t>(MAP_CELLS & 0xFFFF)), 6);
    move_w(dn(2), dn(0));
    lsl_w(6, 0);
    add_w(dn(1), dn(0));
    move_b(index(6, 0, xd_w(0)), dn(0));
    movea_l(postinc(7), 6);
    KIT_TAIL(0x019B40);
}

// $019B40: for terrain code D0.b below 69: D1 := movement kind, D0 := terrain class of the
// ground condition's pair, flags of D1.b; otherwise D0 := 0 with Z set.
void terrain_attr_lookup()
{
    cmpi_b(69, dn(0));
    if (!bcc(CS)) {
        moveq(0, 0);
        KIT_RTS();
    }
    kit::at(0x019B4A);
    movem_l_to(D(6, 6) | A(6, 6), predec(7));
    andi_w(0x7F, dn(0));
    lsl_w(2, 0); // 12 x the code: 4 + 8
    move_w(dn(0), dn(6));
    add_w(dn(0), dn(0));
    add_w(dn(6), dn(0));
    moveq(0, 6);
    move_b(ram(GROUND_CONDITION), dn(6));
    add_w(dn(6), dn(6));
    add_w(dn(6), dn(0));
    lea(absl(TERRAIN_PAIRS), 6);
    adda_w(dn(0), 6);
    moveq(0, 1);
    move_b(postinc(6), dn(1));
    moveq(0, 0);
    move_b(ind(6), dn(0));
    movem_l_from(postinc(7), D(6, 6) | A(6, 6));
    tst_b(dn(1));
    KIT_RTS();
}

// $012620: D1.b/D2.b := the map cell under the cursor; on into find_unit_at_cell.
void unit_under_cursor()
{
    move_b(ram(CURSOR_COLUMN), dn(1));
    add_b(ram(ORIGIN_COLUMN), dn(1));
    move_b(ram(CURSOR_ROW), dn(2));
    add_b(ram(ORIGIN_ROW), dn(2));
    KIT_TAIL(0x012630);
}

// $012630: the first UnitRecord not aboard a carrier on (D2 row, D1 column): D0 := 1, A1 := the
// record, A0 := its type, D6 := 34 x type; none: D0 := 0, A1 := $FFC800.
void find_unit_at_cell()
{
    andi_w(0x3F, dn(1));
    andi_w(0x3F, dn(2));
    lea(absw(static_cast<int16_t>(UNIT_RECORDS & 0xFFFF)), 1);
    move_w(imm(255), dn(7));
    do {
        kit::at(0x012640);
        cmp_b(ind(1), 2);
        if (bcc(NE))
            continue;
        cmp_b(disp(1, unit::COLUMN), 1);
        if (bcc(NE))
            continue;
        btst(imm(4), disp(1, unit::STATUS));
        if (bcc(NE))
            continue;
        type_record_of(1, 6, 0);
        moveq(1, 0);
        KIT_RTS();
    } while ((kit::at(0x012668), lea(disp(1, 24), 1), dbf(7)));
    moveq(0, 0);
    KIT_RTS();
}

namespace {
// One neighbour into the coordinate word at `at` (the index word follows): the column in D5,
// the row in D6 (bytes); $FFFF in both words when either is off the 64 x 64 grid (the row is
// not tested for the neighbours of the centre's own row).
void neighbour_store(uint32_t at, bool test_row)
{
    uint32_t base = kit::here(); // the stores' labels lie at fixed distances from here
    const uint32_t off = base + (test_row ? 40u : 34u), next = off + 12;
    auto off_grid = [=] {
        kit::at(off);
        move_w(imm(0xFFFF), ram(at));
        move_w(imm(0xFFFF), ram(at + 2));
        kit::at(next);
    };
    cmpi_b(64, dn(5));
    if (bcc(CC))
        return off_grid();
    if (test_row) {
        cmpi_b(64, dn(6));
        if (bcc(CC))
            return off_grid();
    }
    move_b(dn(6), absl(at));
    move_b(dn(5), absl(at + 1));
    andi_w(0xFF, dn(6));
    lsl_w(6, 6);
    add_b(dn(5), dn(6));
    move_w(dn(6), absl(at + 2));
    bra();
    kit::at(next);
}
} // namespace

// $01999C: the centre index and the six neighbours of the cell ($FFCD54 row,
// $FFCD55 column) into the HexNeighbours block; off-grid neighbours get $FFFF pairs.
void hex_cell_neighbours()
{
    moveq(0, 6);
    move_b(absl(NB_ROW), dn(6));
    lsl_w(6, 6);
    add_b(absl(NB_COLUMN), dn(6));
    move_w(dn(6), absl(NB_CENTRE));
    // N3 and N4: the same row.
    move_b(ram(NB_ROW), dn(6));
    move_b(ram(NB_COLUMN), dn(5));
    subq_b(1, dn(5));
    neighbour_store(NB_N3, false);
    move_b(ram(NB_ROW), dn(6));
    move_b(ram(NB_COLUMN), dn(5));
    addq_b(1, dn(5));
    neighbour_store(NB_N4, false);
    // N1, N5, N2, N6: the rows below and above, by the centre row's parity.
    moveq(1, 4);
    and_b(ram(NB_ROW), dn(4));
    static constexpr struct { uint32_t at; int8_t row; int8_t column; } kRows[4] = {
        {NB_N1, 1, -1}, {NB_N5, -1, -1}, {NB_N2, 1, 0}, {NB_N6, -1, 0}};
    for (const auto& n : kRows) {
        // N5 takes N1's column, still in D5 after N1's store.
        if (n.at != NB_N5) {
            move_b(ram(NB_COLUMN), dn(5));
            add_b(dn(4), dn(5));
            if (n.column < 0)
                subq_b(1, dn(5));
        }
        move_b(ram(NB_ROW), dn(6));
        if (n.row > 0)
            addq_b(1, dn(6));
        else
            subq_b(1, dn(6));
        neighbour_store(n.at, true);
    }
    KIT_RTS();
}
