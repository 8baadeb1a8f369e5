// Per-frame handlers of flying shots: the arc flights under gravity, the straight and homing
// flights, and the size class of the sprite by the depth.
#include "game/battle_anim/anim_kit.h"
#include "game/battle_anim/battle_anim_ram.h"
#include "game/battle_anim/battle_anim_routines.h"

using namespace kit;
using namespace battle_anim;

namespace {
// The arc step: the position moves by the velocity before gravity is added to it; the depth
// step is added to the depth long (`whole_word`: only to the depth word).
void arc_step(bool whole_word)
{
    move_l(disp(0, VEL_X), dn(1));
    move_l(disp(0, VEL_Y), dn(2));
    addi_l(0x1000, disp(0, VEL_Y));
    move_w(disp(0, DEPTH_STEP), dn(6));
    ext_l(6);
    asl_l(8, 6);
    if (whole_word)
        add_w(dn(6), disp(0, DEPTH));
    else
        add_l(dn(6), disp(0, DEPTH));
    add_l(dn(1), disp(0, POS_X));
    add_l(dn(2), disp(0, POS_Y));
}

// While the two sides stand apart, the battle view pans with the shot.
void pan_with_shot()
{
    tst_b(ram(BATTLE_KIND));
    if (!bcc(EQ))
        move_w(imm(7), ram(PAN_SPEED));
}
} // namespace

// $016444: toggles frame bit 2, then the arc step of arc_flight_step.
void arc_flight_flicker()
{
    eori_w(4, disp(0, FRAME));
    KIT_TAIL(0x01644A);
}

// $01644A: the arc step, the size class and the pan.
void arc_flight_step()
{
    arc_step(false);
    KIT_CALL(0x01646E, bsr_w, 0x016628);
    pan_with_shot();
    at(0x01647E);
    KIT_RTS();
}

// $016480: the arc step on the depth word; after +36 runs the next frame; the size class.
void arc_flight_step_timed()
{
    arc_step(true);
    subq_b(1, disp(0, STAGE));
    if (!bcc(NE))
        addq_w(4, disp(0, FRAME));
    at(0x0164AE);
    KIT_CALL(0x0164AE, bsr_w, 0x016628);
    KIT_RTS();
}

// $0164B4: the arc step and the size class.
void arc_flight_step_quiet()
{
    arc_step(false);
    KIT_CALL(0x0164D8, bsr_w, 0x016628);
    KIT_RTS();
}

// $0164DE: the arc step on the depth word; past its lane's ground line the shot is aimed
// straight at its target and flies on homing on frames 4, 8, 12; the size class.
void drop_step()
{
    arc_step(true);
    moveq(0, 6);
    move_b(disp(0, LANE), dn(6));
    add_w(dn(6), dn(6));
    move_w(pcindex(DROP_GROUND_TABLE, xd_w(6)), dn(5));
    cmp_w(disp(0, POS_Y), 5);
    if (!bcc(CC)) {
        move_b(imm(2), disp(0, SPEED_SHIFT));
        movea_l(an(0), 1);
        movea_l(disp(0, TARGET), 6);
        KIT_CALL(0x016520, jsr(EA_ABSL), 0x016136);
        move_l(imm(0x01653A), ind(0));
    }
    at(0x01652C);
    KIT_CALL(0x01652C, bsr_w, 0x016628);
    KIT_RTS();
}

// $01653A: frames 4, 8, 12 in turn, then the homing step.
void homing_flight_cycle3()
{
    addi_w(4, disp(0, FRAME));
    cmpi_w(16, disp(0, FRAME));
    if (!bcc(CS))
        move_w(imm(4), disp(0, FRAME));
    at(0x01654E);
    bra_w();
    KIT_TAIL(0x0165B8);
}

// $016552: frames 0, 4, 8 in turn with the size class kept, then the homing step.
void homing_flight_cycle0()
{
    addi_w(4, disp(0, FRAME));
    cmpi_w(12, disp(0, FRAME));
    if (!bcc(CS))
        andi_w(3, disp(0, FRAME));
    at(0x016566);
    bra_w();
    KIT_TAIL(0x0165B8);
}

