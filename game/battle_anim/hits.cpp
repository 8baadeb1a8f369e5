// The hit handlers: sounds, the count of the hit side in the battle panel, the effect art of a
// side, and the start of an explosion, fling or flash.
#include "game/battle_anim/battle_anim_ram.h"
#include "game/battle_anim/battle_anim_routines.h"

using namespace kit;
using namespace battle_anim;

namespace {
constexpr uint32_t SIDE0_COUNT = SIDE0 + C_COUNT;
constexpr uint32_t SIDE1_COUNT = SIDE1 + C_COUNT;

// +10 := `side0`, or `side1` for an object of side 1.
void attribute_by_side(uint16_t side0, uint16_t side1)
{
    move_w(imm(side0), disp(0, ATTR));
    tst_b(disp(0, SIDE));
    if (!bcc(EQ))
        move_w(imm(side1), disp(0, ATTR));
}

// Prints D1 in D3 + 1 glyphs at A1 in glyph mode; A0 kept.
void print_count(uint32_t site)
{
    move_l(an(0), predec(7));
    move_b(imm(1), ram(TEXT_MODE));
    KIT_CALL(site, jsr(EA_ABSL), PRINT_NUMBER);
    clr_b(ram(TEXT_MODE));
    movea_l(postinc(7), 0);
}

// Plays D0.b = `code`.
void sound(uint8_t code, uint32_t site)
{
    move_b(imm(code), dn(0));
    KIT_CALL(site, jsr(EA_ABSL), SOUND_COMMAND);
}

// The side of the object at +32 loses one.
void count_hit_object(uint32_t site)
{
    move_l(an(0), predec(7));
    movea_l(disp(0, TARGET), 0);
    KIT_CALL(site, bsr_w, 0x016BC0);
    movea_l(postinc(7), 0);
}
} // namespace

// $016BC0: the count of the object's side one lower (0 becomes 255), printed in two glyphs.
void side_count_decrement()
{
    lea(ram(SIDE0_COUNT), 5);
    move_w(imm(0x467D), ram(TEXT_TILE_WORD));
    lea(absl(SIDE0_COUNT_CELL), 1);
    tst_b(disp(0, SIDE));
    if (!bcc(EQ)) {
        lea(ram(SIDE1_COUNT), 5);
        move_w(imm(0x6693), ram(TEXT_TILE_WORD));
        lea(absl(SIDE1_COUNT_CELL), 1);
    }
    at(0x016BE6);
    moveq(0, 1);
    subq_b(1, ind(5));
    move_b(ind(5), dn(1));
    moveq(1, 3);
    print_count(0x016BF6);
    KIT_RTS();
}

// $016826: side 1's count 20 lower (not below 0), printed in three glyphs; then
// hit_explode_start.
void side1_count_hit()
{
    move_w(imm(0x6693), ram(TEXT_TILE_WORD));
    lea(absl(SIDE1_COUNT_CELL), 1);
    moveq(0, 1);
    subi_b(20, ram(SIDE1_COUNT));
    if (!bcc(CC))
        clr_b(ram(SIDE1_COUNT));
    at(0x016840);
    move_b(ram(SIDE1_COUNT), dn(1));
    moveq(2, 3);
    print_count(0x01684E);
    bra();
    KIT_TAIL(0x01687E);
}

// $016778: sound $A8; the hit object's side loses one; the blast takes the hit object's position
// and plays the delay script in the effect art.
void target_blast_start()
{
    sound(0xA8, 0x01677C);
    count_hit_object(0x016788);
    movea_l(disp(0, TARGET), 6);
    move_l(disp(6, POS_X), disp(0, POS_X));
    move_l(disp(6, POS_Y), disp(0, POS_Y));
    attribute_by_side(0x60A8, 0x6A90);
    at(0x0167B0);
    move_w(imm(4), disp(0, FRAME_SET));
    KIT_TAIL(0x0167B6);
}

// $0167FC: sound $90; the hit object's side loses one; the explosion chain in the effect art.
void target_hit_start()
{
    sound(0x90, 0x016800);
    count_hit_object(0x01680C);
    attribute_by_side(0x60A8, 0x6A90);
    at(0x016824);
    bra();
    KIT_TAIL(0x01689A);
}

// $01685C: the object's own side loses one; sound $91; the explosion chain.
void figure_hit_explode()
{
    KIT_CALL(0x01685C, bsr_w, 0x016BC0);
    sound(0x91, 0x016864);
    attribute_by_side(0x6290, 0x68A8);
    at(0x01687C);
    bra();
    KIT_TAIL(0x01689A);
}

