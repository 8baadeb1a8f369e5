// Building a menu: the entry table at $FFE420 from a menu description, laid out in rows and
// columns; the cell routines the system program shares; the two ways into the cursor loop.
#include "game/kit/kit.h"
#include "game/title/title_ram.h"
#include "game/title/title_routines.h"

using namespace kit;
using namespace title_ram;

namespace {
constexpr uint32_t PRINT_PSTRING_BIG = 0x008166;
}

// $007C4E: the entry table from the description at A0; D0.w = D1.w = entries written.
void menu_build()
{
    lea(ram(MENU_ITEM_FLAGS), 4);
    lea(ram(MENU_ENTRIES), 6);
    moveq(0, 1);
    moveq(0, 3);
    moveq(0, 4);
    movea_l(an(6), 2);
    move_w(ram(MENU_PER_ROW), dn(7));
    for (;;) {
        at(0x007C62);
        move_w(ind(0), dn(0));
        bool shown = bcc_w(EQ);
        if (!shown) {
            cmpi_w(0xFFFF, dn(0));
            if (bcc_w(EQ))
                break;
            tst_w(dn(0));
            if (!bcc(PL)) {
                KIT_CALL(0x007C74, bsr_w, 0x007CF8);
                lea(ram(MENU_ITEM_FLAGS), 4);
                bra();
            } else {
                at(0x007C7E);
                move_w(dn(0), dn(6));
                andi_w(0x0007, dn(6));
                lsr_w(3, 0);
                bclr(imm(11), dn(0));
                if (bcc(NE)) {
                    // bit 14: shown while the flag bit is clear
                    at(0x007C94);
                    btst(dn(6), index(4, 0, xd_w(0)));
                    shown = !bcc(NE);
                } else {
                    btst(dn(6), index(4, 0, xd_w(0)));
                    shown = !bcc(EQ);
                    if (shown)
                        bra();
                }
            }
        }
        if (shown) {
            at(0x007C9A);
            KIT_CALL(0x007C9A, bsr_w, 0x007D22);
            move_l(disp(0, 2), postinc(6));
            move_l(imm(PRINT_PSTRING_BIG), postinc(6));
            move_l(disp(0, 6), postinc(6));
        }
        at(0x007CAC);
        lea(disp(0, 10), 0);
        bra();
    }
    at(0x007CB2);
    move_l(disp(6, -8), dn(0));
    for (;;) {
        at(0x007CB6);
        cmp_w(ram(MENU_PER_ROW), 7);
        if (bcc(EQ))
            break;
        KIT_CALL(0x007CBC, bsr_w, 0x007D22);
        clr_l(postinc(6));
        move_l(dn(0), postinc(6));
        clr_l(postinc(6));
        bra();
    }
    at(0x007CC8);
    add_b(ram(MENU_ROW_STEP), dn(4));
    cmp_b(ram(WINDOW_HEIGHT), 4);
    if (!bcc(CC))
        move_b(dn(4), ram(WINDOW_HEIGHT));
    at(0x007CD6);
    cmpa_l(an(2), 6);
    if (!bcc_w(NE)) {
        KIT_CALL(0x007CDC, bsr_w, 0x007D22);
        clr_l(postinc(6));
        move_l(disp(0, -8), postinc(6));
        clr_l(postinc(6));
        move_w(imm(1), ram(MENU_PER_ROW));
    }
    at(0x007CEE);
    move_l(imm(0xFFFFFFFF), postinc(6));
    move_w(dn(1), dn(0));
    KIT_RTS();
}

// $007CF8: one entry per item of the list whose header lies at $FFEC00 + the control word's
// low 15 bits.
void menu_add_list_entries()
{
    move_w(ind(0), dn(6));
    bclr(imm(15), dn(6));
    lea(ram(WORK_LIST), 1);
    adda_w(dn(6), 1);
    move_w(postinc(1), dn(6));
    subq_w(1, dn(6));
    if (!bcc(MI)) {
        move_w(postinc(1), dn(0));
        do {
            at(0x007D0C);
            KIT_CALL(0x007D0C, bsr_w, 0x007D22);
            move_l(an(1), postinc(6));
            move_l(disp(0, 2), postinc(6));
            move_l(disp(0, 6), postinc(6));
            adda_w(dn(0), 1);
        } while (dbf(6));
    }
    at(0x007D20);
    KIT_RTS();
}

// $007D22: the cell pair D3.b, D4.b of one entry through (A6)+, then the layout counters on.
// The two step bytes are read with long absolute addresses (the routine's 30 bytes).
void menu_layout_item_cells()
{
    const uint32_t entry = here(); // $007D22, or the system program's copy at $0FC29A
    move_b(dn(3), postinc(6));
    move_b(dn(4), postinc(6));
    add_b(absl(MENU_COLUMN_STEP), dn(3));
    subq_w(1, dn(7));
    if (!bcc(NE)) {
        moveq(0, 3);
        add_b(absl(MENU_ROW_STEP), dn(4));
        move_w(ram(MENU_PER_ROW), dn(7));
    }
    at(entry + 0x1A);
    addq_w(1, dn(1));
    KIT_RTS();
}

// $007D5E: cursor and scroll bytes $FFCD38-$FFCD3B := 0.
void menu_clear_list_pointer()
{
    clr_l(ram(CURSOR_COLUMN));
    KIT_RTS();
}

// $007D64: runs the menu; C does not confirm.
void menu_run()
{
    clr_b(ram(SECOND_CONFIRM));
    bra();
    KIT_TAIL(0x007D70);
}

// $007D6A: runs the menu; C confirms with D0 = -1.
void menu_run_at()
{
    move_b(imm(1), ram(SECOND_CONFIRM));
    KIT_TAIL(0x007D70);
}

// $008510: A1 and $FFCD00 := the cell at column D1.b, row D2.b of the plane A buffer, or, with
// bit 7 of D2 set, of the RAM window's name table.
void text_cursor_from_cell()
{
    const uint32_t entry = here(); // $008510, or the system program's copy at $0FC644
    andi_w(0x00FF, dn(1));
    andi_w(0x00FF, dn(2));
    bclr(imm(7), dn(2));
    if (!bcc(NE)) { // BNE.S to the window's case
        movea_l(imm(0x00FF8000), 1);
        mulu(imm(64), 2);
        bra();
    } else {
        at(entry + 0x1A);
        lea(ram(RAM_WINDOW + 2), 1);
        moveq(0, 6);
        move_b(ram(RAM_WINDOW), dn(6));
        mulu(dn(6), 2);
    }
    at(entry + 0x26);
    add_w(dn(2), dn(1));
    add_w(dn(1), dn(1));
    adda_w(dn(1), 1);
    move_l(an(1), ram(TEXT_DEST));
    KIT_RTS();
}
