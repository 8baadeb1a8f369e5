// V-blank modes 4 (the battle display) and 5 (the bitmap view of a computer turn), and the
// VRAM clear by DMA fill that mode 4 uses.
#include "game/kit/kit.h"
#include "game/system/dma_start.h"
#include "game/system/system_routines.h"

using namespace kit;
using vdp_dma::short_ram;

namespace {
constexpr uint32_t WAIT_FLAG = 0xFF0120;
constexpr uint32_t FINE_SCROLL = 0xFFCD14;
constexpr uint32_t WEATHER_COUNTDOWN = 0xFFCD46;
constexpr uint32_t WEATHER_PHASE = 0xFFCD47;
constexpr uint32_t WEATHER = 0xFFCDAA;
constexpr uint32_t WEATHER_TILE_TABLE = 0x0059AE; // record triples for weather 2, 3, 4, 5
constexpr uint32_t WEATHER_3_RECORD = 0x05CEA6;
} // namespace

// $005876: sprites; every 8th finished frame (2nd in weather 3) the next phase of the 16
// weather tiles; the horizontal scroll of cell rows 0-22 of both planes. The scroll's two
// command longs go to the control port as abs.L, as in the other full-screen modes; with that
// the scroll fills the span from the clear's return address to the weather table.
void vint_mode4_battle()
{
    constexpr uint32_t PHASE_STORE = 0x0058E6, TRANSFER = 0x00590E, WEATHER_3_BLOCK = 0x00594E;
    constexpr uint32_t SCROLL = 0x00596C, PLANE_A_ROWS = 0x00598E, PLANE_B_ROWS = 0x0059A2, RETURN = 0x0059AC;
    tst_b(absl(WAIT_FLAG));
    if (bcc_w(EQ)) {
        at(RETURN);
        KIT_RTS();
    }
    vdp_dma::fixed_at_a5(vdp_dma::SPRITES);
    subq_b(1, short_ram(WEATHER_COUNTDOWN));
    if (!bcc_w(NE)) {
        move_b(imm(8), short_ram(WEATHER_COUNTDOWN));
        moveq(0, 2);
        move_b(short_ram(WEATHER_PHASE), dn(2));
        addq_b(1, dn(2));
        cmpi_b(3, dn(2));
        if (!bcc(NE))
            moveq(0, 2);
        at(PHASE_STORE);
        move_b(dn(2), short_ram(WEATHER_PHASE));
        mulu(imm(6), 2);
        lea(absl(WEATHER_TILE_TABLE), 6);
        moveq(0, 6);
        move_b(short_ram(WEATHER), dn(6));
        // weather 3 has its own block after the transfer: its tiles, or a clear that falls
        // into the scroll; the transfer branches over that block
        bool transfer = false;
        cmpi_b(3, dn(6));
        if (bcc(EQ)) {
            at(WEATHER_3_BLOCK);
            move_b(imm(2), short_ram(WEATHER_COUNTDOWN));
            lea(absl(WEATHER_3_RECORD), 1);
            tst_w(dn(2));
            if (bcc(EQ)) {
                at(TRANSFER);
                transfer = true;
            } else {
                move_l(imm(0x4A200003), dn(7));
                move_w(imm(0x0200), dn(5));
                KIT_CALL(0x005968, bsr_w, 0x00514E);
            }
        } else {
            subq_w(2, dn(6));
            // a word branch: the short one would leave the span two bytes short of the call
            if (!bcc_w(MI)) {
                lsl_w(2, 6);
                movea_l(index(6, 0, xd_w(6)), 1);
                adda_w(dn(2), 1);
                transfer = true;
            }
        }
        if (transfer) {
            lea(absl(0xC00004), 5);
            vdp_dma::from_record(0x94019300, 0x4A20, 0x0083, 0x0A200003);
            bra();
        }
    }
    // one scroll value per cell row: the table entries 32 bytes apart
    at(SCROLL);
    lea(absl(0xC00004), 1);
    move_w(imm(0x8F20), ind(1));
    move_w(short_ram(FINE_SCROLL), dn(5));
    lea(absl(0xC00000), 0);
    for (uint32_t plane : {0u, 1u}) {
        move_l(imm(plane == 0 ? 0x5C000003u : 0x5C020003u), absl(0xC00004));
        move_w(imm(22), dn(7));
        do {
            at(plane == 0 ? PLANE_A_ROWS : PLANE_B_ROWS);
            move_w(dn(5), ind(0));
        } while (dbf(7));
    }
    move_w(imm(0x8F02), ind(1));
    at(RETURN);
    KIT_RTS();
}

// $005602: sprites, plane B and the status panel; every line's horizontal scroll 0, the
// vertical scroll 0 for plane A and $0100 for plane B.
void vint_mode5_bitmap_view()
{
    constexpr uint32_t CLEAR = 0x0056FA, RETURN = 0x005712;
    tst_b(absl(WAIT_FLAG));
    if (bcc_w(EQ)) { // the RTS lies past three transfers: beyond a short branch
        at(RETURN);
        KIT_RTS();
    }
    vdp_dma::fixed_at_a5(vdp_dma::SPRITES);
    vdp_dma::fixed_at_a5(vdp_dma::PLANE_B);
    vdp_dma::fixed_at_a5(vdp_dma::STATUS_PANEL);
    moveq(0, 5);
    lea(absl(0xC00000), 0);
    move_l(imm(0x5C000003), absl(0xC00004));
    move_w(imm(447), dn(7));
    do {
        at(CLEAR);
        move_w(dn(5), ind(0));
    } while (dbf(7));
    move_l(imm(0x40000010), absl(0xC00004));
    move_w(imm(0x0000), ind(0));
    move_w(imm(0x0100), ind(0));
    at(RETURN);
    KIT_RTS();
}

// $00514E: fills D5.w VRAM bytes from the write command in D7 with 0 by DMA and waits for the
// fill to end; the auto-increment is 2 again afterwards.
void vram_clear_dma()
{
    moveq(0, 6);
    lea(absl(0xC00004), 4);
    move_w(imm(0x8F01), ind(4));
    move_l(imm(0x00940000), dn(4));
    move_w(dn(5), dn(4));
    lsr_l(8, 4);
    move_w(dn(4), ind(4));
    move_w(imm(0x9300), dn(4));
    move_b(dn(5), dn(4));
    move_w(dn(4), ind(4));
    move_w(imm(0x9780), ind(4));
    ori_l(0x40000080, dn(7));
    move_l(dn(7), ind(4));
    move_w(dn(6), disp(4, -4));
    do {
        at(0x00517E);
        move_w(ind(4), dn(4));
        btst(imm(1), dn(4));
    } while (bcc(NE));
    move_w(imm(0x8F02), ind(4));
    KIT_RTS();
}
