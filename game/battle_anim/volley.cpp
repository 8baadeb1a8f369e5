// The volley of a whole side from the listed positions of its figure-set row, and the colour
// script that follows it.
#include "game/battle_anim/battle_anim_ram.h"
#include "game/battle_anim/battle_anim_routines.h"

using namespace kit;
using namespace battle_anim;

// $016E30: on the second expiry of +36 the side's first n objects (n = the unit's strength)
// start their effects, each from its list position, lane and lane depth (x mirrored for side
// 1), their own fields restored after; then the row's colour script while strength is left.
// A strength of 0 starts nothing (the loop counter would run 65,536 times).
void figure_volley_fire()
{
    subq_b(1, disp(0, STAGE));
    if (!bcc(EQ))
        KIT_RTS();
    at(0x016E38);
    tst_b(disp(0, PHASE));
    if (!bcc(NE)) {
        move_b(imm(45), disp(0, STAGE));
        cmpi_b(8, disp(0, COUNT));
        if (!bcc(NE))
            move_b(imm(5), disp(0, STAGE));
        at(0x016E52);
        move_b(imm(1), disp(0, PHASE));
        KIT_RTS();
    }
    at(0x016E5A);
    movea_l(ram(SIDE0_UNIT), 5);
    tst_b(disp(0, SIDE));
    if (!bcc(EQ))
        movea_l(ram(SIDE1_UNIT), 5);
    at(0x016E68);
    moveq(0, 7);
    move_b(disp(5, 4), dn(7));
    andi_b(15, dn(7));
    move_l(an(0), predec(7));
    moveq(0, 6);
    move_b(disp(0, SET_ROW), dn(6));
    lsl_w(2, 6);
    lea(pcdisp(VOLLEY_POSITIONS), 6);
    movea_l(index(6, 0, xd_w(6)), 6);
    subq_w(1, dn(7));
    if (d_w(7) != 0xFFFF) {
        do {
            at(0x016E86);
            move_w(disp(0, POS_X), predec(7));
            move_w(disp(0, POS_Y), predec(7));
            move_w(disp(0, DEPTH), predec(7));
            move_b(disp(0, LANE), predec(7));
            move_w(postinc(6), dn(5));
            tst_b(disp(0, SIDE));
            if (!bcc(EQ)) {
                neg_w(dn(5));
                addi_w(576, dn(5));
            }
            at(0x016EA4);
            move_w(dn(5), disp(0, POS_X));
            move_w(postinc(6), disp(0, POS_Y));
            move_w(postinc(6), dn(5));
            move_b(dn(5), disp(0, LANE));
            add_w(dn(5), dn(5));
            move_w(pcindex(VOLLEY_LANE_DEPTHS, xd_w(5)), disp(0, DEPTH));
            movem_l_to(static_cast<uint16_t>(D(7, 7) | A(6, 6)), predec(7));
            KIT_CALL(0x016EBE, bsr_w, SIDE_EFFECTS_START);
            movem_l_from(postinc(7), static_cast<uint16_t>(D(7, 7) | A(6, 6)));
            move_b(postinc(7), disp(0, LANE));
            move_w(postinc(7), disp(0, DEPTH));
            move_w(postinc(7), disp(0, POS_Y));
            move_w(postinc(7), disp(0, POS_X));
            lea(disp(0, 64), 0);
        } while (dbf(7));
    }
    at(0x016EDE);
    movea_l(postinc(7), 0);
    lea(ram(SIDE0), 5);
    tst_b(disp(0, SIDE));
    if (!bcc(EQ))
        lea(ram(SIDE1), 5);
    at(0x016EEE);
    tst_b(disp(5, C_LEFT));
    if (bcc(EQ)) {
        at(0x016F1E);
        KIT_RTS();
    }
    moveq(0, 6);
    move_b(disp(0, SET_ROW), dn(6));
    mulu(imm(5), 6);
    lea(pcdisp(COLOUR_SCRIPTS), 6);
    adda_w(dn(6), 6);
    cmpi_b(0xFF, ind(6));
    if (bcc(EQ)) {
        at(0x016F1E);
        KIT_RTS();
    }
    move_l(an(6), disp(0, SCRIPT));
    KIT_CALL(0x016F0E, bsr_s, 0x016F2E);
    move_l(imm(0x016F2E), disp(0, HANDLER));
    move_b(imm(2), disp(0, COUNT));
    KIT_RTS();
}

// $016F2E: every second frame the next colour set of the script into colours 3-12 of the side's
// palette line; at the end byte the object idles.
void figure_colour_script_step()
{
    move_b(imm(2), disp(0, COUNT));
    movea_l(disp(0, SCRIPT), 6);
    moveq(0, 0);
    move_b(ind(6), dn(0));
    if (!bcc(PL)) {
        move_l(imm(RETURN_STUB), disp(0, HANDLER));
        KIT_RTS();
    }
    at(0x016F48);
    addq_l(1, disp(0, SCRIPT));
    lea(absl(LINE2_COLOURS + 6), 1);
    tst_b(disp(0, SIDE));
    if (!bcc(EQ))
        lea(absl(LINE3_COLOURS + 6), 1);
    at(0x016F5E);
    mulu(imm(20), 0);
    lea(absl(COLOUR_SETS), 5);
    adda_w(dn(0), 5);
    moveq(9, 7);
    do {
        at(0x016F6C);
        move_w(postinc(5), postinc(1));
    } while (dbf(7));
    KIT_RTS();
}
