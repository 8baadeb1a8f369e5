// The menu cursor loop: draws the menu, moves the cursor with the held directions, records the
// first directions pressed and matches them with the button sequences, and returns when an
// entry is chosen (A, or C after menu_run_at) or the menu is cancelled (B).
#include "game/kit/kit.h"
#include "game/title/title_ram.h"
#include "game/title/title_routines.h"
#include "port/guest_memory.h"

#include <algorithm>

using namespace kit;
using namespace title_ram;

namespace {
constexpr uint8_t CHOSEN_SOUND = 0xAB;
constexpr uint8_t CANCEL_SOUND = 0xAC;
constexpr uint32_t DIRECTION_TABLE = 0x007F00;
// Held Left and Right together (indices 12-15) have no table entry: they take the entry that
// moves nothing.
constexpr uint32_t NO_MOVE = 0x007F2C;
constexpr uint32_t MARK = 0x01; // top handler byte of an entry the cursor passes over
constexpr uint32_t REDRAW = 0x007D8C;

// A and C at `site`: the entry under the cursor with its handler, or back to the redraw when it
// has none. True when the menu returns.
bool choose(uint32_t site, int8_t result)
{
    at(site);
    kit::note_call(site, bsr_w, 0x0080BE);
    if (korv_jsr(site, 0x0080BE, site + 4, timing::BSR, dispatch_slot<0x0080BE>()))
        return true;
    kit::note_returned(site + 4);
    tst_l(disp(2, 10));
    if (bcc_w(EQ)) {
        at(REDRAW);
        return false;
    }
    move_b(imm(CHOSEN_SOUND), dn(0));
    kit::note_call(site + 0x10, bsr_w, 0x008564);
    if (korv_jsr(site + 0x10, 0x008564, site + 0x14, timing::BSR, dispatch_slot<0x008564>()))
        return true;
    kit::note_returned(site + 0x14);
    movea_l(disp(2, 10), 0);
    movea_l(disp(2, 2), 1);
    moveq(result, 0);
    kit::note_instruction(2, kit::Flow::jump);
    korv_rts();
    return true;
}
} // namespace

// $007D40: $FFCAF4 := D1.b when the history from $FFCAC0 begins with the direction bytes of the
// sequence record at A6.
void menu_match_sequence()
{
    movem_l_to(static_cast<uint16_t>(D(7, 7) | A(5, 5)), predec(7));
    lea(ram(HISTORY), 5);
    moveq(0, 7);
    move_b(postinc(6), dn(7));
    bool equal = true;
    do {
        at(0x007D4C);
        cmpm_b(6, 5);
        if (bcc(NE)) {
            equal = false;
            break;
        }
    } while (dbf(7));
    if (equal)
        move_b(dn(1), ram(SEQUENCE_MATCH));
    at(0x007D58);
    movem_l_from(postinc(7), static_cast<uint16_t>(D(7, 7) | A(5, 5)));
    KIT_RTS();
}

