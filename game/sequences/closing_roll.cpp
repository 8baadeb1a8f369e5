// The closing roll after the ending: a picture in shadow/highlight mode, 18 lines of sprite
// letters one after the other, the last until Start; then back to the opening.
#include "game/kit/kit.h"
#include "game/sequences/sequences_ram.h"
#include "game/sequences/sequences_routines.h"
#include "port/restart/restart_point.h"

using namespace kit;
using namespace seq;

namespace {
constexpr uint32_t LETTER_ART_0 = 0x0ECEEE;
constexpr uint32_t LETTER_ART_1 = 0x0ED6C6;
constexpr uint32_t LETTER_LINE_BUILD = 0x001BB0;
constexpr uint32_t LETTERS_STOP_ALL = 0x001CB0;
constexpr uint32_t WAIT_FRAMES_82 = 0x001926;
} // namespace

// $001972: reached by the ending's jump; never returns. The end jumps to $00037C through the
// restart point, so the ending's native frames do not stay behind.
void closing_roll_sequence()
{
    KORV_TAKE_STACK_DROP();
    SEQ_CALL(0x001972, 0x001978, FADE_OUT);
    move_to_sr(imm(0x2700));
    move_b(imm(6), absl(VBLANK_MODE));
    move_b(imm(0), absl(DMA_REQUEST));
    SEQ_CALL(0x00198C, 0x001992, VRAM_CLEAR);
    SEQ_CALL(0x001992, 0x001998, CLEAR_PLANES);
    move_l(imm(0x40000000), absl(VDP_CONTROL));
    lea(absl(LETTER_ART_0), 0);
    SEQ_CALL(0x0019A8, 0x0019AE, ART_TO_VRAM);
    move_l(imm(0x5C000000), absl(VDP_CONTROL));
    lea(absl(LETTER_ART_1), 0);
    SEQ_CALL(0x0019BE, 0x0019C4, ART_TO_VRAM);
    move_l(imm(0x40000002), absl(VDP_CONTROL));
    lea(absl(0x0D3C04), 0);
    SEQ_CALL(0x0019D4, 0x0019DA, ART_TO_VRAM);
    lea(absl(0x0EDCD8), 1);
    lea(absl(FADE_TARGET), 2);
    moveq(31, 0);
    SEQ_CALL(0x0019E8, 0x0019EE, COPY_WORDS);
    lea(absl(0x0D49BC), 1);
    lea(absl(0xFF03C0), 2);
    moveq(5, 0);
    SEQ_CALL(0x0019FC, 0x001A02, COPY_WORDS);
    lea(absl(0x0D4908), 0);
    lea(absl(PICTURE_AREA), 1);
    move_w(imm(0x4400), dn(0));
    SEQ_CALL(0x001A12, 0x001A18, TILEMAP);
    lea(absl(PICTURE_AREA), 1);
    lea(absl(PLANE_B), 0);
    moveq(39, 1);
    moveq(27, 2);
    SEQ_CALL(0x001A28, 0x001A2E, COPY_RECT);
    SEQ_CALL(0x001A2E, 0x001A34, SPRITE_BUFFER_CLEAR);
    SEQ_FRAME(0x001A34, 0x001A3A);
    SEQ_CALL(0x001A3A, 0x001A40, FADE_IN);
    move_to_sr(imm(0x2700));
    z80_request(0x82); // straight to the driver, not through the sound command
    SEQ_HOLD(90, 0x001A6E, 0x001A74);
    move_w(imm(0x8C89), absl(REG12_SHADOW));
    move_b(imm(0), absl(ROLL_ENTRY));
    move_b(imm(0), absl(OBJECT_DONE));
    for (;;) {
        at(0x001A94);
        SEQ_CALL(0x001A94, 0x001A9A, LETTER_LINE_BUILD);
        SEQ_CALL(0x001A9A, 0x001AA0, SPRITES_BUILD);
        do {
            at(0x001AA0);
            SEQ_FRAME(0x001AA0, 0x001AA6);
            SEQ_CALL(0x001AA6, 0x001AAC, SPRITES_BUILD);
            tst_b(absl(OBJECT_DONE));
        } while (bcc(EQ));
        cmpi_b(17, absl(ROLL_ENTRY));
        if (!bcc(CS))
            break;
        at(0x001B02);
        SEQ_CALL(0x001B02, 0x001B06, WAIT_FRAMES_82);
        lea(absl(LETTER_ART_0), 0);
        lea(absl(0xFF0800), 4);
        SEQ_CALL(0x001B12, 0x001B18, ART_TO_RAM);
        lea(absl(LETTER_ART_1), 0);
        lea(absl(0xFF2400), 4);
        SEQ_CALL(0x001B24, 0x001B2A, ART_TO_RAM);
        move_b(imm(1), absl(EFFECT_COUNTDOWN));
        move_b(imm(0xFF), absl(EFFECT_STEP));
        do {
            at(0x001B3A);
            SEQ_FRAME(0x001B3A, 0x001B40);
            moveq(4, 0);
            SEQ_CALL(0x001B42, 0x001B48, OPENING_MASK_STEP);
            cmpi_b(11, absl(EFFECT_STEP));
        } while (bcc(CS));
        move_b(imm(0), absl(DMA_REQUEST));
        move_b(imm(0), absl(OBJECT_DONE));
        SEQ_CALL(0x001B62, 0x001B66, SPRITES_BUILD);
        SEQ_CALL(0x001B66, 0x001B6A, CLEAR_PLANE_A);
        SEQ_FRAME(0x001B6A, 0x001B6E);
        addq_b(1, absl(ROLL_ENTRY));
        SEQ_CALL(0x001B74, 0x001B78, LETTERS_STOP_ALL);
        SEQ_CALL(0x001B78, 0x001B7C, SPRITES_BUILD);
        SEQ_FRAME(0x001B7C, 0x001B80);
        lea(absl(LETTER_ART_0), 0);
        lea(absl(0xFF0800), 4);
        SEQ_CALL(0x001B8C, 0x001B90, ART_TO_RAM);
        lea(absl(LETTER_ART_1), 0);
        lea(absl(0xFF2400), 4);
        SEQ_CALL(0x001B9C, 0x001BA0, ART_TO_RAM);
        move_b(imm(4), absl(DMA_REQUEST));
        SEQ_FRAME(0x001BA8, 0x001BAC);
        bra_w();
    }
    // The last entry stays until a new press of Start.
    move_b(imm(0), absl(DMA_REQUEST));
    SEQ_WAIT_START(0x001AC6, 0x001ACC);
    SEQ_CALL(0x001AD6, 0x001ADC, FADE_OUT);
    SEQ_CALL(0x001ADC, 0x001AE2, LETTERS_STOP_ALL);
    SEQ_CALL(0x001AE2, 0x001AE8, CLEAR_PLANES);
    move_w(imm(0), absl(HSCROLL_A));
    SEQ_FRAME(0x001AF0, 0x001AF6);
    move_w(imm(0x8C81), absl(REG12_SHADOW));
    jmp(absw(RESET_TO_OPENING));
    restart_at(RESET_TO_OPENING);
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(RESET_TO_OPENING);
}
