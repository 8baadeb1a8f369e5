// Speeds by side and lane, offsets scaled by the depth, the walk starts, and the speed entries
// of advancing figures and movers with their tails.
#include "game/battle_anim/anim_kit.h"
#include "game/battle_anim/battle_anim_ram.h"
#include "game/battle_anim/battle_anim_routines.h"

using namespace kit;
using namespace battle_anim;

namespace {
constexpr uint32_t LANE_SPEED_SET = 0x017566;
constexpr uint32_t WALK_SPEED = 0x00080000;

// A speed entry: +24 := `speed` (and +40 := `script`), then its family's tail, by a branch of
// the given length or, for the last entry of a group, by running on into it.
template <uint32_t TAIL>
void speed_entry(uint32_t speed, int branch_length, uint32_t script = 0)
{
    move_l(imm(speed), disp(0, VEL_X));
    if (script)
        move_l(imm(script), disp(0, SCRIPT));
    if (branch_length == 2)
        bra();
    else if (branch_length == 4)
        bra_w();
    KIT_TAIL(TAIL);
}

// The side's UnitTypeRecord in A5 and its palette line in A6.
void side_type_and_line()
{
    movea_l(ram(SIDE0_TYPE), 5);
    lea(absl(LINE2_COLOURS), 6);
    tst_b(disp(0, SIDE));
    if (!bcc(EQ)) {
        movea_l(ram(SIDE1_TYPE), 5);
        lea(absl(LINE3_COLOURS), 6);
    }
}

// Z clear when the movement class +13 of the type at A5 is 5-10; on a branch out, at `ret`.
bool grey_class(uint32_t ret)
{
    cmpi_b(5, disp(5, 13));
    if (bcc(CS)) {
        at(ret);
        return false;
    }
    cmpi_b(11, disp(5, 13));
    if (bcc(CC)) {
        at(ret);
        return false;
    }
    return true;
}

// +12 = +13 := 8, +36 := 17, state and walk handler.
void walk_fields(uint8_t state, uint32_t handler)
{
    move_b(imm(8), disp(0, COUNT));
    move_b(imm(8), disp(0, RELOAD));
    move_b(imm(17), disp(0, STAGE));
    move_b(imm(state), disp(0, STATE));
    move_l(imm(handler), disp(0, HANDLER));
    KIT_RTS();
}
} // namespace

// $017566: +24 := D0 (negated for side 0), scaled by 80, 60 or 50 hundredths in lanes 1, 2 and
// from 3 on.
void lane_speed_set()
{
    tst_b(disp(0, SIDE));
    if (!bcc(NE))
        neg_l(dn(0));
    at(0x01756E);
    moveq(0, 6);
    move_b(disp(0, LANE), dn(6));
    if (!bcc(EQ)) {
        divs(imm(100), 0, 0x017576);
        cmpi_b(1, dn(6));
        if (!bcc(NE)) {
            muls(imm(80), 0);
            bra();
        } else {
            at(0x017586);
            cmpi_b(2, dn(6));
            if (!bcc(NE)) {
                muls(imm(60), 0);
                bra();
            } else {
                at(0x017592);
                muls(imm(50), 0);
            }
        }
    }
    at(0x017596);
    move_l(dn(0), disp(0, VEL_X));
    KIT_RTS();
}

// $0175AE: D0 divided by the depth word, the quotient as a 16.16 value (x 256). A depth of 0
// leaves the dividend, as an overflowing quotient does.
void depth_scale()
{
    move_w(disp(0, DEPTH), dn(6));
    divs_zero_as_overflow(6, 0, 0x0175B2);
    ext_l(0);
    asl_l(8, 0);
    KIT_RTS();
}

// $017114: the walk at 8.0 pixels for the lane, sloping down by a third of the x speed.
void figure_walk_start_sloped()
{
    move_l(imm(WALK_SPEED), dn(0));
    KIT_CALL(0x01711A, bsr_w, LANE_SPEED_SET);
    move_l(disp(0, VEL_X), dn(0));
    if (!bcc(PL))
        neg_l(dn(0));
    at(0x017126);
    lsr_l(4, 0);
    divu(imm(3), 0, 0x017128);
    andi_l(0xFFFF, dn(0));
    lsl_l(4, 0);
    move_l(dn(0), disp(0, VEL_Y));
    bra();
    KIT_TAIL(0x017144);
}

// $01713A: the walk at 8.0 pixels for the lane; runs on into figure_walk_setup.
void figure_walk_start()
{
    move_l(imm(WALK_SPEED), dn(0));
    KIT_CALL(0x017140, bsr_w, LANE_SPEED_SET);
    KIT_TAIL(0x017144);
}

// $017144: figure_walk_cycle every eighth frame for 17 runs, state 5.
void figure_walk_setup() { walk_fields(5, 0x016C78); }

// $0171B6: the walk at 8.0 pixels for the lane with figure_walk_cycle4, state 2.
void figure_walk_start_cycle4()
{
    move_l(imm(WALK_SPEED), dn(0));
    KIT_CALL(0x0171BC, bsr_w, LANE_SPEED_SET);
    walk_fields(2, 0x016D12);
}

// $016FA4: state 2 and figure_advance_step; grey colours 10-12 for movement classes 5-10.
void figure_advance_start()
{
    move_b(imm(2), disp(0, STATE));
    move_l(imm(0x017018), disp(0, HANDLER));
    side_type_and_line();
    at(0x016FCC);
    if (grey_class(0x016FEE)) {
        move_w(imm(0x0444), disp(6, 20));
        move_w(imm(0x0222), disp(6, 22));
        move_w(imm(0x0000), disp(6, 24));
    }
    KIT_RTS();
}