// $01656A: hidden on every other run; shown on frame 0 when both sides' types agree in bit 1
// of +25, else on frame 4 (own type has it) or 8; then the homing step.
void homing_flight_blink()
{
    cmpi_w(0xFFFF, disp(0, FRAME));
    if (!bcc(EQ)) {
        move_w(imm(0xFFFF), disp(0, FRAME));
        bra();
        KIT_TAIL(0x0165B8);
    }
    at(0x01657A);
    clr_w(disp(0, FRAME));
    movea_l(ram(SIDE0_TYPE), 5);
    move_b(disp(5, 25), dn(0));
    movea_l(ram(SIDE1_TYPE), 6);
    move_b(disp(6, 25), dn(1));
    move_b(dn(0), dn(2));
    eor_b(dn(1), dn(2));
    btst(imm(1), dn(2));
    if (!bcc(EQ)) {
        tst_b(disp(0, SIDE));
        if (!bcc(EQ))
            move_b(dn(1), dn(0));
        at(0x0165A0);
        addq_w(4, disp(0, FRAME));
        btst(imm(1), dn(0));
        if (!bcc(NE))
            move_w(imm(8), disp(0, FRAME));
    }
    at(0x0165B0);
    bra();
    KIT_TAIL(0x0165B8);
}

// $0165B2: toggles frame bit 2, then the homing step.
void homing_flight_flicker()
{
    eori_w(4, disp(0, FRAME));
    KIT_TAIL(0x0165B8);
}

// $0165B8: moves by the velocity, or steers at the target object by the direction shifted left
// by +59 + 8; the depth step, the size class and the pan.
void homing_flight_step()
{
    movea_l(disp(0, TARGET), 6);
    tst_b(disp(0, TARGET));
    if (!bcc(NE)) {
        move_l(disp(0, VEL_X), dn(1));
        add_l(dn(1), disp(0, POS_X));
        move_l(disp(0, VEL_Y), dn(2));
        add_l(dn(2), disp(0, POS_Y));
        bra();
    } else {
        at(0x0165D4);
        move_w(disp(6, POS_X), dn(1));
        sub_w(disp(0, POS_X), dn(1));
        move_w(disp(6, POS_Y), dn(2));
        sub_w(disp(0, POS_Y), dn(2));
        KIT_CALL(0x0165E4, jsr(EA_ABSL), VECTOR_ANGLE);
        KIT_CALL(0x0165EA, jsr(EA_ABSL), SIN_COS_LOOKUP);
        ext_l(1);
        ext_l(2);
        move_b(disp(0, SPEED_SHIFT), dn(6));
        lsl_l_by(6, 1);
        lsl_l_by(6, 2);
        asl_l(8, 1);
        asl_l(8, 2);
        add_l(dn(1), disp(0, POS_X));
        add_l(dn(2), disp(0, POS_Y));
    }
    at(0x016608);
    move_w(disp(0, DEPTH_STEP), dn(6));
    ext_l(6);
    asl_l(8, 6);
    add_l(dn(6), disp(0, DEPTH));
    KIT_CALL(0x016614, jsr(EA_ABSL), 0x016628);
    pan_with_shot();
    at(0x016626);
    KIT_RTS();
}

// $016628: the size class 0-3 of the depth word in bits 0-1 of the frame word (a hidden frame
// $FFFF stays). D5 := the depth word.
void depth_size_class()
{
    cmpi_w(0xFFFF, disp(0, FRAME));
    if (bcc(EQ)) {
        at(0x016662);
        KIT_RTS();
    }
    andi_w(0xFFFC, disp(0, FRAME));
    move_w(disp(0, DEPTH), dn(5));
    cmpi_w(284, dn(5));
    if (bcc(CS)) {
        at(0x016662);
        KIT_RTS();
    }
    cmpi_w(365, dn(5));
    if (bcc(CS)) {
        at(0x01665C);
        ori_w(1, disp(0, FRAME));
        KIT_RTS();
    }
    cmpi_w(465, dn(5));
    if (bcc(CS)) {
        at(0x016654);
        ori_w(2, disp(0, FRAME));
        KIT_RTS();
    }
    ori_w(3, disp(0, FRAME));
    KIT_RTS();
}
