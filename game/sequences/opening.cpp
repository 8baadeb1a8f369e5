// The opening and attract sequence: one straight script of fourteen screens in V-blank mode 6,
// repeated until a new press of Start leaves it for the soft restart.
#include "game/kit/kit.h"
#include "game/sequences/sequences_ram.h"
#include "game/sequences/sequences_routines.h"

using namespace kit;
using namespace seq;

namespace {
constexpr uint32_t OPENING = 0x00054A;
constexpr uint32_t Z80_LOAD_OPENING_DRIVER = 0x000478;
constexpr uint32_t Z80_LOAD_SOUND_DRIVER = 0x0003F2;
constexpr uint32_t PSG_NOISE_STEP = 0x002B20;
constexpr uint32_t PSG_SILENCE = 0x002B7A;
constexpr uint32_t PALETTE_STEP_A = 0x00297C;
constexpr uint32_t PALETTE_STEP_B = 0x002A34;
constexpr uint32_t PALETTE_STEP_C = 0x002BA4;
constexpr uint32_t PALETTE_STEP_D = 0x002C5E;
constexpr uint32_t DRIVER_START = 0x0029C2;
constexpr uint32_t DRIVER_COMMAND_83 = 0x002918;
constexpr uint32_t SCROLL_PAIR_STEP = 0x0028B2;
constexpr uint32_t HSCROLL_DECREMENT = 0x002954;
constexpr uint32_t VSCROLL_INCREMENT = 0x002CA0;
constexpr uint32_t PLANE_FILL_STEP = 0x002A76;
constexpr uint32_t OBJECT_START = 0x002534;
constexpr uint32_t TILE_FRAMES_START = 0x0026D4;
constexpr uint32_t TIMER_START = 0x0027C2;
constexpr uint32_t OBJECT_0 = 0xFFD100;
constexpr uint32_t OBJECT_1 = 0xFFD140;

inline void mask() { move_to_sr(imm(0x2700)); }
inline void display_off() { move_w(imm(0x8134), absl(VDP_CONTROL)); }
inline void display_on() { move_w(imm(0x8174), absl(VDP_CONTROL)); }
inline void vram_target(uint32_t command) { move_l(imm(command), absl(VDP_CONTROL)); }
inline void timed_effect(uint8_t first_step)
{
    move_b(imm(1), absl(EFFECT_COUNTDOWN));
    move_b(imm(first_step), absl(EFFECT_STEP));
}

// A story page (screens 8 to 14): its art and tile map, the slide in from the right, its text.
struct Page {
    uint32_t art, map, first_line;
    uint32_t second_line; // 0: none; 1: the string behind the first; else its address
};
} // namespace

// Each frame of the running scene of screen 5: the two animated pictures, the plane-A scroll.
#define OPENING_SCENE_FRAME(frame, pair, scroll)                                                \
    do {                                                                                        \
        SEQ_FRAME((frame), (pair));                                                             \
        SEQ_CALL((pair), (pair) + 4, SCROLL_PAIR_STEP);                                         \
        SEQ_CALL((scroll), (scroll) + 4, HSCROLL_DECREMENT);                                    \
    } while (0)

// A timed effect: step s + 1 on the first frame, the loop ends when the step reaches `end`.
#define OPENING_EFFECT_LOOP(frame, ret, step_routine, step_site, end)                           \
    do {                                                                                        \
        at(frame);                                                                              \
        SEQ_FRAME((frame), (ret));                                                              \
        SEQ_CALL((step_site), (step_site) + 4, (step_routine));                                 \
        cmpi_b((end), absl(EFFECT_STEP));                                                       \
    } while (bcc(CS))

// A story page, steps p.1 to p.10 (pages 1-4) and s.8 to s.17 (pages 5-7) without the colour
// cycles: art into RAM, the tile map, the slide-in, the text, the hold and the slide-out.
#define OPENING_PAGE_ART(page, art_site, frame_site)                                            \
    do {                                                                                        \
        lea(absl((page).art), 0);                                                               \
        lea(absl(0xFF0800), 4);                                                                 \
        SEQ_CALL((art_site), (art_site) + 6, ART_TO_RAM);                                       \
        move_b(imm(2), absl(DMA_REQUEST));                                                      \
        SEQ_FRAME((frame_site), (frame_site) + 6);                                              \
    } while (0)
