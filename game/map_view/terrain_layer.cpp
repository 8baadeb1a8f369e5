// The terrain layer of the map view: the window's cells drawn into the plane buffers' view
// ring with their terrain graphics and brightness, the exposed edge of a one-cell scroll, and
// the full redraw.
#include "game/map_view/map_view_kit.h"
#include "game/map_view/map_view_ram.h"
#include "game/map_view/map_view_routines.h"

using namespace kit;
using namespace map_view_ram;

namespace {
// A<reg> (plus D<x>.w; x < 0: none) as the address of a byte of the 4 KB map at `base`
// ($FFA000 MapCells, $FF7000 CellFlagMap): an address that leaves the map (a view or a
// neighbour past the map's edge) is taken modulo the map for the one access, by moving A<reg>
// by whole maps at no guest cost. The caller puts back the value returned after the access.
uint32_t wrap_into_map(int reg, int x, uint32_t base)
{
    const uint32_t saved = areg(reg);
    const uint32_t offset = x >= 0 ? static_cast<uint32_t>(static_cast<int16_t>(dreg(x))) : 0;
    const uint32_t a = (saved + offset) & 0xFFFFFF;
    if (a - base >= 0x1000)
        m68k_regs.a[reg] = saved + (base + (a & 0xFFF)) - a;
    return saved;
}

// D5 := class mask of the neighbour at A3 + (A5)+, the table entry of its 7-bit code, AND D0.
void neighbour_class_and(bool clear_first)
{
    move_w(postinc(5), dn(4));
    if (clear_first)
        moveq(0, 5);
    const uint32_t a3 = wrap_into_map(3, 4, MAP_CELLS);
    move_b(index(3, 0, xd_w(4)), dn(5));
    m68k_regs.a[3] = a3;
    andi_w(0x7F, dn(5));
    lsl_w(2, 5);
    move_l(index(4, 0, xd_w(5)), dn(5));
    and_l(dn(0), dn(5));
}

// A5 := the neighbour offset table of the parity in D1 bit 0.
void neighbour_table(uint32_t after)
{
    lea(pcdisp(NEIGHBOURS_EVEN), 5);
    btst(imm(0), dn(1));
    if (!bcc(EQ))
        lea(pcdisp(NEIGHBOURS_ODD), 5);
    kit::at(after);
}

// The exposed-edge shape: A3/A0 := the cell of index D0 in MapCells/CellFlagMap.
void point_at_index()
{
    lea(ram(MAP_CELLS), 3);
    adda_w(dn(0), 3);
    lea(absl(CELL_FLAGS), 0);
    adda_w(dn(0), 0);
}

// D0 := origin row x 64 with the origin column added to the low byte.
void origin_index()
{
    moveq(0, 0);
    move_b(ram(ORIGIN_ROW), dn(0));
    lsl_w(6, 0);
    add_b(ram(ORIGIN_COLUMN), dn(0));
}
} // namespace

// $012DC0: the whole window (10 rows of 14 cells from the cell left of the origin) and its
// units, unless a computer army plays unseen; the plane update requested.
void redraw_map_view()
{
    tst_b(ram(CPU_TURN_DISPLAY));
    if (bcc(NE)) {
        kit::at(0x012E12);
        KIT_RTS();
    }
    clr_b(ram(DISPLAY_READY));
    bset(imm(0), ram(VIEW_UPDATE));
    origin_index();
    subq_w(1, dn(0));
    point_at_index();
    moveq(9, 1);
    do {
        kit::at(0x012DEE);
        moveq(13, 2);
        do
            KIT_CALL(0x012DF0, bsr_w, 0x012EDA);
        while ((addq_l(1, an(3)), addq_l(1, an(0)), dbf(2)));
        lea(disp(3, 50), 3);
        lea(disp(0, 50), 0);
    } while (dbf(1));
    KIT_CALL(0x012E08, bsr_w, 0x01293E);
    move_b(imm(1), ram(DISPLAY_READY));
    KIT_RTS();
}

namespace {
// Draws `cells` cells from A3/A0, stepping by `step`; D2 (row ones) or D1 (column ones)
// counts. True when the routine must return at once.
bool draw_edge(uint32_t site, int cells, int16_t step, int counter)
{
    moveq(static_cast<int8_t>(cells - 1), counter);
    do {
        MV_HELPER_CALL(site, bsr_w, 0x012EDA);
        if (step == 1) {
            addq_l(1, an(3));
            addq_l(1, an(0));
        } else {
            lea(disp(3, step), 3);
            lea(disp(0, step), 0);
        }
    } while (dbf(counter));
    return false;
}
} // namespace

