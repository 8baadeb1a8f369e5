// Bringing a map cell under the map cursor: the centring front ends, the showing front ends
// and the view's follow of a cursor put outside it; the cursor's inner-zone test and the
// placement of the map cursor object.
#include "game/kit/kit.h"
#include "game/map_screen/map_screen_ram.h"
#include "game/map_screen/map_screen_routines.h"

using namespace kit;
using namespace map_screen_ram;

namespace {
// D1 := 0, D2 := 0, D2 := the unit's row, D1 := its column (A0 = the UnitRecord).
void unit_cell_to_d1_d2()
{
    moveq(0, 1);
    moveq(0, 2);
    move_b(disp(0, unit::ROW), dn(2));
    move_b(disp(0, unit::COLUMN), dn(1));
}
} // namespace

// $008FB2: centres the view on the current army's home cell; the map view is redrawn in any
// case.
void view_centre_on_army()
{
    movea_l(ram(CURRENT_ARMY), 0);
    moveq(0, 1);
    moveq(0, 2);
    move_b(disp(0, army::HOME_ROW), dn(2));
    move_b(disp(0, army::HOME_COLUMN), dn(1));
    KIT_CALL(0x008FC2, bsr_w, 0x008FEA); // view_centre_on_cell
    if (!bcc(NE))
        KIT_CALL(0x008FC8, jsr(EA_ABSL), 0x012DC0); // redraw_map_view
    at(0x008FCE);
    KIT_RTS();
}

// $008FD0: centres the view on the unit at A0; the map view is redrawn in any case.
void view_centre_on_unit_redraw()
{
    KIT_CALL(0x008FD0, bsr_w, 0x008FDE); // view_centre_on_unit
    if (!bcc(NE))
        KIT_CALL(0x008FD6, jsr(EA_ABSL), 0x012DC0); // redraw_map_view
    at(0x008FDC);
    KIT_RTS();
}

// $008FDE: the unit at A0's cell into D1/D2, on into view_centre_on_cell.
void view_centre_on_unit()
{
    unit_cell_to_d1_d2();
    KIT_TAIL(0x008FEA);
}

// $008FEA: puts the cursor on cell D1/D2: within the present view when it can (Z set, D0 = 0),
// else re-centres the view on it and redraws the map window (D0 = -1).
void view_centre_on_cell()
{
    KIT_CALL(0x008FEA, bsr_w, 0x0090F0); // view_scroll_to_cell
    if (!bcc(NE))
        KIT_RTS();
    at(0x008FF2);
    // Column: against the left bound, else five columns in, else against the right bound.
    move_b(dn(1), dn(0));
    sub_b(ram(BOUND_COLUMN_MIN), dn(0));
    cmpi_b(5, dn(0));
    if (!bcc(CC)) {
        move_b(ram(BOUND_COLUMN_MIN), ram(ORIGIN_COLUMN));
        move_b(dn(0), ram(CURSOR_COLUMN));
        bra();
    } else {
        at(0x00900A);
        move_b(ram(BOUND_COLUMN_MAX), dn(0));
        subi_b(12, dn(0));
        cmp_b(dn(0), 1);
        if (!bcc(HI)) {
            move_b(dn(1), ram(ORIGIN_COLUMN));
            subq_b(5, ram(ORIGIN_COLUMN));
            move_b(imm(5), ram(CURSOR_COLUMN));
            bra();
        } else {
            at(0x009026);
            move_b(dn(0), ram(ORIGIN_COLUMN));
            sub_b(dn(0), dn(1));
            move_b(dn(1), ram(CURSOR_COLUMN));
        }
    }
    // Row: against the top bound, else against the bottom bound, else centred on an odd origin.
    at(0x009030);
    move_b(dn(2), dn(0));
    sub_b(ram(BOUND_ROW_MIN), dn(0));
    uint8_t below_bound = d_b(0);
    cmpi_b(4, dn(0));
    if (!bcc(CC)) {
        move_b(ram(BOUND_ROW_MIN), ram(ORIGIN_ROW));
        move_b(dn(0), ram(CURSOR_ROW));
        bra();
    } else {
        at(0x009048);
        move_b(ram(BOUND_ROW_MAX), dn(0));
        subi_b(10, dn(0));
        cmp_b(dn(0), 2);
        if (!bcc(HI)) {
            move_b(dn(2), ram(ORIGIN_ROW));
            btst(imm(0), dn(2));
            if (!bcc(NE)) {
                // Mend: an even row four rows below an even top bound would put the origin one
                // row above the bound; it takes the odd row's centring there instead.
                uint8_t up = below_bound == 4 ? 4 : 5;
                subq_b(up, ram(ORIGIN_ROW));
                move_b(imm(up), ram(CURSOR_ROW));
                bra();
            } else {
                at(0x00906A);
                subq_b(4, ram(ORIGIN_ROW));
                move_b(imm(4), ram(CURSOR_ROW));
                bra();
            }
        } else {
            at(0x009076);
            move_b(dn(0), ram(ORIGIN_ROW));
            sub_b(dn(0), dn(2));
            move_b(dn(2), ram(CURSOR_ROW));
        }
    }
    at(0x009080);
    KIT_CALL(0x009080, jsr(EA_ABSL), 0x012DC0); // redraw_map_view
    KIT_CALL(0x009086, jsr(EA_ABSL), 0x009CD8); // cursor_object_place
    moveq(-1, 0);
    KIT_RTS();
}

