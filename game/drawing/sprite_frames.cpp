// Sprite animation frames: a picture cut into blocks of at most 4 x 4 tiles, one SpritePiece
// each, appended as a frame of the table that the frame step's sprite builder draws.
#include "game/drawing/drawing_ram.h"
#include "game/drawing/drawing_routines.h"

using namespace kit;
using namespace drawing_ram;

// $013E38: empties the table and builds frame 0 at (0, 0) from the picture header at A0.
void reset_sprite_animation()
{
    moveq(0, 1);
    moveq(0, 2);
    moveq(0, 3);
    moveq(0, 4);
    move_b(postinc(0), dn(1));
    move_b(postinc(0), dn(2));
    clr_w(ram(ANIM_TILE_WORD));
    move_l(imm(ANIM_FRAME_STARTS), ram(ANIM_FRAME_POINTER));
    clr_b(ram(ANIM_PIECE_COUNT));
    KIT_TAIL(0x013E54);
}

// $013E54: appends a frame of D1.w x D2.w tiles with its top-left corner at (D3.b, D4.b).
void sprite_animation_step()
{
    move_b(dn(3), ram(ANIM_PIECE_X));
    move_b(dn(4), dn(0));
    movea_l(ram(ANIM_FRAME_POINTER), 6);
    lea(absl(ANIM_PIECES), 1);
    moveq(0, 6);
    move_b(ram(ANIM_PIECE_COUNT), dn(6));
    move_b(dn(6), postinc(6));
    mulu(imm(5), 6);
    adda_w(dn(6), 1);
    subq_w(1, dn(1));
    subq_w(1, dn(2));
    move_w(dn(1), dn(3));
    andi_w(3, dn(3));
    move_w(dn(2), dn(4));
    andi_w(3, dn(4));
    lsr_w(2, 1);
    lsr_w(2, 2);
    do {
        kit::at(0x013E86);
        move_w(dn(2), predec(7));
        move_b(dn(0), ram(ANIM_PIECE_Y));
        do {
            kit::at(0x013E8C);
            move_b(ram(ANIM_PIECE_Y), postinc(1));
            moveq(3, 5);
            tst_w(dn(1));
            if (!bcc(NE))
                move_w(dn(3), dn(5));
            kit::at(0x013E98);
            moveq(3, 7);
            tst_w(dn(2));
            if (!bcc(NE))
                move_w(dn(4), dn(7));
            kit::at(0x013EA0);
            move_w(dn(5), dn(6));
            lsl_w(2, 6);
            or_w(dn(7), dn(6));
            ori_b(0x10, dn(6));
            move_b(dn(6), postinc(1));
            move_b(ram(ANIM_TILE_WORD), postinc(1));
            move_b(ram(ANIM_TILE_WORD + 1), postinc(1));
            move_b(ram(ANIM_PIECE_X), postinc(1));
            addq_w(1, dn(5));
            addq_w(1, dn(7));
            mulu(dn(5), 7);
            add_w(dn(7), ram(ANIM_TILE_WORD));
            addi_b(32, ram(ANIM_PIECE_Y));
            addi_b(1, ram(ANIM_PIECE_COUNT));
        } while (dbf(2));
        move_w(postinc(7), dn(2));
        addi_b(32, ram(ANIM_PIECE_X));
    } while (dbf(1));
    andi_b(0x0F, disp(1, -4));
    move_l(an(6), ram(ANIM_FRAME_POINTER));
    KIT_RTS();
}
