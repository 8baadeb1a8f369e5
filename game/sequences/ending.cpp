// The ending of a campaign: a picture slid in over a background, captions (variant 1) and typed
// lines, each stage closed with Start; then the closing roll. It never returns.
#include "game/kit/kit.h"
#include "game/sequences/sequences_ram.h"
#include "game/sequences/sequences_routines.h"

using namespace kit;
using namespace seq;

namespace {
constexpr uint32_t TYPE_PSTRING_BIG = 0x0018EE;
constexpr uint32_t WAIT_120 = 0x001912;
constexpr uint32_t WAIT_60 = 0x00191C;
constexpr uint32_t ENDING_PALETTE = 0x00193E;
constexpr uint32_t CAPTION_CLEAR = 0x00195C;
constexpr uint32_t CLOSING_ROLL = 0x001972;

// Steps 7-16 of either variant: background and picture art, the background in plane B, the
// picture unpacked, the target palette, the fade-in and the 32-frame slide of the picture.
#define ENDING_SCENE(art, map, s, scroll_first)                                                 \
    do {                                                                                        \
        move_l(imm(0x40000000), absl(VDP_CONTROL));                                             \
        lea(absl(0x0EEC26), 0);                                                                 \
        SEQ_CALL((s)[0], (s)[0] + 6, ART_TO_VRAM);                                              \
        move_l(imm(0x60000000), absl(VDP_CONTROL));                                             \
        lea(absl(art), 0);                                                                      \
        SEQ_CALL((s)[1], (s)[1] + 6, ART_TO_VRAM);                                              \
        lea(absl(0x0CFEFA), 0);                                                                 \
        lea(absl(PICTURE_AREA), 1);                                                             \
        moveq(0, 0);                                                                            \
        SEQ_CALL((s)[2], (s)[2] + 6, TILEMAP);                                                  \
        lea(absl(PLANE_B), 0);                                                                  \
        lea(absl(PICTURE_AREA), 1);                                                             \
        moveq(39, 1);                                                                           \
        moveq(27, 2);                                                                           \
        SEQ_CALL((s)[3], (s)[3] + 6, COPY_RECT);                                                \
        move_b(imm(8), absl(DMA_REQUEST));                                                      \
        SEQ_FRAME((s)[4], (s)[4] + 6);                                                          \
        lea(absl(map), 0);                                                                      \
        lea(absl(PICTURE_AREA), 1);                                                             \
        move_w(imm(0x2100), dn(0));                                                             \
        SEQ_CALL((s)[5], (s)[5] + 6, TILEMAP);                                                  \
        move_w(imm(0x0222), absl(FADE_TARGET));                                                 \
        move_w(imm(0x0442), absl(0xFF0382));                                                    \
        lea(absl(0x0CFFDA), 1);                                                                 \
        lea(absl(0xFF03A0), 2);                                                                 \
        moveq(9, 0);                                                                            \
        SEQ_CALL((s)[6], (s)[6] + 6, COPY_WORDS);                                               \
        if (scroll_first) {                                                                     \
            move_w(imm(0x0100), absl(HSCROLL_A));                                               \
            move_b(imm(0), absl(DMA_REQUEST));                                                  \
        } else {                                                                                \
            move_b(imm(0), absl(DMA_REQUEST));                                                  \
            move_w(imm(0x0100), absl(HSCROLL_A));                                               \
        }                                                                                       \
        SEQ_CALL((s)[7], (s)[7] + 6, FADE_IN);                                                  \
        SEQ_CALL((s)[8], (s)[8] + 6, WAIT_60);                                                  \
        lea(absl(0xFF8216), 0);                                                                 \
        lea(absl(PICTURE_AREA), 1);                                                             \
        moveq(17, 1);                                                                           \
        moveq(13, 2);                                                                           \
        SEQ_CALL((s)[9], (s)[9] + 6, COPY_RECT);                                                \
        do {                                                                                    \
            at((s)[10]);                                                                        \
            SEQ_FRAME((s)[10], (s)[10] + 6);                                                    \
            subq_w(8, absl(HSCROLL_A));                                                         \
        } while (bcc(NE));                                                                      \
    } while (0)

// The picture again, in plane B (not scrolled), with plane A emptied for the typed lines.
#define ENDING_PICTURE_TO_B(site)                                                               \
    do {                                                                                        \
        lea(absl(0xFF9216), 0);                                                                 \
        lea(absl(PICTURE_AREA), 1);                                                             \
        moveq(17, 1);                                                                           \
        moveq(13, 2);                                                                           \
        SEQ_CALL((site), (site) + 6, COPY_RECT);                                                \
    } while (0)

// The colours of the typed page reach CRAM in one frame; then CRAM is kept and 60 frames pass.
#define ENDING_TEXT_COLOURS(frame, wait)                                                        \
    do {                                                                                        \
        move_w(imm(0x0222), absl(COLOURS));                                                     \
        move_b(imm(0), absl(DMA_REQUEST));                                                      \
        SEQ_FRAME((frame), (frame) + 6);                                                        \
        move_b(imm(8), absl(DMA_REQUEST));                                                      \
        SEQ_CALL((wait), (wait) + 6, WAIT_60);                                                  \
    } while (0)

// Lines typed from A0, one every three rows from $FF8208 down.
#define ENDING_TYPED_LINES(count, site)                                                         \
    do {                                                                                        \
        lea(absl(0xFF8208), 2);                                                                 \
        moveq((count) - 1, 0);                                                                  \
        do {                                                                                    \
            movem_l_to(D(0, 0) | A(2, 2), predec(7));                                           \
            movea_l(an(2), 1);                                                                  \
            SEQ_CALL((site), (site) + 4, TYPE_PSTRING_BIG);                                     \
            movem_l_from(postinc(7), D(0, 0) | A(2, 2));                                        \
            adda_w(imm(0x0180), 2);                                                             \
        } while (dbf(0));                                                                       \
    } while (0)

constexpr uint32_t SCENE_1[16] = {0x00158E, 0x0015A4, 0x0015B6, 0x0015CA, 0x0015D8, 0x0015EA, 0x00160C,
                                  0x002000, 0x001624, 0x001638, 0x00163E};
constexpr uint32_t SCENE_0[16] = {0x001744, 0x00175A, 0x00176C, 0x001780, 0x00178E, 0x0017A0, 0x0017C2,
                                  0x0017D8, 0x0017DE, 0x0017F2, 0x0017F8};
} // namespace

