// The campaign intro, the next-map briefing and their shared body: the map's picture with its
// blinking markers, the title page with the name and the date, and the typed briefing text.
#include "game/kit/kit.h"
#include "game/sequences/sequences_ram.h"
#include "game/sequences/sequences_routines.h"

using namespace kit;
using namespace seq;

namespace {
constexpr uint32_t BRIEFING_BODY = 0x002120;
constexpr uint32_t MAP_PICTURE_DRAW = 0x0023F4;
constexpr uint32_t MAP_MARKERS = 0x002460;
constexpr uint32_t MARKER_START = 0x0024D4;
constexpr uint32_t MARKER_BLINK = 0x0024F0;
constexpr uint32_t TYPING_CHAR_SOUND = 0x001F92;
constexpr uint32_t TYPING_END_SOUND = 0x001FC6;
constexpr uint32_t MARKER_TABLE = 0x004A22;
constexpr uint32_t MARKER_PIECES = 0x00377A;
constexpr uint32_t DATE_SEPARATOR = 0x0EF080;
constexpr uint32_t LINE = 0x002346;
constexpr uint32_t COUNTED = 0x002392;
constexpr uint32_t LINE_END = 0x00239A;
} // namespace

// $002006: the briefing backdrop on an empty screen, faded in; then the body.
void campaign_intro_sequence()
{
    KORV_TAKE_STACK_DROP();
    SEQ_CALL(0x002006, 0x00200A, OBJECTS_CLEAR);
    SEQ_CALL(0x00200A, 0x00200E, SPRITE_BUFFER_CLEAR);
    SEQ_CALL(0x00200E, 0x002012, CLEAR_PLANES);
    move_b(imm(0), absl(WINDOW_GEOMETRY));
    move_w(imm(0), absl(HSCROLL_A));
    move_w(imm(0), absl(HSCROLL_B));
    move_b(imm(1), absl(DISPLAY_READY));
    move_b(imm(6), absl(VBLANK_MODE));
    move_b(imm(8), absl(DMA_REQUEST)); // this frame keeps CRAM as the screen before left it
    SEQ_FRAME(0x002042, 0x002048);
    move_to_sr(imm(0x2700));
    SEQ_CALL(0x00204C, 0x002052, VRAM_CLEAR);
    SEQ_BRIEFING_BACKDROP(0x002062, 0x002066, 0x002076, 0x00207A, 0x002088, 0x00208C, 0x00209C, 0x0020A0, 0x0020AE,
                          0x0020B2, 0x0020C8, 0x0020CC); // from here every frame sends the colour buffer
    SEQ_CALL(0x0020E4, 0x0020EA, FADE_IN);
    at(0x0020EA);
    bra();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(BRIEFING_BODY);
}

// $0020EC: the screen the map left, in the briefing colours and a colour cycle; falls into the
// body.
void next_map_briefing()
{
    KORV_TAKE_STACK_DROP();
    move_b(imm(6), absl(VBLANK_MODE));
    move_b(imm(0), absl(DMA_REQUEST));
    move_w(imm(0x0C86), absl(0xFF0304));
    lea(absl(0x0ECEE4), 1);
    lea(absl(0xFF0320), 2);
    moveq(4, 0);
    SEQ_CALL(0x002112, 0x002116, COPY_WORDS);
    SEQ_FRAME(0x002116, 0x00211C);
    SEQ_CALL(0x00211C, 0x002120, PALETTE_CYCLE_OUT);
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(BRIEFING_BODY);
}

// The screen cleared and the text colours set: black but colour 2 of line 0 (white), glyph tile 1.
#define BRIEFING_CLEAR(s0)                                                                      \
    do {                                                                                        \
        SEQ_CALL((s0), (s0) + 4, OBJECTS_CLEAR);                                                \
        SEQ_CALL((s0) + 4, (s0) + 8, SPRITE_BUFFER_CLEAR);                                      \
        SEQ_CALL((s0) + 8, (s0) + 12, CLEAR_PLANES);                                             \
        move_b(imm(8), absl(DMA_REQUEST));                                                      \
        SEQ_FRAME((s0) + 20, (s0) + 24);                                                        \
        move_w(imm(0x0EEE), absl(0xFF0304));                                                    \
        move_b(imm(0), absl(DMA_REQUEST));                                                      \
        SEQ_FRAME((s0) + 40, (s0) + 44);                                                        \
        move_w(imm(1), absl(TEXT_TILE));                                                        \
        move_b(imm(2), absl(GLYPH_INK));                                                        \
        move_b(imm(0), absl(GLYPH_PAPER));                                                      \
        move_b(imm(8), absl(DMA_REQUEST));                                                      \
    } while (0)

