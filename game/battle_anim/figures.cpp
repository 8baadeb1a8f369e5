// The figures' own handlers: halt, fire, the walk cycles, the waits, the pose sequences and
// the pose cycle, and the hold starts.
#include "game/battle_anim/battle_anim_ram.h"
#include "game/battle_anim/battle_anim_routines.h"

using namespace kit;
using namespace battle_anim;

namespace {
constexpr uint32_t FIGURE_FIRE = 0x016C16;
constexpr uint32_t VOLLEY_FIRE = 0x016E30;

// figure_fire from the next frame on, 10 runs to wait, no y motion.
void hand_to_fire()
{
    move_l(imm(FIGURE_FIRE), disp(0, HANDLER));
    move_b(imm(1), disp(0, COUNT));
    move_b(imm(1), disp(0, RELOAD));
    move_b(imm(10), disp(0, STAGE));
    clr_l(disp(0, VEL_Y));
    KIT_RTS();
}

// One member of the pose sequences: the fields it writes, in the order +4, +12, +0, +36.
void pose_step(int frame, int delay, uint32_t next, int stage)
{
    if (frame >= 0)
        move_w(imm(static_cast<uint32_t>(frame)), disp(0, FRAME));
    if (delay >= 0)
        move_b(imm(static_cast<uint32_t>(delay)), disp(0, COUNT));
    move_l(imm(next), disp(0, HANDLER));
    if (stage >= 0)
        move_b(imm(static_cast<uint32_t>(stage)), disp(0, STAGE));
    KIT_RTS();
}
} // namespace

// $016C04: stops the x motion; nothing more happens.
void figure_halt()
{
    move_l(imm(0), disp(0, VEL_X));
    move_l(imm(RETURN_STUB), disp(0, HANDLER));
    KIT_RTS();
}

// $016C16: holds the figure still; when +36 runs out the first time waits 45 runs more, then
// fires its side's effects (shot kind 19 with a one-pixel recoil) and stops for good.
void figure_fire()
{
    clr_l(disp(0, VEL_X));
    subq_b(1, disp(0, STAGE));
    if (bcc(NE)) {
        at(0x016C76);
        KIT_RTS();
    }
    tst_b(disp(0, PHASE));
    if (!bcc(NE)) {
        move_b(imm(45), disp(0, STAGE));
        move_b(imm(1), disp(0, PHASE));
        clr_l(disp(0, VEL_X));
        KIT_RTS();
    }
    at(0x016C38);
    move_l(imm(RETURN_STUB), disp(0, HANDLER));
    move_b(ram(SIDE0 + C_SHOT_KIND), dn(6));
    tst_b(disp(0, SIDE));
    if (!bcc(EQ))
        move_b(ram(SIDE1 + C_SHOT_KIND), dn(6));
    at(0x016C4E);
    cmpi_b(19, dn(6));
    if (!bcc(NE)) {
        addq_w(1, disp(0, POS_X));
        move_l(imm(0x015E26), disp(0, HANDLER));
        tst_b(disp(0, SIDE));
        if (!bcc(EQ)) {
            subq_w(2, disp(0, POS_X));
            move_l(imm(0x015E18), disp(0, HANDLER));
        }
    }
    at(0x016C72);
    KIT_CALL(0x016C72, bsr_w, SIDE_EFFECTS_START);
    KIT_RTS();
}

// $016C78: the walk frames 0, 4, 8 (and 12 with graphics choice 5) over the size class while
// +36 runs; then the stand frame 12 (16) and figure_fire.
void figure_walk_cycle()
{
    subq_b(1, disp(0, STAGE));
    if (!bcc(EQ)) {
        addq_w(4, disp(0, FRAME));
        move_w(disp(0, FRAME), dn(6));
        andi_w(0xFFFC, dn(6));
        cmpi_b(5, disp(0, GFX));
        if (!bcc(NE)) {
            cmpi_w(16, dn(6));
            if (bcc(CS)) {
                at(0x016CAC);
                KIT_RTS();
            }
            subi_w(16, disp(0, FRAME));
            KIT_RTS();
        }
        at(0x016CA0);
        cmpi_w(12, dn(6));
        if (!bcc(CS))
            subi_w(12, disp(0, FRAME));
        at(0x016CAC);
        KIT_RTS();
    }
    at(0x016CAE);
    andi_w(3, disp(0, FRAME));
    addi_w(12, disp(0, FRAME));
    cmpi_b(5, disp(0, GFX));
    if (!bcc(NE))
        addq_w(4, disp(0, FRAME));
    at(0x016CC6);
    hand_to_fire();
}

