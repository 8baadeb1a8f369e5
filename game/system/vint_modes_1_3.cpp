// V-blank modes 1 (full screens) and 3 (the whole-map view): in a frame the game has finished,
// the sprite buffer and both plane buffers to VRAM, then the scroll tables.
#include "game/kit/kit.h"
#include "game/system/dma_start.h"
#include "game/system/system_routines.h"

using namespace kit;

namespace {
constexpr uint32_t WAIT_FLAG = 0xFF0120;
constexpr uint32_t BLINK_COUNTDOWN = 0xFFCDB3;
constexpr uint32_t BLINK_PHASE = 0xFFCDB4;

// Plane A from the blank second image at $FF4500.
constexpr vdp_dma::Fixed PLANE_A_SECOND{0x94079300, 0x96A29580, 0x6000, 0x0083, 0x20000003, 0xFF4500};
} // namespace

// $0054F0: sprites and 28 rows of both planes; one horizontal scroll value per plane and the
// vertical scroll.
void vint_mode1_full()
{
    constexpr uint32_t RETURN = 0x005600;
    tst_b(absl(WAIT_FLAG));
    if (bcc_w(EQ)) { // the RTS lies past three transfers: beyond a short branch
        at(RETURN);
        KIT_RTS();
    }
    vdp_dma::fixed_at_a5(vdp_dma::SPRITES);
    vdp_dma::fixed_at_a5(vdp_dma::PLANE_B);
    vdp_dma::fixed_at_a5(vdp_dma::PLANE_A);
    lea(absl(0xC00000), 0);
    move_l(imm(0x5C000003), absl(0xC00004)); // horizontal scroll, line 0
    move_w(absl(0xFF0200), ind(0));
    move_w(absl(0xFF0202), ind(0));
    move_l(imm(0x40000010), absl(0xC00004)); // vertical scroll
    move_w(imm(0x0000), ind(0));
    move_w(imm(0x0100), ind(0));
    at(RETURN);
    KIT_RTS();
}

// $005716: plane A switches between its two images every 30th finished frame; the
// horizontal scroll table is cleared. The countdown and the phase are addressed as abs.L, as
// the wait flag is: with the branch forms the reaches need, that fills the routine's span to
// mode 4's entry.
void vint_mode3_blink()
{
    constexpr uint32_t SECOND_IMAGE = 0x005786, TRANSFERS = 0x0057C8, CLEAR = 0x00586E, RETURN = 0x005874;
    tst_b(absl(WAIT_FLAG));
    if (bcc_w(EQ)) {
        at(RETURN);
        KIT_RTS();
    }
    subq_b(1, absl(BLINK_COUNTDOWN));
    if (!bcc_w(NE)) {
        move_b(imm(30), absl(BLINK_COUNTDOWN));
        eori_b(1, absl(BLINK_PHASE));
        lea(absl(0xC00004), 5);
        if (!bcc(NE)) {
            vdp_dma::fixed(vdp_dma::PLANE_A);
            bra();
        } else {
            at(SECOND_IMAGE);
            vdp_dma::fixed(PLANE_A_SECOND);
        }
    }
    at(TRANSFERS);
    vdp_dma::fixed_at_a5(vdp_dma::SPRITES);
    vdp_dma::fixed_at_a5(vdp_dma::PLANE_B);
    moveq(0, 5);
    lea(absl(0xC00000), 0);
    move_l(imm(0x5C000003), absl(0xC00004));
    move_w(imm(0x01BF), dn(7));
    do {
        at(CLEAR);
        move_w(dn(5), ind(0));
    } while (dbf(7));
    at(RETURN);
    KIT_RTS();
}