// $002120: the map picture and its markers, the title page, then the briefing text page by
// page; returns after the last page's Start and a fade-out.
void briefing_body()
{
    SEQ_HOLD(90, 0x002128, 0x00212E);
    move_to_sr(imm(0x2700));
    SEQ_CALL(0x00213A, 0x00213E, MAP_PICTURE_DRAW);
    move_b(imm(8), absl(DMA_REQUEST));
    SEQ_HOLD(90, 0x00214E, 0x002154);
    SEQ_CALL(0x00215C, 0x002160, MAP_MARKERS);
    do {
        at(0x002160);
        SEQ_FRAME(0x002160, 0x002164);
        SEQ_CALL(0x002164, 0x002168, SPRITES_BUILD);
        tst_b(absl(OBJECT_DONE));
    } while (bcc(EQ));
    move_b(imm(0), absl(DMA_REQUEST)); // the fading colours reach CRAM
    SEQ_CALL(0x002178, 0x00217C, FADE_OUT);
    SEQ_HOLD(30, 0x002184, 0x00218A);
    BRIEFING_CLEAR(0x002192);
    // The title page.
    lea(absl(0x0EF242), 0);
    lea(absl(0xFF848C), 1);
    SEQ_CALL(0x0021EA, 0x0021EE, PRINT_BIG);
    lea(absl(0xFFCC00), 0);
    lea(absl(0xFF84A0), 1);
    moveq(7, 7);
    SEQ_CALL(0x0021FC, 0x002200, PRINT_BIG_BODY);
    lea(absl(0x0EF499), 0);
    lea(absl(0xFF8794), 1);
    SEQ_CALL(0x00220C, 0x002210, PRINT_BIG);
    moveq(0, 6);
    move_b(absl(0xFFCC2E), dn(6));
    lsl_w(2, 6);
    lea(absl(0x0EF11B), 0);
    adda_w(dn(6), 0);
    lea(absl(0xFF87A0), 1);
    SEQ_CALL(0x002228, 0x00222C, PRINT_BIG);
    lea(absl(0x0EF47E), 0);
    lea(absl(0xFF8990), 1);
    SEQ_CALL(0x002238, 0x00223C, PRINT_BIG);
    lea(absl(0xFF89A0), 1);
    moveq(0, 1);
    move_b(absl(0xFFCC14), dn(1));
    moveq(1, 3);
    SEQ_CALL(0x00224C, 0x002250, PRINT_NUMBER_BIG);
    lea(absl(DATE_SEPARATOR), 0);
    SEQ_CALL(0x002256, 0x00225A, PRINT_BIG);
    moveq(0, 1);
    move_b(absl(0xFFCC15), dn(1));
    moveq(1, 3);
    SEQ_CALL(0x002264, 0x002268, PRINT_NUMBER_BIG);
    lea(absl(DATE_SEPARATOR), 0);
    SEQ_CALL(0x00226E, 0x002272, PRINT_BIG);
    moveq(0, 1);
    move_b(absl(0xFFCC16), dn(1));
    moveq(1, 3);
    SEQ_CALL(0x00227C, 0x002280, PRINT_NUMBER_BIG);
    SEQ_WAIT_START(0x002280, 0x002286);
    SEQ_CALL(0x002290, 0x002294, FADE_OUT);
    SEQ_HOLD(30, 0x00229C, 0x0022A2);
    BRIEFING_CLEAR(0x0022AA);
    SEQ_HOLD(30, 0x0022FE, 0x002304);
    // The text.
    lea(absl(0x023EB6), 0);
    lea(absl(0xFF2000), 4);
    SEQ_CALL(0x002318, 0x00231C, LZSS);
    moveq(0, 0);
    move_b(absl(MAP_NUMBER), dn(0));
    add_w(dn(0), dn(0));
    SEQ_CALL(0x002326, 0x00232C, BRIEFING_TEXT);
    for (int i = 0; i < 5; ++i) // the five NOPs after the text call
        nop();
    const uint32_t page = here();
    for (;;) {
        // A page.
        at(page);
        move_b(imm(9), absl(EFFECT_COUNTDOWN));
        lea(absl(0xFF9208), 2);
        moveq(0, 5);
        for (;;) {
            // A line: its header, then its characters unless bit 7 marks it empty.
            at(LINE);
            movea_l(an(2), 1);
            moveq(0, 6);
            move_b(postinc(0), dn(6));
            move_b(dn(6), absl(OBJECT_DONE));
            btst(imm(7), dn(6));
            if (!bcc(NE)) {
                andi_w(0x003F, dn(6));
                const uint32_t character = here();
                do {
                    at(character);
                    movem_l_to(D(5, 6) | A(2, 2), predec(7));
                    moveq(0, 7);
                    SEQ_CALL(0x002362, 0x002368, PRINT_BIG_BODY);
                    SEQ_CALL(0x002368, 0x00236C, TYPING_CHAR_SOUND);
                    movem_l_from(postinc(7), D(5, 6) | A(2, 2));
                    moveq(0, 0);
                    move_b(absl(EFFECT_COUNTDOWN), dn(0));
                    const uint32_t frame = here();
                    do {
                        at(frame);
                        SEQ_FRAME(0x002378, 0x00237E);
                        move_b(absl(PAD_PRESSED), dn(1));
                        andi_b(0x70, dn(1));
                        if (!bcc(EQ))
                            move_b(imm(0), absl(EFFECT_COUNTDOWN));
                        at(COUNTED);
                    } while (dbf(0));
                } while (dbf(6));
            }
            at(LINE_END);
            btst(imm(6), absl(OBJECT_DONE));
            if (bcc(NE))
                goto text_end;
            addq_b(1, dn(5));
            cmpi_b(7, dn(5));
            if (bcc(CC))
                break;
            lea(disp(2, 384), 2);
            SEQ_CALL(0x0023B0, 0x0023B4, TYPING_END_SOUND);
            bra();
        }
        // The page is full: Start, the planes cleared, the next page.
        SEQ_WAIT_START(0x0023B6, 0x0023BC);
        movem_l_to(A(0, 1), predec(7));
        SEQ_CALL(0x0023CA, 0x0023D0, CLEAR_PLANES);
        movem_l_from(postinc(7), A(0, 1));
        SEQ_FRAME(0x0023D4, 0x0023DA);
        bra_w();
    }
text_end:
    SEQ_WAIT_START(0x0023DE, 0x0023E4);
    SEQ_CALL(0x0023EE, 0x0023F2, FADE_OUT);
    KIT_RTS();
}

