// The soft restart, VDP and VRAM set-up, the pad-state reset and the Z80 sound-driver loaders.
#include "game/kit/kit.h"
#include "game/system/system_routines.h"

using namespace kit;

// $000382: from the opening to the title. Empties the stack, sets the console up again and
// jumps to the title screen.
void soft_restart()
{
    KORV_TAKE_STACK_DROP();
    move_to_sr(imm(0x2700));
    move_w(imm(0x8134), absl(0xC00004)); // display off
    movea_l(imm(GAME_STACK_TOP), 7);
    clr_b(absl(0xFF0100));
    KIT_CALL(0x00039A, bsr_w, 0x004FC0);
    move_l(imm(0x40000010), absl(0xC00004));
    move_l(imm(0), absl(0xC00000)); // VSRAM words 0 and 1
    KIT_CALL(0x0003B2, bsr_w, 0x00503C);
    KIT_CALL(0x0003B6, bsr_w, 0x0003F2);
    KIT_CALL(0x0003BA, bsr_w, 0x005052);
    lea(absl(0xFF0300), 0);
    move_w(imm(63), dn(0));
    uint32_t head = here();
    do {
        at(head);
        move_l(imm(0), postinc(0)); // colour buffer and fade target
    } while (dbf(0));
    move_b(imm(1), absl(0xFF0110));
    KIT_CALL(0x0003DA, bsr_w, 0x005AE2);
    move_w(imm(0x8174), absl(0xC00004)); // display on
    move_to_sr(imm(0x2300));
    jmp(absl(0x005EAA));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x005EAA);
}

// $004FC0: the 19 register words of the table at $005016, then CRAM and VRAM cleared and the
// register-12 shadow set.
void vdp_setup()
{
    lea(absl(0xC00004), 0);
    lea(absl(0xC00000), 1);
    lea(pcdisp(0x005016), 2);
    moveq(18, 7);
    uint32_t loop1 = here();
    do {
        at(loop1);
        move_w(postinc(2), ind(0));
    } while (dbf(7));
    move_l(imm(0xC0000000), ind(0));
    moveq(0, 0);
    move_w(imm(63), dn(7));
    uint32_t loop2 = here();
    do {
        at(loop2);
        move_w(dn(0), ind(1));
    } while (dbf(7));
    move_l(imm(0x40000000), ind(0));
    lea(absl(0xC00000), 5);
    clr_w(dn(6));
    move_w(imm(0x7FFF), dn(7));
    uint32_t loop3 = here();
    do {
        at(loop3);
        move_w(dn(6), ind(5));
    } while (dbf(7));
    move_w(imm(0x8C81), absl(0xFF0032));
    KIT_RTS();
}

// $005052: 32,768 zero words to VRAM from address 0.
void vram_clear()
{
    move_l(imm(0x40000000), absl(0xC00004));
    lea(absl(0xC00000), 5);
    clr_w(dn(6));
    move_w(imm(0x7FFF), dn(7));
    uint32_t loop4 = here();
    do {
        at(loop4);
        move_w(dn(6), ind(5));
    } while (dbf(7));
    KIT_RTS();
}

// $005AE2: every button of both pads counts as held, none as newly pressed.
void pads_state_reset()
{
    move_w(imm(0xFF00), absl(0xFF0140));
    move_w(imm(0xFF00), absl(0xFF0142));
    KIT_RTS();
}

namespace {
void copy_bytes(uint32_t from, uint32_t to, int count_reg_value, bool with_nop)
{
    lea(absl(from), 1);
    lea(absl(to), 2);
    move_w(imm(static_cast<uint32_t>(count_reg_value)), dn(0));
    uint32_t loop5 = here();
    do {
        at(loop5);
        move_b(postinc(1), postinc(2));
        if (with_nop)
            nop();
    } while (dbf(0));
}
} // namespace

// $0003F2: clears Z80 RAM, copies the sound driver's three pieces into it and restarts the Z80.
void z80_load_sound_driver()
{
    move_w(imm(0x0100), absl(0xA11100));
    move_w(imm(0x0100), absl(0xA11200));
    lea(absl(0xA00000), 1);
    move_w(imm(0x1FFF), dn(0));
    uint32_t loop6 = here();
    do {
        at(loop6);
        move_b(imm(0), postinc(1));
    } while (dbf(0));
    copy_bytes(0x0C3E78, 0xA00000, 0x1114, true);
    copy_bytes(0x0C4F8C, 0xA01200, 0x0818, false);
    lea(absw(0x0534), 1);
    lea(absl(0xA01C00), 2);
    moveq(12, 0);
    uint32_t loop7 = here();
    do {
        at(loop7);
        move_b(postinc(1), postinc(2));
    } while (dbf(0));
    move_w(imm(0), absl(0xA11200));
    for (int i = 0; i < 4; ++i)
        nop();
    move_w(imm(0x0100), absl(0xA11200));
    move_w(imm(0), absl(0xA11100));
    KIT_RTS();
}

// $002918: once a frame in the opening; every 90 calls posts command $83 to the opening's
// Z80 program.
void opening_driver_command_83()
{
    subq_b(1, absl(0xFF015A));
    if (bcc(NE)) { // BNE.S to the closing RTS
        at(0x002952);
        KIT_RTS();
    }
    move_to_sr(imm(0x2700));
    move_w(imm(0x0100), absl(0xA11100));
    uint32_t loop8 = here();
    do {
        at(loop8);
        btst(imm(0), absl(0xA11100));
    } while (bcc(NE));
    move_b(imm(0x83), absl(0xA01FFF));
    move_w(imm(0), absl(0xA11100));
    move_b(imm(90), absl(0xFF015A));
    move_to_sr(imm(0x2300));
    at(0x002952);
    KIT_RTS();
}