// $017018: the advance until +36 runs out, then figure_fire (a frame on with graphics choice 2
// against a type with +25 bit 1); the grey colours rotate every run.
void figure_advance_step()
{
    subq_b(1, disp(0, STAGE));
    if (!bcc(NE)) {
        move_b(imm(10), disp(0, STAGE));
        move_l(imm(0x016C16), disp(0, HANDLER));
        cmpi_b(2, disp(0, GFX));
        if (!bcc(NE)) {
            movea_l(ram(SIDE1_TYPE), 5);
            tst_b(disp(0, SIDE));
            if (!bcc(EQ))
                movea_l(ram(SIDE0_TYPE), 5);
            at(0x017042);
            btst(imm(1), disp(5, 25));
            if (!bcc(EQ))
                addq_w(4, disp(0, FRAME));
        }
    }
    at(0x01704E);
    side_type_and_line();
    at(0x017068);
    if (grey_class(0x01708C)) {
        move_w(disp(6, 20), dn(6));
        move_w(disp(6, 22), disp(6, 20));
        move_w(disp(6, 24), disp(6, 22));
        move_w(dn(6), disp(6, 24));
    }
    KIT_RTS();
}

// $016F78-$01700E: figure_advance_speed entries.
void figure_advance_speed_016F78() { speed_entry<0x016FA4>(0xFFFEC000, 4); }
void figure_advance_speed_016F84() { speed_entry<0x016FA4>(0xFFFF0000, 4); }
void figure_advance_speed_016F90() { speed_entry<0x016FA4>(0xFFFF4000, 4); }
void figure_advance_speed_016F9C() { speed_entry<0x016FA4>(0xFFFF6000, 0); }
void figure_advance_speed_016FF0() { speed_entry<0x016FA4>(0x00014000, 2); }
void figure_advance_speed_016FFA() { speed_entry<0x016FA4>(0x00010000, 2); }
void figure_advance_speed_017004() { speed_entry<0x016FA4>(0x0000C000, 2); }
void figure_advance_speed_01700E() { speed_entry<0x016FA4>(0x0000A000, 2); }

// $0171E8-$01723C: mover_speed entries of mover_start.
void mover_speed_0171E8() { speed_entry<0x017244>(0xFFFD0000, 4); }
void mover_speed_0171F4() { speed_entry<0x017244>(0xFFFD999A, 4); }
void mover_speed_017200() { speed_entry<0x017244>(0xFFFE3334, 4); }
void mover_speed_01720C() { speed_entry<0x017244>(0xFFFE8000, 4); }
void mover_speed_017218() { speed_entry<0x017244>(0x00030000, 4); }
void mover_speed_017224() { speed_entry<0x017244>(0x00026666, 4); }
void mover_speed_017230() { speed_entry<0x017244>(0x0001CCCC, 4); }
void mover_speed_01723C() { speed_entry<0x017244>(0x00018000, 0); }

// $01730C-$017360: mover_speed entries of mover_start_state1.
void mover_speed_01730C() { speed_entry<0x017368>(0xFFFD0000, 4); }
void mover_speed_017318() { speed_entry<0x017368>(0xFFFD999A, 4); }
void mover_speed_017324() { speed_entry<0x017368>(0xFFFE3334, 4); }
void mover_speed_017330() { speed_entry<0x017368>(0xFFFE8000, 4); }
void mover_speed_01733C() { speed_entry<0x017368>(0x00030000, 4); }
void mover_speed_017348() { speed_entry<0x017368>(0x00026666, 4); }
void mover_speed_017354() { speed_entry<0x017368>(0x0001CCCC, 4); }
void mover_speed_017360() { speed_entry<0x017368>(0x00018000, 0); }

// $017254-$01728A and $0172B0-$0172E6: mover_drift_speed entries with their drift scripts.
void mover_drift_speed_017254() { speed_entry<0x01729A>(0xFFFD0000, 2, 0x0175BA); }
void mover_drift_speed_017266() { speed_entry<0x01729A>(0xFFFD999A, 2, 0x0175C6); }
void mover_drift_speed_017278() { speed_entry<0x01729A>(0xFFFE3334, 2, 0x0175DA); }
void mover_drift_speed_01728A() { speed_entry<0x01729A>(0xFFFE8000, 0, 0x017606); }
void mover_drift_speed_0172B0() { speed_entry<0x0172F6>(0x00030000, 2, 0x0175BA); }
void mover_drift_speed_0172C2() { speed_entry<0x0172F6>(0x00026666, 2, 0x0175C6); }
void mover_drift_speed_0172D4() { speed_entry<0x0172F6>(0x0001CCCC, 2, 0x0175DA); }
void mover_drift_speed_0172E6() { speed_entry<0x0172F6>(0x00018000, 0, 0x017606); }

// $017244: state 0 and mover_fire_step.
void mover_start()
{
    move_b(imm(0), disp(0, STATE));
    move_l(imm(0x0173C0), disp(0, HANDLER));
    KIT_RTS();
}

// $017368: state 1 and mover_fire_step.
void mover_start_state1()
{
    move_b(imm(1), disp(0, STATE));
    move_l(imm(0x0173C0), disp(0, HANDLER));
    KIT_RTS();
}

// $01729A: the first drift entry at the first run in view; mover_drift_from_right.
void mover_drift_start_right()
{
    move_b(imm(1), disp(0, TIMER));
    move_b(imm(0), disp(0, STATE));
    move_l(imm(0x017378), disp(0, HANDLER));
    KIT_RTS();
}

// $0172F6: as mover_drift_start_right with mover_drift_from_left.
void mover_drift_start_left()
{
    move_b(imm(1), disp(0, TIMER));
    move_b(imm(0), disp(0, STATE));
    move_l(imm(0x01739E), disp(0, HANDLER));
    KIT_RTS();
}
