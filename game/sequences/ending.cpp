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
constexpr uint32_t VARIANT_0 = 0x001756;

// Steps 7-16 of either variant: background and picture art, the background in plane B, the
// picture unpacked, the target palette, the fade-in and the 32-frame slide of the picture.
#define ENDING_SCENE(art, map, s, scroll_first, late_call)                                                 \
    do {                                                                                        \
        move_l(imm(0x40000000), absl(VDP_CONTROL));                                             \
        lea(absl(0x0EEC26), 0);                                                                 \
        SEQ_CALL((s)[0], (s)[0] + 4, ART_TO_VRAM);                                              \
        move_l(imm(0x60000000), absl(VDP_CONTROL));                                             \
        lea(absl(art), 0);                                                                      \
        SEQ_CALL((s)[1], (s)[1] + 4, ART_TO_VRAM);                                              \
        lea(absl(0x0CFEFA), 0);                                                                 \
        lea(absl(PICTURE_AREA), 1);                                                             \
        moveq(0, 0);                                                                            \
        SEQ_CALL((s)[2], (s)[2] + 4, TILEMAP);                                                  \
        lea(absl(PLANE_B), 0);                                                                  \
        lea(absl(PICTURE_AREA), 1);                                                             \
        moveq(39, 1);                                                                           \
        moveq(27, 2);                                                                           \
        SEQ_CALL((s)[3], (s)[3] + 4, COPY_RECT);                                                \
        move_b(imm(8), absl(DMA_REQUEST));                                                      \
        SEQ_FRAME((s)[4], (s)[4] + 4);                                                          \
        lea(absl(map), 0);                                                                      \
        lea(absl(PICTURE_AREA), 1);                                                             \
        move_w(imm(0x2100), dn(0));                                                             \
        SEQ_CALL((s)[5], (s)[5] + (late_call), TILEMAP);                                              \
        move_w(imm(0x0222), absl(FADE_TARGET));                                                 \
        move_w(imm(0x0442), absl(0xFF0382));                                                    \
        lea(absl(0x0CFFDA), 1);                                                                 \
        lea(absl(0xFF03A0), 2);                                                                 \
        moveq(9, 0);                                                                            \
        SEQ_CALL((s)[6], (s)[6] + (late_call), COPY_WORDS);                                           \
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
#define ENDING_PICTURE_TO_B(site, len)                                                           \
    do {                                                                                        \
        lea(absl(0xFF9216), 0);                                                                 \
        lea(absl(PICTURE_AREA), 1);                                                             \
        moveq(17, 1);                                                                           \
        moveq(13, 2);                                                                           \
        SEQ_CALL((site), (site) + (len), COPY_RECT);                                            \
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
        const uint32_t head = here();                                                           \
        do {                                                                                    \
            at(head);                                                                           \
            movem_l_to(D(0, 0) | A(2, 2), predec(7));                                           \
            movea_l(an(2), 1);                                                                  \
            SEQ_CALL((site), (site) + 4, TYPE_PSTRING_BIG);                                     \
            movem_l_from(postinc(7), D(0, 0) | A(2, 2));                                        \
            adda_w(imm(0x0180), 2);                                                             \
        } while (dbf(0));                                                                       \
    } while (0)

constexpr uint32_t SCENE_1[16] = {0x001592, 0x0015A6, 0x0015B8, 0x0015CC, 0x0015D8, 0x0015EC, 0x00160E,
                                  0x001622, 0x001628, 0x00163E, 0x001644};
constexpr uint32_t SCENE_0[16] = {0x001766, 0x00177A, 0x00178C, 0x0017A0, 0x0017AC, 0x0017C0, 0x0017E4,
                                  0x0017FA, 0x001800, 0x001816, 0x00181C};
} // namespace

