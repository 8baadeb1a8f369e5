// The system program's menu engine (the build, the list items, the locate and draw steps, the
// cursor loop with its Up and Down moves), the glyph upload, and the save-slot chooser with its
// signature check.
#include "game/kit/kit.h"
#include "game/sysprog/sysprog_routines.h"
#include "game/sysprog/sysprog_kit.h"

using namespace kit;
using sysprog::bra_w_entry;

namespace {
constexpr uint32_t LAYOUT_CELLS = 0x0FC29A;
constexpr uint32_t LOCATE = 0x0FC44E;
constexpr uint32_t DRAW = 0x0FC3B2;
constexpr int16_t ENTRIES = static_cast<int16_t>(0xE420);
constexpr int16_t FLAGS = static_cast<int16_t>(0xCD74);
constexpr int16_t PER_ROW = static_cast<int16_t>(0xCD32);
constexpr int16_t ROW_STEP = static_cast<int16_t>(0xCD31);
constexpr int16_t LEFT = static_cast<int16_t>(0xCD34);
constexpr int16_t TOP = static_cast<int16_t>(0xCD35);
constexpr int16_t WIDTH = static_cast<int16_t>(0xCD36);
constexpr int16_t HEIGHT = static_cast<int16_t>(0xCD37);
constexpr int16_t CURSOR_COLUMN = static_cast<int16_t>(0xCD38);
constexpr int16_t CURSOR_ROW = static_cast<int16_t>(0xCD39);
constexpr int16_t FIRST_COLUMN = static_cast<int16_t>(0xCD3A);
constexpr int16_t FIRST_ROW = static_cast<int16_t>(0xCD3B);
constexpr int16_t LAST_DRAWN = static_cast<int16_t>(0xCD3D);
constexpr int16_t DRAWN = static_cast<int16_t>(0xCDBC);
constexpr int16_t READY = static_cast<int16_t>(0xCDA0);
constexpr uint16_t SAVED_A2_A5 = static_cast<uint16_t>(A(2, 5));
} // namespace

// $0FC1E6: the MenuEntry table at $FFE420 from the item records at A0; plain items get their
// cell pair only; the last row completed with fillers; the window height lowered to fit. The
// forms (those of the game's own build, whose call sites these share) reach $0FC26A, eight bytes
// short of the list routine's entry at $0FC272.
void sysprog_menu_build()
{
    lea(absw(FLAGS), 4);
    lea(absw(ENTRIES), 6);
    movea_l(an(6), 2);
    moveq(0, 1);
    moveq(0, 3);
    moveq(0, 4);
    move_w(absw(PER_ROW), dn(7));
    for (;;) {
        at(0x0FC1FA);
        move_w(ind(0), dn(0));
        bool included = bcc_w(EQ);
        if (!included) {
            cmpi_w(0xFFFF, dn(0));
            if (bcc_w(EQ))
                break;
            tst_w(dn(0));
            if (!bcc(PL)) {
                KIT_CALL(0x0FC20C, bsr_w, 0x0FC272);
                lea(absw(FLAGS), 4);
                bra();
            } else {
                at(0x0FC216);
                move_w(dn(0), dn(6));
                andi_w(0x0007, dn(6));
                lsr_w(3, 0);
                bclr(imm(11), dn(0));
                if (bcc(NE)) {
                    // bit 14: included while the flag bit is clear
                    at(0x0FC22C);
                    btst(dn(6), index(4, 0, xd_w(0)));
                    included = !bcc(NE);
                } else {
                    btst(dn(6), index(4, 0, xd_w(0)));
                    included = !bcc(EQ);
                    if (included)
                        bra();
                }
            }
        }
        if (included) {
            at(0x0FC232);
            KIT_CALL(0x0FC232, bsr_w, LAYOUT_CELLS);
        }
        at(0x0FC236);
        lea(disp(0, 10), 0);
        bra();
    }
    at(0x0FC23C);
    move_l(disp(6, -8), dn(0));
    for (;;) {
        at(0x0FC240);
        cmp_w(absw(PER_ROW), 7);
        if (bcc(EQ))
            break;
        KIT_CALL(0x0FC246, bsr_w, LAYOUT_CELLS);
        clr_l(postinc(6));
        move_l(dn(0), postinc(6));
        clr_l(postinc(6));
        bra();
    }
    at(0x0FC252);
    add_b(absw(ROW_STEP), dn(4));
    cmp_b(absw(HEIGHT), 4);
    if (!bcc(CC))
        move_b(dn(4), absw(HEIGHT));
    at(0x0FC260);
    move_l(imm(0xFFFFFFFF), postinc(6));
    move_w(dn(1), dn(0));
    KIT_RTS();
}

