// The shot entries of the start handler table and their shared tails: the straight shots aimed
// at their target point, the arc shots, and the aimed set-up: target pick, flight frames and
// depth step.
#include "game/battle_anim/anim_kit.h"
#include "game/battle_anim/battle_anim_ram.h"
#include "game/battle_anim/battle_anim_routines.h"

using namespace kit;
using namespace battle_anim;

namespace {
// A6 := the firing side's UnitTypeRecord (by the battle object's side); D0.b := 152, or 151 when
// bit 4 of its +25 is set.
void sound_by_class(uint32_t after_type, uint32_t after_sound)
{
    movea_l(ram(SIDE0_TYPE), 6);
    tst_b(disp(0, SIDE));
    if (!bcc(EQ))
        movea_l(ram(SIDE1_TYPE), 6);
    at(after_type);
    move_b(imm(0x98), dn(0));
    btst(imm(4), disp(6, 25));
    if (!bcc(EQ))
        move_b(imm(0x97), dn(0));
    at(after_sound);
}

// D1.w, D2.w := the target point's whole pixels less the own position's (A1); then the direction
// of that vector: D1.w = cosine, D2.w = sine. `site` is the first call's.
void direction_to_target(uint32_t site)
{
    swap(1);
    swap(2);
    sub_w(disp(1, POS_X), dn(1));
    sub_w(disp(1, POS_Y), dn(2));
    KIT_CALL(site, bsr_w, VECTOR_ANGLE);
    KIT_CALL(site + 4, bsr_w, SIN_COS_LOOKUP);
}
// A homing entry: its flight handler and sound, then the tail from the speed shift on.
void homing_entry(uint32_t handler, uint8_t sound)
{
    move_l(imm(handler), ind(1));
    move_b(imm(sound), dn(0));
    bra_w();
}
} // namespace

// $01609E: a homing shot on frames 4, 8, 12 with speed shift 2.
void straight_shot_homing_cycle3()
{
    move_l(imm(0x01653A), ind(1));
    move_b(imm(2), disp(1, SPEED_SHIFT));
    move_b(imm(0x9C), dn(0));
    bra_w();
    KIT_TAIL(0x016130);
}

// $0160B2: a homing shot on frames 0, 4, 8.
void straight_shot_homing_cycle0()
{
    homing_entry(0x016552, 0xB5);
    KIT_TAIL(0x01612A);
}

// $0160C0: a straight shot on frame 0.
void straight_shot_frame0()
{
    clr_w(disp(1, FRAME));
    move_b(imm(0x98), dn(0));
    bra();
    KIT_TAIL(0x016122);
}

// $0160CA: a straight shot on frame 8 whose sound follows the firing side's type.
void straight_shot_frame8()
{
    move_w(imm(8), disp(1, FRAME));
    sound_by_class(0x0160DE, 0x0160EE);
    bra();
    KIT_TAIL(0x016122);
}

// $0160F0: a straight shot on frame 4, state 2.
void straight_shot_frame4()
{
    move_w(imm(4), disp(1, FRAME));
    move_b(imm(2), disp(1, STATE));
    move_b(imm(0x98), dn(0));
    bra();
    KIT_TAIL(0x016122);
}

// $016102: a flickering homing shot.
void straight_shot_flicker()
{
    homing_entry(0x0165B2, 0x9A);
    KIT_TAIL(0x01612A);
}

// $016110: a blinking homing shot.
void straight_shot_blink()
{
    homing_entry(0x01656A, 0x96);
    KIT_TAIL(0x01612A);
}

// $01611E: a plain straight shot with sound 149.
void straight_shot_plain()
{
    move_b(imm(0x95), dn(0));
    KIT_TAIL(0x016122);
}

// $016122: the plain straight flight handler, then the tail below.
void straight_shot_start_plain()
{
    move_l(imm(0x0165B8), disp(1, HANDLER));
    KIT_TAIL(0x01612A);
}

// $01612A: speed shift 3.
void straight_shot_start_speed3()
{
    move_b(imm(3), disp(1, SPEED_SHIFT));
    KIT_TAIL(0x016130);
}

// $016130: plays the sound D0.b.
void straight_shot_start_sound()
{
    KIT_CALL(0x016130, jsr(EA_ABSL), SOUND_COMMAND);
    KIT_TAIL(0x016136);
}

// $016136: flight frames into +38 and the velocity straight at the target point, the direction
// vector shifted left by +59 + 8.
void straight_shot_start()
{
    KIT_CALL(0x016136, bsr_w, 0x016212);
    move_b(dn(0), disp(1, TIMER));
    direction_to_target(0x01614A);
    ext_l(1);
    ext_l(2);
    move_b(disp(1, SPEED_SHIFT), dn(6));
    addq_b(8, dn(6));
    lsl_l_by(6, 1);
    lsl_l_by(6, 2);
    move_l(dn(1), disp(1, VEL_X));
    move_l(dn(2), disp(1, VEL_Y));
    KIT_RTS();
}

// $01616A: an arc shot with speed shift 3 that flickers, on frame 0.
void arc_shot_flicker_start()
{
    move_b(imm(0x99), dn(0));
    KIT_CALL(0x01616E, bsr_w, 0x0161B8);
    move_l(imm(0x016444), ind(1));
    move_w(imm(0), disp(1, FRAME));
    KIT_RTS();
}

