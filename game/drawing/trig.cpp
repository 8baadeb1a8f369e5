// Directions and angles: the sine and cosine of a byte angle, and the angle of a vector.
#include "game/drawing/drawing_ram.h"
#include "game/drawing/drawing_routines.h"

using namespace kit;
using namespace drawing_ram;

// $013A9E: D2.w := sine, D1.w := cosine of the angle in D0.b; D0.w := 2 x ((angle + 64) mod 256).
void sin_cos_lookup()
{
    andi_w(0x00FF, dn(0));
    add_w(dn(0), dn(0));
    move_w(pcindex(DIRECTIONS, xd_w(0)), dn(2));
    lsr_w(1, 0);
    addi_b(64, dn(0));
    add_w(dn(0), dn(0));
    move_w(pcindex(DIRECTIONS, xd_w(0)), dn(1));
    KIT_RTS();
}

// $013CD2: D0.l := the angle (0-256) of the vector (D1.w, D2.w), or -1 for the zero vector.
void vector_angle()
{
    movem_l_to(D(3, 4), predec(7));
    move_w(dn(1), dn(3));
    andi_l(0x0000FFFF, dn(3));
    move_w(dn(2), dn(4));
    andi_l(0x0000FFFF, dn(4));
    move_w(dn(3), dn(0));
    or_w(dn(4), dn(0));
    if (!bcc(NE)) {
        moveq(-1, 0);
        movem_l_from(postinc(7), D(3, 4));
        KIT_RTS();
    }
    kit::at(0x013CF4);
    tst_w(dn(3));
    if (!bcc(PL))
        neg_w(dn(3));
    kit::at(0x013CFA);
    tst_w(dn(4));
    if (!bcc(PL))
        neg_w(dn(4));
    kit::at(0x013D00);
    cmp_w(dn(3), 4);
    if (!bcc(CC)) {
        // shallow: |y| < |x|
        lsl_l(8, 4);
        divu(dn(3), 4, 0x013D06);
        moveq(0, 0);
        move_b(pcindex(ARCTANGENTS, xd_w(4)), dn(0));
        bra_w();
    } else {
        kit::at(0x013D12);
        lsl_l(8, 3);
        divu(dn(4), 3, 0x013D14);
        moveq(64, 0);
        sub_b(pcindex(ARCTANGENTS, xd_w(3)), dn(0));
    }
    kit::at(0x013D1C);
    tst_w(dn(1));
    if (!bcc(PL)) {
        neg_w(dn(0));
        addi_w(128, dn(0));
    }
    kit::at(0x013D26);
    tst_w(dn(2));
    if (!bcc(PL)) {
        neg_w(dn(0));
        addi_w(256, dn(0));
    }
    kit::at(0x013D30);
    movem_l_from(postinc(7), D(3, 4));
    KIT_RTS();
}