// $0FC272: one entry per element of the list at $FFEC00 + the kind word's offset (at least
// one element).
void sysprog_menu_add_list()
{
    move_w(ind(0), dn(6));
    bclr(imm(15), dn(6));
    lea(absw(static_cast<int16_t>(0xEC00)), 1);
    adda_w(dn(6), 1);
    move_w(postinc(1), dn(6));
    subq_w(1, dn(6));
    move_w(postinc(1), dn(0));
    do {
        at(0x0FC284);
        KIT_CALL(0x0FC284, bsr_w, LAYOUT_CELLS);
        move_l(an(1), postinc(6));
        move_l(disp(0, 2), postinc(6));
        move_l(disp(0, 6), postinc(6));
        adda_w(dn(0), 1);
    } while (dbf(6));
    KIT_RTS();
}

// $0FC2BE: draws the menu and moves its cursor with newly pressed Up and Down until a button
// chooses an entry with a handler: A0 = the handler, A1 = the entry's data, D0 = 1. The forms
// reach $0FC346, ten bytes short of the direction table at $0FC350.
void sysprog_menu_run()
{
    for (;;) {
        at(0x0FC2BE);
        KIT_CALL(0x0FC2BE, bsr_w, LOCATE);
        KIT_CALL(0x0FC2C2, bsr_w, DRAW);
        move_b(absw(CURSOR_ROW), dn(0));
        cmp_b(absw(static_cast<int16_t>(0xCDBD)), 0);
        if (!bcc(CS)) {
            move_b(absw(static_cast<int16_t>(0xCDBD)), dn(0));
            subq_b(1, dn(0));
            move_b(dn(0), absw(CURSOR_ROW));
            KIT_CALL(0x0FC2DA, bsr_w, LOCATE);
            KIT_CALL(0x0FC2DE, bsr_w, DRAW);
        }
        at(0x0FC2E2);
        KIT_CALL(0x0FC2E2, bsr_w, LOCATE);
        bool chosen = false;
        for (;;) {
            at(0x0FC2E6);
            KIT_CALL(0x0FC2E6, jsr(EA_ABSL), 0x0FA73C);
            move_b(absl(0xFF0141), dn(7));
            cmpi_b(0x0F, dn(7));
            if (bcc(HI)) {
                chosen = true;
                break;
            }
            moveq(3, 7);
            and_b(absl(0xFF0141), dn(7));
            if (!bcc(EQ))
                break;
        }
        if (chosen) {
            at(0x0FC330);
            KIT_CALL(0x0FC330, bsr_w, LOCATE);
            tst_l(disp(2, 10));
            if (bcc(EQ))
                continue;
            movea_l(disp(2, 10), 0);
            movea_l(disp(2, 2), 1);
            moveq(1, 0);
            KIT_RTS();
        }
        move_l(dn(7), predec(7));
        move_b(imm(173), dn(7));
        KIT_CALL(0x0FC308, jsr(EA_ABSL), 0x0FA5BC);
        move_l(postinc(7), dn(7));
        moveq(0, 1);
        moveq(0, 2);
        move_b(absw(CURSOR_COLUMN), dn(1));
        move_b(absw(CURSOR_ROW), dn(2));
        lsl_w(2, 7);
        KIT_CALL_COMPUTED(0x0FC31E, jsr(EA_PCINDEX), 0x0FC350 + d_w(7));
        move_b(dn(1), absw(CURSOR_COLUMN));
        move_b(dn(2), absw(CURSOR_ROW));
        KIT_CALL(0x0FC32A, bsr_w, LOCATE);
        bra();
    }
}

// The direction table at $0FC350.
void sysprog_menu_dir_none() { bra_w_entry<0x0FC360>(); } // $0FC350
void sysprog_menu_dir_up() { bra_w_entry<0x0FC362>(); }   // $0FC354, $0FC35C
void sysprog_menu_dir_down() { bra_w_entry<0x0FC396>(); } // $0FC358

