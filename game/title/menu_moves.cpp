// The menu cursor moves of the direction table at $007F00: each requests the cursor sound,
// steps the column or row with wrap-around and scrolls at the window's edges; D0 tells the
// cursor loop which way to keep stepping over an entry it cannot rest on.
#include "game/kit/kit.h"
#include "game/title/title_ram.h"
#include "game/title/title_routines.h"

using namespace kit;
using namespace title_ram;

namespace {
constexpr uint8_t CURSOR_SOUND = 0xAD;
}

// The table's entries, four bytes apart: BRA.W each.
void menu_direction_none()
{
    bra_w();
    KIT_TAIL(0x007F2C);
}
void menu_direction_up()
{
    bra_w();
    KIT_TAIL(0x007F2E);
}
void menu_direction_down()
{
    bra_w();
    KIT_TAIL(0x007F6C);
}
void menu_direction_left()
{
    bra_w();
    KIT_TAIL(0x007F92);
}
void menu_direction_up_left()
{
    bra_w();
    KIT_TAIL(0x007FC2);
}
void menu_direction_down_left()
{
    bra_w();
    KIT_TAIL(0x007FC8);
}
void menu_direction_right()
{
    bra_w();
    KIT_TAIL(0x007FAA);
}
void menu_direction_up_right()
{
    bra_w();
    KIT_TAIL(0x007FCC);
}
void menu_direction_down_right()
{
    bra_w();
    KIT_TAIL(0x007FD2);
}

// Each move requests the cursor sound with JSR abs.L: with it each fills its span to the next
// move's entry.

// $007F2E: one row up; above the first drawn row the menu scrolls, above the table's first row
// the cursor wraps to its last row at the bottom of the window.
void menu_cursor_up()
{
    move_b(imm(CURSOR_SOUND), dn(0));
    KIT_CALL(0x007F32, jsr(EA_ABSL), 0x008564);
    subq_b(1, dn(2));
    if (!bcc(PL)) {
        moveq(0, 2);
        subq_b(1, ram(FIRST_ROW));
        if (!bcc(PL)) {
            move_w(ram(ROWS_DRAWN), dn(2));
            subq_w(1, dn(2));
            lea(ram(MENU_ENTRIES), 6);
            move_w(ram(MENU_PER_ROW), dn(6));
            mulu(imm(14), 6);
            for (;;) {
                at(0x007F56);
                cmpi_w(0xFFFF, ind(6));
                if (bcc(EQ))
                    break;
                adda_w(dn(6), 6);
                addq_b(1, ram(FIRST_ROW));
                bra();
            }
            at(0x007F64);
            sub_b(dn(2), ram(FIRST_ROW));
        }
    }
    at(0x007F68);
    moveq(1, 0);
    KIT_RTS();
}

// $007F6C: one row down; past the last drawn row the menu scrolls, and wraps to the top when
// the last redraw had shown the table's last entry.
void menu_cursor_down()
{
    move_b(imm(CURSOR_SOUND), dn(0));
    KIT_CALL(0x007F70, jsr(EA_ABSL), 0x008564);
    addq_b(1, dn(2));
    cmp_w(ram(ROWS_DRAWN), 2);
    if (!bcc(NE)) {
        addq_b(1, ram(FIRST_ROW));
        tst_b(ram(LAST_DRAWN));
        if (!bcc(EQ)) {
            clr_b(ram(FIRST_ROW));
            moveq(0, 2);
        }
    }
    at(0x007F8E);
    moveq(1, 0);
    KIT_RTS();
}

// $007F92: one column left, wrapping to the row's last column.
void menu_cursor_left()
{
    move_b(imm(CURSOR_SOUND), dn(0));
    KIT_CALL(0x007F96, jsr(EA_ABSL), 0x008564);
    subq_b(1, dn(1));
    if (!bcc(PL)) {
        move_w(ram(MENU_PER_ROW), dn(1));
        subq_b(1, dn(1));
    }
    at(0x007FA6);
    moveq(1, 0);
    KIT_RTS();
}

// $007FAA: one column right, wrapping to column 0.
void menu_cursor_right()
{
    move_b(imm(CURSOR_SOUND), dn(0));
    KIT_CALL(0x007FAE, jsr(EA_ABSL), 0x008564);
    addq_b(1, dn(1));
    cmp_w(ram(MENU_PER_ROW), 1);
    if (!bcc(NE))
        moveq(0, 1);
    at(0x007FBE);
    moveq(0, 0);
    KIT_RTS();
}

// The diagonal moves: the vertical move, then the horizontal one.
void menu_cursor_up_left()
{
    KIT_CALL(0x007FC2, bsr_w, 0x007F2E); // the up move lies beyond a short BSR
    bra();
    KIT_TAIL(0x007F92);
}
void menu_cursor_down_left()
{
    KIT_CALL(0x007FC8, bsr_s, 0x007F6C);
    bra();
    KIT_TAIL(0x007F92);
}
void menu_cursor_up_right()
{
    KIT_CALL(0x007FCC, bsr_w, 0x007F2E);
    bra();
    KIT_TAIL(0x007FAA);
}
void menu_cursor_down_right()
{
    KIT_CALL(0x007FD2, bsr_s, 0x007F6C);
    bra();
    KIT_TAIL(0x007FAA);
}
