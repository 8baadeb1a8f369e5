// Palette tables, tile-map rectangles, rectangle copies, the byte-list search and the clearing
// of the two plane buffers.
#include "game/kit/kit.h"
#include "game/system/vram_command.h"
#include "game/title/title_ram.h"
#include "game/title/title_routines.h"

using namespace kit;
using namespace title_ram;

namespace {
// D2.w + 1 rows of D1.w + 1 words from (A0)+ to A1; `next_row` steps A1.
template <class NextRow>
void copy_rows(NextRow next_row)
{
    uint32_t loop1 = here();
    do {
        at(loop1);
        move_w(dn(1), dn(5));
        movea_l(an(1), 6);
        uint32_t loop2 = here();
        do {
            at(loop2);
            move_w(postinc(0), postinc(6));
        } while (dbf(5));
        next_row();
    } while (dbf(2));
}
} // namespace

// $008284: copies the colour words of the palette table at A0 to $FF0300 + its offset byte.
void load_palette_table()
{
    moveq(0, 7);
    move_b(postinc(0), dn(7));
    lea(absl(0xFF0300), 6);
    adda_w(dn(7), 6);
    move_b(postinc(0), dn(7));
    uint32_t loop3 = here();
    do {
        at(loop3);
        move_w(postinc(0), postinc(6));
    } while (dbf(7));
    KIT_RTS();
}

// $00829A: decodes the tile map at A0 (base D0.w) into $FFF000 and cuts it into D2.w + 1 rows of
// D1.w + 1 words at A1, one plane-buffer row apart.
void unpack_tilemap_rect()
{
    move_l(an(1), predec(7));
    lea(ram(TILE_WORK), 1);
    KIT_CALL(0x0082A0, jsr(EA_ABSL), 0x005C60);
    movea_l(postinc(7), 1);
    lea(ram(TILE_WORK), 0);
    copy_rows([] { lea(disp(1, 128), 1); });
    KIT_RTS();
}

// $00842C: D0 := the index of the first byte equal to D1.b in the $FF-ended list at A0 (Z set),
// or -1 (N set).
void find_byte()
{
    moveq(0, 0);
    for (;;) {
        at(0x00842E);
        cmpi_b(0xFF, index(0, 0, xd_w(0)));
        if (bcc(EQ)) {
            at(0x008440);
            moveq(-1, 0);
            KIT_RTS();
        }
        cmp_b(index(0, 0, xd_w(0)), 1);
        if (bcc(EQ)) {
            at(0x008442);
            KIT_RTS();
        }
        addq_w(1, dn(0));
        bra();
    }
}

// $008444: D2.w + 1 rows of D1.w + 1 words, 256 bytes apart from A1, to VRAM from D0.w, rows
// 128 bytes apart.
void copy_rect_to_vram()
{
    clr_b(ram(DISPLAY_READY));
    lea(absl(0xC00000), 6);
    uint32_t loop4 = here();
    do {
        at(loop4);
        vdp_command::vram_write_to_d6();
        move_l(dn(6), disp(6, 4));
        move_w(dn(1), dn(5));
        movea_l(an(1), 5);
        uint32_t loop5 = here();
        do {
            at(loop5);
            move_w(postinc(5), ind(6));
        } while (dbf(5));
        adda_l(imm(0x100), 1);
        addi_l(0x80, dn(0));
    } while (dbf(2));
    KIT_RTS();
}

// $008480: D2.w + 1 packed rows of D1.w + 1 words from A0 to rows 256 bytes apart at A1.
void copy_words()
{
    copy_rows([] { adda_l(imm(0x100), 1); });
    KIT_RTS();
}

// $008496: as copy_words, each row filled right to left with the horizontal-flip bit toggled:
// the block's mirror image.
void copy_tile_block()
{
    adda_w(dn(1), 1);
    adda_w(dn(1), 1);
    addq_l(2, an(1));
    uint32_t loop6 = here();
    do {
        at(loop6);
        move_w(dn(1), dn(5));
        movea_l(an(1), 6);
        uint32_t loop7 = here();
        do {
            at(loop7);
            move_w(postinc(0), dn(6));
            eori_w(0x0800, dn(6));
            move_w(dn(6), predec(6));
        } while (dbf(5));
        adda_l(imm(0x100), 1);
    } while (dbf(2));
    KIT_RTS();
}

namespace {
void clear_longs(uint32_t start, uint16_t count_less_1)
{
    lea(absl(start), 6);
    moveq(0, 7);
    move_w(imm(count_less_1), dn(6));
    uint32_t loop8 = here();
    do {
        at(loop8);
        move_l(dn(7), postinc(6));
    } while (dbf(6));
}
} // namespace

// $008592: plane B rows 0-27, then plane A rows 0-29.
void clear_screen_planes()
{
    KIT_CALL(0x008592, bsr_w, 0x0085AA);
    clear_plane_a_rows();
}

// $008596: rows 0-29 of the plane A buffer.
void clear_plane_a_rows()
{
    clear_longs(0xFF8000, 0x03BF);
    KIT_RTS();
}

// $0085AA: rows 0-27 of the plane B buffer.
void clear_plane_b_rows()
{
    clear_longs(0xFF9000, 0x037F);
    KIT_RTS();
}