// $016CE6: waits +36 runs, steps one frame and hands over to figure_fire.
void figure_wait_then_fire()
{
    subq_b(1, disp(0, STAGE));
    if (!bcc(EQ))
        KIT_RTS();
    at(0x016CEE);
    addq_w(4, disp(0, FRAME));
    hand_to_fire();
}

// $016D12: the four walk frames over the size class while +36 runs; then figure_fire on the
// frame the walk left.
void figure_walk_cycle4()
{
    subq_b(1, disp(0, STAGE));
    if (!bcc(EQ)) {
        addq_w(4, disp(0, FRAME));
        move_w(disp(0, FRAME), dn(6));
        andi_w(0xFFFC, dn(6));
        cmpi_w(16, dn(6));
        if (!bcc(CS))
            subi_w(16, disp(0, FRAME));
        at(0x016D30);
        KIT_RTS();
    }
    at(0x016D32);
    hand_to_fire();
}

// $016D52-$016DBA: the two pose sequences, ending in figure_volley_fire with 50 runs to wait.
void figure_pose_016D52() { pose_step(1, 90, 0x016D68, -1); }
void figure_pose_016D68() { pose_step(2, 10, 0x016D7E, -1); }
void figure_pose_016D7E() { pose_step(3, -1, VOLLEY_FIRE, 50); }
void figure_pose_016D94() { pose_step(-1, 90, 0x016DA4, -1); }
void figure_pose_016DA4() { pose_step(1, 10, 0x016DBA, -1); }
void figure_pose_016DBA() { pose_step(2, -1, VOLLEY_FIRE, 50); }

// $016DE4: every 8 frames the next frame word of pose_cycle_list (bit 15: mirrored), in a
// cycle; on into figure_volley_fire.
void figure_pose_cycle_step()
{
    movea_l(disp(0, SCRIPT), 6);
    move_b(imm(8), disp(0, COUNT));
    move_w(postinc(6), disp(0, FRAME));
    bclr(imm(3), disp(0, ATTR));
    bclr(imm(7), disp(0, FRAME));
    if (!bcc(EQ))
        bset(imm(3), disp(0, ATTR));
    at(0x016E06);
    cmpa_l(imm(POSE_CYCLE_END), 6);
    if (!bcc(NE))
        lea(pcdisp(POSE_CYCLE_LIST), 6);
    at(0x016E12);
    move_l(an(6), disp(0, SCRIPT));
    bra();
    KIT_TAIL(VOLLEY_FIRE);
}

// $01708E: 150 runs, then figure_fire.
void figure_hold_start()
{
    move_b(imm(2), disp(0, STATE));
    move_b(imm(150), disp(0, STAGE));
    move_l(imm(FIGURE_FIRE), disp(0, HANDLER));
    KIT_RTS();
}

// $0170BA: as figure_hold_start; graphics choice 3 first changes its pose after 90 frames.
void figure_hold_start_posed()
{
    move_b(imm(2), disp(0, STATE));
    move_b(imm(150), disp(0, STAGE));
    move_l(imm(FIGURE_FIRE), disp(0, HANDLER));
    cmpi_b(3, disp(0, GFX));
    if (!bcc(NE)) {
        move_b(imm(90), disp(0, COUNT));
        move_l(imm(0x0170E6), disp(0, HANDLER));
    }
    at(0x0170E4);
    KIT_RTS();
}

// $0170E6: the next pose for 10 frames.
void figure_pose_advance1()
{
    move_b(imm(10), disp(0, COUNT));
    move_l(imm(0x0170FA), disp(0, HANDLER));
    addq_w(4, disp(0, FRAME));
    KIT_RTS();
}

// $0170FA: the next pose; figure_fire from the next frame with 50 runs to wait.
void figure_pose_advance2()
{
    move_b(imm(1), disp(0, COUNT));
    move_b(imm(50), disp(0, STAGE));
    move_l(imm(FIGURE_FIRE), disp(0, HANDLER));
    addq_w(4, disp(0, FRAME));
    KIT_RTS();
}