// $012E14: the top view row (origin row), 14 cells from origin column - 1.
void draw_exposed_terrain_up()
{
    origin_index();
    subq_w(1, dn(0));
    point_at_index();
    move_b(ram(ORIGIN_ROW), dn(1));
    if (draw_edge(0x012E36, 14, 1, 2))
        return;
    KIT_RTS();
}

// $012E44: map row origin + 10, 14 cells from origin column - 1.
void draw_exposed_terrain_down()
{
    moveq(0, 0);
    move_b(ram(ORIGIN_ROW), dn(0));
    addi_b(10, dn(0));
    lsl_w(6, 0);
    add_b(ram(ORIGIN_COLUMN), dn(0));
    subq_w(1, dn(0));
    point_at_index();
    move_b(ram(ORIGIN_ROW), dn(1));
    if (draw_edge(0x012E6A, 14, 1, 2))
        return;
    KIT_RTS();
}

// $012E78: the column origin - 1 of view rows 0-9.
void draw_exposed_terrain_left()
{
    origin_index();
    subq_w(1, dn(0));
    point_at_index();
    if (draw_edge(0x012E96, 10, 64, 1))
        return;
    KIT_RTS();
}

// $012EA8: the column origin + 13 of view rows 0-9.
void draw_exposed_terrain_right()
{
    origin_index();
    addi_b(13, dn(0));
    point_at_index();
    if (draw_edge(0x012EC8, 10, 64, 1))
        return;
    KIT_RTS();
}

namespace {
// D<n> := D<n> x 6 by shifts and adds, through D<scratch>.
void times_six(int n, int scratch)
{
    add_w(dn(n), dn(n));
    move_w(dn(n), dn(scratch));
    add_w(dn(n), dn(n));
    add_w(dn(scratch), dn(n));
}

// The six terrain words of the graphic at A6 into plane buffer B, row by row, and the plane A
// words from D0 (stepped by one each when `overlay`), column by column.
void terrain_cell_words(bool overlay)
{
    for (int k = 0; k < 3; ++k) {
        move_w(disp(6, 6), index(1, 0, xd_w(5)));
        move_w(postinc(6), index(1, -128, xd_w(5)));
        move_w(dn(0), index(2, -128, xd_w(5)));
        if (overlay)
            addq_w(1, dn(0));
        move_w(dn(0), index(2, 0, xd_w(5)));
        if (k == 2)
            break;
        if (overlay)
            addq_w(1, dn(0));
        addq_w(2, dn(5));
        andi_w(0x7F, dn(5));
    }
    KIT_RTS();
}
} // namespace

