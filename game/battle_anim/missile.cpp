// The missile's launch, climb, re-entry and descent, and its exhaust companion ten records on.
#include "game/battle_anim/battle_anim_ram.h"
#include "game/battle_anim/battle_anim_routines.h"

using namespace kit;
using namespace battle_anim;

namespace {
// Accelerates upwards by 1/16 pixel a run and moves by the new y velocity.
void climb_step()
{
    move_l(disp(0, VEL_Y), dn(6));
    subi_l(0x1000, dn(6));
    move_l(dn(6), disp(0, VEL_Y));
    add_l(dn(6), disp(0, POS_Y));
}

// The companion at A0 takes the missile's position (640 bytes back).
void follow_missile()
{
    move_l(disp(0, POS_Y - COMPANION), disp(0, POS_Y));
    move_l(disp(0, POS_X - COMPANION), disp(0, POS_X));
}

// Counts +36 down; at 0 the next frame, handler `next` and 20 more runs.
void exhaust_countdown(uint32_t next, uint32_t rts_at)
{
    subq_b(1, disp(0, STAGE));
    if (bcc(NE)) {
        at(rts_at);
        KIT_RTS();
    }
    addi_w(4, disp(0, FRAME));
    move_l(imm(next), ind(0));
    move_b(imm(20), disp(0, STAGE));
    KIT_RTS();
}
} // namespace

// $016300: plays $B4, climbs for 60 runs, and starts the exhaust companion.
void missile_launch_start()
{
    move_l(imm(0xB4), dn(0));
    KIT_CALL(0x016306, jsr(EA_ABSL), SOUND_COMMAND);
    move_l(imm(0x016356), ind(0));
    move_b(imm(60), disp(0, STAGE));
    move_l(imm(0x0163D0), disp(0, COMPANION + HANDLER));
    move_l(disp(0, POS_Y), disp(0, COMPANION + POS_Y));
    move_l(disp(0, POS_X), disp(0, COMPANION + POS_X));
    move_w(disp(0, FRAME_SET), disp(0, COMPANION + FRAME_SET));
    move_w(disp(0, FRAME), disp(0, COMPANION + FRAME));
    move_w(disp(0, ATTR), disp(0, COMPANION + ATTR));
    addq_w(4, disp(0, COMPANION + FRAME));
    move_b(imm(255), disp(0, COMPANION + TIMER));
    move_b(imm(13), disp(0, COMPANION + FLAGS));
    move_b(imm(20), disp(0, COMPANION + STAGE));
    KIT_RTS();
}

// $016356: the climb; after 60 runs the view pans and the higher climb follows for 91 runs.
void missile_climb()
{
    climb_step();
    subq_b(1, disp(0, STAGE));
    if (!bcc(NE)) {
        move_w(imm(7), ram(PAN_SPEED));
        move_l(imm(0x016382), ind(0));
        move_b(imm(91), disp(0, STAGE));
    }
    at(0x016380);
    KIT_RTS();
}

// $016382: the higher climb; then the missile comes back 800 pixels left at its lane's
// height, flipped to point down, for 44 frames of descent, and the exhaust goes off.
void missile_climb_high()
{
    climb_step();
    subq_b(1, disp(0, STAGE));
    if (!bcc(NE)) {
        move_l(imm(0x0163CA), ind(0));
        subi_w(800, disp(0, POS_X));
        move_b(imm(44), disp(0, TIMER));
        moveq(0, 6);
        move_b(disp(0, LANE), dn(6));
        add_w(dn(6), dn(6));
        lea(pcdisp(MISSILE_ENTRY_TABLE), 6);
        move_w(index(6, 0, xd_w(6)), disp(0, POS_Y));
        bset(imm(4), disp(0, ATTR));
        clr_b(disp(0, COMPANION + FLAGS));
    }
    at(0x0163C8);
    KIT_RTS();
}

// $0163CA: four pixels down a run.
void missile_descent()
{
    addq_w(4, disp(0, POS_Y));
    KIT_RTS();
}

// $0163D0: the companion waits 20 runs, then follows.
void exhaust_wait() { exhaust_countdown(0x0163EA, 0x0163E8); }

// $0163EA: the companion follows the missile for 20 runs, then flickers.
void exhaust_follow()
{
    follow_missile();
    exhaust_countdown(0x016410, 0x01640E);
}

// $016410: follows the missile on the next frame.
void exhaust_flicker_up()
{
    follow_missile();
    addi_w(4, disp(0, FRAME));
    move_l(imm(0x01642A), ind(0));
    KIT_RTS();
}

// $01642A: follows the missile on the frame before.
void exhaust_flicker_down()
{
    follow_missile();
    move_l(imm(0x016410), ind(0));
    subi_w(4, disp(0, FRAME));
    KIT_RTS();
}