// $002460: up to 8 marker objects from the map's marker list (x 0 ends it); the records after
// the last marker are left inactive.
void briefing_map_markers()
{
    move_b(imm(0), absl(OBJECT_DONE));
    moveq(0, 0);
    move_b(absl(MAP_NUMBER), dn(0));
    lsl_w(5, 0);
    lea(absl(MARKER_TABLE), 1);
    adda_w(dn(0), 1);
    lea(absl(MARKER_PIECES), 2);
    lea(absl(OBJECTS), 0);
    moveq(7, 7);
    do {
        at(0x002488);
        move_l(imm(MARKER_START), disp(0, 0));
        move_b(imm(1), disp(0, 10));
        move_l(an(2), disp(0, 4));
        move_w(postinc(1), disp(0, 16));
        if (bcc(EQ)) {
            do {
                at(0x0024C4);
                move_b(imm(0), disp(0, 10));
                lea(disp(0, 64), 0);
            } while (dbf(7));
            KIT_RTS();
        }
        addi_w(128, disp(0, 16));
        move_w(postinc(1), disp(0, 20));
        addi_w(120, disp(0, 20));
        move_b(imm(32), disp(0, 11));
        lea(disp(2, 8), 2);
        lea(disp(0, 64), 0);
    } while (dbf(7));
    KIT_RTS();
}

// $0024D4: a marker's first call: shown, its place kept, then the blink.
void briefing_marker_start()
{
    move_b(imm(1), disp(0, 54));
    move_b(imm(0), disp(0, 55));
    move_w(disp(0, 20), disp(0, 40));
    move_l(imm(MARKER_BLINK), disp(0, 0));
    KIT_RTS();
}

// $0024F0: every 16 frames the marker hides or shows; at the tenth count it stays shown, sets the
// done flag and idles.
void briefing_marker_blink()
{
    subq_b(1, disp(0, 54));
    if (!bcc(EQ))
        KIT_RTS();
    at(0x0024F8);
    move_b(imm(16), disp(0, 54));
    addq_b(1, disp(0, 55));
    cmpi_b(10, disp(0, 55));
    if (!bcc(CC)) {
        btst(imm(0), disp(0, 55));
        if (!bcc(NE)) {
            move_w(imm(0), disp(0, 20));
            KIT_RTS();
        }
        at(0x00251A);
        move_w(disp(0, 40), disp(0, 20));
        KIT_RTS();
    }
    at(0x002522);
    move_b(imm(1), absl(OBJECT_DONE));
    move_l(imm(OBJECT_IDLE), disp(0, 0));
    KIT_RTS();
}