#define OPENING_PAGE_PICTURE(page, map_site, copy_site, slide_site, frame_site)                 \
    do {                                                                                        \
        lea(absl((page).map), 0);                                                               \
        lea(absl(PICTURE_AREA), 1);                                                             \
        move_l(imm(0xC3E4), dn(0));                                                             \
        SEQ_CALL((map_site), (map_site) + 4, TILEMAP);                                          \
        lea(absl(PICTURE_AREA), 1);                                                             \
        lea(absl(0xFF8216), 0);                                                                 \
        moveq(17, 1);                                                                           \
        moveq(13, 2);                                                                           \
        SEQ_CALL((copy_site), (copy_site) + 6, COPY_RECT);                                      \
        move_w(imm(128), absl(HSCROLL_A));                                                      \
        move_b(imm(1), absl(DMA_REQUEST));                                                      \
        do {                                                                                    \
            at(slide_site);                                                                     \
            SEQ_FRAME((slide_site), (slide_site) + 6);                                          \
            subq_w(8, absl(HSCROLL_A));                                                         \
        } while (bcc(NE));                                                                      \
        SEQ_FRAME((frame_site), (frame_site) + 6);                                              \
    } while (0)
#define OPENING_PAGE_TEXT(page, first_site, second_site, hold_site, sprites_site)               \
    do {                                                                                        \
        move_w(imm(0x44DC), absw(short_address(TEXT_TILE)));                                    \
        move_b(imm(8), absw(short_address(GLYPH_INK)));                                         \
        move_b(imm(0), absw(short_address(GLYPH_PAPER)));                                       \
        lea(absl((page).first_line), 0);                                                        \
        lea(absl(0xFF8A06), 1);                                                                 \
        SEQ_CALL((first_site), (first_site) + 4, PRINT_BIG);                                    \
        if ((page).second_line) {                                                               \
            if ((page).second_line != 1)                                                        \
                lea(absl((page).second_line), 0);                                               \
            lea(absl(0xFF8B86), 1);                                                             \
            SEQ_CALL((second_site), (second_site) + 4, PRINT_BIG);                              \
        }                                                                                       \
        move_w(imm(120), absl(FRAME_TIMER));                                                    \
        do {                                                                                    \
            at(hold_site);                                                                      \
            SEQ_FRAME((hold_site), (hold_site) + 6);                                            \
            SEQ_CALL((sprites_site), (sprites_site) + 4, SPRITES_BUILD);                        \
            tst_w(absl(FRAME_TIMER));                                                           \
        } while (bcc(NE));                                                                      \
    } while (0)
// The slide out to the left: subtract, then compare, so it ends on $FEF8.
#define OPENING_PAGE_SLIDE_OUT(site)                                                            \
    do {                                                                                        \
        at(site);                                                                               \
        SEQ_FRAME((site), (site) + 6);                                                          \
        subq_w(8, absl(HSCROLL_A));                                                             \
        cmpi_w(0xFF00, absl(HSCROLL_A));                                                        \
    } while (bcc(CC))

