// The graphics of one side of a battle: effect art, shot and impact art, the unit picture as
// sprite frames at four scales or as one plain block, and the transfer of a scaled frame.
#include "game/battle/battle_ram.h"
#include "game/battle/battle_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace battle_ram;

namespace {

constexpr uint32_t DECOMP_ART_TO_VRAM = 0x005B1E;
constexpr uint32_t DRAW_LINE = 0x01399E;
constexpr uint32_t SPRITE_ANIMATION_STEP = 0x013E54;

// MOVE.L #command,$C00004: command_side1 when $FFCDC6 is not 0, else command_side0.
void vram_address_by_side(uint32_t command_side1, uint32_t command_side0, uint32_t side0_label)
{
    tst_b(ram(LOAD_SIDE));
    if (!bcc(EQ)) {
        move_l(imm(command_side1), absl(0xC00004));
        bra();
    } else {
        at(side0_label);
        move_l(imm(command_side0), absl(0xC00004));
    }
}

// Ten colour words from (A0)+ to colours 3-12 of palette line 2 (side 0) or 3 (side 1).
void picture_colours(uint32_t after_line3, uint32_t loop)
{
    lea(absl(COLOURS + 0x46), 1);
    tst_b(ram(LOAD_SIDE));
    if (!bcc(EQ))
        lea(absl(COLOURS + 0x66), 1);
    at(after_line3);
    moveq(9, 7);
    do {
        at(loop);
        move_w(postinc(0), postinc(1));
    } while (dbf(7));
}

} // namespace

// $014456: the side's effect art (D0.b = effect art number, D1.b = the other side's shot kind)
// to VRAM $5200 (side 0) or $1500 (side 1).
void battle_effect_art_load()
{
    andi_w(0xFF, dn(0));
    cmpi_w(5, dn(0));
    if (!bcc(EQ)) {
        cmpi_w(3, dn(0));
        if (!bcc(CS)) {
            moveq(3, 0);
            KIT_CALL(0x014468, bsr_w, 0x015DC6);
            if (!bcc(EQ))
                moveq(2, 0);
        }
    }
    at(0x014470);
    clr_b(ram(DISPLAY_READY));
    lsl_w(2, 0);
    lea(absl(0x0F534E), 0);
    movea_l(index(0, 0, xd_w(0)), 0);
    vram_address_by_side(0x55000000, 0x52000001, 0x014492);
    at(0x01449C);
    KIT_CALL(0x01449C, jsr(EA_ABSL), DECOMP_ART_TO_VRAM);
    KIT_RTS();
}

// $0144A4: the shot art of shot kind D0.b for side D1.b, and the impact art that the shot kind
// and the other side's terrain class choose. Shot kind 0 loads nothing.
void battle_shot_art_load()
{
    andi_w(0xFF, dn(0));
    if (bcc_w(EQ)) {
        at(0x014530);
        KIT_RTS();
    }
    move_b(dn(1), ram(LOAD_SIDE));
    clr_b(ram(DISPLAY_READY));
    lsl_w(2, 0);
    moveq(0, 1);
    lea(absl(0x0F3C0E), 0);
    movea_l(index(0, 0, xd_w(0)), 0);
    tst_b(ram(LOAD_SIDE));
    if (!bcc(EQ)) {
        move_l(imm(0x4F800000), absl(0xC00004));
        move_b(ram(TERRAIN_CLASS_SIDE0), dn(1));
        bra();
    } else {
        at(0x0144D8);
        move_b(ram(TERRAIN_CLASS_SIDE1), dn(1));
        move_l(imm(0x4A000000), absl(0xC00004));
    }
    at(0x0144E6);
    movem_l_to(D(0, 1), predec(7));
    KIT_CALL(0x0144EA, jsr(EA_ABSL), DECOMP_ART_TO_VRAM);
    movem_l_from(postinc(7), D(0, 1));
    cmpi_b(1, dn(1));
    scc(EQ, dn(1));
    neg_b(dn(1));
    lsr_w(1, 0);
    add_w(dn(1), dn(0));
    lea(absl(0x0F3C96), 0);
    moveq(0, 6);
    move_b(index(0, 0, xd_w(0)), dn(6));
    if (!bcc(EQ)) {
        move_b(dn(6), ram(IMPACT_ART));
        subq_w(1, dn(6));
        lsl_w(2, 6);
        lea(absl(0x0F5366), 0);
        movea_l(index(0, 0, xd_w(6)), 0);
        move_l(imm(0x40E00000), absl(0xC00004));
        KIT_CALL(0x01452A, jsr(EA_ABSL), DECOMP_ART_TO_VRAM);
    }
    at(0x014530);
    KIT_RTS();
}

