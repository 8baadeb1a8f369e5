// The backdrop and the two side pictures of the battle screen, drawn into the battle plane images
// from the picture directory, variant records, scripts and elements of the cartridge.
#include "game/battle/battle_ram.h"
#include "game/battle/battle_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace battle_ram;

namespace {

constexpr uint32_t DECOMP_TILEMAP = 0x005C60;
constexpr uint32_t COPY_WORDS = 0x008480;
constexpr uint32_t COPY_TILE_BLOCK = 0x008496;
constexpr uint32_t PICTURE_DIRECTORY = 0x05E2AC;
constexpr uint32_t PICTURE_TILE_MAPS = 0x05ECA0;
constexpr uint32_t PICTURE_ELEMENTS = 0x05EA48;
constexpr uint32_t PICTURE_PALETTES = 0x062736;
constexpr uint32_t PAIRING_TABLE = 0x015826;

// A0 := the first variant record of the picture whose number is the byte at `number`.
void picture_record(uint32_t number)
{
    moveq(0, 0);
    move_b(ram(number), dn(0));
    lsl_w(2, 0);
    lea(absl(PICTURE_DIRECTORY), 6);
    movea_l(index(6, 0, xd_w(0)), 0);
    move_w(postinc(7), dn(1));
}

} // namespace

// $015538: the picture number of a side (D0.b = terrain value, A0 = UnitTypeRecord, A1 =
// CombatantRecord) in D0.w, from the terrain value or the picture-number tables.
void picture_number_pick()
{
    andi_w(0x00FF, dn(0));
    cmpi_b(37, disp(0, 22));
    bool first_table = false;
    if (!bcc(CS)) {
        cmpi_b(41, disp(0, 22));
        first_table = bcc(LS);
    }
    if (!first_table) {
        at(0x01554C);
        cmpi_b(26, disp(1, 13));
        first_table = !bcc(NE);
    }
    if (first_table) {
        at(0x015554);
        move_b(pcindex(0x015582, xd_w(0)), dn(0));
        KIT_RTS();
    }
    at(0x01555A);
    cmpi_b(15, disp(0, 13));
    if (!bcc(CS)) {
        cmpi_b(16, disp(0, 13));
        if (!bcc(HI)) {
            lea(pcdisp(0x0155E6), 6);
            move_b(index(6, 0, xd_w(0)), dn(0));
            tst_b(ram(BATTLE_KIND));
            if (!bcc(EQ)) {
                lea(pcdisp(0x015654), 6);
                move_b(index(6, 0, xd_w(0)), dn(0));
            }
        }
    }
    at(0x015580);
    KIT_RTS();
}

