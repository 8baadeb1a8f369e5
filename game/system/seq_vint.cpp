// The sequences' per-frame VRAM work in V-blank mode 6: strip scrolling, the display copies
// and the step routine of the running sequence. Entered with A0 = $C00000, the data port.
#include "game/kit/kit.h"
#include "game/system/dma_start.h"
#include "game/system/system_routines.h"

using namespace kit;

namespace {
constexpr uint32_t CONTROL = 0xC00004;

// Vertical scroll: plane A from $FF0204, plane B fixed at $0100.
void write_vscroll()
{
    move_l(imm(0x40000010), absl(CONTROL));
    move_w(absl(0xFF0204), ind(0));
    move_w(imm(0x0100), ind(0));
}
} // namespace

// $002D58: 8-line strip scrolling; strips 4-17 (lines 32-143) take plane A's scroll word.
// Runs on into seq_vint_display.
void seq_vint_strips()
{
    KORV_TAKE_STACK_DROP();
    move_w(imm(0x8B02), absl(CONTROL));
    static constexpr uint32_t kStripCommands[14] = {
        0x5DE00003, 0x5E000003, 0x5E200003, 0x5C800003, 0x5CA00003, 0x5CC00003, 0x5CE00003,
        0x5D000003, 0x5D200003, 0x5D400003, 0x5D600003, 0x5D800003, 0x5DA00003, 0x5DC00003,
    };
    for (uint32_t command : kStripCommands) {
        move_l(imm(command), absl(CONTROL));
        move_w(absl(0xFF0200), ind(0));
    }
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x002E40);
}

// $002E40: vertical scroll, then the sprite buffer and both plane buffers to VRAM.
void seq_vint_display()
{
    write_vscroll();
    vdp_dma::fixed_at_a5(vdp_dma::SPRITES);
    vdp_dma::fixed_at_a5(vdp_dma::PLANE_B);
    vdp_dma::fixed_at_a5(vdp_dma::PLANE_A);
    KIT_RTS();
}

// $0031DC: vertical scroll, then the routine of the current sequence step from the image's
// table at $003208.
void seq_vint_step()
{
    write_vscroll();
    moveq(0, 0);
    move_b(absl(0xFF0130), dn(0));
    lsl_w(2, 0);
    lea(absl(0x003208), 1);
    movea_l(index(1, 0, xd_w(0)), 1);
    KIT_CALL_COMPUTED(0x003204, jsr(EA_IND), m68k_regs.a[1]);
    KIT_RTS();
}