// $016180: an arc shot with speed shift 2, on frame 0.
void arc_shot_slow_start()
{
    move_b(imm(0x9D), dn(0));
    move_b(imm(2), disp(1, SPEED_SHIFT));
    KIT_CALL(0x01618A, bsr_w, 0x0161BE);
    clr_w(disp(1, FRAME));
    KIT_RTS();
}

// $016194: an arc shot in state 2 whose sound follows the firing side's type; runs on into
// arc_shot_start_speed3.
void arc_shot_start_by_class()
{
    move_b(imm(2), disp(1, STATE));
    sound_by_class(0x0161A8, 0x0161B8);
    KIT_TAIL(0x0161B8);
}

// $0161B8: speed shift 3, then arc_shot_start.
void arc_shot_start_speed3()
{
    move_b(imm(3), disp(1, SPEED_SHIFT));
    KIT_TAIL(0x0161BE);
}

// $0161BE: plays D0.b; frame 8 and the arc flight handler; flight frames into +38; the velocity
// at the target point with an upward part of n/32 pixels a frame.
void arc_shot_start()
{
    KIT_CALL(0x0161BE, jsr(EA_ABSL), SOUND_COMMAND);
    move_w(imm(8), disp(1, FRAME));
    move_l(imm(0x01644A), ind(1));
    KIT_CALL(0x0161D0, jsr(EA_ABSL), 0x016212);
    move_b(dn(0), disp(1, TIMER));
    ext_l(0);
    moveq(11, 6);
    asl_l_by(6, 0);
    neg_l(dn(0));
    move_l(dn(0), disp(1, VEL_Y));
    direction_to_target(0x0161F2);
    ext_l(1);
    ext_l(2);
    move_b(disp(1, SPEED_SHIFT), dn(6));
    addq_b(8, dn(6));
    lsl_l_by(6, 1);
    lsl_l_by(6, 2);
    move_l(dn(1), disp(1, VEL_X));
    add_l(dn(2), disp(1, VEL_Y));
    KIT_RTS();
}

// $016212: the flight frames n, the target point, and the depth step (end depth - depth) x 256 / n.
void shot_depth_step()
{
    KIT_CALL(0x016212, bsr_w, 0x016228);
    move_w(dn(3), dn(5));
    sub_w(disp(1, DEPTH), dn(5));
    ext_l(5);
    asl_l(8, 5);
    divs(dn(0), 5, 0x016220);
    move_w(dn(5), disp(1, DEPTH_STEP));
    KIT_RTS();
}

// $016228: the target point and the flight frames: the x distance over the x speed in the
// direction of the target (1 when that speed or the quotient is 0).
void shot_flight_frames()
{
    KIT_CALL(0x016228, bsr_w, 0x01626E);
    movem_l_to(D(1, 3), predec(7));
    direction_to_target(0x01623C);
    move_w(dn(1), dn(5));
    ext_l(5);
    move_b(disp(1, SPEED_SHIFT), dn(6));
    lsl_l_by(6, 5);
    movem_l_from(postinc(7), D(1, 3));
    tst_w(dn(5));
    if (!bcc(NE)) {
        move_w(imm(1), dn(0));
        KIT_RTS();
    }
    at(0x01625C);
    move_l(dn(1), dn(0));
    sub_l(disp(1, POS_X), dn(0));
    asr_l(8, 0);
    divs(dn(5), 0, 0x016264);
    tst_w(dn(0));
    if (!bcc(NE))
        addq_w(1, dn(0));
    at(0x01626C);
    KIT_RTS();
}

// $01626E: the target point of the shot A1: the position and depth of its target object, or the
// entry of the target table it holds or picks now at random (x mirrored for side 0 and moved
// 640 pixels left in a wide battle).
void shot_target_pick()
{
    movea_l(disp(1, TARGET), 6);
    tst_b(disp(1, TARGET));
    if (!bcc(EQ)) {
        move_l(disp(6, POS_X), dn(1));
        move_l(disp(6, POS_Y), dn(2));
        move_w(disp(6, DEPTH), dn(3));
        KIT_RTS();
    }
    at(0x016286);
    tst_l(disp(1, TARGET));
    if (!bcc(NE)) {
        KIT_CALL(0x01628C, jsr(EA_ABSW), RANDOM_NEXT);
        moveq(0, 6);
        move_b(ram(TARGETS_OF_SIDE1), dn(6));
        tst_b(disp(1, SIDE));
        if (!bcc(EQ))
            move_b(ram(TARGETS_OF_SIDE0), dn(6));
        at(0x0162A0);
        mulu(imm(60), 6);
        lea(absl(TARGET_TABLE), 6);
        adda_l(dn(6), 6);
        moveq(0, 1);
        move_w(absl(SEED_LOW), dn(1));
        divu(imm(10), 1, 0x0162B4);
        swap(1);
        mulu(imm(6), 1);
        adda_w(dn(1), 6);
        move_l(an(6), disp(1, TARGET));
    }
    at(0x0162C4);
    move_w(ind(6), dn(1));
    move_w(disp(6, 2), dn(2));
    move_w(disp(6, 4), dn(3));
    addi_w(128, dn(1));
    addi_w(128, dn(2));
    tst_b(disp(1, SIDE));
    if (!bcc(NE)) {
        move_w(imm(576), dn(6));
        sub_w(dn(1), dn(6));
        move_w(dn(6), dn(1));
        tst_b(ram(BATTLE_KIND));
        if (!bcc(EQ))
            subi_w(640, dn(1));
    }
    at(0x0162EE);
    swap(1);
    clr_w(dn(1));
    swap(2);
    clr_w(dn(2));
    KIT_RTS();
}
