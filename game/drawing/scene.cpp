// Scene graphics: the picture of a unit type as a sprite frame of the scene's animation set,
// with its colours in palette line 3, shown by the scene object $FFD100.
#include "game/drawing/drawing_ram.h"
#include "game/drawing/drawing_routines.h"

using namespace kit;
using namespace drawing_ram;

namespace {
constexpr uint32_t SCALE_PICTURE_TO_TILES = 0x01399E;
constexpr uint32_t SPRITE_ANIMATION_STEP = 0x013E54;
} // namespace

// $00F3E8: empties the scene's animation set, then continues as scene_graphics_setup.
void reset_scene_animation()
{
    clr_b(ram(ANIM_PIECE_COUNT));
    move_l(imm(ANIM_FRAME_STARTS), ram(ANIM_FRAME_POINTER));
    clr_w(ram(ANIM_TILE_WORD));
    KIT_TAIL(0x00F3F8);
}

// $00F3F8: appends the picture of the UnitTypeRecord at A0 to the animation set (patterns to
// VRAM from pattern $30E + $FFCD18) and points the scene object at frame 0.
void scene_graphics_setup()
{
    move_w(disp(0, 20), dn(0));
    move_b(imm(0), ram(DISPLAY_READY));
    lea(absl(PICTURE_ENTRIES), 6);
    lsl_w(2, 0);
    adda_w(dn(0), 6);
    move_w(ind(6), dn(0));
    move_l(an(6), predec(7));
    move_w(imm(0x0EEE), absl(COLOUR_2_LINE_3));
    move_w(dn(0), dn(1));
    mulu(imm(20), 1);
    lea(absl(SET_COLOURS), 1);
    adda_l(dn(1), 1);
    lea(absl(COLOUR_3_LINE_3), 2);
    moveq(9, 7);
    do {
        kit::at(0x00F42E);
        move_w(postinc(1), postinc(2));
    } while (dbf(7));
    lsl_w(2, 0);
    move_w(dn(0), predec(7));
    lea(absl(SET_ART), 0);
    movea_l(index(0, 0, xd_w(0)), 0);
    lea(absl(SET_PATTERNS), 4);
    KIT_CALL(0x00F448, jsr(EA_ABSW), DECOMP_ART_TO_RAM);
    move_w(ind(7), dn(0));
    lea(absl(SET_TILEMAPS), 0);
    movea_l(index(0, 0, xd_w(0)), 0);
    lea(absl(SET_NAMES), 1);
    moveq(0, 0);
    KIT_CALL(0x00F460, jsr(EA_ABSW), DECOMP_TILEMAP);
    move_w(postinc(7), dn(0));
    lea(absl(SET_FRAMES), 3);
    movea_l(index(3, 0, xd_w(0)), 3);
    movea_l(postinc(7), 6);
    lea(absl(SET_NAMES), 0);
    moveq(0, 7);
    move_b(disp(6, 2), dn(7));
    if (!bcc(EQ)) {
        subq_w(1, dn(7));
        do {
            kit::at(0x00F482);
            moveq(0, 1);
            moveq(0, 2);
            move_b(postinc(3), dn(3));
            move_b(postinc(3), dn(1));
            move_b(postinc(3), dn(2));
            mulu(dn(2), 1);
            add_l(dn(1), dn(1));
            adda_l(dn(1), 0);
        } while (dbf(7));
    }
    kit::at(0x00F496);
    move_b(postinc(3), dn(3));
    ext_w(3);
    moveq(0, 1);
    moveq(0, 2);
    move_b(postinc(3), dn(1));
    move_b(postinc(3), dn(2));
    moveq(0, 4);
    move_w(ram(ANIM_TILE_WORD), dn(4));
    lsl_w(5, 4);
    addi_w(0x61C0, dn(4));
    lsl_l(2, 4);
    lsr_w(2, 4);
    addi_w(0x4000, dn(4));
    swap(4);
    move_l(dn(4), absl(VDP_CONTROL));
    lea(absl(SPRITE_BLOCK), 2);
    move_w(imm(511), dn(7));
    moveq(0, 6);
    do {
        kit::at(0x00F4CA);
        move_l(dn(6), postinc(2));
    } while (dbf(7));
    movea_l(an(0), 1);
    lea(absl(SET_PATTERNS), 0);
    lea(absl(SPRITE_BLOCK), 2);
    move_w(imm(0x100), dn(0));
    KIT_CALL(0x00F4E2, jsr(EA_ABSL), SCALE_PICTURE_TO_TILES);
    lea(absl(SPRITE_BLOCK), 1);
    lea(absl(VDP_DATA), 4);
    do {
        kit::at(0x00F4F4);
        move_w(postinc(1), ind(4));
        cmpa_l(an(1), 2);
    } while (bcc(NE));
    move_w(dn(2), dn(4));
    lsl_w(3, 4);
    neg_w(dn(4));
    KIT_CALL(0x00F500, jsr(EA_ABSL), SPRITE_ANIMATION_STEP);
    lea(absl(SCENE_OBJECT), 0);
    move_w(imm(0xE30E), disp(0, 10));
    move_w(imm(0x8000), disp(0, 6));
    move_w(imm(0), disp(0, 4));
    move_b(imm(9), disp(0, 8));
    move_w(imm(208), disp(0, 16));
    move_w(imm(200), disp(0, 20));
    KIT_RTS();
}
