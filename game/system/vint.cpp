// The V-blank routine, its mode table and the wait for V-blank.
#include "game/kit/kit.h"
#include "game/system/system_routines.h"

using namespace kit;

namespace {
constexpr uint16_t ALL_BUT_A7 = static_cast<uint16_t>(D(0, 7) | A(0, 6));

// The colour buffer $FF0300 to CRAM by DMA under a Z80 bus request, then colour 0 once more
// by the processor.
void colour_buffer_to_cram()
{
    lea(absl(0xC00004), 5);
    move_w(imm(0x0100), absl(0xA11100));
    move_l(imm(0x94009340), ind(5));
    move_l(imm(0x96819580), ind(5));
    move_w(imm(0x977F), ind(5));
    move_w(imm(0xC000), ind(5));
    move_w(imm(0x0080), predec(7));
    do {
        btst(imm(0), absl(0xA11100));
    } while (bcc(NE));
    move_w(postinc(7), ind(5));
    move_w(imm(0), absl(0xA11100));
    move_l(imm(0xC0000000), ind(5));
    move_w(absl(0xFF0300), disp(5, -4));
}
} // namespace

// $00518C: once a frame on the scheduler fiber. Counts the frame, copies the colours and runs
// the mode routine while the display is ready, releases wait_vblank, reads the pads, steps
// the random seed and counts the frame timer down.
void vint_handler()
{
    KORV_TAKE_STACK_DROP();
    move_to_sr(imm(0x2700));
    movem_l_to(ALL_BUT_A7, predec(7));
    tst_w(absl(0xFF0040));
    if (!bcc(EQ)) { // BEQ.S over the jump
        jmp(absl(0x0FA00C));
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(0x0FA00C); // the system program's V-blank service
    }
    at(0x0051A2);
    KORV_PORT_HOOK(0x0051A2);
    addq_b(1, absl(0xFF0122));
    tst_b(absl(0xFFCDA0));
    if (!bcc(EQ)) {
        move_w(absl(0xC00004), dn(0));
        cmpi_b(6, absl(0xFF0110));
        if (!bcc(EQ)) // BEQ.S over the copy
            colour_buffer_to_cram();
        at(0x005208);
        moveq(0, 0);
        move_b(absl(0xFF0110), dn(0));
        mulu(imm(6), 0);
        KIT_CALL_COMPUTED(0x005214, jsr(EA_PCINDEX), 0x00523E + m68k_regs.d[0]);
    }
    at(0x005218);
    clr_b(absl(0xFF0120));
    KIT_CALL(0x00521E, bsr_w, 0x0050F0);
    KIT_CALL(0x005222, bsr_w, 0x005AF4);
    tst_w(absl(0xFF0150));
    if (!bcc(EQ))
        subq_w(1, absl(0xFF0150));
    at(0x005234);
    movem_l_from(postinc(7), ALL_BUT_A7);
    move_to_sr(imm(0x2300));
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTR();
}

// The mode table at $00523E: one JMP per mode.
#define VINT_MODE_ENTRY(name, target)                                                           \
    void name()                                                                                 \
    {                                                                                           \
        KORV_TAKE_STACK_DROP();                                                                 \
        jmp(absl(target));                                                                      \
        KORV_HAND_BACK_STACK_DROP();                                                            \
        KIT_TAIL(target);                                                                       \
    }
VINT_MODE_ENTRY(vint_mode_entry_0, 0x00526A) // map screen
VINT_MODE_ENTRY(vint_mode_entry_1, 0x0054F0) // full screens
VINT_MODE_ENTRY(vint_mode_entry_2, 0x005714) // nothing
VINT_MODE_ENTRY(vint_mode_entry_3, 0x005716) // whole-map view
VINT_MODE_ENTRY(vint_mode4_jump, 0x005876) // battle display
VINT_MODE_ENTRY(vint_mode5_jump, 0x005602) // bitmap view of a computer turn
VINT_MODE_ENTRY(vint_mode_entry_6, 0x002CB2) // scripted sequences
#undef VINT_MODE_ENTRY

// $005714: mode 2's routine, a bare RTS.
void vint_mode2_none() { KIT_RTS(); }

// $005AC6: raises the wait flag and gives the processor to the scheduler until the V-blank
// routine has cleared it.
void wait_vblank()
{
    KORV_PORT_HOOK(0x005AC6);
    move_to_sr(imm(0x2300));
    move_b(imm(1), absl(0xFF0120));
    for (;;) {
        at(0x005AD2);
        tst_b(absl(0xFF0120));
        if (!bcc(NE))
            break;
        korv_idle_poll_yield();
    }
    KIT_RTS();
}