// $014532: the side's unit picture as one plain block (D0.w = UnitTypeRecord word +20); D1.w =
// the graphics set number.
void battle_gfx_load_plain()
{
    mulu(imm(14), 0);
    lea(absl(0x087254), 6);
    adda_l(dn(0), 6);
    move_w(ind(6), dn(0));
    move_w(dn(0), predec(7));
    mulu(imm(20), 0);
    lea(absl(0x092930), 0);
    adda_w(dn(0), 0);
    picture_colours(0x014560, 0x014562);
    move_w(ind(7), dn(0));
    lsl_w(2, 0);
    lea(absl(0x0899B4), 0);
    movea_l(index(0, 0, xd_w(0)), 0);
    vram_address_by_side(0x75400000, 0x72400001, 0x014588);
    at(0x014592);
    KIT_CALL(0x014592, jsr(EA_ABSL), DECOMP_ART_TO_VRAM);
    move_w(postinc(7), dn(1));
    KIT_RTS();
}

// $01459C: the side's unit picture (A0 = UnitTypeRecord, D1.b = terrain class) cut into pieces,
// each stored as sprite frames at four scales; D1.w = the graphics set number.
void battle_gfx_load()
{
    move_w(disp(0, 20), dn(0));
    clr_b(ram(DISPLAY_READY));
    btst(imm(4), disp(0, 25));
    if (bcc(NE))
        KIT_TAIL(0x014532);
    clr_w(ram(FRAME_TILES));
    mulu(imm(14), 0);
    lea(absl(0x087254), 6);
    adda_l(dn(0), 6);
    move_w(ind(6), dn(0));
    cmpi_b(1, dn(1));
    if (!bcc(NE))
        addq_l(2, an(6));
    at(0x0145C6);
    cmpi_b(2, dn(1));
    if (!bcc(NE))
        addq_l(4, an(6));
    at(0x0145CE);
    tst_b(ram(LOAD_SIDE));
    if (!bcc(NE)) {
        tst_b(ram(BATTLE_KIND));
        if (!bcc(EQ))
            addq_l(6, an(6));
    }
    at(0x0145DC);
    move_w(dn(0), predec(7));
    move_l(an(6), predec(7));
    mulu(imm(20), 0);
    lea(absl(0x085800), 0);
    adda_w(dn(0), 0);
    picture_colours(0x0145FE, 0x014600);
    move_w(disp(7, 4), dn(0));
    lsl_w(2, 0);
    move_w(dn(0), predec(7));
    lea(absl(0x092B74), 0);
    movea_l(index(0, 0, xd_w(0)), 0);
    lea(absl(PIECE_TILES), 4);
    KIT_CALL(0x01461E, jsr(EA_ABSL), 0x005B30);
    move_w(ind(7), dn(0));
    lea(absl(0x0F14B0), 0);
    movea_l(index(0, 0, xd_w(0)), 0);
    lea(absl(PIECE_MAPS), 1);
    moveq(0, 0);
    KIT_CALL(0x014638, jsr(EA_ABSL), 0x005C60);
    move_w(postinc(7), dn(0));
    lea(absl(0x0F0F6C), 3);
    movea_l(index(3, 0, xd_w(0)), 3);
    movea_l(postinc(7), 6);
    lea(absl(PIECE_MAPS), 1);

    // Skip the pieces before the ones drawn.
    moveq(0, 7);
    move_b(disp(6, 2), dn(7));
    bra();
    for (;;) {
        at(0x01466A);
        if (!dbf(7))
            break;
        at(0x01465A);
        addq_l(1, an(3));
        moveq(0, 1);
        move_b(postinc(3), dn(1));
        moveq(0, 2);
        move_b(postinc(3), dn(2));
        mulu(dn(2), 1);
        add_w(dn(1), dn(1));
        adda_w(dn(1), 1);
    }

    // Draw.
    moveq(0, 7);
    move_b(disp(6, 3), dn(7));
    move_b(dn(7), ram(GFX_CHOICE));
    subq_w(1, dn(7));
    // A draw count of 0 draws nothing (the loop would otherwise run 65,536 times over the data
    // after the piece list).
    if (d_w(7) != 0xFFFF) {
        move_w(imm(VRAM_FRAMES_SIDE0), dn(0));
        tst_b(ram(LOAD_SIDE));
        if (!bcc(EQ))
            move_w(imm(VRAM_FRAMES_SIDE1), dn(0));
        do {
            at(0x014688);
            moveq(0, 1);
            moveq(0, 2);
            move_b(postinc(3), dn(3));
            move_b(postinc(3), dn(1));
            move_b(postinc(3), dn(2));
            ext_w(3);
            lea(ram(COMBATANT_SIDE0), 6);
            tst_b(ram(LOAD_SIDE));
            if (!bcc(EQ))
                lea(ram(COMBATANT_SIDE1), 6);
            at(0x0146A2);
            move_b(dn(1), disp(6, combatant::PIECE_WIDTH));
            move_b(dn(2), disp(6, combatant::PIECE_HEIGHT));
            movem_l_to(D(0, 0) | D(7, 7) | A(3, 3), predec(7));
            KIT_CALL(0x0146AE, bsr_w, 0x014872);
            movem_l_from(postinc(7), D(0, 0) | D(7, 7) | A(3, 3));
        } while (dbf(7));
    }
    at(0x0146BA);
    move_w(postinc(7), dn(1));
    KIT_RTS();
}

