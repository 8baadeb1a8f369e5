// The situation report's bars: a strip of dedicated tiles named in the plane-A buffer and
// painted pixel by pixel through the VDP data port, one bar after the other.
#include "game/reports/reports_ram.h"
#include "game/reports/reports_routines.h"

using namespace kit;
using namespace reports_ram;

namespace {
constexpr uint32_t STRIP = 0xFF84B2;    // strip row 0, cell 0
constexpr uint32_t STRIP_PIXELS = 104;  // 13 cells of 8 pixels
constexpr uint32_t ROW_STRIDE = 256;    // two plane rows
} // namespace

// $010FA8: tiles $4F-$C3 cleared in VRAM; their tile words into the 9 x 13 strip cells.
void report_bar_tiles_setup()
{
    move_l(imm(0x49E00000), absl(VDP_CONTROL));
    lea(absl(VDP_DATA), 5);
    move_w(imm(0x074F), dn(7));
    uint32_t head = here();
    do {
        at(head);
        move_w(imm(0), ind(5));
    } while (dbf(7));
    lea(absl(STRIP), 1);
    move_w(imm(0xA04F), dn(5));
    move_w(imm(8), dn(6));
    uint32_t row = here();
    do {
        at(row);
        moveq(12, 7);
        uint32_t cell = here();
        do {
            at(cell);
            move_w(dn(5), postinc(1));
            addq_w(1, dn(5));
        } while (dbf(7));
        adda_w(imm(230), 1);
    } while (dbf(6));
    KIT_RTS();
}

// $010FE6: one bar of D2.b counts out of the total at A4 + $40, as a percentage in pixels
// rounded half up, from pixel D1 of the cell at A1. Leaves A1 at the cell where it ended and
// D1 = D2 = the pixel there. A total of 0 draws nothing; a bar that would run past the strip
// (wrapped counters) stops at its end.
void report_bar_draw()
{
    moveq(0, 3);
    move_b(dn(2), dn(3));
    moveq(0, 4);
    move_b(disp(4, 0x40), dn(4));
    mulu(imm(100), 3);
    move_l(dn(4), dn(5));
    lsr_l(1, 5);
    add_l(dn(5), dn(3));
    if ((dreg(4) & 0xFFFF) == 0) {
        // Mend: no bar for a total of 0 (the division has no value).
        dreg(3) = 0;
    } else {
        divu(dn(4), 3, 0x010FFA);
        // Mend: the bar stays inside the 104 pixels of its strip row.
        uint32_t cell = ((areg(1) - STRIP) & (ROW_STRIDE - 1)) / 2;
        uint32_t start = cell * 8 + (dreg(1) & 0xFFFF);
        uint32_t room = start < STRIP_PIXELS ? STRIP_PIXELS - start : 0;
        if ((dreg(3) & 0xFFFF) > room)
            dreg(3) = (dreg(3) & 0xFFFF0000) | room;
    }
    move_w(dn(1), dn(2));
    add_w(dn(3), dn(2));
    move_w(dn(1), dn(3));
    lsr_w(3, 3);
    adda_w(dn(3), 1);
    adda_w(dn(3), 1);
    move_w(dn(2), dn(5));
    lsr_w(3, 5);
    andi_w(7, dn(2));
    andi_w(7, dn(1));
    sub_w(dn(3), dn(5));
    if (!bcc(EQ)) {
        subq_w(1, dn(5));
        do {
            // The end pixel and the counter kept across each cell's fill.
            at(0x01101A);
            movem_w_to(D(2, 2) | D(5, 5), predec(7));
            moveq(8, 2);
            KIT_CALL(0x011020, bsr_w, 0x01103A);
            movem_w_from(postinc(7), D(2, 2) | D(5, 5));
            moveq(0, 1);
        } while (dbf(5));
        moveq(0, 1);
    }
    at(0x011030);
    KIT_CALL(0x011030, bsr_w, 0x01103A);
    subq_l(2, an(1));
    move_w(dn(2), dn(1));
    KIT_RTS();
}

// $01103A: pixels D1 to D2 - 1 of the strip cell at A1 painted with the pattern D0 over what
// pixel row 0 of its tile holds, into all 8 rows; A1 += 2. D2 = 0 paints nothing.
void report_bar_cell_fill()
{
    tst_w(dn(2));
    if (!bcc(NE)) {
        addq_l(2, an(1));
        KIT_RTS();
    }
    at(0x011042);
    // The pattern without the pixels left of D1 and right of D2 - 1.
    move_l(dn(0), dn(3));
    add_w(dn(1), dn(1));
    add_w(dn(1), dn(1));
    shift_r<L, alu::lsr>(1, 3);
    moveq(8, 5);
    sub_w(dn(2), dn(5));
    add_w(dn(5), dn(5));
    add_w(dn(5), dn(5));
    move_l(dn(0), dn(4));
    shift_r<L, alu::lsl>(5, 4);
    and_l(dn(4), dn(3));
    // The tile's VRAM address and the read command for it.
    move_w(postinc(1), dn(6));
    lsl_w(5, 6);
    moveq(0, 7);
    move_w(dn(6), dn(7));
    andi_w(0x3FFF, dn(7));
    swap(7);
    moveq(0, 5);
    move_w(dn(6), dn(5));
    moveq(14, 4);
    shift_r<L, alu::lsr>(4, 5);
    or_l(dn(5), dn(7));
    lea(absl(VDP_DATA), 6);
    move_l(dn(7), absl(VDP_CONTROL));
    move_l(ind(6), dn(5));
    or_l(dn(5), dn(3));
    addi_l(0x40000000, dn(7));
    move_l(dn(7), absl(VDP_CONTROL));
    moveq(7, 4);
    uint32_t head = here();
    do {
        at(head);
        move_l(dn(3), ind(6));
    } while (dbf(4));
    KIT_RTS();
}
