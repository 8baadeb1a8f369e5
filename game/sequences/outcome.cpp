// The outcome message after a decisive map: the briefing backdrop on plane B and the message
// typed on plane A, page by page.
#include "game/kit/kit.h"
#include "game/sequences/sequences_ram.h"
#include "game/sequences/sequences_routines.h"

using namespace kit;
using namespace seq;

namespace {
constexpr uint32_t TYPING_CHAR_SOUND = 0x001F92;
constexpr uint32_t TYPING_END_SOUND = 0x001FC6;
constexpr uint32_t FIRST_LINE = 0xFF8208;
} // namespace

// $001D3E: reached by a jump with the outcome kind in D0.b; returns to the caller of the notice.
// Kinds 0-2 take their message number from $FFCC30, $FFCC32 and $FFCC34; any other shows
// message 0.
void outcome_message_sequence()
{
    move_to_sr(imm(0x2700));
    move_w(imm(0x8134), absl(VDP_CONTROL));
    cmpi_b(3, dn(0));
    if (!bcc_w(CS)) {
        move_b(imm(0), absl(OUTCOME_NUMBER));
        bra();
    } else {
        at(0x001D5C);
        andi_w(0x00FF, dn(0));
        add_w(dn(0), dn(0));
        lea(absl(0xFFCC30), 0);
        move_b(index(0, 0, xd_w(0)), absl(OUTCOME_NUMBER));
    }
    SEQ_CALL(0x001D70, 0x001D76, OBJECTS_CLEAR);
    SEQ_CALL(0x001D76, 0x001D7C, SPRITE_BUFFER_CLEAR);
    SEQ_CALL(0x001D7C, 0x001D82, CLEAR_PLANES);
    move_b(imm(0), absl(WINDOW_GEOMETRY));
    move_w(imm(0), absl(HSCROLL_A));
    move_w(imm(0), absl(HSCROLL_B));
    move_b(imm(1), absl(DISPLAY_READY));
    move_b(imm(6), absl(VBLANK_MODE));
    move_b(imm(8), absl(DMA_REQUEST));
    SEQ_FRAME(0x001DB2, 0x001DB8);
    move_to_sr(imm(0x2700));
    SEQ_CALL(0x001DBC, 0x001DC2, VRAM_CLEAR);
    SEQ_BRIEFING_BACKDROP(0x001DD2, 0x001DD8, 0x001DE8, 0x001DEE, 0x001DFC, 0x001E02, 0x001E12, 0x001E18, 0x001E26,
                          0x001E2C, 0x001E42, 0x001E48);
    SEQ_CALL(0x001E60, 0x001E66, FADE_IN);
    move_w(imm(0x0EEE), absl(0xFF0304));
    SEQ_HOLD(30, 0x001E76, 0x001E7C);
    SEQ_CALL(0x001E84, 0x001E8A, PALETTE_CYCLE_IN);
    move_w(imm(0x03E4), absl(TEXT_TILE));
    move_b(imm(2), absl(GLYPH_INK));
    move_b(imm(0), absl(GLYPH_PAPER));
    lea(absl(0x02539A), 0);
    lea(absl(0xFF2000), 4);
    SEQ_CALL(0x001EAE, 0x001EB4, LZSS);
    moveq(0, 0);
    move_b(absl(OUTCOME_NUMBER), dn(0));
    add_w(dn(0), dn(0));
    SEQ_CALL(0x001EBE, 0x001EC4, OUTCOME_TEXT);
    for (;;) {
        // A page.
        at(0x001EC4);
        move_b(imm(9), absl(EFFECT_COUNTDOWN));
        lea(absl(FIRST_LINE), 2);
        moveq(0, 5);
        for (;;) {
            // A line: its header, then its characters unless bit 7 marks it empty.
            at(0x001ED4);
            movea_l(an(2), 1);
            moveq(0, 6);
            move_b(postinc(0), dn(6));
            move_b(dn(6), absl(OBJECT_DONE));
            btst(imm(7), dn(6));
            if (!bcc_w(NE)) {
                andi_w(0x003F, dn(6));
                do {
                    at(0x001EEC);
                    movem_l_to(D(5, 6) | A(2, 2), predec(7));
                    moveq(0, 7);
                    SEQ_CALL(0x001EF2, 0x001EF8, PRINT_BIG_BODY);
                    SEQ_CALL(0x001EF8, 0x001EFC, TYPING_CHAR_SOUND);
                    movem_l_from(postinc(7), D(5, 6) | A(2, 2));
                    moveq(0, 0);
                    move_b(absl(EFFECT_COUNTDOWN), dn(0));
                    do {
                        at(0x001F08);
                        SEQ_FRAME(0x001F08, 0x001F0E);
                        move_b(absl(PAD_PRESSED), dn(1));
                        andi_b(0x70, dn(1));
                        if (!bcc(EQ))
                            move_b(imm(0), absl(EFFECT_COUNTDOWN));
                        at(0x001F22);
                    } while (dbf(0));
                } while (dbf(6));
            }
            at(0x001F2A);
            btst(imm(6), absl(OBJECT_DONE));
            if (bcc(NE))
                goto message_end;
            addq_b(1, dn(5));
            cmpi_b(7, dn(5));
            if (bcc_w(CC))
                break;
            adda_w(imm(0x0180), 2);
            SEQ_CALL(0x001F42, 0x001F46, TYPING_END_SOUND);
            bra_w();
        }
        // The page is full: a new Start, then the next page from tile $3E4 again.
        SEQ_WAIT_START(0x001F4A, 0x001F50);
        SEQ_CALL(0x001F5A, 0x001F60, CLEAR_PLANE_A);
        move_w(imm(0x03E4), absl(TEXT_TILE));
        SEQ_FRAME(0x001F68, 0x001F6E);
        bra_w();
    }
message_end:
    do {
        at(0x001F72);
        SEQ_FRAME(0x001F72, 0x001F78);
        btst(imm(7), absl(PAD_PRESSED));
    } while (bcc_w(EQ));
    SEQ_CALL(0x001F84, 0x001F8A, CLEAR_PLANE_A);
    SEQ_FRAME(0x001F8A, 0x001F90);
    KIT_RTS();
}
