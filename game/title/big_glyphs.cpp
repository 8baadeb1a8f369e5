// The 16 x 16 glyph printer and the text routines that the translation added to the image.
#include "game/kit/kit.h"
#include "game/title/title_ram.h"
#include "game/title/title_routines.h"

using namespace kit;
using namespace title_ram;

// $008166: D7 := the length byte at (A0)+, then prints as print_pstring_big_body.
void print_pstring_big()
{
    moveq(0, 7);
    move_b(postinc(0), dn(7));
    print_pstring_big_body();
}

// $00816A: renders D7.w + 1 big glyphs and writes their 2 x 2 name-table words from A1.
void print_pstring_big_body()
{
    move_l(an(1), ram(TEXT_DEST));
    move_w(dn(7), predec(7));
    KIT_CALL(0x008170, bsr_w, 0x0081B8);
    move_w(ram(TEXT_TILE_WORD), dn(1));
    move_w(postinc(7), dn(7));
    movea_l(ram(TEXT_DEST), 1);
    do {
        at(0x00817E);
        move_w(dn(1), ind(1));
        addq_w(1, dn(1));
        move_w(dn(1), disp(1, 2));
        addq_w(1, dn(1));
        move_w(imm(0x80), dn(6));
        btst(imm(7), absl(WINDOW_ROW));
        if (!bcc(EQ)) {
            move_b(ram(RAM_WINDOW), dn(6));
            add_w(dn(6), dn(6));
        }
        at(0x00819C);
        move_w(dn(1), index(1, 0, xd_w(6)));
        addq_w(1, dn(1));
        move_w(dn(1), index(1, 2, xd_w(6)));
        addq_w(1, dn(1));
        addq_l(4, an(1));
    } while (dbf(7));
    move_l(an(1), ram(TEXT_DEST));
    move_w(dn(1), ram(TEXT_TILE_WORD));
    KIT_RTS();
}

// $0081B8: renders D7.w + 1 big glyphs from A0 (after the remap lookup) into four tiles each,
// from the tile of $FFCD04 on.
void render_big_glyphs()
{
    KIT_CALL(0x0081B8, jsr(EA_ABSL), 0x100060);
    nop();
    move_w(ram(TEXT_TILE_WORD), dn(0));
    lsl_w(5, 0);
    do {
        at(0x0081C6);
        move_w(dn(7), predec(7));
        moveq(0, 4);
        move_b(postinc(0), dn(4));
        cmpi_b(0xFD, dn(4));
        // BCS.W over the two-byte number: with it the glyph-source call falls at $0081E0
        if (!bcc_w(CS)) {
            addq_b(3, dn(4));
            lsl_w(8, 4);
            add_b(postinc(0), dn(4));
            addi_w(0xFD, dn(4));
        }
        at(0x0081DE);
        lsl_w(5, 4);
        KIT_CALL(0x0081E0, jsr(EA_ABSL), 0x100000);
        nop();
        moveq(31, 3);
        move_w(dn(0), predec(7));
        KIT_CALL(0x0081EC, bsr_w, 0x00820C);
        move_w(postinc(7), dn(0));
        addi_w(0x80, dn(0));
        move_w(postinc(7), dn(7));
    } while (dbf(7));
    KIT_RTS();
}

// $100000: A6 := the 32 bytes of glyph D4.w / 32; the pair $FF $F0 escapes to the added glyph
// named by the next word of the string.
void trpatch_glyph_source()
{
    cmpi_w(0x7DA0, dn(4));
    if (bcc(EQ)) {
        moveq(0, 4);
        move_b(postinc(0), dn(4));
        lsl_w(8, 4);
        move_b(postinc(0), dn(4));
        lsl_l(5, 4);
        lea(absl(ADDED_GLYPHS), 6);
        adda_l(dn(4), 6);
        KIT_RTS();
    }
    lea(absl(BIG_FONT), 6);
    adda_w(dn(4), 6);
    KIT_RTS();
}

// $100060: looks the string whose length byte is at A0 - 1 up in the remap table at $100100;
// on a hit A0 := the replacement's first glyph byte.
void trpatch_pointer_remap()
{
    andi_w(0x000F, dn(1));
    andi_w(0x000F, dn(2));
    move_l(an(0), dn(0));
    subq_l(1, dn(0));
    andi_l(0x00FFFFFF, dn(0));
    lea(absl(REMAP_TABLE), 6);
    for (;;) {
        at(0x100078);
        move_l(postinc(6), dn(3));
        if (bcc(EQ))
            break;
        move_l(postinc(6), dn(4));
        cmp_l(dn(0), 3);
        if (!bcc(NE)) {
            movea_l(dn(4), 0);
            addq_l(1, an(0));
            break;
        }
    }
    at(0x100086);
    KIT_RTS();
}

namespace {
// A0 := the long of the table at `table` indexed by D0.w (twice the index on entry).
void text_table_lookup(uint32_t table)
{
    lea(absl(table), 1);
    add_w(dn(0), dn(0));
    movea_l(index(1, 0, xd_w(0)), 0);
    KIT_RTS();
}
} // namespace

// $1000C0: A0 := the briefing text of the map (D0.w = 2 x map number).
void trpatch_briefing_text() { text_table_lookup(0x109420); }

// $1000D0: A0 := the outcome text (D0.w = 2 x message number).
void trpatch_outcome_text() { text_table_lookup(0x116A0C); }

// $101F00: on the turn screen of a campaign, a line with the date $FFCC2F - 1 days ahead; then
// the saved date back and the display on.
void trpatch_turn_screen_date()
{
    move_l(disp(7, 4), ram(0xFFCC14));
    tst_b(ram(0xFFCC38));
    if (!bcc(NE)) {
        // the count of 0 is seen in the MOVE.B's Z (no TST of its own): so the call of
        // advance_date falls at $101F1A
        moveq(0, 7);
        move_b(ram(0xFFCC2F), dn(7));
        if (!bcc(EQ)) {
            subq_w(2, dn(7));
            if (!bcc(MI)) {
                do {
                    at(0x101F18);
                    move_w(dn(7), predec(7));
                    KIT_CALL(0x101F1A, jsr(EA_ABSL), 0x008CDC);
                    move_w(postinc(7), dn(7));
                } while (dbf(7));
            }
            at(0x101F26);
            lea(absl(0xFF8908), 1);
            lea(absl(0x101F50), 0);
            KIT_CALL(0x101F32, jsr(EA_ABSL), 0x008166);
            addq_l(4, an(1));
            KIT_CALL(0x101F3A, jsr(EA_ABSL), 0x008BD8);
            move_l(disp(7, 4), ram(0xFFCC14));
        }
    }
    at(0x101F46);
    move_w(imm(0x8174), absl(0xC00004));
    KIT_RTS();
}