namespace {

template <uint32_t LOOP>
void scaled_frame_clear()
{
    lea(absl(SCALED_FRAME), 0);
    move_w(imm(383), dn(7));
    do {
        at(LOOP);
        clr_l(postinc(0));
    } while (dbf(7));
    lea(absl(SCALED_FRAME), 2);
    lea(absl(PIECE_TILES), 0);
}

// A1, D1, D2, D3 := the piece's values kept on the stack.
void piece_values_reload()
{
    movea_l(disp(7, 6), 1);
    move_w(disp(7, 4), dn(1));
    move_w(disp(7, 2), dn(2));
    move_w(ind(7), dn(3));
}

} // namespace

// Calls of a frame's render, draw_line, the transfer and sprite_animation_step at `site`.
#define PIECE_FRAME(site)                                                                       \
    do {                                                                                        \
        KIT_CALL((site), jsr(EA_ABSL), DRAW_LINE);                                              \
        KIT_CALL((site) + 6, bsr_w, 0x0149C4);                                                  \
        move_w(dn(2), dn(4));                                                                   \
        lsl_w(3, 4);                                                                            \
        neg_w(dn(4));                                                                           \
        KIT_CALL((site) + 16, jsr(EA_ABSL), SPRITE_ANIMATION_STEP);                             \
    } while (0)

// $014872: one picture piece (D0.w = the side's VRAM base, D1.w x D2.w cells, D3.w = x offset,
// A1 = its tile map) as four sprite frames at scales 256, 204 (192), 153 and 128; A1 advanced past
// the piece's tile map.
void battle_piece_frames_upload()
{
    // A piece of more than 48 cells does not fit the 48-tile frame buffer: it is left out (no
    // frames, no tiles), A1 still steps past its tile map.
    uint32_t cells = static_cast<uint32_t>(d_w(1)) * d_w(2);
    if (cells > SCALED_FRAME_TILES) {
        set_d_l(2, cells * 2);
        set_a_l(1, areg(1) + cells * 2);
        KIT_RTS();
    }
    move_w(ram(FRAME_TILES), dn(4));
    lsl_w(5, 4);
    add_w(dn(4), dn(0));
    andi_l(0xFFFF, dn(0));
    lsl_l(2, 0);
    lsr_w(2, 0);
    addi_w(0x4000, dn(0));
    swap(0);
    move_l(dn(0), absl(0xC00004));
    move_l(an(1), predec(7));
    move_w(dn(1), predec(7));
    move_w(dn(2), predec(7));
    move_w(dn(3), predec(7));

    scaled_frame_clear<0x0148A2>();
    move_w(imm(0x100), dn(0));
    PIECE_FRAME(0x0148B8);

    scaled_frame_clear<0x0148D8>();
    piece_values_reload();
    move_w(imm(0xCC), dn(0));
    movea_l(ram(TYPE_SIDE0), 6);
    tst_b(ram(LOAD_SIDE));
    if (!bcc(EQ))
        movea_l(ram(TYPE_SIDE1), 6);
    at(0x01490A);
    btst(imm(1), disp(6, 25));
    if (!bcc(EQ))
        move_w(imm(0xC0), dn(0));
    at(0x014916);
    PIECE_FRAME(0x014916);

    scaled_frame_clear<0x014936>();
    piece_values_reload();
    move_w(imm(0x99), dn(0));
    PIECE_FRAME(0x01495A);

    scaled_frame_clear<0x01497A>();
    piece_values_reload();
    move_w(imm(0x80), dn(0));
    PIECE_FRAME(0x01499E);

    move_w(postinc(7), dn(3));
    move_w(postinc(7), dn(2));
    move_w(postinc(7), dn(1));
    movea_l(postinc(7), 1);
    mulu(dn(1), 2);
    add_l(dn(2), dn(2));
    adda_l(dn(2), 1);
    KIT_RTS();
}

#undef PIECE_FRAME

// $0149C4: the words of the scaled-frame buffer from $FF4500 up to A2 to the VDP data port.
void battle_tile_buffer_send()
{
    lea(absl(SCALED_FRAME), 6);
    lea(absl(0xC00000), 5);
    do {
        at(0x0149D0);
        move_w(postinc(6), ind(5));
        cmpa_l(an(2), 6);
    } while (bcc(NE));
    KIT_RTS();
}