// $007D70: entered from menu_run and menu_run_at; returns to their caller. The far targets take
// word branches; the move chain reaches the redraw through the BRA.W at $007EAA. Each of the
// three endings is followed by two bytes that no step reaches.
void menu_cursor_loop()
{
    int sideways = 0;
    move_l(imm(HISTORY), ram(HISTORY_POINTER));
    clr_b(ram(SEQUENCE_MATCH));
    lea(ram(HISTORY), 6);
    moveq(0, 7);
    move_w(imm(3), dn(6));
    do {
        at(0x007D86);
        move_l(dn(7), postinc(6));
    } while (dbf(6));

redraw:
    at(REDRAW);
    KIT_CALL(0x007D8C, bsr_w, 0x0080BE);
    KIT_CALL(0x007D90, bsr_w, 0x007FD6);
    moveq(0, 2);
    move_b(ram(CURSOR_ROW), dn(2));
    cmp_w(ram(ROWS_DRAWN), 2);
    if (!bcc_w(CS)) {
        move_w(ram(ROWS_DRAWN), dn(2));
        subq_w(1, dn(2));
        // A window that drew no row leaves the cursor on row 0.
        if (port_mem::ram16(ROWS_DRAWN) == 0)
            set_d_w(2, 0);
        move_b(dn(2), ram(CURSOR_ROW));
        KIT_CALL(0x007DAC, bsr_w, 0x0080BE);
        KIT_CALL(0x007DB0, bsr_w, 0x007FD6);
    }
    at(0x007DB4);
    KIT_CALL(0x007DB4, bsr_w, 0x0080BE);

reset_pass:
    at(0x007DB8);
    moveq(3, 6);

wait:
    at(0x007DBA);
    KIT_CALL(0x007DBA, jsr(EA_ABSL), 0x01405A);
    move_b(ram(PAD1_PRESSED), dn(7));
    andi_w(0x000F, dn(7));
    if (!bcc(EQ)) {
        cmpi_l(HISTORY_END, ram(HISTORY_POINTER));
        if (!bcc(EQ)) {
            movea_l(ram(HISTORY_POINTER), 5);
            move_b(dn(7), postinc(5));
            move_l(an(5), ram(HISTORY_POINTER));
            for (uint32_t n = 1; n <= 5; ++n) {
                uint32_t site = 0x007DE8 + 12 * (n - 1);
                lea(absl(BUTTON_SEQUENCES + 4 * (n - 1)), 6);
                moveq(static_cast<int8_t>(n), 1);
                kit::note_call(site, bsr_w, 0x007D40);
                if (korv_jsr(site, 0x007D40, site + 4, timing::BSR, dispatch_slot<0x007D40>()))
                    return;
                kit::note_returned(site + 4);
            }
        }
    }
    at(0x007E1C);
    KIT_CALL(0x007E1C, bsr_w, 0x0084E2);
    btst(imm(6), dn(7));
    if (bcc_w(NE)) {
        if (choose(0x007EAE, 1))
            return;
        goto redraw;
    }
    btst(imm(4), dn(7));
    if (bcc_w(NE)) {
        at(0x007EF2);
        move_b(imm(CANCEL_SOUND), dn(0));
        KIT_CALL(0x007EF6, bsr_w, 0x008564);
        moveq(0, 0);
        KIT_RTS();
    }
    btst(imm(5), dn(7));
    if (!bcc(EQ)) {
        tst_b(ram(SECOND_CONFIRM));
        if (bcc_w(NE)) {
            if (choose(0x007ED0, -1))
                return;
            goto redraw;
        }
    }
    at(0x007E3E);
    cmpi_b(6, ram(FRAME_COUNTER));
    if (bcc_w(CS))
        goto wait;
    clr_b(ram(FRAME_COUNTER));
    move_b(ram(PAD1_HELD), dn(7));
    andi_w(0x000F, dn(7));
    if (bcc_w(EQ))
        goto reset_pass;
    moveq(0, 1);
    move_b(ram(CURSOR_COLUMN), dn(1));
    moveq(0, 2);
    move_b(ram(CURSOR_ROW), dn(2));
    lsl_w(2, 7);
    lea(absw(static_cast<int16_t>(DIRECTION_TABLE)), 6);
    {
        uint32_t target = m68k_regs.a[6] + d_w(7);
        if (d_w(7) >= 12 * 4)
            target = NO_MOVE;
        KIT_CALL_COMPUTED(0x007E70, jsr(EA_INDEX), target);
    }
    sideways = 0;

store:
    at(0x007E74);
    move_b(dn(1), ram(CURSOR_COLUMN));
    move_b(dn(2), ram(CURSOR_ROW));
    KIT_CALL(0x007E7C, bsr_w, 0x0080BE);
    cmpi_w(0xFFFF, ind(2));
    if (bcc(EQ)) {
        at(0x007EAA);
        bra_w();
        goto redraw;
    }
    cmpi_b(MARK, disp(2, 10));
    if (bcc(NE)) {
        at(0x007EAA);
        bra_w();
        goto redraw;
    }
    // Marked entries with no way out: stop after one pass over the row.
    if (sideways >= std::max<int>(1, port_mem::ram16(MENU_PER_ROW))) {
        kit::note_returned(REDRAW);
        goto redraw;
    }
    ++sideways;
    moveq(0, 1);
    move_b(ram(CURSOR_COLUMN), dn(1));
    moveq(0, 2);
    move_b(ram(CURSOR_ROW), dn(2));
    tst_b(dn(0));
    if (bcc(EQ)) {
        at(0x007EA4);
        KIT_CALL(0x007EA4, bsr_w, 0x007FAA);
    } else {
        KIT_CALL(0x007E9E, bsr_w, 0x007F92);
    }
    bra();
    goto store;
}