// $00151E: reached by a jump with the variant in D0.b (0 from a capture, else from the map's
// end); ends by jumping to the closing roll.
void ending_sequence()
{
    KORV_TAKE_STACK_DROP();
    move_b(dn(0), absl(ENDING_VARIANT));
    SEQ_CALL(0x001524, 0x001528, FADE_OUT);
    SEQ_CALL(0x001528, 0x00152C, OBJECTS_CLEAR);
    SEQ_CALL(0x00152C, 0x001530, SPRITE_BUFFER_CLEAR);
    SEQ_CALL(0x001530, 0x001534, CLEAR_PLANES);
    move_b(imm(0), absl(WINDOW_GEOMETRY));
    move_w(imm(0), absl(HSCROLL_A));
    move_w(imm(0), absl(HSCROLL_B));
    move_w(imm(0), absl(VSCROLL_A));
    move_b(imm(1), absl(DISPLAY_READY));
    move_b(imm(6), absl(VBLANK_MODE));
    move_b(imm(8), absl(DMA_REQUEST));
    SEQ_FRAME(0x00156C, 0x001570);
    move_to_sr(imm(0x2700));
    SEQ_CALL(0x001574, 0x001578, VRAM_CLEAR);
    tst_b(absl(ENDING_VARIANT));
    if (!bcc_w(EQ)) {
        ENDING_SCENE(0x0E5EA2, 0x0E6B44, SCENE_1, true, 4);
        SEQ_HOLD(60, 0x00165A, 0x001660);
        move_w(imm(0x2200), absl(TEXT_TILE));
        move_b(imm(9), absl(GLYPH_INK));
        move_b(imm(0), absl(GLYPH_PAPER));
        move_b(imm(8), absl(DMA_REQUEST));
        lea(absl(0x0EFC70), 0);
        moveq(9, 7);
        const uint32_t page = here();
        do {
            at(page);
            move_w(dn(7), predec(7));
            SEQ_CALL(0x001692, 0x001696, CAPTION_CLEAR);
            SEQ_CALL(0x001696, 0x00169A, WAIT_60);
            move_to_sr(imm(0x2700));
            lea(absl(0xFF8A06), 1);
            SEQ_CALL(0x0016A4, 0x0016AA, PRINT_BIG);
            lea(absl(0xFF8B86), 1);
            SEQ_CALL(0x0016B0, 0x0016B6, PRINT_BIG);
            SEQ_CALL(0x0016B6, 0x0016BA, WAIT_120);
            move_w(postinc(7), dn(7));
        } while (dbf(7));
        SEQ_CALL(0x0016C0, 0x0016C4, CAPTION_CLEAR);
        SEQ_CALL(0x0016C4, 0x0016C8, WAIT_60);
        move_l(an(0), predec(7));
        SEQ_CALL(0x0016CA, 0x0016D0, CLEAR_PLANES);
        ENDING_PICTURE_TO_B(0x0016E0, 6);
        SEQ_CALL(0x0016E6, 0x0016EA, ENDING_PALETTE);
        ENDING_TEXT_COLOURS(0x0016FA, 0x001708);
        movea_l(postinc(7), 0);
        move_w(imm(0xA200), absw(static_cast<int16_t>(TEXT_TILE & 0xFFFF)));
        ENDING_TYPED_LINES(7, 0x001724);
        SEQ_WAIT_START(0x001734, 0x00173A);
        move_b(imm(0), absl(DMA_REQUEST));
        SEQ_CALL(0x00174C, 0x001752, FADE_OUT);
        bra_w();
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(CLOSING_ROLL);
    }
    at(VARIANT_0);
    ENDING_SCENE(0x0E6BC4, 0x0E7890, SCENE_0, false, 6);
    SEQ_CALL(0x00182A, 0x00182E, WAIT_60);
    SEQ_CALL(0x00182E, 0x001832, ENDING_PALETTE);
    SEQ_CALL(0x001832, 0x001836, CLEAR_PLANES);
    ENDING_PICTURE_TO_B(0x001846, 4);
    ENDING_TEXT_COLOURS(0x00185A, 0x001868);
    move_w(imm(0xA200), absw(static_cast<int16_t>(TEXT_TILE & 0xFFFF)));
    move_b(imm(9), absw(static_cast<int16_t>(GLYPH_INK & 0xFFFF))); // the paper colour stays as the screen before left it
    lea(absl(0x0EFE89), 0);
    ENDING_TYPED_LINES(6, 0x00188E);
    move_b(imm(0), absl(DMA_REQUEST));
    SEQ_WAIT_START(0x0018A6, 0x0018AC);
    SEQ_CALL(0x0018B6, 0x0018BC, CLEAR_PLANE_A);
    SEQ_FRAME(0x0018BC, 0x0018C2);
    lea(absl(0xFF8208), 1);
    SEQ_CALL(0x0018C8, 0x0018CC, TYPE_PSTRING_BIG);
    lea(absl(0xFF8388), 1);
    SEQ_CALL(0x0018D2, 0x0018D6, TYPE_PSTRING_BIG);
    SEQ_WAIT_START(0x0018D6, 0x0018DC);
    SEQ_CALL(0x0018E6, 0x0018EA, FADE_OUT);
    bra_w();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(CLOSING_ROLL);
}