// $01687E: sound $91; the explosion chain in the effect art.
void hit_explode_start()
{
    sound(0x91, 0x016882);
    attribute_by_side(0x60A8, 0x6A90);
    at(0x01689A);
    KIT_TAIL(0x01689A);
}

// $01689A: frame 0 of mapping set 1 with the size class kept, for 2 frames; then the chain at
// $0168B6.
void explosion_chain_start()
{
    andi_w(3, disp(0, FRAME));
    move_w(imm(1), disp(0, FRAME_SET));
    move_b(imm(2), disp(0, COUNT));
    move_l(imm(0x0168B6), disp(0, HANDLER));
    KIT_RTS();
}

// $016934: sound $91; the own side loses one; the explosion stops and moves by half the side's
// last picture piece (left for side 0, right for side 1, and up); the chain at $01699A.
void figure_hit_offset_explode()
{
    sound(0x91, 0x016938);
    KIT_CALL(0x01693E, bsr_w, 0x016BC0);
    clr_l(disp(0, VEL_X));
    clr_l(disp(0, VEL_Y));
    moveq(0, 1);
    moveq(0, 2);
    move_b(ram(SIDE0 + C_PIECE_W), dn(1));
    move_b(ram(SIDE0 + C_PIECE_H), dn(2));
    move_w(imm(0x6290), disp(0, ATTR));
    tst_b(disp(0, SIDE));
    if (!bcc(EQ)) {
        move_b(ram(SIDE1 + C_PIECE_W), dn(1));
        move_b(ram(SIDE1 + C_PIECE_H), dn(2));
        neg_w(dn(1));
        move_w(imm(0x68A8), disp(0, ATTR));
    }
    at(0x016972);
    asl_w(2, 1);
    sub_w(dn(1), disp(0, POS_X));
    asl_w(2, 2);
    sub_w(dn(2), disp(0, POS_Y));
    andi_w(3, disp(0, FRAME));
    move_w(imm(2), disp(0, FRAME_SET));
    move_b(imm(1), disp(0, COUNT));
    move_l(imm(0x01699A), disp(0, HANDLER));
    KIT_RTS();
}

// $016A04: sound $91; the own side loses one; the figure flies off downwards and away from the
// other side at a speed divided by its depth, with a handler that does nothing.
void figure_hit_fling()
{
    sound(0x91, 0x016A08);
    KIT_CALL(0x016A0E, bsr_w, 0x016BC0);
    move_l(imm(0x00018000), dn(0));
    KIT_CALL(0x016A18, bsr_w, 0x0175AE);
    tst_b(disp(0, SIDE));
    if (!bcc(NE))
        neg_l(dn(0));
    at(0x016A24);
    move_l(dn(0), disp(0, VEL_X));
    move_l(imm(0x00004000), dn(0));
    KIT_CALL(0x016A2E, bsr_w, 0x0175AE);
    move_l(dn(0), disp(0, VEL_Y));
    move_l(imm(RETURN_STUB), ind(0));
    KIT_RTS();
}

// $016A54: sound $92; the own side loses one; a flash of mapping set 62 (+2 with graphics
// choice 5, +1 on terrain class 1) for 8 frames, two frames in the last two cases.
void figure_hit_flash()
{
    sound(0x92, 0x016A58);
    KIT_CALL(0x016A5E, bsr_w, 0x016BC0);
    move_w(imm(0x4290), disp(0, ATTR));
    move_b(ram(SIDE0_TERRAIN_CLASS), dn(0));
    tst_b(disp(0, SIDE));
    if (!bcc(EQ)) {
        move_w(imm(0x68A8), disp(0, ATTR));
        move_b(ram(SIDE1_TERRAIN_CLASS), dn(0));
    }
    at(0x016A7C);
    move_w(imm(62), disp(0, FRAME_SET));
    andi_w(3, disp(0, FRAME));
    move_b(imm(8), disp(0, COUNT));
    move_l(imm(0x016AD6), disp(0, HANDLER));
    cmpi_b(5, disp(0, GFX));
    if (!bcc(NE)) {
        move_w(imm(64), disp(0, FRAME_SET));
        move_l(imm(0x016AC2), disp(0, HANDLER));
    }
    at(0x016AAC);
    cmpi_b(1, dn(0));
    if (!bcc(NE)) {
        addq_w(1, disp(0, FRAME_SET));
        move_l(imm(0x016AC2), disp(0, HANDLER));
    }
    at(0x016ABE);
    KIT_RTS();
}