// $0156B8: the bottom strip, the backdrop and the two side pictures of the window at $FFCDD4.
void battle_pictures_draw()
{
    move_w(imm(0x46A9), dn(0));
    lea(absl(0x03AC68), 0);
    lea(absl(TILEMAP_SCRATCH), 1);
    KIT_CALL(0x0156C8, jsr(EA_ABSL), DECOMP_TILEMAP);
    moveq(39, 1);
    moveq(5, 2);
    lea(absl(TILEMAP_SCRATCH), 0);
    lea(absl(0xFF9600), 1);
    adda_w(ram(PICTURE_OFFSET), 1);
    KIT_CALL(0x0156E2, jsr(EA_ABSL), COPY_WORDS);
    KIT_CALL(0x0156E8, bsr_w, 0x015DD8);
    if (!bcc(EQ)) {
        // Both types with bit 1 of +25 in an exchange: the full-height backdrop, no pictures.
        move_w(imm(0x0608), dn(0));
        lea(absl(0x062174), 0);
        lea(absl(TILEMAP_SCRATCH), 1);
        KIT_CALL(0x0156FE, jsr(EA_ABSL), DECOMP_TILEMAP);
        moveq(39, 1);
        moveq(22, 2);
        lea(absl(TILEMAP_SCRATCH), 0);
        lea(absl(BACK_IMAGE), 1);
        adda_w(ram(PICTURE_OFFSET), 1);
        jmp(absl(COPY_WORDS));
        KIT_TAIL(COPY_WORDS);
    }
    at(0x01571E);
    move_w(imm(0x0608), dn(0));
    lea(absl(0x0620AC), 0);
    lea(absl(TILEMAP_SCRATCH), 1);
    KIT_CALL(0x01572E, jsr(EA_ABSL), DECOMP_TILEMAP);
    moveq(39, 1);
    moveq(10, 2);
    lea(absl(TILEMAP_SCRATCH), 0);
    lea(absl(BACK_IMAGE), 1);
    adda_w(ram(PICTURE_OFFSET), 1);
    KIT_CALL(0x015748, jsr(EA_ABSL), COPY_WORDS);
    moveq(0, 3);
    move_b(ram(UNMIRRORED_PICTURE), dn(3));
    moveq(0, 4);
    move_b(ram(MIRRORED_PICTURE), dn(4));
    cmp_w(dn(3), 4);
    if (!bcc(NE)) {
        // One picture, drawn whole.
        lsl_w(2, 3);
        lea(absl(PICTURE_DIRECTORY), 6);
        movea_l(index(6, 0, xd_w(3)), 0);
        moveq(0, 1);
        KIT_CALL(0x01576C, jsr(EA_ABSL), 0x015908);
        KIT_RTS();
    }
    at(0x015774);
    lsl_w(2, 3);
    lsl_w(2, 4);
    lea(absl(PICTURE_DIRECTORY), 6);
    moveq(0, 1);
    move_b(index(6, 0, xd_w(3)), dn(1));
    moveq(0, 2);
    move_b(index(6, 0, xd_w(4)), dn(2));
    bool paired = false;
    tst_b(dn(1));
    if (!bcc(EQ)) {
        tst_b(dn(2));
        paired = !bcc(EQ);
    }
    if (paired) {
        subq_w(1, dn(1));
        subq_w(1, dn(2));
        KIT_CALL(0x015796, jsr(EA_ABSL), 0x0157E0);
        andi_w(0xFF, dn(1));
        andi_w(0xFF, dn(2));
        bra();
    } else {
        at(0x0157A6);
        moveq(1, 1);
        moveq(1, 2);
    }
    at(0x0157AA);
    move_w(dn(2), predec(7));
    move_w(dn(1), predec(7));
    picture_record(UNMIRRORED_PICTURE);
    KIT_CALL(0x0157C2, bsr_w, 0x015908);
    picture_record(MIRRORED_PICTURE);
    KIT_CALL(0x0157DA, bsr_w, 0x0159CC);
    KIT_RTS();
}

// $0157E0: the variants of two different pictures from the pairing table (D1.w, D2.w = pairing
// classes - 1): the left one from row D1, the right one from row D2.
void picture_pair_variants()
{
    move_w(dn(1), dn(5));
    mulu(imm(15), 5);
    add_w(dn(2), dn(5));
    move_w(dn(2), dn(6));
    mulu(imm(15), 6);
    add_w(dn(1), dn(6));
    move_b(pcindex(PAIRING_TABLE, xd_w(5)), dn(1));
    if (!bcc(PL))
        KIT_CALL(0x0157F6, bsr_w, 0x015806);
    at(0x0157FA);
    move_b(pcindex(PAIRING_TABLE, xd_w(6)), dn(2));
    if (!bcc(PL))
        KIT_CALL(0x015800, bsr_w, 0x015816);
    at(0x015804);
    KIT_RTS();
}

namespace {
// D<n> := 4 on ground condition 4, else 3.
void ground_variant(int n, uint32_t end)
{
    moveq(3, n);
    cmpi_b(4, absl(GROUND));
    if (!bcc(NE))
        moveq(4, n);
    at(end);
    KIT_RTS();
}
} // namespace

// $015806: D1 := 4 on ground condition 4, else 3.
void pair_variant_ground_d1() { ground_variant(1, 0x015814); }

// $015816: D2 := 4 on ground condition 4, else 3.
void pair_variant_ground_d2() { ground_variant(2, 0x015824); }

