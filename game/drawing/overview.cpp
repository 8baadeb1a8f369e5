// The map overview sprite of the free cursor: one pixel per map cell in its terrain colour,
// shown as a sprite group in a frame at the top right of the screen.
#include "game/drawing/drawing_ram.h"
#include "game/drawing/drawing_routines.h"

using namespace kit;
using namespace drawing_ram;

namespace {
constexpr uint32_t BUILD_OVERVIEW_TILES = 0x0138C0;
constexpr uint32_t UPLOAD_PATTERN_BLOCK = 0x013EEA;
constexpr uint32_t RESET_SPRITE_ANIMATION = 0x013E38;

// ObjectRecord fields at A0, in the order written.
void object(uint16_t attribute, uint16_t frames, uint16_t frame, uint16_t x, uint16_t y)
{
    move_w(imm(attribute), disp(0, 10));
    move_w(imm(frames), disp(0, 6));
    move_w(imm(frame), disp(0, 4));
    move_b(imm(1), disp(0, 8));
    move_w(imm(x), disp(0, 16));
    move_w(imm(y), disp(0, 20));
}
} // namespace

// $0136FA: the view marker's patterns, the overview picture and the frame's graphic to VRAM,
// frame 0 of the sprite animation table, and the overview and frame objects.
void setup_map_overview_sprite()
{
    move_b(imm(0), ram(DISPLAY_READY));
    move_l(imm(0x43A00000), absl(VDP_CONTROL));
    lea(absl(MARKER_GRAPHIC), 0);
    moveq(63, 7);
    do {
        kit::at(0x013712);
        move_w(postinc(0), absl(VDP_DATA));
    } while (dbf(7));
    KIT_CALL(0x01371C, jsr(EA_ABSL), BUILD_OVERVIEW_TILES);
    move_l(imm(0x4C200000), absl(VDP_CONTROL));
    lea(absl(FRAME_ART), 0);
    KIT_CALL(0x013732, jsr(EA_ABSW), DECOMP_ART_TO_VRAM);
    lea(absl(PICTURE_HEADER), 0);
    move_w(imm(0x0808), postinc(0));
    moveq(0, 0);
    moveq(63, 7);
    do {
        kit::at(0x013744);
        move_w(dn(0), postinc(0));
        addq_w(1, dn(0));
    } while (dbf(7));
    move_l(imm(0x44200000), absl(VDP_CONTROL));
    lea(ram(PICTURE_HEADER), 0);
    KIT_CALL(0x01375A, jsr(EA_ABSL), UPLOAD_PATTERN_BLOCK);
    lea(ram(PICTURE_HEADER), 0);
    KIT_CALL(0x013764, jsr(EA_ABSL), RESET_SPRITE_ANIMATION);
    lea(absl(OVERVIEW_OBJECT), 0);
    object(0x8021, 0x8000, 0, 368, 144);
    lea(absl(FRAME_OBJECT), 0);
    object(0xA061, 0, 3, 360, 136);
    move_b(imm(1), ram(DISPLAY_READY));
    KIT_RTS();
}

// $0138C0: the 64 x 64-pixel overview at $FFF000, pattern 8 i + j holding map rows 8 i-8 i + 7
// and columns 8 j-8 j + 7, each pixel the colour byte of its cell's terrain value.
void build_map_overview_tiles()
{
    lea(absl(MAP_CELLS), 2);
    lea(absl(PATTERN_BUFFER), 3);
    lea(absl(OVERVIEW_COLOURS), 4);
    moveq(7, 7);
    do {
        kit::at(0x0138D4);
        move_w(dn(7), predec(7));
        moveq(7, 7);
        do {
            kit::at(0x0138D8);
            move_w(dn(7), predec(7));
            moveq(7, 7);
            do {
                kit::at(0x0138DC);
                move_w(dn(7), predec(7));
                moveq(0, 6);
                moveq(7, 7);
                do {
                    kit::at(0x0138E2);
                    moveq(0, 0);
                    move_b(postinc(2), dn(0));
                    KIT_CALL(0x0138E6, jsr(EA_ABSL), TERRAIN_ATTR_LOOKUP);
                    rol_l(4, 6);
                    or_b(index(4, 0, xd_w(0)), dn(6));
                } while (dbf(7));
                move_l(dn(6), postinc(3));
                lea(disp(2, 56), 2);
                move_w(postinc(7), dn(7));
            } while (dbf(7));
            lea(disp(2, -504), 2);
            move_w(postinc(7), dn(7));
        } while (dbf(7));
        lea(disp(2, 448), 2);
        move_w(postinc(7), dn(7));
    } while (dbf(7));
    KIT_RTS();
}