// $009090: the unit at A0's cell into D1/D2, on into view_show_cell.
void view_show_unit()
{
    unit_cell_to_d1_d2();
    KIT_TAIL(0x00909C);
}

// $00909C: shows cell D1/D2: moves the cursor within the view when it can, else scrolls the
// view until the cursor is back in it; the status panel is redrawn.
void view_show_cell()
{
    KIT_CALL(0x00909C, bsr_w, 0x0090F0); // view_scroll_to_cell
    if (!bcc(NE)) {
        KIT_CALL(0x0090A2, bsr_w, 0x009A52); // status_panel_draw
        KIT_RTS();
    }
    at(0x0090A8);
    move_b(dn(3), ram(CURSOR_COLUMN));
    move_b(dn(4), ram(CURSOR_ROW));
    KIT_CALL(0x0090B0, bsr_w, 0x009A52); // status_panel_draw
    KIT_TAIL(0x0090B4);
}

// $0090B4: scrolls the view after the cursor bytes were set to a cell that may lie outside
// it; nothing moves while a computer army plays without the map display. D0 = -1.
void view_follow_cursor()
{
    tst_b(ram(CPU_TURN_DISPLAY));
    if (!bcc(NE)) {
        KIT_CALL(0x0090BA, bsr_w, 0x009CD8); // cursor_object_place
        at(0x0090BE);
        KORV_PORT_HOOK(0x0090BE);
        KIT_CALL(0x0090BE, bsr_w, 0x00915E); // view_scroll_up
        KIT_CALL(0x0090C2, bsr_w, 0x0091FA); // view_scroll_down
        KIT_CALL(0x0090C6, bsr_w, 0x009298); // view_scroll_left
        KIT_CALL(0x0090CA, bsr_w, 0x009348); // view_scroll_right
    }
    at(0x0090CE);
    KORV_PORT_HOOK(0x0090CE);
    moveq(-1, 0);
    KIT_RTS();
}

// $0090D2: the unit at A0's cell into D1/D2, on into view_show_cell_quiet.
void view_show_unit_quiet()
{
    unit_cell_to_d1_d2();
    KIT_TAIL(0x0090DE);
}

// $0090DE: view_show_cell without the status panel.
void view_show_cell_quiet()
{
    KIT_CALL(0x0090DE, bsr_w, 0x0090F0); // view_scroll_to_cell
    if (!bcc(NE))
        KIT_RTS();
    at(0x0090E6);
    move_b(dn(3), ram(CURSOR_COLUMN));
    move_b(dn(4), ram(CURSOR_ROW));
    bra();
    KIT_TAIL(0x0090B4);
}

