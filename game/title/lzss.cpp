// The LZSS decompressor: literals and back-references of 3 to 18 bytes into a 4,096-byte
// window that lives on the 68000 stack.
#include "game/kit/kit.h"
#include "game/title/title_routines.h"

using namespace kit;

namespace {
constexpr uint16_t SAVED = static_cast<uint16_t>(D(0, 5) | A(1, 1));

// The output byte at A4 read back into the window at D1, A4 past it, the write position on.
void store_in_window()
{
    move_b(postinc(4), index(1, 0, xd_w(1)));
    addq_w(1, dn(1));
    andi_w(0x0FFF, dn(1));
}
} // namespace

// $007B98: unpacks the stream at A0 (count word first) to A4. The routine ends at the palette
// table $007C0C: a byte reaches the output through (A4) and is read back with (A4)+, and the
// reference word is built in D4's low word alone.
void lzss_decompress()
{
    movem_l_to(SAVED, predec(7));
    suba_w(imm(0x1000), 7);
    movea_l(an(7), 1);
    movea_l(an(1), 6);
    moveq(0, 7);
    move_w(imm(0x03FF), dn(6));
    do {
        at(0x007BAA);
        move_l(dn(7), postinc(6));
    } while (dbf(6));
    move_w(postinc(0), dn(0));
    move_w(imm(0x0FEE), dn(1));
    moveq(0, 2);
    do {
        at(0x007BB8);
        subq_w(1, dn(2));
        if (!bcc(PL)) {
            moveq(7, 2);
            move_b(postinc(0), dn(3));
            subq_w(1, dn(0));
        }
        at(0x007BC2);
        lsl_b(1, 3);
        if (!bcc(CC)) {
            move_b(postinc(0), ind(4));
            store_in_window();
            bra();
        } else {
            at(0x007BD4);
            move_b(postinc(0), dn(4));
            lsl_w(8, 4);
            move_b(postinc(0), dn(4));
            move_w(dn(4), dn(5));
            lsr_w(4, 4);
            andi_w(0x000F, dn(5));
            addq_w(2, dn(5));
            do {
                at(0x007BE4);
                move_b(index(1, 0, xd_w(4)), ind(4));
                store_in_window();
                addq_w(1, dn(4));
                andi_w(0x0FFF, dn(4));
            } while (dbf(5));
            subq_w(1, dn(0));
        }
        at(0x007BFE);
        subq_w(1, dn(0));
    } while (bcc(PL));
    adda_w(imm(0x1000), 7);
    movem_l_from(postinc(7), SAVED);
    KIT_RTS();
}
