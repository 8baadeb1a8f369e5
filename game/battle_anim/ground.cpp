// The ground effects at the end of a flight: the impact art's three animations.
#include "game/battle_anim/battle_anim_ram.h"
#include "game/battle_anim/battle_anim_routines.h"

using namespace kit;
using namespace battle_anim;

// $016ADC: the impact art's attribute; on through the slot of $FFCDE1 in the jump table.
void ground_effect_start()
{
    move_w(imm(0x4007), disp(0, ATTR));
    moveq(0, 6);
    move_b(ram(IMPACT_ART), dn(6));
    lsl_w(2, 6);
    jmp(pcindex(GROUND_EFFECT_SLOTS, xd_w(6)));
    KIT_JUMP_TABLE(GROUND_EFFECT_SLOTS + d_w(6));
}

// $016AF2, $016AF6, $016AFA: the slots of impact arts 1-3.
void ground_effect_slot1()
{
    bra_w();
    KIT_TAIL(0x016B00);
}
void ground_effect_slot2()
{
    bra_w();
    KIT_TAIL(0x016B4A);
}
void ground_effect_slot3()
{
    bra_w();
    KIT_TAIL(0x016BB6);
}

// $016B00: mapping set 59, frame 0 for 4 frames, then the chain at $016B1C.
void ground_effect_kind1()
{
    andi_w(3, disp(0, FRAME));
    move_w(imm(59), disp(0, FRAME_SET));
    move_b(imm(4), disp(0, COUNT));
    move_l(imm(0x016B1C), disp(0, HANDLER));
    KIT_RTS();
}

// $016B4A: mapping set 60, drifting one pixel left a movement step whatever the side (the side
// test is overruled by the flags of the store after it); frame 0 for 10 frames, then the chain
// at $016B86.
void ground_effect_kind2()
{
    move_w(imm(60), disp(0, FRAME_SET));
    bset(imm(1), disp(0, FLAGS));
    clr_l(disp(0, VEL_Y));
    tst_b(disp(0, SIDE));
    move_l(imm(0x00010000), disp(0, VEL_X));
    if (!bcc(EQ))
        move_l(imm(0xFFFF0000), disp(0, VEL_X));
    at(0x016B70);
    andi_w(3, disp(0, FRAME));
    move_b(imm(10), disp(0, COUNT));
    move_l(imm(0x016B86), disp(0, HANDLER));
    KIT_RTS();
}

// $016BB6: mapping set 61 and the delay script.
void ground_effect_kind3()
{
    move_w(imm(61), disp(0, FRAME_SET));
    bra_w();
    KIT_TAIL(0x0167B6);
}
