// The small-text printers: tile words of the uploaded font, or 8 x 8 glyphs rendered into
// tiles of their own in the ink and paper colours.
#include "game/kit/kit.h"
#include "game/title/title_routines.h"
#include "game/title/title_ram.h"

using namespace kit;
using namespace title_ram;

// $008104: D7 := the length byte at (A0)+, then prints as print_tiles_count.
void print_pstring_tiles()
{
    moveq(0, 7);
    move_b(postinc(0), dn(7));
    print_tiles_count();
}

// $008108: D7.w + 1 characters from A0 to A1, as tile words (base $FFCD3E + code) or, with a
// non-zero text mode $FFCD92, as rendered glyphs.
void print_tiles_count()
{
    tst_b(ram(TEXT_MODE));
    // BNE.W: with it the tile-word loop fills the span to print_8char_tiles
    if (bcc_w(NE))
        KIT_TAIL(0x00812C);
    do {
        at(0x008110);
        moveq(0, 1);
        move_b(postinc(0), dn(1));
        add_w(ram(TEXT_BASE_WORD), dn(1));
        move_w(dn(1), postinc(1));
    } while (dbf(7));
    move_l(an(1), ram(TEXT_DEST));
    KIT_RTS();
}

// $008124: eight characters without a length byte.
void print_8char_tiles()
{
    moveq(7, 7);
    bra();
    KIT_TAIL(0x008108);
}

// $008128: a length-prefixed string as rendered glyphs, whatever the text mode.
void print_pstring_glyphs()
{
    moveq(0, 7);
    move_b(postinc(0), dn(7));
    render_glyph_tiles();
}

// $00812C: each of D7.w + 1 characters gets the next tile of $FFCD04; its name-table word goes
// to (A1)+ and its glyph rows into the tile.
void render_glyph_tiles()
{
    movem_l_to(A(6, 6), predec(7));
    do {
        at(0x008130);
        move_w(dn(7), predec(7));
        moveq(0, 1);
        move_b(postinc(0), dn(1));
        move_w(ram(TEXT_TILE_WORD), dn(0));
        addq_w(1, ram(TEXT_TILE_WORD));
        move_w(dn(0), postinc(1));
        lsl_w(5, 0);
        lsl_w(3, 1);
        lea(absl(SMALL_FONT), 6);
        adda_w(dn(1), 6);
        moveq(7, 3);
        KIT_CALL(0x00814E, bsr_w, 0x00820C);
        move_w(postinc(7), dn(7));
    } while (dbf(7));
    move_l(an(1), ram(TEXT_DEST));
    movem_l_from(postinc(7), A(6, 6));
    KIT_RTS();
}

// $008162: eight rendered characters without a length byte.
void render_8_glyphs()
{
    moveq(7, 7);
    bra();
    KIT_TAIL(0x00812C);
}

// $0081FE: the whole small font into VRAM tiles $607-$6AF in the current colours.
void upload_font()
{
    lea(absl(SMALL_FONT), 6);
    move_w(imm(0x0547), dn(3));
    move_w(imm(0xC0E0), dn(0));
    at(0x00820C); // falls into glyph_to_vram
    glyph_to_vram();
}

// $00820C: expands D3.w + 1 one-bit rows from A6 into 4-bit pixel rows: to VRAM at D0.w, or,
// in a RAM window, to $FFF000 + D0.w.
void glyph_to_vram()
{
    clr_b(ram(DISPLAY_READY));
    btst(imm(7), ram(WINDOW_ROW));
    if (!bcc(NE)) {
        andi_l(0x0000FFFF, dn(0));
        lsl_l(2, 0);
        lsr_w(2, 0);
        addi_w(0x4000, dn(0));
        swap(0);
        move_l(dn(0), absl(0xC00004));
        bra();
    } else {
        at(0x008230);
        lea(ram(TILE_WORK), 2);
        adda_w(dn(0), 2);
    }
    at(0x008236);
    move_b(ram(TEXT_INK), dn(1));
    move_b(ram(TEXT_PAPER), dn(2));
    do {
        at(0x00823E);
        move_b(postinc(6), dn(5));
        moveq(0, 4);
        moveq(7, 7);
        do {
            at(0x008244);
            asr_w(1, 5);
            if (bcc(CC)) {
                at(0x00824C);
                or_b(dn(2), dn(4));
            } else {
                or_b(dn(1), dn(4));
                bra();
            }
            at(0x00824E);
            ror_l(4, 4);
        } while (dbf(7));
        btst(imm(7), ram(WINDOW_ROW));
        if (!bcc(NE)) {
            swap(4);
            move_w(dn(4), absl(0xC00000));
            swap(4);
            move_w(dn(4), absl(0xC00000));
            bra();
        } else {
            at(0x00826E);
            move_l(dn(4), postinc(2));
        }
        at(0x008270);
    } while (dbf(3));
    move_b(imm(1), ram(DISPLAY_READY));
    KIT_RTS();
}
