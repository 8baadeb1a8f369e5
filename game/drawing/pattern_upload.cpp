// Pattern upload in sprite order: a plane-form picture's tiles sent to the VDP data port strip
// by strip, block by block, column by column, each tile flipped by its name word.
#include "game/drawing/drawing_ram.h"
#include "game/drawing/drawing_routines.h"

using namespace kit;
using namespace drawing_ram;

namespace {
constexpr uint16_t SEND_SAVED = D(3, 7);
constexpr uint32_t NIBBLE_TRANSFORM = 0x014040;
} // namespace

// $013EEA: sends the W x H tiles of the picture at A0 (header, name words) from the patterns at
// $FFF000 in sprite order.
void upload_pattern_block()
{
    lea(ram(PATTERN_BUFFER), 1);
    lea(absl(VDP_DATA), 6);
    moveq(0, 1);
    moveq(0, 2);
    move_b(postinc(0), dn(1));
    move_b(postinc(0), dn(2));
    move_w(dn(1), dn(0));
    lsl_w(1, 0);
    subq_w(1, dn(1));
    subq_w(1, dn(2));
    move_w(dn(1), dn(3));
    move_w(dn(2), dn(4));
    lsr_w(2, 1);
    lsr_w(2, 2);
    andi_w(3, dn(3));
    andi_w(3, dn(4));
    do {
        kit::at(0x013F14);
        movea_l(an(0), 3);
        KIT_CALL(0x013F16, bsr_w, 0x013F22);
        addq_l(8, an(0));
    } while (dbf(1));
    KIT_RTS();
}

// $013F22: one strip of blocks from the name word at A3, top to bottom.
void upload_pattern_strip()
{
    move_w(dn(2), predec(7));
    do {
        kit::at(0x013F24);
        movea_l(an(3), 4);
        KIT_CALL(0x013F26, bsr_w, 0x013F3A);
        for (int i = 0; i < 4; ++i)
            adda_w(dn(0), 3);
    } while (dbf(2));
    move_w(postinc(7), dn(2));
    KIT_RTS();
}

// $013F3A: one block from the name word at A4, column by column.
void upload_pattern_sprite()
{
    move_w(imm(3), dn(5));
    tst_w(dn(1));
    if (!bcc(NE))
        move_w(dn(3), dn(5));
    do {
        kit::at(0x013F44);
        movea_l(an(4), 5);
        KIT_CALL(0x013F46, bsr_w, 0x013F52);
        addq_l(2, an(4));
    } while (dbf(5));
    KIT_RTS();
}

// $013F52: one column of a block from the name word at A5, top to bottom; counts the tiles.
void upload_pattern_column()
{
    move_w(imm(3), dn(6));
    tst_w(dn(2));
    if (!bcc(NE))
        move_w(dn(4), dn(6));
    do {
        kit::at(0x013F5C);
        addq_w(1, ram(TILES_SENT));
        move_w(ind(5), dn(7));
        KIT_CALL(0x013F62, bsr_w, 0x013F6E);
        adda_w(dn(0), 5);
    } while (dbf(6));
    KIT_RTS();
}

// $013F6E: sends the tile named by D7.w from the patterns at A1, flipped by bits 11 and 12.
void send_tile_flipped()
{
    movem_l_to(SEND_SAVED, predec(7));
    btst(imm(11), dn(7));
    if (!bcc(NE)) {
        btst(imm(12), dn(7));
        bool vertical = bcc(NE);
        if (vertical)
            kit::at(0x013FA6);
        lsl_w(5, 7);
        for (int row = 0; row < 8; ++row)
            move_l(index(1, static_cast<int8_t>(4 * (vertical ? 7 - row : row)), xd_w(7)), ind(6));
        movem_l_from(postinc(7), SEND_SAVED);
        KIT_RTS();
    }
    kit::at(0x013FCE);
    btst(imm(12), dn(7));
    bool vertical = bcc(NE);
    uint32_t site = vertical ? 0x014008 : 0x013FD4;
    if (vertical)
        kit::at(site);
    lsl_w(5, 7);
    for (int row = 0; row < 8; ++row) {
        move_l(index(1, static_cast<int8_t>(4 * (vertical ? 7 - row : row)), xd_w(7)), dn(6));
        KIT_CALL(site + 6 + 6 * static_cast<uint32_t>(row), bsr_s, NIBBLE_TRANSFORM);
    }
    if (!vertical)
        bra();
    kit::at(0x01403A);
    movem_l_from(postinc(7), SEND_SAVED);
    KIT_RTS();
}

// $014040: writes the pattern row D6 to the data port mirrored left to right.
void tile_row_nibble_transform()
{
    moveq(0, 4);
    moveq(7, 3);
    do {
        kit::at(0x014044);
        rol_l(4, 4);
        move_l(dn(6), dn(5));
        andi_l(0x0000000F, dn(5));
        or_l(dn(5), dn(4));
        ror_l(4, 6);
    } while (dbf(3));
    move_l(dn(4), ind(6));
    KIT_RTS();
}
