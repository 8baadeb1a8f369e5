// Unsigned decimal numbers, right-aligned in a field of D3 + 1 characters padded with the
// blank $14, in tile words, rendered glyphs or big glyphs.
#include "game/kit/kit.h"
#include "game/title/title_ram.h"
#include "game/title/title_routines.h"

using namespace kit;
using namespace title_ram;

namespace {

constexpr uint32_t BLANK = 0x14;
// The character buffer of the rendered styles holds the length byte and 11 characters.
constexpr uint16_t WIDEST_FIELD = 10;

// The decimal conversion: DIVU #10000, then four digits of the remainder when the quotient is
// not 0, then the general loop. `digit` stores every digit but the leading one (four bytes of
// code), `leading` the leading digit (in D1.w). The BEQ after the first division is a word
// branch: with it the printers' calls and ends fall at their addresses.
template <class Digit, class Leading>
void convert(uint32_t pc_divu, Digit digit, Leading leading)
{
    divu(imm(10000), 1, pc_divu);
    if (!bcc_w(EQ)) {
        move_l(dn(1), dn(0));
        clr_w(dn(1));
        swap(1);
        moveq(3, 7);
        do {
            at(pc_divu + 0x10);
            divu(imm(10), 1, pc_divu + 0x10);
            swap(1);
            digit();
            clr_w(dn(1));
            swap(1);
        } while (dbf(7));
        move_w(dn(0), dn(1));
        bra();
    } else {
        at(pc_divu + 0x26);
        swap(1);
    }
    for (;;) {
        at(pc_divu + 0x28);
        divu(imm(10), 1, pc_divu + 0x28);
        if (bcc(EQ))
            break;
        swap(1);
        digit();
        clr_w(dn(1));
        swap(1);
        bra();
    }
    at(pc_divu + 0x3A);
    swap(1);
    leading();
}

// The rendered styles: the digits into a 12-byte frame as a length-prefixed string of D3 + 1
// characters, printed by the routine at `printer` (called at `site`).
template <uint32_t printer>
void print_number_field(uint32_t entry, uint32_t site)
{
    // A field wider than the buffer would put the length byte into the frame above it.
    if (d_w(3) > WIDEST_FIELD)
        set_d_w(3, WIDEST_FIELD);
    link(0, -12);
    move_l(an(0), predec(7));
    move_l(imm(0x14141414), disp(0, -4));
    move_l(imm(0x14141414), disp(0, -8));
    move_l(imm(0x14141414), disp(0, -12));
    moveq(-1, 6);
    auto store = [] {
        move_b(dn(1), predec(0));
        addq_w(1, dn(6));
    };
    convert(entry + 0x20, store, store);
    adda_w(dn(6), 0);
    suba_w(dn(3), 0);
    move_b(dn(3), predec(0));
    KIT_CALL(site, bsr_w, printer);
    movea_l(postinc(7), 0);
    unlk(0);
    move_l(an(1), ram(TEXT_DEST));
    KIT_RTS();
}

} // namespace

// $0082C0: in tile words, D3.w + 1 blanks, then the digits from the field's last cell leftwards.
void print_number()
{
    tst_b(ram(TEXT_MODE));
    if (bcc_w(NE)) // BNE.W: the blank fill then ends at print_number_tiles
        KIT_TAIL(0x008338);
    move_w(ram(TEXT_BASE_WORD), dn(2));
    addi_w(BLANK, dn(2));
    do {
        at(0x0082D0);
        move_w(dn(2), postinc(1));
    } while (dbf(3));
    subq_l(2, an(1));
    at(0x0082D8); // falls into print_number_tiles
    print_number_tiles();
}

// $0082D8: the digits of D1 as tile words, the units digit at A1 and the others to its left.
void print_number_tiles()
{
    move_w(ram(TEXT_BASE_WORD), dn(2));
    move_w(imm(0xFFFF), predec(7));
    convert(
        0x0082E0,
        [] {
            move_w(dn(1), predec(7));
            subq_l(2, an(1));
        },
        [] {});
    uint32_t head = here();
    do {
        at(head);
        add_w(dn(2), dn(1));
        move_w(dn(1), postinc(1));
        move_w(postinc(7), dn(1));
        cmpi_w(0xFFFF, dn(1));
    } while (bcc(NE));
    move_l(an(1), ram(TEXT_DEST));
    KIT_RTS();
}

// $008338: the field as rendered 8 x 8 glyphs.
void print_number_glyphs() { print_number_field<0x008128>(0x008338, 0x00839E); }

// $0083AC: the field as 16 x 16 glyphs.
void print_number_big() { print_number_field<0x008166>(0x0083AC, 0x008412); }
