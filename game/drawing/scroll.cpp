// The map view's scroll words: both planes' vertical scroll and the per-strip horizontal
// scroll that staggers the odd map rows half a column to the right.
#include "game/drawing/drawing_ram.h"
#include "game/drawing/drawing_routines.h"

using namespace kit;
using namespace drawing_ram;

namespace {
constexpr uint32_t PANEL_STRIPS = 0x0138AE;

// D<n>.w := offset - 8 x (3 x origin column + fine column).
void scroll_value(int n, uint16_t offset)
{
    moveq(0, n);
    move_b(ram(ORIGIN_COLUMN), dn(n));
    mulu(imm(3), n);
    add_w(ram(FINE_COLUMN), dn(n));
    lsl_w(3, n);
    neg_w(dn(n));
    addi_w(offset, dn(n));
}

// From `entry`: five rounds of four words from D<a>, D<b>, D<c>, D<d> to the data port at A0.
void strip_rounds(uint32_t entry, int a, int b, int c, int d)
{
    moveq(4, 6);
    do {
        kit::at(entry + 2);
        move_w(dn(a), ind(0));
        move_w(dn(b), ind(0));
        move_w(dn(c), ind(0));
        move_w(dn(d), ind(0));
    } while (dbf(6));
}
} // namespace

// $0137C6: VSRAM words 0 and 1 and the horizontal scroll words of strips 1-27 of both planes.
void write_map_view_scroll()
{
    lea(absl(VDP_DATA), 0);
    lea(absl(VDP_CONTROL), 1);
    move_l(imm(0x40000010), ind(1));
    move_w(imm(0x0000), ind(0));
    move_w(imm(0x0100), ind(0));
    move_w(imm(0x8F20), ind(1));
    scroll_value(0, 10);
    scroll_value(1, 22);
    move_l(imm(0x5C200003), ind(1));
    tst_w(ram(FINE_ROW));
    if (!bcc(NE)) {
        btst(imm(0), ram(ORIGIN_ROW));
        if (!bcc(NE)) {
            KIT_CALL(0x013824, bsr_w, 0x013870);
            move_l(imm(0x5C220003), ind(1));
            KIT_CALL(0x01382E, bsr_w, 0x013870);
            bra();
        } else {
            kit::at(0x013834);
            KIT_CALL(0x013834, bsr_w, 0x013880);
            move_l(imm(0x5C220003), ind(1));
            KIT_CALL(0x01383E, bsr_w, 0x013880);
            bra();
        }
    } else {
        kit::at(0x013844);
        btst(imm(0), ram(ORIGIN_ROW));
        if (!bcc(NE)) {
            KIT_CALL(0x01384C, bsr_w, 0x013890);
            move_l(imm(0x5C220003), ind(1));
            KIT_CALL(0x013856, bsr_w, 0x013890);
            bra();
        } else {
            kit::at(0x01385C);
            KIT_CALL(0x01385C, bsr_w, 0x0138A0);
            move_l(imm(0x5C220003), ind(1));
            KIT_CALL(0x013866, bsr_w, 0x0138A0);
        }
    }
    kit::at(0x01386A);
    move_w(imm(0x8F02), ind(1));
    KIT_RTS();
}

// $013870: strips 1-20 get E, E, O, O repeated; then the panel strips.
void write_strip_scroll_even()
{
    strip_rounds(0x013870, 0, 0, 1, 1);
    bra();
    KIT_TAIL(PANEL_STRIPS);
}

// $013880: O, O, E, E.
void write_strip_scroll_odd()
{
    strip_rounds(0x013880, 1, 1, 0, 0);
    bra();
    KIT_TAIL(PANEL_STRIPS);
}

// $013890: E, O, O, E.
void write_strip_scroll_even_shifted()
{
    strip_rounds(0x013890, 0, 1, 1, 0);
    bra();
    KIT_TAIL(PANEL_STRIPS);
}

// $0138A0: O, E, E, O; falls into the panel strips.
void write_strip_scroll_odd_shifted()
{
    strip_rounds(0x0138A0, 1, 0, 0, 1);
    KIT_TAIL(PANEL_STRIPS);
}

// $0138AE: strips 21-27 get horizontal scroll 0.
void write_panel_strip_scroll()
{
    moveq(0, 6);
    for (int i = 0; i < 7; ++i)
        move_w(dn(6), ind(0));
    KIT_RTS();
}
