// Blast puffs around a hit object, the effect stop, the fixed frame chains and the two step
// scripts of the explosions, flashes and impacts.
#include "game/battle_anim/battle_anim_ram.h"
#include "game/battle_anim/battle_anim_routines.h"

using namespace kit;
using namespace battle_anim;

namespace {
struct ChainStep {
    uint32_t address;
    uint8_t delay;
    uint32_t next;
};
constexpr ChainStep kChain[] = {
    {0x0168B6, 3, 0x0168CA}, {0x0168CA, 4, 0x0168DE}, {0x0168DE, 4, 0x0168F2}, {0x0168F2, 4, 0x016906},
    {0x016906, 4, 0x01691A}, {0x01691A, 4, 0x01692E}, {0x01699A, 2, 0x0169AE}, {0x0169AE, 2, 0x0169C2},
    {0x0169C2, 3, 0x0169D6}, {0x0169D6, 3, 0x0169EA}, {0x0169EA, 3, 0x0169FE}, {0x016AC2, 8, 0x016AD6},
    {0x016B1C, 5, 0x016B30}, {0x016B30, 6, 0x016B44}, {0x016B86, 10, 0x016B9A}, {0x016B9A, 10, 0x016BAE},
};

// The next frame, shown for `delay` frames, then the handler `next`.
template <uint32_t ADDRESS>
void chain_step()
{
    constexpr ChainStep step = [] {
        for (const ChainStep& s : kChain)
            if (s.address == ADDRESS)
                return s;
        return ChainStep{};
    }();
    static_assert(step.address == ADDRESS, "not a frame-chain step");
    addi_w(4, disp(0, FRAME));
    move_b(imm(step.delay), disp(0, COUNT));
    move_l(imm(step.next), ind(0));
    KIT_RTS();
}
} // namespace

// $0166BA, $01692E, $0169FE, $016AD6, $016B44: switches the object off.
void effect_object_stop()
{
    clr_b(disp(0, FLAGS));
    KIT_RTS();
}

// $0166C0: places the puff at a random point around the object at +32 (within 40 pixels left or
// 39 right, up to 11 above), moving with it, on frame 0 of its size class; its script follows.
// The puff goes off once that object is off.
void blast_puff_start()
{
    movea_l(disp(0, TARGET), 6);
    tst_b(disp(6, FLAGS));
    if (bcc_w(EQ)) {
        at(0x0166BA);
        KIT_TAIL(0x0166BA);
    }
    KIT_CALL(0x0166CC, jsr(EA_ABSL), RANDOM_NEXT);
    moveq(0, 0);
    move_w(absl(SEED_HIGH), dn(0));
    divu(imm(80), 0, 0x0166DA);
    swap(0);
    subi_w(40, dn(0));
    add_w(disp(6, POS_X), dn(0));
    move_w(dn(0), disp(0, POS_X));
    moveq(0, 0);
    move_w(absl(SEED_LOW), dn(0));
    divu(imm(12), 0, 0x0166F4);
    swap(0);
    move_w(disp(6, POS_Y), dn(6));
    sub_w(dn(0), dn(6));
    move_w(dn(6), disp(0, POS_Y));
    move_l(disp(6, VEL_X), disp(0, VEL_X));
    move_l(disp(6, VEL_Y), disp(0, VEL_Y));
    move_b(imm(15), disp(0, FLAGS));
    move_w(disp(6, FRAME), dn(0));
    andi_w(3, dn(0));
    move_w(dn(0), disp(0, FRAME));
    move_w(imm(3), disp(0, FRAME_SET));
    move_w(imm(0x60A8), disp(0, ATTR));
    tst_b(disp(0, SIDE));
    if (!bcc(EQ))
        move_w(imm(0x6A90), disp(0, ATTR));
    at(0x01673A);
    move_b(imm(1), disp(0, RELOAD));
    move_l(imm(BLAST_PUFF_SCRIPT), disp(0, SCRIPT));
    move_b(imm(3), disp(0, TIMER));
    move_l(imm(0x016756), ind(0));
    KIT_RTS();
}

// $016756: after the script byte's count of runs the next frame and the next byte; at the end
// byte the puff is placed anew.
void blast_puff_step()
{
    subq_b(1, disp(0, TIMER));
    if (bcc(NE)) {
        at(0x016770);
        KIT_RTS();
    }
    addq_w(4, disp(0, FRAME));
    movea_l(disp(0, SCRIPT), 6);
    move_b(postinc(6), disp(0, TIMER));
    if (bcc_w(MI)) {
        at(0x0166C0);
        KIT_TAIL(0x0166C0);
    }
    move_l(an(6), disp(0, SCRIPT));
    KIT_RTS();
}

// $0167B6: stops the movement; frame 0 for 2 frames, then the delays of delay_script.
void delay_script_start()
{
    bclr(imm(1), disp(0, FLAGS));
    move_w(imm(0), disp(0, FRAME));
    move_b(imm(2), disp(0, COUNT));
    move_l(imm(DELAY_SCRIPT), disp(0, SCRIPT));
    move_l(imm(0x0167D8), ind(0));
    KIT_RTS();
}

// $0167D8: the next frame for the script byte's count of frames; the end byte switches the
// object off.
void delay_script_step()
{
    addq_w(4, disp(0, FRAME));
    movea_l(disp(0, SCRIPT), 6);
    move_b(postinc(6), disp(0, COUNT));
    if (!bcc(PL))
        clr_b(disp(0, FLAGS));
    at(0x0167EA);
    move_l(an(6), disp(0, SCRIPT));
    KIT_RTS();
}

// $016BAE: holds the frame; runs again 10 frames later.
void drift_hold()
{
    move_b(imm(10), disp(0, COUNT));
    KIT_RTS();
}

void frame_chain_step_0168B6() { chain_step<0x0168B6>(); }
void frame_chain_step_0168CA() { chain_step<0x0168CA>(); }
void frame_chain_step_0168DE() { chain_step<0x0168DE>(); }
void frame_chain_step_0168F2() { chain_step<0x0168F2>(); }
void frame_chain_step_016906() { chain_step<0x016906>(); }
void frame_chain_step_01691A() { chain_step<0x01691A>(); }
void frame_chain_step_01699A() { chain_step<0x01699A>(); }
void frame_chain_step_0169AE() { chain_step<0x0169AE>(); }
void frame_chain_step_0169C2() { chain_step<0x0169C2>(); }
void frame_chain_step_0169D6() { chain_step<0x0169D6>(); }
void frame_chain_step_0169EA() { chain_step<0x0169EA>(); }
void frame_chain_step_016AC2() { chain_step<0x016AC2>(); }
void frame_chain_step_016B1C() { chain_step<0x016B1C>(); }
void frame_chain_step_016B30() { chain_step<0x016B30>(); }
void frame_chain_step_016B86() { chain_step<0x016B86>(); }
void frame_chain_step_016B9A() { chain_step<0x016B9A>(); }
