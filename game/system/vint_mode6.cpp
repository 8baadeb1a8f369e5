// V-blank mode 6 of the scripted sequences and four of its transfer routines.
#include "game/kit/kit.h"
#include "game/system/dma_start.h"
#include "game/system/system_routines.h"

using namespace kit;

namespace {
constexpr uint32_t CONTROL = 0xC00004;
constexpr uint32_t DMA_REQUEST = 0xFF013A;
} // namespace

// $002CB2: Start leaves the sequence while $FF0100 is set; register 12 and the whole-screen
// horizontal scroll; the colour buffer to CRAM unless the request byte is 8 (the sequences set 8
// to keep CRAM while they rebuild a screen and 0 before their fades); then the transfer routine
// that the request byte selects in the image's table at $0049FA.
void vint_mode6_sequence()
{
    KORV_TAKE_STACK_DROP();
    tst_b(absl(0xFF0100));
    if (!bcc(EQ)) {
        btst(imm(7), absl(0xFF0141));
        if (kit_port_hook(0x002CC2) == 1) {
            // a soft reset is now pending: nothing more this frame
            KORV_HAND_BACK_STACK_DROP();
            return;
        }
        if (bcc_w(NE)) { // BNE.W to the soft restart
            KORV_HAND_BACK_STACK_DROP();
            KIT_TAIL(0x000382); // soft_restart
        }
    }
    at(0x002CC6);
    move_w(absl(0xFF0032), absl(CONTROL));
    lea(absl(0xC00000), 0);
    move_l(imm(0x5C000003), absl(CONTROL));
    move_w(absl(0xFF0200), ind(0));
    move_w(absl(0xFF0202), ind(0));
    // Copied whenever the request is not 8: the sequences' fades run with the request at 0, and
    // each faded colour must reach CRAM in its frame; 8 keeps CRAM while a screen is rebuilt.
    cmpi_b(8, absl(DMA_REQUEST));
    if (!bcc(EQ)) {
        lea(absl(CONTROL), 5);
        vdp_dma::start_fixed(0x94009340, 0x96819580, 0xC000, 0x0080);
        move_l(imm(0xC0000000), ind(5));
        move_w(absl(0xFF0300), disp(5, -4));
    }
    at(0x002D3E);
    moveq(0, 0);
    move_b(absl(DMA_REQUEST), dn(0));
    lsl_w(2, 0);
    lea(absl(0x0049FA), 1);
    movea_l(index(1, 0, xd_w(0)), 1);
    KIT_CALL_COMPUTED(0x002D52, jsr(EA_IND), m68k_regs.a[1]);
    nop();
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $003056: $FF3820 to VRAM $6AE0 (304 words); writes 0 to the request byte first (MOVE.B #0,
// which the span to the next routine fits; CLR would be two bytes short).
void dma_ff3820_to_vram()
{
    move_b(imm(0), absl(DMA_REQUEST));
    vdp_dma::fixed_at_a5({0x94019330, 0x969C9510, 0x6AE0, 0x0081, 0x2AE00001, 0xFF3820});
    KIT_RTS();
}

// $003224: $FF6000 to VRAM $D000 (2,048 words).
void dma_ff6000_to_vram()
{
    vdp_dma::fixed_at_a5({0x94089300, 0x96B09500, 0x5000, 0x0083, 0x10000003, 0xFF6000});
    KIT_RTS();
}

// $003302: $FF9000 to VRAM $C000 (2,048 words).
void dma_ff9000_to_vram()
{
    vdp_dma::fixed_at_a5({0x94089300, 0x96C89500, 0x4000, 0x0083, 0x00000003, 0xFF9000});
    KIT_RTS();
}

// $0033E0: $FFC000 to VRAM $D000 (2,048 words).
void dma_ffc000_to_vram()
{
    vdp_dma::fixed_at_a5({0x94089300, 0x96E09500, 0x5000, 0x0083, 0x10000003, 0xFFC000});
    KIT_RTS();
}
