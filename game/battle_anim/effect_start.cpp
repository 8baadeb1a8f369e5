// The start of an effect object at its battle object, the start handlers that give it a fixed
// flight, and the one-pixel recoil handlers of a firing figure.
#include "game/battle_anim/anim_kit.h"
#include "game/battle_anim/battle_anim_ram.h"
#include "game/battle_anim/battle_anim_routines.h"

using namespace kit;
using namespace battle_anim;

// $015E18: one pixel right, then figure_halt.
void figure_nudge_right()
{
    addi_w(1, disp(0, POS_X));
    move_l(imm(0x016C04), ind(0));
    KIT_RTS();
}

// $015E26: one pixel left, then figure_halt.
void figure_nudge_left()
{
    subi_w(1, disp(0, POS_X));
    move_l(imm(0x016C04), ind(0));
    KIT_RTS();
}

// $015E34: starts the effect object A1 of the battle object A0: depth, lane and side from A0,
// the fixed start fields, the start position at A0 plus the shot kind's offset scaled by the
// depth (x mirrored for side 1); then its start handler.
void battle_effect_object_start()
{
    move_l(disp(0, DEPTH), disp(1, DEPTH));
    move_b(disp(0, LANE), disp(1, LANE));
    move_b(disp(0, SIDE), disp(1, SIDE));
    moveq(0, 6);
    move_w(imm(0xC050), disp(1, ATTR));
    tst_b(disp(1, SIDE));
    if (!bcc(EQ))
        move_w(imm(0xC87C), disp(1, ATTR));
    at(0x015E5A);
    clr_w(disp(1, FRAME));
    move_b(imm(1), disp(1, RELOAD));
    move_b(imm(1), disp(1, COUNT));
    clr_l(disp(1, SCRIPT));
    move_b(imm(0x0D), disp(1, FLAGS));
    clr_b(disp(1, STATE));
    lea(ram(SIDE0), 5);
    tst_b(disp(0, SIDE));
    if (!bcc(EQ))
        lea(ram(SIDE1), 5);
    at(0x015E86);
    moveq(0, 6);
    move_b(disp(5, C_SHOT_KIND), dn(6));
    lsl_w(2, 6);
    add_b(disp(5, C_PIECE_H), dn(6));
    subq_w(1, dn(6));
    add_w(dn(6), dn(6));
    lea(pcdisp(START_OFFSETS), 6);
    movea_l(ram(SIDE0_TYPE), 3);
    movea_l(ram(SIDE1_TYPE), 4);
    move_b(disp(3, 25), dn(5));
    move_b(disp(4, 25), dn(4));
    eor_b(dn(5), dn(4));
    btst(imm(1), dn(4));
    if (!bcc(EQ))
        lea(pcdisp(START_OFFSETS_MIXED), 6);
    at(0x015EB6);
    adda_w(dn(6), 6);
    moveq(0, 0);
    move_b(ind(6), dn(0));
    cmpi_b(0x80, dn(0));
    if (!bcc(NE)) {
        move_l(disp(0, POS_X), disp(1, POS_X));
        bra();
    } else {
        at(0x015ECA);
        move_b(disp(5, C_PIECE_W), dn(6));
        lsl_b(2, 6);
        sub_b(dn(6), dn(0));
        ext_w(0);
        swap(0);
        KIT_CALL(0x015ED6, bsr_w, 0x0175AE);
        move_l(disp(0, POS_X), disp(1, POS_X));
        tst_b(disp(0, SIDE));
        if (!bcc(EQ))
            neg_l(dn(0));
        at(0x015EE8);
        add_l(dn(0), disp(1, POS_X));
    }
    at(0x015EEC);
    moveq(0, 0);
    move_b(disp(6, 1), dn(0));
    ext_w(0);
    swap(0);
    KIT_CALL(0x015EF6, bsr_w, 0x0175AE);
    add_l(disp(0, POS_Y), dn(0));
    move_l(dn(0), disp(1, POS_Y));
    movea_l(ind(1), 6);
    KIT_CALL_COMPUTED(0x015F04, jsr(EA_IND), areg(6));
    KIT_RTS();
}