namespace {

// Addresses of side_picture_draw (left-anchored) and side_picture_draw_mirrored.
template <bool M> struct SideAt;
template <> struct SideAt<false> {
    static constexpr uint32_t entry = 0x015908, base_word = UNMIRRORED_BASE, back = BACK_IMAGE, front = FRONT_IMAGE;
    static constexpr uint32_t map_step = 0x01591A, decomp = 0x01593E, element = 0x015948, after_image = 0x01597C;
    static constexpr uint32_t anchored = 0x01598E, first_copy = 0x0159B0, second_copy = 0x0159B8, copied = 0x0159BE;
};
template <> struct SideAt<true> {
    static constexpr uint32_t entry = 0x0159CC, base_word = MIRRORED_BASE, back = BACK_IMAGE + 0x50, front = FRONT_IMAGE + 0x50;
    static constexpr uint32_t map_step = 0x0159DE, decomp = 0x0159FE, element = 0x015A06, after_image = 0x015A36;
    static constexpr uint32_t anchored = 0x015A4C, first_copy = 0x015A70, second_copy = 0x015A78, copied = 0x015A7E;
};

// An element rectangle (D1.w + 1 words by D2.w + 1 rows at A1) kept inside the battle plane image
// it starts in: rows past the image's last row are cut off (D2 lowered), and a rectangle that
// starts outside both images or runs past the end of its row is not drawn. The cartridge's own
// pictures stay inside; this only guards against other data.
bool clip_to_images()
{
    uint32_t at = areg(1) & 0xFFFFFF;
    uint32_t image = at >= FRONT_IMAGE && at < FRONT_IMAGE + 0x2000 ? FRONT_IMAGE
                   : at >= BACK_IMAGE && at < BACK_IMAGE + 0x2000   ? BACK_IMAGE
                                                                    : 0;
    if (image == 0 || (at & 1))
        return false;
    uint32_t row = (at - image) / IMAGE_ROW, column = (at - image) % IMAGE_ROW / 2;
    if (column + d_w(1) + 1u > 128)
        return false;
    if (row + d_w(2) > 31)
        set_d_w(2, 31 - row);
    return true;
}

// One side picture: variant D1 of the picture at A0, its art and colours, then its script of tile
// maps and element rectangles. The mirrored picture anchors its elements from the window's right
// edge, extends continuing elements to the left and flips every element against the other.
// The mirrored one is shorter in its forms: its map step reads the map number straight into D6
// (which arrives as $00FF from the element step or with bits 8-15 clear from picture_art_load),
// it calls the tile-map decoder by JSR abs.w, takes the front image by LEA abs.w and forms
// 6 x element number as 2 x (byte AND $7F) by ADD.B, times 3.
template <bool M>
void side_picture()
{
    using P = SideAt<M>;
    KIT_CALL(P::entry, bsr_w, 0x015B10);
    move_w(ram(P::base_word), dn(0));
    KIT_CALL(P::entry + 8, bsr_w, 0x015A8C);
    moveq(0, 7);
    move_b(postinc(0), dn(7));
    subq_w(1, dn(7));
    for (;;) {
        // Map step: the next byte is a tile-map number.
        at(P::map_step);
        if (!M)
            moveq(0, 6);
        move_b(postinc(0), dn(6));
        subq_w(1, dn(7));
        movem_l_to(D(7, 7) | A(0, 1), predec(7));
        lsl_w(2, 6);
        lea(absl(PICTURE_TILE_MAPS), 6);
        movea_l(index(6, 0, xd_w(6)), 0);
        if (M)
            lea(absw(static_cast<int16_t>(0xF000)), 1);
        else
            lea(absl(TILEMAP_SCRATCH), 1);
        move_w(ram(P::base_word), dn(0));
        andi_w(0x7FFF, dn(0));
        KIT_CALL(P::decomp, jsr(M ? EA_ABSW : EA_ABSL), DECOMP_TILEMAP);
        movem_l_from(postinc(7), D(7, 7) | A(0, 1));
        for (;;) {
            // Element step: $FF asks for the next tile map.
            at(P::element);
            moveq(0, 6);
            move_b(postinc(0), dn(6));
            subq_w(1, dn(7));
            cmpi_b(0xFF, dn(6));
            if (bcc(EQ))
                break;
            move_b(dn(6), dn(3));
            if (M) {
                add_b(dn(6), dn(6));
                mulu(imm(3), 6);
            } else {
                andi_w(0x7F, dn(6));
                mulu(imm(6), 6);
            }
            lea(absl(PICTURE_ELEMENTS), 6);
            adda_w(dn(6), 6);
            tst_b(ind(6));
            if (!bcc(MI)) {
                lea(absl(P::back), 1);
                tst_b(disp(6, 1));
                if (!bcc(PL)) {
                    if (M)
                        lea(absw(static_cast<int16_t>(P::front & 0xFFFF)), 1);
                    else
                        lea(absl(P::front), 1);
                }
                at(P::after_image);
                adda_w(ram(PICTURE_OFFSET), 1);
                moveq(0x7F, 6);
                and_b(disp(6, 1), dn(6));
                if (!M) {
                    lsl_w(7, 6);
                    add_b(ind(6), dn(6));
                    add_w(dn(6), dn(6));
                    adda_w(dn(6), 1);
                } else {
                    lsl_w(8, 6);
                    adda_w(dn(6), 1);
                    moveq(0, 6);
                    move_b(ind(6), dn(6));
                    add_w(dn(6), dn(6));
                    suba_w(dn(6), 1);
                }
            }
            at(P::anchored);
            moveq(0, 1);
            move_b(disp(6, 2), dn(1));
            moveq(0, 2);
            move_b(disp(6, 3), dn(2));
            movem_l_to(D(7, 7) | A(0, 0), predec(7));
            lea(absw(static_cast<int16_t>(0xF000)), 0);
            adda_w(disp(6, 4), 0);
            if (!M) {
                lea(index(1, 2, xd_w(1)), 4);
                adda_w(dn(1), 4);
            } else {
                suba_w(dn(1), 1);
                suba_w(dn(1), 1);
                subq_l(2, an(1));
                movea_l(an(1), 4);
            }
            tst_b(dn(3));
            constexpr uint32_t unflipped = M ? COPY_TILE_BLOCK : COPY_WORDS;
            constexpr uint32_t flipped = M ? COPY_WORDS : COPY_TILE_BLOCK;
            bool inside = clip_to_images();
            if (!bcc(MI)) {
                if (inside)
                    KIT_CALL(P::first_copy, jsr(EA_ABSL), unflipped);
                bra();
            } else {
                at(P::second_copy);
                if (inside)
                    KIT_CALL(P::second_copy, jsr(EA_ABSL), flipped);
            }
            at(P::copied);
            movea_l(an(4), 1);
            movem_l_from(postinc(7), D(7, 7) | A(0, 0));
            tst_w(dn(7));
            if (!bcc_w(PL))
                KIT_RTS();
        }
    }
}

} // namespace