// $0090F0: D3/D4 := cell D1/D2 relative to the view origin. A cell of the view's inner zone
// takes the cursor (D0 = 0, Z set); any other leaves everything as it was (D0 = -1).
void view_scroll_to_cell()
{
    move_l(dn(6), predec(7));
    move_b(dn(1), dn(3));
    sub_b(ram(ORIGIN_COLUMN), dn(3));
    move_b(dn(2), dn(4));
    sub_b(ram(ORIGIN_ROW), dn(4));
    bool inside = false;
    do {
        // Away from the left bound the cell must lie right of view column 0.
        move_b(ram(ORIGIN_COLUMN), dn(6));
        cmp_b(absl(BOUND_COLUMN_MIN), 6);
        if (!bcc(EQ)) {
            tst_b(dn(3));
            if (bcc(LE))
                break;
        }
        // Away from the right bound, left of view column 11.
        at(0x00910E);
        move_b(ram(BOUND_COLUMN_MAX), dn(6));
        subi_b(12, dn(6));
        cmp_b(ram(ORIGIN_COLUMN), 6);
        if (!bcc(EQ)) {
            cmpi_b(11, dn(3));
            if (bcc(CC))
                break;
        }
        // Away from the top bound, below view row 0.
        at(0x009122);
        move_b(ram(ORIGIN_ROW), dn(6));
        cmp_b(ram(BOUND_ROW_MIN), 6);
        if (!bcc(EQ)) {
            tst_b(dn(4));
            if (bcc(LE))
                break;
        }
        // Away from the bottom bound, above view row 9.
        at(0x009130);
        move_b(ram(BOUND_ROW_MAX), dn(6));
        subi_b(10, dn(6));
        cmp_b(ram(ORIGIN_ROW), 6);
        if (!bcc(EQ)) {
            cmpi_b(9, dn(4));
            if (bcc(CC))
                break;
        }
        inside = true;
    } while (false);
    if (inside) {
        at(0x009144);
        move_b(dn(3), ram(CURSOR_COLUMN));
        move_b(dn(4), ram(CURSOR_ROW));
        KIT_CALL(0x00914C, jsr(EA_ABSL), 0x009CD8); // cursor_object_place
        move_l(postinc(7), dn(6));
        moveq(0, 0);
        KIT_RTS();
    }
    at(0x009158);
    move_l(postinc(7), dn(6));
    moveq(-1, 0);
    KIT_RTS();
}

// $009CC8: places the cursor object and redraws the status panel.
void cursor_object_update()
{
    KIT_CALL(0x009CC8, jsr(EA_ABSL), 0x009CD8); // cursor_object_place
    jmp(absl(0x009A52));
    KIT_TAIL(0x009A52); // status_panel_draw
}

// $009CD8: the map cursor object onto the cursor's cell: 24 pixels a column, 16 a row, even
// rows half a cell to the right, less the fine scroll.
void cursor_object_place()
{
    lea(ram(MAP_CURSOR_OBJECT), 0);
    move_b(ram(CURSOR_COLUMN), dn(1));
    ext_w(1);
    muls(imm(24), 1);
    addi_w(130, dn(1));
    move_b(ram(CURSOR_ROW), dn(2));
    ext_w(2);
    btst(imm(0), dn(2));
    if (!bcc(NE))
        addi_w(12, dn(1));
    at(0x009CFA);
    move_w(ram(FINE_SCROLL_X), dn(3));
    lsl_w(3, 3);
    sub_w(dn(3), dn(1));
    move_w(dn(1), disp(0, 16));
    lsl_w(4, 2);
    addi_w(128, dn(2));
    move_w(ram(FINE_SCROLL_Y), dn(3));
    lsl_w(3, 3);
    sub_w(dn(3), dn(2));
    move_w(dn(2), disp(0, 20));
    KIT_RTS();
}
