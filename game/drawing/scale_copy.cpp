// The scaled copy of a tile-mapped picture into a column-major block of 4-bpp tiles, pixel by
// pixel, bottom-aligned, with its two pixel helpers.
#include "game/drawing/drawing_ram.h"
#include "game/drawing/drawing_routines.h"

using namespace kit;
using namespace drawing_ram;

namespace {
constexpr uint16_t SAVED = static_cast<uint16_t>(D(0, 3) | A(6, 6));
constexpr uint16_t PIXEL_SAVED = D(1, 6);
} // namespace

// $01399E: copies W = D1.w x H = D2.w tiles (names at A1, patterns at A0) at scale D0.w/256
// into the block at A2; D1/D2 := its size in tiles, D3 := the x offset scaled, A2 := its end.
void scale_picture_to_tiles()
{
    movem_l_to(SAVED, predec(7));
    move_w(dn(1), dn(5));
    move_w(dn(1), dn(3));
    move_w(dn(2), dn(4));
    lsl_w(3, 3);
    lsl_w(3, 4);
    mulu(dn(0), 3);
    mulu(dn(0), 4);
    lsr_l(8, 3);
    lsr_l(8, 4);
    // Mend: a scale below 2 (0 would trap at the divide, 1 overflows it) or a picture scaled to
    // no row or no column (a count of 0 would run 65,536 rounds past the block) draws nothing.
    if (d_w(0) >= 2 && d_w(3) != 0 && d_w(4) != 0) {
        move_l(imm(0x10000), dn(7));
        divu(dn(0), 7, 0x0139BA);
        moveq(0, 0);
        move_w(dn(7), dn(0));
        lsl_l(8, 0);
        move_w(dn(4), dn(6));
        addq_w(7, dn(6));
        lsr_l(3, 6);
        movea_l(dn(3), 6);
        move_w(dn(4), dn(7));
        subq_w(1, dn(7));
        lsl_w(3, 2);
        move_w(dn(6), dn(4));
        lsl_w(3, 4);
        swap(2);
        do {
            kit::at(0x0139D6);
            sub_l(dn(0), dn(2));
            subq_w(1, dn(4));
            move_w(dn(7), predec(7));
            moveq(0, 1);
            moveq(0, 3);
            move_w(an(6), dn(7));
            subq_w(1, dn(7));
            do {
                kit::at(0x0139E4);
                move_w(dn(7), predec(7));
                swap(1);
                swap(2);
                KIT_CALL(0x0139EA, bsr_w, 0x013A28);
                KIT_CALL(0x0139EE, bsr_w, 0x013A68);
                swap(1);
                swap(2);
                add_l(dn(0), dn(1));
                addq_w(1, dn(3));
                move_w(postinc(7), dn(7));
            } while (dbf(7));
            move_w(postinc(7), dn(7));
        } while (dbf(7));
    }
    movem_l_from(postinc(7), SAVED);
    mulu(dn(0), 1);
    mulu(dn(0), 2);
    mulu(dn(0), 3);
    addi_w(255, dn(1));
    addi_w(255, dn(2));
    lsr_l(8, 1);
    lsr_l(8, 2);
    lsr_l(8, 3);
    move_w(dn(1), dn(6));
    mulu(dn(2), 6);
    lsl_w(5, 6);
    adda_w(dn(6), 2);
    KIT_RTS();
}

// $013A28: D7 := the colour of source pixel (D1.w, D2.w) of the picture W = D5.w tiles wide.
void read_picture_pixel()
{
    movem_l_to(PIXEL_SAVED, predec(7));
    move_w(dn(1), dn(3));
    move_w(dn(2), dn(4));
    lsr_w(3, 1);
    lsr_w(3, 2);
    andi_w(7, dn(3));
    andi_w(7, dn(4));
    mulu(dn(5), 2);
    add_w(dn(1), dn(2));
    lsl_w(1, 2);
    moveq(0, 6);
    move_w(index(1, 0, xd_w(2)), dn(6));
    lsl_w(5, 6);
    mulu(imm(4), 4);
    add_w(dn(4), dn(6));
    move_l(index(0, 0, xd_w(6)), dn(7));
    addq_w(1, dn(3));
    mulu(imm(4), 3);
    shift_r<L, alu::rol>(3, 7);
    andi_l(0x0000000F, dn(7));
    movem_l_from(postinc(7), PIXEL_SAVED);
    KIT_RTS();
}

// $013A68: block pixel (D3.w, D4.w) := colour D7 (D6.w tile rows a column, block at A2).
void plot_tile_block_pixel()
{
    movem_l_to(PIXEL_SAVED, predec(7));
    move_w(dn(3), dn(1));
    move_w(dn(4), dn(2));
    lsr_w(3, 1);
    andi_w(7, dn(3));
    lsl_w(5, 1);
    mulu(dn(6), 1);
    lsl_w(2, 2);
    add_w(dn(1), dn(2));
    move_l(index(2, 0, xd_w(2)), dn(6));
    addq_w(1, dn(3));
    mulu(imm(4), 3);
    shift_r<L, alu::rol>(3, 6);
    andi_l(0xFFFFFFF0, dn(6));
    or_l(dn(7), dn(6));
    shift_r<L, alu::ror>(3, 6);
    move_l(dn(6), index(2, 0, xd_w(2)));
    movem_l_from(postinc(7), PIXEL_SAVED);
    KIT_RTS();
}