// $00054A: reached by the reset's tail jump; never returns. Start leaves it through mode 6 and
// the port's soft restart at the next wait for V-blank; the last screen branches back here.
void opening_sequence()
{
    for (;;) {
        // Start: screen off, VRAM and RAM cleared, mode 6.
        at(OPENING);
        mask();
        display_off();
        SEQ_CALL(0x000556, 0x00055C, VRAM_CLEAR);
        lea(absl(0xFF0100), 1);
        move_l(imm(0x3BBF), dn(0));
        do {
            at(0x000568);
            move_l(imm(0), postinc(1));
        } while (dbf(0));
        move_b(imm(1), absl(SEQUENCE_FLAG));
        SEQ_CALL(0x00057A, 0x00057E, CLEAR_PLANES);
        move_b(imm(1), absw(static_cast<int16_t>(DISPLAY_READY & 0xFFFF)));
        move_b(imm(6), absl(VBLANK_MODE));
        move_b(imm(8), absl(DMA_REQUEST));
        SEQ_FRAME(0x000594, 0x00059A);

        // Screen 1: a small picture, held and faded out.
        mask();
        vram_target(0x40000000);
        lea(absl(0x0CF980), 0);
        SEQ_CALL(0x0005AE, 0x0005B4, ART_TO_VRAM);
        lea(absl(0x0CFCB6), 0);
        lea(absl(PICTURE_AREA), 1);
        moveq(0, 0);
        SEQ_CALL(0x0005C2, 0x0005C6, TILEMAP);
        lea(absl(PICTURE_AREA), 1);
        lea(absl(0xFF861C), 0);
        moveq(11, 1);
        moveq(3, 2);
        SEQ_CALL(0x0005D6, 0x0005DC, COPY_RECT);
        lea(absl(0x0CFCC2), 1);
        lea(absl(COLOURS), 2);
        moveq(15, 0);
        SEQ_CALL(0x0005EA, 0x0005EE, COPY_WORDS);
        move_w(imm(90), absl(FRAME_TIMER));
        move_b(imm(0), absl(DMA_REQUEST));
        display_on();
        SEQ_WAIT_TIMER(0x000606, 0x00060C);
        SEQ_CALL(0x000614, 0x000618, FADE_OUT);

        // Screen 2: a picture from two art streams, faded in and out.
        mask();
        display_off();
        move_b(imm(6), absl(VBLANK_MODE));
        SEQ_CALL(0x00062C, 0x000632, VRAM_CLEAR);
        SEQ_CALL(0x000632, 0x000636, CLEAR_PLANES);
        vram_target(0x40000000);
        lea(absl(0x159FF2), 0);
        SEQ_CALL(0x000646, 0x00064C, ART_TO_VRAM);
        vram_target(0x5FE00002);
        lea(absl(0x0E174A), 0);
        SEQ_CALL(0x00065C, 0x000662, ART_TO_VRAM);
        lea(absl(0x0D5340), 1);
        lea(absl(0xFF8610), 0);
        moveq(22, 1);
        moveq(4, 2);
        SEQ_CALL(0x000672, 0x000678, COPY_RECT);
        lea(absl(0x0D55BE), 1);
        lea(absl(FADE_TARGET), 2);
        moveq(15, 0);
        SEQ_CALL(0x000686, 0x00068A, COPY_WORDS);
        move_w(imm(90), absl(FRAME_TIMER));
        move_b(imm(1), absw(static_cast<int16_t>(DISPLAY_READY & 0xFFFF)));
        display_on();
        SEQ_CALL(0x0006A0, 0x0006A4, FADE_IN);
        SEQ_WAIT_TIMER(0x0006A4, 0x0006AA);
        SEQ_CALL(0x0006B2, 0x0006B6, FADE_OUT);

        // Screen 3: three pictures from screen 2's tiles.
        display_off();
        SEQ_CALL(0x0006BE, 0x0006C2, CLEAR_PLANES);
        lea(absl(0x0D5426), 1);
        lea(absl(0xFF829C), 0);
        moveq(11, 1);
        moveq(2, 2);
        SEQ_CALL(0x0006D2, 0x0006D6, COPY_RECT);
        lea(absl(0x0D546E), 1);
        lea(absl(0xFF9614), 0);
        moveq(21, 1);
        moveq(3, 2);
        SEQ_CALL(0x0006E6, 0x0006EA, COPY_RECT);
        lea(absl(0x0D551E), 1);
        lea(absl(0xFF9898), 0);
        moveq(15, 1);
        moveq(4, 2);
        SEQ_CALL(0x0006FA, 0x0006FE, COPY_RECT);
        lea(absl(0x0D55BE), 1);
        lea(absl(FADE_TARGET), 2);
        moveq(15, 0);
        SEQ_CALL(0x00070C, 0x000710, COPY_WORDS);
        move_w(imm(90), absl(FRAME_TIMER));
        display_on();
        SEQ_CALL(0x000720, 0x000724, FADE_IN);
        SEQ_WAIT_TIMER(0x000724, 0x00072A);
        SEQ_CALL(0x000732, 0x000736, FADE_OUT);

        // Screen 4: one line of text.
        SEQ_CALL(0x000736, 0x00073A, CLEAR_PLANES);
        SEQ_FRAME(0x00073A, 0x000740);
        mask();
        lea(absl(0x0EFB58), 0);
        lea(absl(0xFF8604), 1);
        move_w(imm(0x0001), absw(short_address(TEXT_TILE)));
        move_b(imm(1), absw(short_address(GLYPH_INK)));
        move_b(imm(0), absw(short_address(GLYPH_PAPER)));
        SEQ_CALL(0x000762, 0x000766, PRINT_BIG);
        move_w(imm(0x0EEE), absl(0xFF0382));
        display_on();
        SEQ_CALL(0x000776, 0x00077A, FADE_IN);
        SEQ_HOLD(60, 0x000782, 0x000788);
        SEQ_CALL(0x000790, 0x000794, FADE_OUT);

        // Screen 5: the animated scene with its noise, the opening's Z80 program and the colour
        // cycles; then the border, plane B's fills and plane A moved up.
        mask();
        display_off();
        SEQ_CALL(0x0007A0, 0x0007A4, CLEAR_PLANES);
        SEQ_CALL(0x0007A4, 0x0007A8, Z80_LOAD_OPENING_DRIVER);
        vram_target(0x40000000);
        lea(absl(0x0D55DE), 0);
        SEQ_CALL(0x0007B8, 0x0007BE, ART_TO_VRAM);
        lea(absl(0x0DB1F6), 0);
        lea(absl(PICTURE_AREA), 1);
        moveq(0, 0);
        SEQ_CALL(0x0007CC, 0x0007D0, TILEMAP);
        lea(absl(PICTURE_AREA), 1);
        lea(absl(PLANE_B), 0);
        moveq(39, 1);
        moveq(27, 2);
        SEQ_CALL(0x0007E0, 0x0007E6, COPY_RECT);
        lea(absl(0x0DB2AC), 0);
        lea(absl(PICTURE_AREA), 1);
        moveq(0, 0);
        SEQ_CALL(0x0007F4, 0x0007F8, TILEMAP);
        lea(absl(0x0DB30E), 0);
        lea(absl(0xFF6000), 1);
        moveq(0, 0);
        SEQ_CALL(0x000806, 0x00080A, TILEMAP);
        lea(absl(0x0037BA), 1);
        lea(absl(FADE_TARGET), 2);
        moveq(31, 0);
        pin(0x000820); // 8 bytes before the call that the steps do not account for
        SEQ_CALL(0x000820, 0x000824, COPY_WORDS);
        move_b(imm(1), absw(static_cast<int16_t>(DISPLAY_READY & 0xFFFF)));
        display_on();
        SEQ_CALL(0x000832, 0x000836, FADE_IN);
        timed_effect(0xFF);
        OPENING_EFFECT_LOOP(0x000846, 0x00084C, PSG_NOISE_STEP, 0x00084C, 8);
        SEQ_CALL(0x00085A, 0x00085E, PSG_SILENCE);
        mask();
        timed_effect(0);
        OPENING_EFFECT_LOOP(0x000872, 0x000878, PALETTE_STEP_A, 0x000878, 8);
        SEQ_CALL(0x000886, 0x00088A, DRIVER_START);
        SEQ_HOLD(60, 0x000892, 0x000898);
        move_b(imm(1), absl(DRIVER_TIMER));
        SEQ_CALL(0x0008A8, 0x0008AC, SCROLL_PAIR_STEP);
        move_b(imm(0), absl(EFFECT_STEP));
        move_b(imm(1), absl(EFFECT_COUNTDOWN));
        do {
            at(0x0008BC);
            SEQ_FRAME(0x0008BC, 0x0008C2);
            SEQ_CALL(0x0008C2, 0x0008C6, PALETTE_STEP_B);
            SEQ_CALL(0x0008C6, 0x0008CA, SCROLL_PAIR_STEP);
            SEQ_CALL(0x0008CA, 0x0008CE, HSCROLL_DECREMENT);
            cmpi_b(8, absl(EFFECT_STEP));
        } while (bcc(CS));
        move_w(imm(240), absl(FRAME_TIMER));
        do {
            at(0x0008E0);
            SEQ_FRAME(0x0008E0, 0x0008E6);
            SEQ_CALL(0x0008E6, 0x0008EA, SCROLL_PAIR_STEP);
            SEQ_CALL(0x0008EA, 0x0008EE, DRIVER_COMMAND_83);
            SEQ_CALL(0x0008EE, 0x0008F2, HSCROLL_DECREMENT);
            tst_w(absl(FRAME_TIMER));
        } while (bcc(NE));
        move_w(imm(90), absl(FRAME_TIMER));
        do {
            at(0x000902);
            OPENING_SCENE_FRAME(0x000902, 0x000908, 0x00090C);
            tst_w(absl(FRAME_TIMER));
        } while (bcc(NE));
        // Colour cycle C: rows 1-14 of $00387A into colours 1-7 of lines 0 and 1.
        move_b(imm(1), absl(EFFECT_COUNTDOWN));
        move_b(imm(0), absl(EFFECT_STEP));
        for (;;) {
            at(0x000928);
            OPENING_SCENE_FRAME(0x000928, 0x00092E, 0x000932);
            subq_b(1, absl(EFFECT_COUNTDOWN));
            if (bcc(NE))
                continue;
            move_b(imm(4), absl(EFFECT_COUNTDOWN));
            addq_b(1, absl(EFFECT_STEP));
            cmpi_b(15, absl(EFFECT_STEP));
            if (bcc(CC))
                break;
            moveq(0, 0);
            move_b(absl(EFFECT_STEP), dn(0));
            mulu(imm(14), 0);
            lea(absl(0x00387A), 1);
            adda_l(dn(0), 1);
            move_l(an(1), predec(7));
            lea(absl(0xFF0302), 2);
            move_w(imm(6), dn(0));
            SEQ_CALL(0x000976, 0x00097A, COPY_WORDS);
            movea_l(postinc(7), 1);
            lea(absl(0xFF0322), 2);
            move_w(imm(6), dn(0));
            SEQ_CALL(0x000986, 0x00098A, COPY_WORDS);
            bra();
        }
        at(0x00098C);
        move_w(imm(60), absl(FRAME_TIMER));
        do {
            at(0x000994);
            OPENING_SCENE_FRAME(0x000994, 0x00099A, 0x00099E);
            tst_w(absl(FRAME_TIMER));
        } while (bcc(NE));
        // Colour cycle D: rows 1-7 of $00394C into lines 0 and 1.
        move_b(imm(0), absl(EFFECT_STEP));
        move_b(imm(1), absl(EFFECT_COUNTDOWN));
        for (;;) {
            at(0x0009BA);
            OPENING_SCENE_FRAME(0x0009BA, 0x0009C0, 0x0009C4);
            subq_b(1, absl(EFFECT_COUNTDOWN));
            if (bcc(NE))
                continue;
            move_b(imm(4), absl(EFFECT_COUNTDOWN));
            addq_b(1, absl(EFFECT_STEP));
            cmpi_b(8, absl(EFFECT_STEP));
            if (bcc(CC))
                break;
            moveq(0, 0);
            move_b(absl(EFFECT_STEP), dn(0));
            mulu(imm(32), 0);
            lea(absl(0x00394C), 1);
            adda_l(dn(0), 1);
            move_l(an(1), predec(7));
            lea(absl(COLOURS), 2);
            move_w(imm(15), dn(0));
            SEQ_CALL(0x000A08, 0x000A0C, COPY_WORDS);
            movea_l(postinc(7), 1);
            lea(absl(0xFF0320), 2);
            move_w(imm(15), dn(0));
            SEQ_CALL(0x000A18, 0x000A1C, COPY_WORDS);
            bra();
        }
        at(0x000A1E);
        mask();
        vram_target(0x6E600001);
        lea(absl(0x0DF754), 0);
        SEQ_CALL(0x000A32, 0x000A38, ART_TO_VRAM);
        move_w(imm(0), absl(HSCROLL_A));
        move_b(imm(0), absl(BORDER_STEP));
        do {
            at(0x000A48);
            SEQ_FRAME(0x000A48, 0x000A4E);
            SEQ_CALL(0x000A4E, 0x000A52, PLANE_FILL_STEP);
            cmpi_b(12, absl(BORDER_STEP));
        } while (bcc(NE));
        SEQ_HOLD(15, 0x000A64, 0x000A6A);
        mask();
        SEQ_CALL(0x000A76, 0x000A7C, Z80_LOAD_SOUND_DRIVER);
        lea(absl(0xFF9A00), 1);
        moveq(39, 1);
        moveq(7, 2);
        move_w(imm(0x64FF), dn(4));
        SEQ_CALL(0x000A8A, 0x000A90, FILL_RECT);
        lea(absl(PLANE_B), 1);
        moveq(39, 1);
        moveq(3, 2);
        move_w(imm(0x64FF), dn(4));
        SEQ_CALL(0x000A9E, 0x000AA4, FILL_RECT);
        move_b(imm(8), absl(DMA_REQUEST));
        do {
            at(0x000AAC);
            SEQ_FRAME(0x000AAC, 0x000AB2);
            SEQ_CALL(0x000AB2, 0x000AB6, VSCROLL_INCREMENT);
            cmpi_w(56, absl(VSCROLL_A));
        } while (bcc(CS));
        SEQ_HOLD(30, 0x000AC8, 0x000ACE);
        move_w(imm(0), absl(VSCROLL_A));

        // Screen 6: the title picture.
        SEQ_CALL(0x000ADE, 0x000AE2, CLEAR_PLANES);
        lea(absl(0x0DFBF4), 1);
        lea(absl(0xFF8296), 0);
        moveq(17, 1);
        moveq(3, 2);
        SEQ_CALL(0x000AF2, 0x000AF6, COPY_RECT);
        lea(absl(0x0E170A), 1);
        lea(absl(COLOURS), 2);
        moveq(31, 0);
        SEQ_CALL(0x000B04, 0x000B08, COPY_WORDS);
        lea(absl(0x003A54), 1);
        lea(absl(0xFF0324), 2);
        moveq(9, 0);
        SEQ_CALL(0x000B16, 0x000B1A, COPY_WORDS);
        move_b(imm(0), absl(DMA_REQUEST));
        SEQ_FRAME(0x000B22, 0x000B28);
        mask();
        vram_target(0x40000000);
        lea(absl(0x0DB37A), 0);
        SEQ_CALL(0x000B3C, 0x000B42, ART_TO_VRAM);
        lea(absl(0x0DF64E), 0);
        SEQ_CALL(0x000B48, 0x000B4E, ART_TO_VRAM);
        vram_target(0x6AE00001);
        lea(absl(0x0DF662), 0);
        SEQ_CALL(0x000B5E, 0x000B64, ART_TO_VRAM);
        vram_target(0x76E00001);
        lea(absl(0x15A968), 0);
        SEQ_CALL(0x000B74, 0x000B7A, ART_TO_VRAM);
        z80_request(0x81);
        lea(absl(0x0DF572), 0);
        lea(absl(PICTURE_AREA), 1);
        moveq(0, 0);
        SEQ_CALL(0x000BAA, 0x000BAE, TILEMAP);
        lea(absl(PICTURE_AREA), 1);
        lea(absl(PLANE_B), 0);
        moveq(39, 1);
        moveq(27, 2);
        SEQ_CALL(0x000BBE, 0x000BC4, COPY_RECT);
        move_b(imm(8), absl(DMA_REQUEST));
        SEQ_FRAME(0x000BCC, 0x000BD2);
        timed_effect(0xFF);
        move_b(imm(0), absl(DMA_REQUEST));
        OPENING_EFFECT_LOOP(0x000BEA, 0x000BF0, PALETTE_STEP_C, 0x000BF0, 15);
        SEQ_HOLD(30, 0x000C06, 0x000C0C);
        SEQ_CALL(0x000C14, 0x000C18, OBJECT_START);
        move_w(imm(120), absl(FRAME_TIMER));
        do {
            at(0x000C20);
            SEQ_FRAME(0x000C20, 0x000C26);
            SEQ_CALL(0x000C26, 0x000C2A, SPRITES_BUILD);
            tst_w(absl(FRAME_TIMER));
        } while (bcc(NE));
        lea(absl(OBJECT_0), 0);
        move_l(imm(TILE_FRAMES_START), ind(0));
        move_b(imm(1), disp(0, 10));
        move_l(imm(0x0044BE), disp(0, 4));
        move_w(imm(288), disp(0, 16));
        move_w(imm(128), disp(0, 20));
        move_b(imm(0x20), disp(0, 11));
        do {
            at(0x000C5E);
            SEQ_FRAME(0x000C5E, 0x000C64);
            SEQ_CALL(0x000C64, 0x000C68, SPRITES_BUILD);
            tst_b(absw(short_address(OBJECT_0 + 53)));
        } while (bcc(EQ));
        lea(absl(0x0EEF64), 0);
        lea(absl(0xFF3820), 4);
        SEQ_CALL(0x000C7A, 0x000C80, ART_TO_RAM);
        move_b(imm(9), absl(DMA_REQUEST));
        SEQ_HOLD(30, 0x000C90, 0x000C96);
        lea(absl(0x0EF038), 0);
        lea(absl(PICTURE_AREA), 1);
        move_l(imm(0x2357), dn(0));
        SEQ_CALL(0x000CB0, 0x000CB4, TILEMAP);
        lea(absl(PICTURE_AREA), 1);
        lea(absl(0xFF8C8E), 0);
        moveq(26, 1);
        moveq(1, 2);
        SEQ_CALL(0x000CC4, 0x000CCA, COPY_RECT);
        move_w(imm(0x0ECA), absl(0xFF0322));
        SEQ_HOLD(720, 0x000CDA, 0x000CE0);
        mask();
        lea(absl(0x0DF754), 0);
        lea(absl(0xFF0800), 4);
        SEQ_CALL(0x000CF8, 0x000CFE, ART_TO_RAM);
        lea(absl(0x0DFC84), 0);
        lea(absl(0xFF10A0), 4);
        SEQ_CALL(0x000D0A, 0x000D10, ART_TO_RAM);
        timed_effect(0xFF);
        do {
            at(0x000D20);
            SEQ_FRAME(0x000D20, 0x000D26);
            moveq(3, 0);
            SEQ_CALL(0x000D28, 0x000D2C, OPENING_MASK_STEP);
            cmpi_b(11, absl(EFFECT_STEP));
        } while (bcc(CS));
        move_b(imm(0), absl(DMA_REQUEST));
        SEQ_CALL(0x000D3E, 0x000D42, OBJECTS_CLEAR);
        timed_effect(0xFF);
        OPENING_EFFECT_LOOP(0x000D52, 0x000D58, PALETTE_STEP_D, 0x000D58, 8);
        SEQ_HOLD(30, 0x000D6E, 0x000D74);
        SEQ_CALL(0x000D7C, 0x000D80, CLEAR_PLANE_A);
        SEQ_CALL(0x000D80, 0x000D84, SPRITE_BUFFER_CLEAR);
        SEQ_FRAME(0x000D84, 0x000D8A);

        // Screen 7: the sprite scene.
        lea(absl(0x0E1752), 0);
        lea(absl(0xFF0800), 4);
        SEQ_CALL(0x000D96, 0x000D9C, ART_TO_RAM);
        lea(absl(0x0E1958), 1);
        lea(absl(0xFF0320), 2);
        moveq(15, 0);
        SEQ_CALL(0x000DAA, 0x000DAE, COPY_WORDS);
        lea(absl(0x0E2464), 1);
        lea(absl(0xFF0340), 2);
        moveq(15, 0);
        SEQ_CALL(0x000DBC, 0x000DC0, COPY_WORDS);
        move_b(imm(6), absl(DMA_REQUEST));
        SEQ_FRAME(0x000DC8, 0x000DCE);
        lea(absl(OBJECT_1), 0);
        move_l(imm(OBJECT_IDLE), ind(0));
        move_l(imm(0x004882), disp(0, 4));
        move_b(imm(1), disp(0, 10));
        move_b(imm(0x20), disp(0, 11));
        move_w(imm(264), disp(0, 16));
        move_w(imm(128), disp(0, 20));
        SEQ_HOLD(60, 0x000E02, 0x000E08);
        move_b(imm(0), absl(OBJECT_DONE));
        move_b(imm(0), absl(EFFECT_STEP));
        move_w(imm(232), disp(0, 20)); // A0 still at object 1
        move_w(imm(60), absl(FRAME_TIMER));
        do {
            at(0x000E2E);
            SEQ_FRAME(0x000E2E, 0x000E34);
            SEQ_CALL(0x000E34, 0x000E38, SPRITES_BUILD);
            tst_w(absl(FRAME_TIMER));
        } while (bcc(NE));
        move_l(imm(TIMER_START), absw(short_address(OBJECT_1)));
        move_l(imm(0x004956), absw(short_address(OBJECT_1 + 48)));
        move_b(imm(56), absw(short_address(OBJECT_1 + 40)));
        do {
            at(0x000E56);
            SEQ_FRAME(0x000E56, 0x000E5C);
            SEQ_CALL(0x000E5C, 0x000E60, SPRITES_BUILD);
            tst_b(absl(OBJECT_DONE));
        } while (bcc(EQ));
        SEQ_HOLD(30, 0x000E70, 0x000E76);
        SEQ_CALL(0x000E7E, 0x000E82, PALETTE_CYCLE_IN);

        // Screens 8 to 11: story pages 1 to 4.
        {
            static constexpr Page p1{0x0E1978, 0x0E23F6, 0x102000, 0};
            OPENING_PAGE_ART(p1, 0x000E8E, 0x000E9C);
            OPENING_PAGE_PICTURE(p1, 0x000EB4, 0x000EC8, 0x000EDE, 0x000EEC);
            OPENING_PAGE_TEXT(p1, 0x000F10, 0, 0x000F1C, 0x000F22);
            OPENING_PAGE_SLIDE_OUT(0x000F2E);
            SEQ_CALL(0x000F44, 0x000F48, CLEAR_PLANE_A);
            SEQ_FRAME(0x000F48, 0x000F4E);
            static constexpr Page p2{0x0E547E, 0x0E5E1E, 0x102039, 0x10206E};
            OPENING_PAGE_ART(p2, 0x000F5A, 0x000F68);
            OPENING_PAGE_PICTURE(p2, 0x000F80, 0x000F94, 0x000FAA, 0x000FB8);
            OPENING_PAGE_TEXT(p2, 0x000FDC, 0x000FEC, 0x000FF8, 0x000FFE);
            OPENING_PAGE_SLIDE_OUT(0x00100A);
            SEQ_CALL(0x001020, 0x001024, CLEAR_PLANE_A);
            SEQ_FRAME(0x001024, 0x00102A);
            static constexpr Page p3{0x0E41EC, 0x0E4B56, 0x1020A7, 1};
            OPENING_PAGE_ART(p3, 0x001036, 0x001044);
            OPENING_PAGE_PICTURE(p3, 0x00105C, 0x001070, 0x001086, 0x001094);
            OPENING_PAGE_TEXT(p3, 0x0010B8, 0x0010C2, 0x0010CE, 0x0010D4);
            OPENING_PAGE_SLIDE_OUT(0x0010E0);
            SEQ_CALL(0x0010F6, 0x0010FA, CLEAR_PLANE_A);
            SEQ_FRAME(0x0010FA, 0x001100);
            static constexpr Page p4{0x0E4BCA, 0x0E53EE, 0x102105, 1};
            OPENING_PAGE_ART(p4, 0x00110C, 0x00111A);
            OPENING_PAGE_PICTURE(p4, 0x001132, 0x001146, 0x00115C, 0x00116A);
            OPENING_PAGE_TEXT(p4, 0x00118E, 0x001198, 0x0011A4, 0x0011AA);
            OPENING_PAGE_SLIDE_OUT(0x0011B6);
        }

        // Screens 12 to 14: story pages 5 to 7, each after a colour cycle and a sprite animation.
        {
            static constexpr Page p5{0x0E2484, 0x0E2DD6, 0x10217B, 1};
            SEQ_CALL(0x0011CC, 0x0011D0, CLEAR_PLANE_A);
            SEQ_FRAME(0x0011D0, 0x0011D6);
            SEQ_CALL(0x0011D6, 0x0011DA, PALETTE_CYCLE_OUT);
            move_l(imm(TIMER_START), absw(short_address(OBJECT_1)));
            move_l(imm(0x00495E), absw(short_address(OBJECT_1 + 48)));
            move_b(imm(56), absw(short_address(OBJECT_1 + 40)));
            do {
                at(0x0011F0);
                SEQ_FRAME(0x0011F0, 0x0011F6);
                SEQ_CALL(0x0011F6, 0x0011FA, SPRITES_BUILD);
                tst_b(absl(OBJECT_DONE));
            } while (bcc(EQ));
            SEQ_HOLD(30, 0x00120A, 0x001210);
            lea(absl(p5.art), 0);
            lea(absl(0xFF0800), 4);
            SEQ_CALL(0x001224, 0x00122A, ART_TO_RAM);
            move_b(imm(2), absl(DMA_REQUEST));
            SEQ_FRAME(0x001232, 0x001238);
            SEQ_CALL(0x001238, 0x00123C, PALETTE_CYCLE_IN);
            OPENING_PAGE_PICTURE(p5, 0x00124E, 0x001262, 0x001278, 0x001286);
            OPENING_PAGE_TEXT(p5, 0x0012AA, 0x0012B4, 0x0012C0, 0x0012C6);
            OPENING_PAGE_SLIDE_OUT(0x0012D2);

            static constexpr Page p6{0x0E357C, 0x0E416E, 0x1021DD, 0};
            SEQ_CALL(0x0012E8, 0x0012EC, CLEAR_PLANE_A);
            SEQ_FRAME(0x0012EC, 0x0012F2);
            SEQ_CALL(0x0012F2, 0x0012F6, CLEAR_PLANE_A);
            SEQ_CALL(0x0012F6, 0x0012FA, PALETTE_CYCLE_OUT);
            move_l(imm(TIMER_START), absw(short_address(OBJECT_1)));
            move_l(imm(0x00496E), absw(short_address(OBJECT_1 + 48)));
            move_b(imm(56), absw(short_address(OBJECT_1 + 40)));
            do {
                at(0x001310);
                SEQ_FRAME(0x001310, 0x001316);
                SEQ_CALL(0x001316, 0x00131A, SPRITES_BUILD);
                tst_b(absl(OBJECT_DONE));
            } while (bcc(EQ));
            SEQ_HOLD(30, 0x00132A, 0x001330);
            SEQ_CALL(0x001338, 0x00133C, PALETTE_CYCLE_IN);
            OPENING_PAGE_ART(p6, 0x001348, 0x001356);
            OPENING_PAGE_PICTURE(p6, 0x00136E, 0x001382, 0x001398, 0x0013A6);
            OPENING_PAGE_TEXT(p6, 0x0013CA, 0, 0x0013D6, 0x0013DC);
            OPENING_PAGE_SLIDE_OUT(0x0013E8);

            static constexpr Page p7{0x0E2E52, 0x0E350A, 0x10221A, 1};
            SEQ_CALL(0x0013FE, 0x001402, CLEAR_PLANE_A);
            SEQ_CALL(0x001402, 0x001406, PALETTE_CYCLE_OUT);
            move_l(imm(TIMER_START), absw(short_address(OBJECT_1)));
            move_l(imm(0x004966), absw(short_address(OBJECT_1 + 48)));
            move_b(imm(56), absw(short_address(OBJECT_1 + 40)));
            do {
                at(0x00141C);
                SEQ_FRAME(0x00141C, 0x001422);
                SEQ_CALL(0x001422, 0x001426, SPRITES_BUILD);
                tst_b(absl(OBJECT_DONE));
            } while (bcc(EQ));
            SEQ_HOLD(30, 0x001436, 0x00143C);
            SEQ_CALL(0x001444, 0x001448, PALETTE_CYCLE_IN);
            OPENING_PAGE_ART(p7, 0x001454, 0x001462);
            OPENING_PAGE_PICTURE(p7, 0x00147A, 0x00148E, 0x0014A4, 0x0014B2);
            OPENING_PAGE_TEXT(p7, 0x0014D6, 0x0014E0, 0x0014EC, 0x0014F2);
        }

        // The end: faded out, scroll and register 11 back, and the next pass.
        SEQ_CALL(0x0014FE, 0x001502, FADE_OUT);
        move_w(imm(0), absl(HSCROLL_A));
        move_w(imm(0x8B00), absl(VDP_CONTROL));
        move_b(imm(0), absl(DMA_REQUEST));
        bra_w();
    }
}