// $015F90: a missile that starts its launch 60 frames later, standing still until then.
void missile_start_delayed()
{
    moveq(0, 6);
    move_b(disp(0, LANE), dn(6));
    clr_l(disp(1, VEL_X));
    clr_l(disp(1, VEL_Y));
    move_l(imm(0x016300), disp(1, HANDLER));
    move_w(dn(6), disp(1, FRAME));
    move_b(imm(1), disp(1, STATE));
    move_b(imm(60), disp(1, COUNT));
    move_b(imm(0xFF), disp(1, TIMER));
    KIT_RTS();
}

// $015FBE: a level shot with the figure's x speed, flying for its lane's time.
void level_shot_start_timed()
{
    moveq(static_cast<int8_t>(0x9B), 0);
    KIT_CALL(0x015FC0, jsr(EA_ABSL), SOUND_COMMAND);
    move_l(disp(0, VEL_X), disp(1, VEL_X));
    clr_l(disp(1, VEL_Y));
    move_l(imm(0x0164B4), ind(1));
    move_b(imm(1), disp(1, STATE));
    moveq(0, 6);
    move_b(disp(0, LANE), dn(6));
    lea(pcdisp(LANE_TIMERS), 6);
    move_b(index(6, 0, xd_w(6)), disp(1, TIMER));
    KIT_RTS();
}

// $015FEE: the effect object takes over the figure's sprite and speed; the figure goes off.
void figure_takeover_start()
{
    move_l(disp(0, VEL_X), disp(1, VEL_X));
    clr_l(disp(1, VEL_Y));
    move_l(imm(0x016480), ind(1));
    addi_w(4, disp(1, POS_Y));
    clr_b(disp(0, FLAGS));
    move_w(disp(0, ATTR), disp(1, ATTR));
    move_w(disp(0, FRAME_SET), disp(1, FRAME_SET));
    move_w(disp(0, FRAME), disp(1, FRAME));
    move_b(imm(1), disp(1, STATE));
    moveq(0, 6);
    move_b(disp(0, LANE), dn(6));
    move_b(pcindex(LANE_TIMERS, xd_w(6)), disp(1, TIMER));
    andi_w(3, disp(1, FRAME));
    addq_w(8, disp(1, FRAME));
    move_b(imm(30), disp(1, STAGE));
    KIT_RTS();
}

// $016042: a level shot aimed at a target point; its timer is the x distance over the x speed.
// A zero speed leaves the distance as the timer, as an overflowing quotient does.
void level_shot_start_aimed()
{
    move_b(imm(0x9B), dn(0));
    KIT_CALL(0x016046, jsr(EA_ABSL), SOUND_COMMAND);
    move_l(disp(0, VEL_X), disp(1, VEL_X));
    clr_l(disp(1, VEL_Y));
    move_l(imm(0x0164B4), ind(1));
    move_b(imm(2), disp(1, STATE));
    KIT_CALL(0x016062, jsr(EA_ABSL), 0x01626E);
    move_l(disp(0, POS_X), dn(0));
    sub_l(dn(0), dn(1));
    asr_l(8, 1);
    move_l(disp(0, VEL_X), dn(2));
    asr_l(8, 2);
    divs_zero_as_overflow(2, 1, 0x016076);
    move_b(dn(1), disp(1, TIMER));
    KIT_RTS();
}

// $01607E: a shot that falls one pixel a frame towards its ground line with the figure's x
// speed. The code 156 is loaded into D0 but not played.
void drop_shot_start()
{
    move_b(imm(0x9C), dn(0));
    move_l(disp(0, VEL_X), disp(1, VEL_X));
    move_l(imm(0x00010000), disp(1, VEL_Y));
    move_l(imm(0x0164DE), ind(1));
    KIT_CALL(0x016096, jsr(EA_ABSL), 0x01626E);
    KIT_RTS();
}