// $00151E: reached by a jump with the variant in D0.b (0 from a capture, else from the map's
// end); ends by jumping to the closing roll.
void ending_sequence()
{
    KORV_TAKE_STACK_DROP();
    move_b(dn(0), absl(ENDING_VARIANT));
    SEQ_CALL(0x001524, 0x00152A, FADE_OUT);
    SEQ_CALL(0x00152A, 0x001530, OBJECTS_CLEAR);
    SEQ_CALL(0x001530, 0x001536, SPRITE_BUFFER_CLEAR);
    SEQ_CALL(0x001536, 0x00153C, CLEAR_PLANES);
    move_b(imm(0), absl(WINDOW_GEOMETRY));
    move_w(imm(0), absl(HSCROLL_A));
    move_w(imm(0), absl(HSCROLL_B));
    move_w(imm(0), absl(VSCROLL_A));
    move_b(imm(1), absl(DISPLAY_READY));
    move_b(imm(6), absl(VBLANK_MODE));
    move_b(imm(8), absl(DMA_REQUEST));
    SEQ_FRAME(0x001572, 0x001578);
    move_to_sr(imm(0x2700));
    SEQ_CALL(0x00157C, 0x001582, VRAM_CLEAR);
    tst_b(absl(ENDING_VARIANT));
    if (bcc_w(NE)) {
        ENDING_SCENE(0x0E5EA2, 0x0E6B44, SCENE_1, true);
        SEQ_HOLD(60, 0x001650, 0x001656);
        move_w(imm(0x2200), absl(TEXT_TILE));
        move_b(imm(9), absl(GLYPH_INK));
        move_b(imm(0), absl(GLYPH_PAPER));
        move_b(imm(8), absl(DMA_REQUEST));
        lea(absl(0x0EFC70), 0);
        moveq(9, 7);
        do {
            move_w(dn(7), predec(7));
            SEQ_CALL(0x001686, 0x00168A, CAPTION_CLEAR);
            SEQ_CALL(0x00168A, 0x00168E, WAIT_60);
            move_to_sr(imm(0x2700));
            lea(absl(0xFF8A06), 1);
            SEQ_CALL(0x001698, 0x00169E, PRINT_BIG);
            lea(absl(0xFF8B86), 1);
            SEQ_CALL(0x0016A4, 0x0016AA, PRINT_BIG);
            SEQ_CALL(0x0016AA, 0x0016AE, WAIT_120);
            move_w(postinc(7), dn(7));
        } while (dbf(7));
        SEQ_CALL(0x0016B4, 0x0016B8, CAPTION_CLEAR);
        SEQ_CALL(0x0016B8, 0x0016BC, WAIT_60);
        move_l(an(0), predec(7));
        SEQ_CALL(0x0016BE, 0x0016C4, CLEAR_PLANES);
        ENDING_PICTURE_TO_B(0x0016D4);
        SEQ_CALL(0x0016E6, 0x0016EA, ENDING_PALETTE);
        ENDING_TEXT_COLOURS(0x0016FA, 0x001708);
        movea_l(postinc(7), 0);
        move_w(imm(0xA200), absl(TEXT_TILE));
        ENDING_TYPED_LINES(7, 0x001724);
        SEQ_WAIT_START(0x001730, 0x001736);
        move_b(imm(0), absl(DMA_REQUEST));
        SEQ_CALL(0x001746, 0x00174C, FADE_OUT);
        bra_w();
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(CLOSING_ROLL);
    }
    ENDING_SCENE(0x0E6BC4, 0x0E7890, SCENE_0, false);
    SEQ_CALL(0x001808, 0x00180C, WAIT_60);
    SEQ_CALL(0x00182E, 0x001832, ENDING_PALETTE);
    SEQ_CALL(0x001832, 0x001838, CLEAR_PLANES);
    ENDING_PICTURE_TO_B(0x001848);
    ENDING_TEXT_COLOURS(0x001858, 0x001866);
    move_w(imm(0xA200), absl(TEXT_TILE));
    move_b(imm(9), absl(GLYPH_INK)); // the paper colour stays as the screen before left it
    lea(absl(0x0EFE89), 0);
    ENDING_TYPED_LINES(6, 0x00188E);
    move_b(imm(0), absl(DMA_REQUEST));
    SEQ_WAIT_START(0x0018A4, 0x0018AA);
    SEQ_CALL(0x0018B4, 0x0018BA, CLEAR_PLANE_A);
    SEQ_FRAME(0x0018BA, 0x0018C0);
    lea(absl(0xFF8208), 1);
    SEQ_CALL(0x0018C8, 0x0018CC, TYPE_PSTRING_BIG);
    lea(absl(0xFF8388), 1);
    SEQ_CALL(0x0018D2, 0x0018D6, TYPE_PSTRING_BIG);
    SEQ_WAIT_START(0x0018D6, 0x0018DC);
    SEQ_CALL(0x0018E6, 0x0018EC, FADE_OUT);
    bra();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(CLOSING_ROLL);
}