// $0FC362: the cursor row up; at the top the list scrolls, at its start it wraps to the end.
void sysprog_menu_cursor_up()
{
    subq_b(1, dn(2));
    if (!bcc(PL)) {
        moveq(0, 2);
        subq_b(1, absw(FIRST_ROW));
        if (!bcc(PL)) {
            move_w(absw(DRAWN), dn(2));
            subq_w(1, dn(2));
            lea(absw(ENTRIES), 6);
            move_w(absw(PER_ROW), dn(6));
            mulu(imm(14), 6);
            for (;;) {
                at(0x0FC380);
                cmpi_w(0xFFFF, ind(6));
                if (bcc(EQ))
                    break;
                adda_w(dn(6), 6);
                addq_b(1, absw(FIRST_ROW));
                bra();
            }
            at(0x0FC38E);
            sub_b(dn(2), absw(FIRST_ROW));
        }
    }
    at(0x0FC392);
    moveq(1, 0);
    KIT_RTS();
}

// $0FC396: the cursor row down; past the last visible row the list scrolls, or wraps to the
// top when its end is on screen.
void sysprog_menu_cursor_down()
{
    addq_b(1, dn(2));
    cmp_w(absw(DRAWN), 2);
    if (!bcc(NE)) {
        addq_b(1, absw(FIRST_ROW));
        tst_b(absw(LAST_DRAWN));
        if (!bcc(EQ)) {
            clr_b(absw(FIRST_ROW));
            moveq(0, 2);
        }
    }
    at(0x0FC3AE);
    moveq(1, 0);
    KIT_RTS();
}

// $0FC3B2: the entries inside the window, each through its draw routine (the current one in
// the highlight colours); the visible rows counted. The game's own draw with its sites; the
// colour pair is written with long absolute addresses.
void sysprog_menu_draw()
{
    clr_b(absw(READY));
    move_w(absw(static_cast<int16_t>(0xCD40)), absw(static_cast<int16_t>(0xCD04)));
    clr_w(absw(DRAWN));
    KIT_CALL(0x0FC3C0, bsr_w, LOCATE);
    movea_l(an(3), 5);
    for (;;) {
        at(0x0FC3C6);
        cmpi_w(0xFFFF, ind(5));
        if (bcc_w(EQ))
            break;
        move_b(ind(5), dn(1));
        sub_b(ind(3), dn(1));
        cmp_b(absw(WIDTH), 1);
        bool inside = !bcc(CC);
        if (inside) {
            move_b(disp(5, 1), dn(2));
            sub_b(disp(3, 1), dn(2));
            cmp_b(absw(HEIGHT), 2);
            inside = bcc(CS);
        }
        if (!inside) {
            at(0x0FC3E6);
            moveq(0, 3);
            bra();
        } else {
            at(0x0FC3EA);
            add_b(absw(LEFT), dn(1));
            add_b(absw(TOP), dn(2));
            KIT_CALL(0x0FC3F2, bsr_w, 0x0FC644);
            movea_l(disp(5, 2), 0);
            movea_l(disp(5, 6), 6);
            move_l(an(5), dn(0));
            cmp_l(an(2), 0);
            if (!bcc(NE))
                move_w(imm(0x0D0C), absl(0xFFCD06));
            at(0x0FC40C);
            movem_l_to(SAVED_A2_A5, predec(7));
            KIT_CALL_COMPUTED(0x0FC410, jsr(EA_IND), m68k_regs.a[6]);
            movem_l_from(postinc(7), SAVED_A2_A5);
            move_w(imm(0x0C0D), absl(0xFFCD06));
            clr_b(absw(static_cast<int16_t>(0xCD92)));
            addq_w(1, absw(DRAWN));
            moveq(-1, 3);
        }
        at(0x0FC428);
        lea(disp(5, 14), 5);
        bra();
    }
    at(0x0FC42E);
    move_b(dn(3), absw(LAST_DRAWN));
    moveq(0, 6);
    move_w(absw(DRAWN), dn(6));
    add_w(absw(PER_ROW), dn(6));
    subq_w(1, dn(6));
    // Items per row 0 traps here, as the image's data would make it.
    divu(absw(PER_ROW), 6, 0x0FC43E);
    move_w(dn(6), absw(DRAWN));
    move_b(imm(1), absw(READY));
    KIT_RTS();
}