// $015908: the left-anchored side picture: variant D1.w of the picture at A0, with $FFCDB6.
void side_picture_draw() { side_picture<false>(); }

// $0159CC: the same picture mirrored about the centre of the 40-cell window, with $FFCDD6.
void side_picture_draw_mirrored() { side_picture<true>(); }

// $015A8C: the art of the variant record at A0 to VRAM at 32 x (D0.w AND $7FF), and its ten
// colours (palette set row by weather and ground) to colours 2-11 of D0's palette line, in the
// fade-target palette when bit 15 is set; A0 = record + 5.
void picture_art_load()
{
    movea_l(postinc(0), 2);
    move_l(an(0), predec(7));
    movea_l(an(2), 0);
    move_w(dn(0), predec(7));
    lsl_w(5, 0);
    andi_l(0xFFFF, dn(0));
    lsl_l(2, 0);
    lsr_w(2, 0);
    addi_w(0x4000, dn(0));
    swap(0);
    move_l(dn(0), absl(0xC00004));
    KIT_CALL(0x015AAC, jsr(EA_ABSL), 0x005B1E);
    move_w(postinc(7), dn(7));
    movea_l(postinc(7), 0);
    moveq(0, 6);
    move_b(postinc(0), dn(6));
    mulu(imm(120), 6);
    lea(absl(PICTURE_PALETTES), 5);
    adda_l(dn(6), 5);
    KIT_CALL(0x015AC6, bsr_s, 0x015AE8);
    mulu(imm(20), 0);
    adda_w(dn(0), 5);
    move_w(dn(7), dn(6));
    lsr_w(8, 6);
    andi_w(0xE0, dn(6));
    lea(absl(COLOURS + 4), 6);
    adda_w(dn(6), 6);
    moveq(9, 7);
    do {
        at(0x015AE0);
        move_w(postinc(5), postinc(6));
    } while (dbf(7));
    KIT_RTS();
}

// $015AE8: the palette-set row: 1 in weather 2, 2 in weather 3, else the ground condition when it
// is 3 or more, else 0.
void picture_palette_variant()
{
    moveq(1, 0);
    cmpi_b(2, absl(WEATHER));
    if (!bcc(EQ)) {
        moveq(2, 0);
        cmpi_b(3, absl(WEATHER));
        if (!bcc(EQ)) {
            moveq(0, 0);
            move_b(ram(GROUND), dn(0));
            cmpi_b(3, dn(0));
            if (!bcc(CC))
                moveq(0, 0);
        }
    }
    at(0x015B0E);
    KIT_RTS();
}

// $015B10: A0 moved over D1.w variant records.
void picture_variant_skip()
{
    subq_w(1, dn(1));
    if (!bcc(MI)) {
        do {
            at(0x015B14);
            addq_l(5, an(0));
            moveq(0, 7);
            move_b(postinc(0), dn(7));
            adda_w(dn(7), 0);
            addq_l(1, an(0));
            move_l(an(0), dn(7));
            bclr(imm(0), dn(7));
            movea_l(dn(7), 0);
        } while (dbf(1));
    }
    at(0x015B2A);
    KIT_RTS();
}
