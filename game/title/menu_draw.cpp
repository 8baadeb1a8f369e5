// Finding the first visible and the current menu entry, and drawing the visible entries with
// the current one in exchanged colours.
#include "game/kit/kit.h"
#include "game/title/title_ram.h"
#include "game/title/title_routines.h"

using namespace kit;
using namespace title_ram;

// $0080BE: A3 := the first visible entry, A2 := the entry under the cursor; D1 = 14 x its
// number, D2 = the cursor column.
void menu_locate_entries()
{
    moveq(0, 1);
    move_b(ram(FIRST_ROW), dn(1));
    mulu(ram(MENU_PER_ROW), 1);
    moveq(0, 2);
    move_b(ram(FIRST_COLUMN), dn(2));
    add_w(dn(2), dn(1));
    mulu(imm(14), 1);
    lea(ram(MENU_ENTRIES), 3);
    adda_w(dn(1), 3);
    moveq(0, 1);
    move_b(ram(FIRST_ROW), dn(1));
    mulu(ram(MENU_PER_ROW), 1);
    moveq(0, 2);
    move_b(ram(CURSOR_ROW), dn(2));
    mulu(ram(MENU_PER_ROW), 2);
    add_w(dn(2), dn(1));
    moveq(0, 2);
    move_b(ram(CURSOR_COLUMN), dn(2));
    add_w(dn(2), dn(1));
    mulu(imm(14), 1);
    lea(ram(MENU_ENTRIES), 2);
    adda_w(dn(1), 2);
    KIT_RTS();
}

// $007FD6: every entry from the first visible one to the end mark that lies inside the window
// is drawn through its own routine; $FFCDBC := rows drawn, $FFCD3D := whether the last entry
// was drawn. A RAM window is then shown as sprites through the object at $FFD140; the test of
// the window bit, the clear before the upload and the window buffer's address take long
// absolute operands.
void menu_draw()
{
    clr_b(ram(DISPLAY_READY));
    move_w(ram(MENU_TILE_WORD), ram(TEXT_TILE_WORD));
    clr_w(ram(ROWS_DRAWN));
    KIT_CALL(0x007FE4, bsr_w, 0x0080BE);
    movea_l(an(3), 5);
    for (;;) {
        at(0x007FEA);
        cmpi_w(0xFFFF, ind(5));
        if (bcc_w(EQ))
            break;
        move_b(ind(5), dn(1));
        sub_b(ind(3), dn(1));
        cmp_b(ram(WINDOW_WIDTH), 1);
        bool inside = !bcc(CC);
        if (inside) {
            move_b(disp(5, 1), dn(2));
            sub_b(disp(3, 1), dn(2));
            cmp_b(ram(WINDOW_HEIGHT), 2);
            inside = bcc(CS);
        }
        if (!inside) {
            at(0x00800A);
            moveq(0, 3);
            bra();
        } else {
            at(0x00800E);
            add_b(ram(WINDOW_COLUMN), dn(1));
            add_b(ram(WINDOW_ROW), dn(2));
            KIT_CALL(0x008016, bsr_w, 0x008510);
            movea_l(disp(5, 2), 0);
            movea_l(disp(5, 6), 6);
            move_l(an(5), dn(0));
            cmp_l(an(2), 0);
            if (!bcc(NE))
                move_w(imm(0x0D0C), ram(TEXT_INK));
            at(0x00802E);
            movem_l_to(A(2, 5), predec(7));
            KIT_CALL_COMPUTED(0x008032, jsr(EA_IND), m68k_regs.a[6]);
            movem_l_from(postinc(7), A(2, 5));
            move_w(imm(0x0C0D), ram(TEXT_INK));
            clr_b(ram(TEXT_MODE));
            addq_w(1, ram(ROWS_DRAWN));
            moveq(-1, 3);
        }
        at(0x008048);
        lea(disp(5, 14), 5);
        bra();
    }
    at(0x00804E);
    move_b(dn(3), ram(LAST_DRAWN));
    moveq(0, 6);
    move_w(ram(ROWS_DRAWN), dn(6));
    add_w(ram(MENU_PER_ROW), dn(6));
    subq_w(1, dn(6));
    divu(ram(MENU_PER_ROW), 6, 0x00805E);
    move_w(dn(6), ram(ROWS_DRAWN));
    btst(imm(7), absl(WINDOW_ROW));
    if (!bcc(EQ)) {
        clr_b(absl(DISPLAY_READY));
        lea(absl(RAM_WINDOW), 0);
        move_l(imm(0x44200000), absl(0xC00004));
        KIT_CALL(0x008086, jsr(EA_ABSL), 0x013EEA);
        lea(absl(RAM_WINDOW), 0);
        clr_w(ram(0xFFCD18));
        KIT_CALL(0x008096, jsr(EA_ABSL), 0x013E38);
        lea(ram(0xFFD140), 0);
        move_w(imm(0x8021), disp(0, 10));
        move_w(imm(0x8000), disp(0, 6));
        clr_w(disp(0, 4));
        move_b(imm(1), disp(0, 8));
    }
    at(0x0080B6);
    move_b(imm(1), ram(DISPLAY_READY));
    KIT_RTS();
}