// $0FC44E: A3 = the first visible entry, A2 = the current one, $FFC545 = its index. The forms
// reach $0FC498; the glyph upload's entry is $0FC4D8.
void sysprog_menu_locate()
{
    moveq(0, 1);
    move_b(absw(FIRST_ROW), dn(1));
    mulu(absw(PER_ROW), 1);
    moveq(0, 2);
    move_b(absw(FIRST_COLUMN), dn(2));
    add_w(dn(2), dn(1));
    mulu(imm(14), 1);
    lea(absw(ENTRIES), 3);
    adda_w(dn(1), 3);
    moveq(0, 1);
    move_b(absw(FIRST_ROW), dn(1));
    mulu(absw(PER_ROW), 1);
    moveq(0, 2);
    move_b(absw(CURSOR_ROW), dn(2));
    mulu(absw(PER_ROW), 2);
    add_w(dn(2), dn(1));
    moveq(0, 2);
    move_b(absw(CURSOR_COLUMN), dn(2));
    add_w(dn(2), dn(1));
    move_b(dn(1), absw(static_cast<int16_t>(0xC545)));
    mulu(imm(14), 1);
    lea(absw(ENTRIES), 2);
    adda_w(dn(1), 2);
    KIT_RTS();
}

// $0FC4D8: the 1,344 rows of the 1-bit glyph set as 4-bit rows (set bits colour 1, clear
// bits colour 2) to VRAM from $C0E0.
void sysprog_upload_glyphs()
{
    lea(absl(0x0F7DFC), 6);
    move_w(imm(0x053F), dn(3));
    move_l(imm(0x40E00003), dn(0));
    move_l(dn(0), absl(0xC00004));
    moveq(1, 1);
    moveq(2, 2);
    do {
        at(0x0FC4F2);
        move_b(postinc(6), dn(5));
        moveq(0, 4);
        moveq(7, 7);
        do {
            at(0x0FC4F8);
            lsr_b(1, 5);
            if (!bcc(CC)) {
                or_b(dn(1), dn(4));
                bra();
            } else {
                at(0x0FC500);
                or_b(dn(2), dn(4));
            }
            at(0x0FC502);
            ror_l(4, 4);
        } while (dbf(7));
        move_l(dn(4), absl(0xC00000));
    } while (dbf(3));
    KIT_RTS();
}

// $0FC068: the slot window over the main screen, the three slots as a list, the menu run;
// A0 = the chosen slot's base.
void sysprog_choose_save_slot()
{
    clr_b(absw(READY));
    move_l(imm(0x070CFF13), absw(LEFT));
    lea(absl(0x0F8570), 6);
    lea(absw(static_cast<int16_t>(0x8580)), 5);
    moveq(26, 7);
    moveq(6, 6);
    KIT_CALL(0x0FC082, jsr(EA_ABSL), 0x0FAB8E);
    move_b(imm(1), absw(READY));
    lea(absw(static_cast<int16_t>(0xEC00)), 0);
    move_w(imm(4), disp(0, 2));
    move_w(imm(3), ind(0));
    move_l(imm(0x200003), disp(0, 4));
    move_l(imm(0x205503), disp(0, 8));
    move_l(imm(0x20AA03), disp(0, 12));
    move_w(imm(1), absw(PER_ROW));
    move_w(imm(2), absw(static_cast<int16_t>(0xCD30)));
    lea(pcdisp(0x0FC0D4), 0);
    KIT_CALL(0x0FC0C4, bsr_w, 0x0FC1E6);
    KIT_CALL(0x0FC0C8, bsr_w, 0x0FC2B8);
    KIT_CALL(0x0FC0CC, bsr_w, 0x0FC2BE);
    movea_l(ind(1), 0);
    KIT_RTS();
}

// $0FC174: the 64 data bytes at A2, A2 + 2, ... against the system save signature; D0 = 0 (Z)
// on a match, -1 (N) at the first difference.
void sysprog_check_save_signature()
{
    lea(absl(0x0FC1A6), 6);
    move_w(imm(63), dn(1));
    do {
        move_b(ind(2), dn(2));
        addq_w(2, an(2));
        cmp_b(postinc(6), 2);
        if (!bcc(EQ)) {
            moveq(-1, 0);
            KIT_RTS();
        }
    } while (dbf(1));
    moveq(0, 0);
    KIT_RTS();
}
