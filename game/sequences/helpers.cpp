// The sequence helpers: the typewriter printer, the frame-timer waits, the ending's palette, the
// caption clear, the typing sounds and the map picture.
#include "game/kit/kit.h"
#include "game/sequences/sequences_ram.h"
#include "game/sequences/sequences_routines.h"

using namespace kit;
using namespace seq;

// $0018EE: types the length-prefixed string at A0 to A1, one 16 x 16 character and 10 frames at
// a time (the last character too); no sound, no button read.
void type_pstring_big()
{
    moveq(0, 1);
    move_b(postinc(0), dn(1));
    do {
        at(0x0018F2);
        moveq(0, 7);
        move_l(dn(1), predec(7));
        SEQ_CALL(0x0018F6, 0x0018FC, PRINT_BIG_BODY);
        move_l(postinc(7), dn(1));
        move_w(imm(9), dn(0));
        do {
            SEQ_FRAME(0x001902, 0x001908);
        } while (dbf(0));
    } while (dbf(1));
    KIT_RTS();
}

// $001912: 120 frames.
void wait_frames_120()
{
    move_w(imm(120), absl(FRAME_TIMER));
    bra();
    KIT_TAIL(0x00192E);
}

// $00191C: 60 frames.
void wait_frames_60()
{
    move_w(imm(60), absl(FRAME_TIMER));
    bra();
    KIT_TAIL(0x00192E);
}

// $001926: 82 frames, falling into the timer wait.
void wait_frames_82()
{
    move_w(imm(82), absl(FRAME_TIMER));
    KIT_TAIL(0x00192E);
}

// $00192E: frames until the frame timer reads 0, at least one.
void wait_frame_timer()
{
    SEQ_WAIT_TIMER(0x00192E, 0x001934);
    KIT_RTS();
}

// $00193E: colours 0 and 1 of line 0 ($0000, $0220) and colours 0-8 of line 1 from $004FAE.
void ending_palette_load()
{
    move_l(imm(0x00000220), absl(COLOURS));
    lea(absl(0x004FAE), 1);
    lea(absl(0xFF0320), 2);
    moveq(8, 0);
    SEQ_CALL(0x001956, 0x00195A, COPY_WORDS);
    KIT_RTS();
}

// $00195C: rows 19-27 of the plane-A buffer to 0 (288 longs from $FF8980).
void caption_rows_clear()
{
    lea(absl(0xFF8980), 6);
    move_w(imm(287), dn(0));
    do {
        at(0x001966);
        move_l(imm(0), postinc(6));
    } while (dbf(0));
    KIT_RTS();
}

// $001F92: the typing click $B2 while the typing delay is not 0.
void typing_char_sound()
{
    tst_b(absl(EFFECT_COUNTDOWN));
    if (bcc(EQ)) {
        at(0x001FC4);
        KIT_RTS();
    }
    move_to_sr(imm(0x2700));
    z80_request(0xB2);
    move_to_sr(imm(0x2300));
    at(0x001FC4);
    KIT_RTS();
}

// $001FC6: the line-end sound $B3 and 31 frames while the typing delay is not 0.
void typing_end_sound()
{
    tst_b(absl(EFFECT_COUNTDOWN));
    if (bcc(EQ)) {
        at(0x002004);
        KIT_RTS();
    }
    move_to_sr(imm(0x2700));
    z80_request(0xB3);
    move_to_sr(imm(0x2300));
    moveq(30, 0);
    do {
        SEQ_FRAME(0x001FFA, 0x002000);
    } while (dbf(0));
    at(0x002004);
    KIT_RTS();
}

// $0023F4: the picture of map $FFCC37: its art into VRAM from tile $3E3 and its 40 x 28 tile
// map into the plane-A buffer. The caller masks the interrupts.
void map_picture_draw()
{
    moveq(0, 0);
    move_b(absl(MAP_NUMBER), dn(0));
    lea(absl(0x004F82), 1);
    move_b(index(1, 0, xd_w(0)), dn(0));
    lsl_l(2, 0);
    lea(absl(0x0E791A), 1);
    movea_l(index(1, 0, xd_w(0)), 0);
    move_l(imm(0x7C600001), absl(VDP_CONTROL));
    SEQ_CALL(0x00241C, 0x002420, ART_TO_VRAM);
    moveq(0, 0);
    move_b(absl(MAP_NUMBER), dn(0));
    add_b(dn(0), dn(0));
    lea(absl(0x0E7936), 1);
    move_w(index(1, 0, xd_w(0)), dn(0));
    lea(absl(0x0E7E72), 0);
    adda_l(dn(0), 0);
    lea(absl(PICTURE_AREA), 1);
    move_w(imm(0x03E3), dn(0));
    SEQ_CALL(0x002446, 0x00244A, TILEMAP);
    lea(absl(PICTURE_AREA), 1);
    lea(absl(PLANE_A), 0);
    moveq(39, 1);
    moveq(27, 2);
    SEQ_CALL(0x00245A, 0x00245E, COPY_RECT);
    KIT_RTS();
}