// $012EDA: the cell at A3 (CellFlagMap byte at A0, parity in D1 bit 0): its six terrain words
// into plane buffer B and its brightness or overlay words into plane buffer A.
void draw_terrain_cell()
{
    lea(absl(GROUND_GRAPHICS), 4);
    moveq(0, 0);
    move_b(absl(GROUND_CONDITION), dn(0));
    lsl_w(2, 0);
    movea_l(index(4, 0, xd_w(0)), 4);
    moveq(0, 0);
    uint32_t a3 = wrap_into_map(3, -1, MAP_CELLS);
    move_b(ind(3), dn(0));
    m68k_regs.a[3] = a3;
    andi_b(0x7F, dn(0));
    move_b(index(4, 0, xd_w(0)), dn(0));
    if (!bcc(PL)) {
        andi_w(0x7F, dn(0));
        mulu(imm(768), 0);
        lea(absl(NEIGHBOUR_GRAPHICS), 6);
        adda_w(dn(0), 6);
        // The cell mask b0 b0 b2 b3 of its own class mask, in D3 and D0.
        moveq(0, 3);
        a3 = wrap_into_map(3, -1, MAP_CELLS);
        move_b(ind(3), dn(3));
        m68k_regs.a[3] = a3;
        andi_w(0x7F, dn(3));
        lsl_w(2, 3);
        lea(absl(CLASS_MASKS), 4);
        move_l(index(4, 0, xd_w(3)), dn(3));
        swap(3);
        move_w(dn(3), dn(0));
        lsr_w(8, 0);
        move_b(dn(0), dn(3));
        swap(3);
        move_l(dn(3), dn(0));
        KIT_CALL(0x012F2C, bsr_w, 0x01307A);
        // 12 x the neighbour mask: the variant's offset in the block.
        add_w(dn(6), dn(6));
        add_w(dn(6), dn(6));
        move_w(dn(6), dn(4));
        add_w(dn(6), dn(6));
        add_w(dn(4), dn(6));
        adda_l(dn(6), 6);
        bra();
    } else {
        kit::at(0x012F3E);
        moveq(0, 3);
        andi_w(0x7F, dn(0));
        mulu(imm(12), 0);
        lea(absl(PLAIN_GRAPHICS), 6);
        adda_l(dn(0), 6);
    }
    // Position from the cell's address: column part D5, row part into the bases A1 and A2.
    kit::at(0x012F50);
    move_w(an(3), dn(5));
    andi_w(63, dn(5));
    times_six(5, 4);
    andi_w(0x7F, dn(5));
    moveq(0, 4);
    move_w(an(3), dn(4));
    lsr_w(6, 4);
    andi_w(63, dn(4));
    divu(imm(12), 4, 0x012F6C);
    swap(4);
    lsl_w(8, 4);
    lea(absl(PLANE_B + 0x80), 1);
    adda_w(dn(4), 1);
    lea(absl(PLANE_A + 0x80), 2);
    adda_w(dn(4), 2);
    moveq(0, 0);
    const uint32_t a0 = wrap_into_map(0, -1, CELL_FLAGS);
    btst(imm(6), ind(0));
    m68k_regs.a[0] = a0;
    if (!bcc(EQ))
        move_w(imm(0x8000), dn(0));
    kit::at(0x012F90);
    btst(imm(31), dn(3));
    if (!bcc(EQ)) {
        // An overlay of the terrain's own bank, by the first three neighbours.
        btst(imm(29), dn(3));
        movem_l_to(D(0, 0) | D(5, 5), predec(7));
        if (!bcc(EQ)) {
            move_l(imm(0x00060300), dn(0));
            bra();
        } else {
            kit::at(0x012FA8);
            move_l(imm(0x00080002), dn(0));
        }
        kit::at(0x012FAE);
        KIT_CALL(0x012FAE, bsr_w, 0x0130AC);
        movem_l_from(postinc(7), D(0, 0) | D(5, 5));
        move_w(dn(7), dn(4));
        add_w(dn(4), dn(4));
        add_w(dn(7), dn(4));
        add_w(dn(4), dn(4));
        add_w(dn(4), dn(0));
        btst(imm(29), dn(3));
        if (!bcc(EQ)) {
            addi_w(0x25E3, dn(0));
            bra();
        } else {
            kit::at(0x012FCC);
            addi_w(0x25BF, dn(0));
        }
        kit::at(0x012FD0);
        btst(imm(28), dn(3));
        if (!bcc(EQ)) {
            addi_w(0x12, dn(0));
            bra();
        }
    } else {
        kit::at(0x012FDC);
        tst_b(absl(ARMY_COLOUR_SETTING));
        if (bcc(NE)) {
            kit::at(0x013036);
            terrain_cell_words(false);
            return;
        }
        addi_w(0x03C8, dn(0));
    }
    kit::at(0x012FE8);
    terrain_cell_words(true);
}

// $01307A: D6 := the six-bit mask of the neighbours of A3 that share no class bit with D0;
// the table's first neighbour owns bit 5.
void terrain_neighbour_mask()
{
    neighbour_table(0x013088);
    moveq(0, 6);
    moveq(5, 7);
    do {
        kit::at(0x01308C);
        add_w(dn(6), dn(6));
        neighbour_class_and(true);
        if (!bcc(NE))
            addq_w(1, dn(6));
        kit::at(0x0130A6);
    } while (dbf(7));
    KIT_RTS();
}

// $0130AC: D7 := 2 - k for the first k of the table's first three neighbours that shares a
// class bit with D0, else 0.
void terrain_overlay_variant()
{
    neighbour_table(0x0130BA);
    moveq(2, 7);
    do {
        kit::at(0x0130BC);
        neighbour_class_and(false);
        if (bcc(NE)) {
            kit::at(0x0130D6);
            KIT_RTS();
        }
    } while (dbf(7));
    moveq(0, 7);
    KIT_RTS();
}
